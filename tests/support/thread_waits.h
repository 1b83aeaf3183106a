// Whether another thread of the test process is asleep, for tests that must
// know a thread has reached a blocking wait before they release it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Whether host thread `tid` (of this process) is asleep in an address wait
// (a futex: address waits, and the mutexes built on them).
inline bool AsleepInAddressWait(uint32_t tid) {
    std::ifstream wchan("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string where;
    wchan >> where;
    return where.find("futex") != std::string::npos;
}
