// The end of a run that cannot go on: an exception that escapes a thread
// (memory that cannot be had, a thread the system will not start) ends the
// program with a line that says so, on standard error, and the abort's core
// dump. The failures are real: the child's address space is limited just
// above what it uses, so the allocation or the new thread's stack does not
// fit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/cannot_go_on.h"
#include "support/address_space_limit.h"

namespace {

constexpr uint64_t kHeadroom = 1ull << 20; // small allocations still fit; 64 MiB or a thread's stack do not

// An allocation that does not fit, on a thread of its own (as a game or
// render thread meets it).
void AllocateTooMuch() {
    std::set_terminate(&ReportUncaughtException);
    std::thread worker([] {
        LimitAddressSpace(kHeadroom);
        std::vector<char> block(64ull << 20);
        std::printf("%d\n", block[1]);
    });
    worker.join();
}

// A thread whose stack does not fit, started by a thread of the program's
// (where nothing catches the failure).
void StartAThread() {
    std::set_terminate(&ReportUncaughtException);
    std::thread starter([] {
        LimitAddressSpace(kHeadroom);
        std::thread worker([] {});
        worker.join();
    });
    starter.join();
}

struct EndCase {
    const char* name;
    void (*run)();
    const char* line; // the regular expression of what standard error says
};

const EndCase kEndCases[] = {
    {"OutOfMemory", &AllocateTooMuch, "The program cannot go on: out of memory: an allocation failed\\.\n"},
    {"ThreadStart", &StartAThread,
     "The program cannot go on: a system resource could not be had \\(Resource temporarily unavailable\\), most "
     "likely a thread or memory\\.\n"},
};

TEST(CannotGoOn, AnEscapedFailureEndsWithALineThatSaysWhat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live in a limited address space";
#endif
    for (const EndCase& c : kEndCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), testing::KilledBySignal(SIGABRT), c.line);
    }
}

TEST(CannotGoOn, TheLineNamesTheReason) {
    EXPECT_EQ(CannotGoOnText("out of memory"), "The program cannot go on: out of memory.");
    EXPECT_EQ(EscapedExceptionReason(nullptr), "an unknown error");
    EXPECT_EQ(EscapedExceptionReason(std::make_exception_ptr(std::runtime_error("the disc is gone"))),
              "the disc is gone");
    EXPECT_EQ(EscapedExceptionReason(std::make_exception_ptr(42)), "an unknown error");
}

} // namespace
