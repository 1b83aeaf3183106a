// The main-thread task queue: order, tasks posted while a drain runs,
// failing tasks, posting from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread_queue.h"
#include "support/log_capture.h"

TEST(MainThreadQueue, TasksRunInPostingOrderAndOnlyOnce) {
    MainThreadQueue queue;
    std::string log;
    // The character is captured by value, since the loop variable is gone by the time the task
    // runs.
    for (char c : std::string("abcde")) PostMainThreadTask(queue, [&log, c] { log += c; });
    DrainMainThreadQueue(queue);
    EXPECT_EQ(log, "abcde");
    // The first drain took the tasks out, so a second one finds nothing to repeat.
    DrainMainThreadQueue(queue);
    EXPECT_EQ(log, "abcde");
    EXPECT_TRUE(queue.pending.empty());
}

// A drain runs only the tasks that were waiting when it began, so a task that keeps posting itself
// cannot hold it forever. Here the first drain gives "12" although "3" was posted before "2" ran.
TEST(MainThreadQueue, ATaskPostedDuringADrainRunsAtTheNextDrain) {
    MainThreadQueue queue;
    std::string log;
    PostMainThreadTask(queue, [&] {
        log += "1";
        PostMainThreadTask(queue, [&] { log += "3"; });
    });
    PostMainThreadTask(queue, [&] { log += "2"; });
    DrainMainThreadQueue(queue);
    EXPECT_EQ(log, "12");
    DrainMainThreadQueue(queue);
    EXPECT_EQ(log, "123");
}

// The outer drain has already taken both of its tasks out of the queue when the first one runs.
// The nested drain therefore finds only "inner", the first task then adds "+", and "-second"
// follows last. Were the outer tasks still queued, "-second" would come before "+".
TEST(MainThreadQueue, ANestedDrainRunsOnlyWhatWasPostedBeforeIt) {
    MainThreadQueue queue;
    std::string log;
    PostMainThreadTask(queue, [&] {
        PostMainThreadTask(queue, [&] { log += "inner"; });
        DrainMainThreadQueue(queue); // as input::Poll from inside a task would
        log += "+";
    });
    PostMainThreadTask(queue, [&] { log += "-second"; });
    DrainMainThreadQueue(queue);
    EXPECT_EQ(log, "inner+-second");
}

TEST(MainThreadQueue, AFailingTaskIsLoggedAndTheOthersRun) {
    MainThreadQueue queue;
    std::string log;
    PostMainThreadTask(queue, [&] { log += "a"; });
    PostMainThreadTask(queue, [] { throw std::runtime_error("window gone"); });
    PostMainThreadTask(queue, MainThreadTask {}); // empty: std::bad_function_call
    // An int is not a std::exception and has no message to print, hence the separate "unknown
    // exception" line.
    PostMainThreadTask(queue, [] { throw 42; });
    PostMainThreadTask(queue, [&] { log += "b"; });
    std::string out = CaptureLog([&] { DrainMainThreadQueue(queue); });
    EXPECT_EQ(log, "ab");
    EXPECT_NE(out.find("[DrainMainThreadQueue] A main-thread task failed: window gone\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DrainMainThreadQueue] A main-thread task failed: bad_function_call\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[DrainMainThreadQueue] A main-thread task failed with an unknown exception.\n"),
              std::string::npos)
        << out;
}

TEST(MainThreadQueue, ManyPostersOneDrainerKeepEachPostersOrder) {
    MainThreadQueue queue;
    constexpr int kThreads = 4, kTasks = 2000;
    // Sized before the threads start and touched only by tasks, which run on the draining thread,
    // so it needs no lock.
    std::vector<std::vector<int>> seen(kThreads); // written by the drainer only
    std::atomic<int> finished {0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) PostMainThreadTask(queue, [&seen, t, i] { seen[t].push_back(i); });
            // Counted after the thread's last post, so a full count means that every task is
            // already in the queue.
            finished.fetch_add(1);
        });
    while (finished.load() < kThreads) DrainMainThreadQueue(queue);
    // The last tasks may arrive after the loop's final drain has taken its batch but before the
    // count is read, so one more drain collects them.
    DrainMainThreadQueue(queue);
    for (auto& p : posters) p.join();
    for (int t = 0; t < kThreads; ++t) {
        // Stops the test on a lost or repeated task before the loop below indexes the vector.
        ASSERT_EQ(seen[t].size(), size_t(kTasks)) << t;
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i) << t;
    }
}

TEST(MainThreadQueue, TheProcessQueueIsOneObject) {
    EXPECT_EQ(&TheMainThreadQueue(), &TheMainThreadQueue());
    bool ran = false;
    PostMainThreadTask(TheMainThreadQueue(), [&] { ran = true; });
    // Drained before the test returns, because the posted task refers to a local variable and the
    // process-wide queue outlives it.
    DrainMainThreadQueue(TheMainThreadQueue());
    EXPECT_TRUE(ran);
}

// Start-up holds what the settings post while config.toml is read: taken out
// in posting order, run later as a drain runs them.
TEST(MainThreadQueue, TakenTasksWaitAndRunLaterInOrder) {
    MainThreadQueue queue;
    std::string log;
    PostMainThreadTask(queue, [&] { log += "a"; });
    PostMainThreadTask(queue, [] { throw std::runtime_error("window gone"); });
    PostMainThreadTask(queue, [&] { log += "b"; });
    // Taking moves the tasks out without running them: the log is still empty and the queue is
    // free for new posts.
    std::vector<MainThreadTask> held = TakeMainThreadTasks(queue);
    EXPECT_EQ(held.size(), 3u);
    PostMainThreadTask(queue, [&] { log += "c"; });
    DrainMainThreadQueue(queue); // a drain meanwhile runs only what came after
    EXPECT_EQ(log, "c");
    const std::string logged = CaptureLog([&] { RunMainThreadTasks(held); });
    // "c" ran in the drain above, then the held "a" and "b". The task that threw between them was
    // logged and did not stop "b".
    EXPECT_EQ(log, "cab");
    EXPECT_EQ(logged, "[DrainMainThreadQueue] A main-thread task failed: window gone\n");
    // Running the held tasks also empties the caller's vector, so a second call would not repeat
    // them.
    EXPECT_TRUE(held.empty());
}
