// Running a test process short of memory for real: its address space limited
// to a little more than it uses now, so that allocations, thread stacks and
// driver memory past that fail as they do on a machine without memory.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// Limits the process's address space (RLIMIT_AS) to what it uses now plus
// `headroom` bytes; a process that cannot be limited ends with code 2. For a
// child process (a death test): the limit stays for the rest of its life.
inline void LimitAddressSpace(uint64_t headroom) {
    constexpr uint64_t kPageBytes = 4096; // /proc/self/statm counts pages of this size on x86-64
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = pages * kPageBytes + headroom;
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "the address space could not be limited\n");
        std::exit(2);
    }
}
