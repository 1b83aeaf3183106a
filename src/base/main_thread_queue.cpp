#include "base/main_thread_queue.h"

#include <exception>
#include <utility>

#include "base/log.h"

MainThreadQueue& TheMainThreadQueue() {
    static MainThreadQueue queue;
    return queue;
}

void PostMainThreadTask(MainThreadQueue& queue, MainThreadTask task) {
    std::lock_guard lock(queue.mutex);
    queue.pending.push_back(std::move(task));
}

void DrainMainThreadQueue(MainThreadQueue& queue) {
    // The batch is taken out of the queue, so a task may post (into the new
    // pending list) or even drain again without touching the list being run.
    std::vector<MainThreadTask> batch;
    {
        std::lock_guard lock(queue.mutex);
        if (queue.pending.empty()) return;
        batch.swap(queue.running); // empty, with the capacity of an earlier batch
        batch.swap(queue.pending);
    }
    RunMainThreadTasks(batch);
    std::lock_guard lock(queue.mutex);
    if (queue.running.capacity() < batch.capacity()) queue.running.swap(batch);
}

std::vector<MainThreadTask> TakeMainThreadTasks(MainThreadQueue& queue) {
    std::vector<MainThreadTask> taken;
    std::lock_guard lock(queue.mutex);
    taken.swap(queue.pending);
    return taken;
}

void RunMainThreadTasks(std::vector<MainThreadTask>& tasks) {
    for (MainThreadTask& task : tasks) {
        try {
            task();
        } catch (const std::exception& error) {
            LogError("DrainMainThreadQueue", "A main-thread task failed: {}", error.what());
        } catch (...) {
            LogError("DrainMainThreadQueue", "A main-thread task failed with an unknown exception.");
        }
    }
    tasks.clear();
}
