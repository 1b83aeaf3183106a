// Waiting in tests for what another thread or process does: bounded polls
// for a condition, and a pause long enough for a wrong step to show itself.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls `condition` for up to 5 seconds; true as soon as it holds.
inline bool Eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Polls `condition` every 20 ms for up to `limit`; true as soon as it
// holds. For whole program runs, whose limit is minutes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A pause long enough for a wrongly released waiter to show itself.
inline void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}
