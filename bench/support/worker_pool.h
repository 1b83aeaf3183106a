// Threads that run one piece of work together per timed round: the
// benchmarks' producers and workers. The threads wait at a barrier between
// rounds, so starting them is not part of what is timed.
#pragma once

#include <barrier>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "compare_in_chunks.h"

class WorkerPool {
public:
    explicit WorkerPool(uint32_t count) : start_(count + 1), done_(count + 1) {
        for (uint32_t i = 0; i < count; ++i) {
            threads_.emplace_back([this, i] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (stop_) return;
                    work_(i);
                    done_.arrive_and_wait();
                }
            });
        }
    }
    ~WorkerPool() {
        stop_ = true;
        start_.arrive_and_wait();
        for (std::thread& t : threads_) t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Seconds from releasing the threads until `consume` (run on the calling
    // thread) has returned and every thread has finished `work(index)`.
    template <typename Consume>
    double Run(std::function<void(uint32_t)> work, Consume&& consume) {
        work_ = std::move(work);
        return Seconds([&] {
            start_.arrive_and_wait();
            consume();
            done_.arrive_and_wait();
        });
    }
    double Run(std::function<void(uint32_t)> work) {
        return Run(std::move(work), [] {});
    }

private:
    std::barrier<> start_;
    std::barrier<> done_;
    std::function<void(uint32_t)> work_;
    bool stop_ = false; // written before the start barrier releases the threads
    std::vector<std::thread> threads_;
};
