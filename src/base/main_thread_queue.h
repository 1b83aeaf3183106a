// The main thread's task queue: other threads post work that must run on the
// main thread (window changes, SDL calls); the main-thread event loop and
// input::Poll run it.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

using MainThreadTask = std::function<void()>;

struct MainThreadQueue {
    std::mutex mutex;
    std::vector<MainThreadTask> pending; // in posting order; guarded by mutex
    std::vector<MainThreadTask> running; // spare list whose capacity the next drain reuses; guarded by mutex
};

// The process-wide queue, built on first use (thread-safe) and kept until
// exit. Tasks posted after the event loop stopped (process exit) never run.
MainThreadQueue& TheMainThreadQueue();

// Appends `task` to the pending list. Any thread; the mutex is held only for
// the append.
void PostMainThreadTask(MainThreadQueue& queue, MainThreadTask task);

// Runs every task pending at the call, in posting order, outside the lock;
// a task posted meanwhile (also by a running task) runs at the next drain.
// A task that throws (an empty task throws std::bad_function_call) is logged
// under "DrainMainThreadQueue" and the drain goes on with the next one. The
// main thread (the event loop, input::Poll); a nested or concurrent drain
// takes only what is pending at its own start.
void DrainMainThreadQueue(MainThreadQueue& queue);

// Takes every pending task out of the queue without running it, in posting
// order. Start-up holds the tasks the settings post while config.toml is
// read until the game image and the window exist. Any thread.
std::vector<MainThreadTask> TakeMainThreadTasks(MainThreadQueue& queue);

// Runs `tasks` in order as a drain does (a task that throws is logged and the
// next one runs), then empties the list. The main thread.
void RunMainThreadTasks(std::vector<MainThreadTask>& tasks);
