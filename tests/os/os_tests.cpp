#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "os/os.h"
#include "support/process_probe.h"

namespace fs = std::filesystem;

template <typename T>
void CheckWaitWakes() {
    alignas(8) static T value;
    __atomic_store_n(&value, T(0), __ATOMIC_SEQ_CST);
    T compare = 0;
    std::atomic<bool> done {false};
    std::thread waiter([&] {
        while (__atomic_load_n(&value, __ATOMIC_SEQ_CST) == compare)
            os::WaitOnAddress(&value, &compare, sizeof(T), os::kInfinite);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done);
    __atomic_store_n(&value, static_cast<T>(~T(0)), __ATOMIC_SEQ_CST); // every byte of the value changes
    os::WakeByAddressAll(&value);
    waiter.join();
    EXPECT_TRUE(done);
}

TEST(AddressWait, WakesOnEverySize) {
    CheckWaitWakes<uint8_t>();
    CheckWaitWakes<uint16_t>();
    CheckWaitWakes<uint32_t>();
    CheckWaitWakes<uint64_t>();
}

TEST(AddressWait, ReturnsAtOnceWhenValueDiffers) {
    alignas(8) uint64_t value = 5;
    uint64_t compare = 6;
    EXPECT_TRUE(os::WaitOnAddress(&value, &compare, 8, os::kInfinite));
}

TEST(AddressWait, ByteWaitIgnoresNeighbourChanges) {
    // A neighbouring byte in the same word changes: the waiter on byte 1 must
    // keep waiting (and time out), not report a change.
    alignas(4) static uint8_t bytes[4] = {0, 0, 0, 0};
    uint8_t compare = 0;
    std::thread changer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        __atomic_store_n(&bytes[0], uint8_t(9), __ATOMIC_SEQ_CST);
        os::WakeByAddressAll(&bytes[0]);
    });
    auto start = std::chrono::steady_clock::now();
    bool woken = os::WaitOnAddress(&bytes[1], &compare, 1, 80);
    auto elapsed = std::chrono::steady_clock::now() - start;
    changer.join();
    // Either a timeout, or a spurious return with the value unchanged: both
    // are allowed; what is not allowed is returning before the timeout
    // claiming a change while bytes[1] is still 0 without a wake on it.
    if (woken) EXPECT_EQ(__atomic_load_n(&bytes[1], __ATOMIC_SEQ_CST), 0);
    else EXPECT_GE(elapsed, std::chrono::milliseconds(70));
}

TEST(AddressWait, TimeoutIsHonoured) {
    uint32_t value = 1;
    uint32_t compare = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::WaitOnAddress(&value, &compare, 4, 30));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(29));
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_FALSE(os::WaitOnAddress(&value, &compare, 4, 0));
}

TEST(AddressWait, WakeAllReleasesEveryWaiter) {
    alignas(4) static std::atomic<uint32_t> gate {0};
    gate = 0;
    std::atomic<int> released {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            uint32_t zero = 0;
            os::WaitOnAddress(&gate, &zero, 4, 2000);
            released++;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate = 1;
    os::WakeByAddressAll(&gate);
    for (auto& t : threads) t.join();
    EXPECT_EQ(released, 3);
}

TEST(AddressWait, WakeSingleReleasesOneWaiter) {
    alignas(4) static uint32_t gate = 0;
    uint32_t zero = 0;
    std::atomic<int> released {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            os::WaitOnAddress(&gate, &zero, 4, 5000);
            released++;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    os::WakeByAddressSingle(&gate);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released, 1);
    os::WakeByAddressAll(&gate);
    for (auto& t : threads) t.join();
    EXPECT_EQ(released, 2);
}

// Two threads hand a turn back and forth through one value, each storing it
// with a plain (relaxed) store and waking the other, as translated code does.
// A wake that finds no waiter makes no system call, so a waiter that has not
// yet gone to sleep must still see the value or be seen by the wake: a lost
// wake shows up as a wait that runs into its timeout. The main thread hands
// the turn back after a delay that varies from nothing to past the waiter's
// spin, so the wake meets the waiter spinning, going to sleep and asleep.
// With `exchange`, each side changes the value with an exchange and wakes
// with WakeByAddressSingleAfterExchange, as a lock's leave does.
template <typename T, bool exchange = false>
int TimedOutWaitsInHandOff(int rounds) {
    alignas(8) static T turn;
    __atomic_store_n(&turn, T(0), __ATOMIC_SEQ_CST);
    std::atomic<int> timedOut {0};
    auto waitWhile = [&](T value) {
        while (__atomic_load_n(&turn, __ATOMIC_RELAXED) == value)
            if (!os::WaitOnAddress(&turn, &value, sizeof(T), 10000)) ++timedOut;
    };
    auto handOver = [&](T value) {
        if constexpr (exchange) {
            __atomic_exchange_n(&turn, value, __ATOMIC_SEQ_CST);
            os::WakeByAddressSingleAfterExchange(&turn);
        } else {
            __atomic_store_n(&turn, value, __ATOMIC_RELAXED);
            os::WakeByAddressSingle(&turn);
        }
    };
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            waitWhile(T(0));
            handOver(T(0));
        }
    });
    for (int i = 0; i < rounds; ++i) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(200 * (i % 40));
        while (std::chrono::steady_clock::now() < until) {}
        handOver(T(1));
        waitWhile(T(1));
    }
    other.join();
    return timedOut.load();
}

TEST(AddressWait, HandOffLosesNoWake) {
    EXPECT_EQ(TimedOutWaitsInHandOff<uint8_t>(4000), 0);
    EXPECT_EQ(TimedOutWaitsInHandOff<uint32_t>(4000), 0);
    EXPECT_EQ((TimedOutWaitsInHandOff<uint8_t, true>(4000)), 0);
    EXPECT_EQ((TimedOutWaitsInHandOff<uint32_t, true>(4000)), 0);
}

// A waiter on one word is still woken while waiters on other words come and
// go (they share the table that lets wakes without waiters skip the system
// call).
TEST(AddressWait, WaitersOnManyWordsAreEachWoken) {
    constexpr int kWords = 64;
    alignas(64) static std::atomic<uint32_t> words[kWords];
    for (auto& w : words) w = 0;
    std::atomic<int> released {0}, timedOut {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWords; ++i)
        threads.emplace_back([&, i] {
            uint32_t zero = 0;
            // A lost wake shows as a timeout; the limit is long enough that a
            // thread descheduled on a loaded machine never looks like one.
            while (words[i].load() == 0)
                if (!os::WaitOnAddress(&words[i], &zero, 4, 10000)) ++timedOut;
            ++released;
        });
    for (int i = 0; i < kWords; ++i) {
        words[i].store(1, std::memory_order_relaxed);
        os::WakeByAddressSingle(&words[i]);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(released, kWords);
    EXPECT_EQ(timedOut, 0);
}

TEST(Time, PerformanceCounterFollowsMonotonicClock) {
    int64_t c0 = os::QueryPerformanceCounter();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int64_t c1 = os::QueryPerformanceCounter();
    auto t1 = std::chrono::steady_clock::now();
    double counted = double(c1 - c0) / double(os::QueryPerformanceFrequency());
    double measured = std::chrono::duration<double>(t1 - t0).count();
    EXPECT_NEAR(counted, measured, 0.002);
}

TEST(Time, AbsoluteSleepAndTimerReachTheirDeadline) {
    int64_t deadline = os::MonotonicNs() + 20'000'000;
    os::SleepUntilNs(deadline);
    EXPECT_GE(os::MonotonicNs(), deadline);

    os::WaitableTimer timer;
    deadline = os::MonotonicNs() + 15'000'000;
    timer.SetAbsolute(deadline);
    timer.Wait();
    EXPECT_GE(os::MonotonicNs(), deadline);

    // A deadline in the past returns at once.
    timer.SetAbsolute(os::MonotonicNs() - 1'000'000);
    int64_t before = os::MonotonicNs();
    timer.Wait();
    EXPECT_LT(os::MonotonicNs() - before, 50'000'000);
}

TEST(Time, SystemTimeCountsFrom1601In100nsUnits) {
    auto unixNow =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    int64_t now = os::SystemTime100ns();
    // 1970-01-01 lies 11,644,473,600 s after 1601-01-01.
    EXPECT_NEAR(double(now - 116'444'736'000'000'000LL), double(unixNow) * 10, 10'000'000.0);
}

TEST(Threads, NamesAreCutToFifteenBytes) {
    std::string seen;
    std::thread([&] {
        os::SetCurrentThreadName("Render Thread and more");
        seen = os::CurrentThreadName();
    }).join();
    EXPECT_EQ(seen, "Render Thread a");
}

TEST(Threads, PriorityIsRemembered) {
    std::thread([] {
        os::SetCurrentThreadPriority(os::kPriorityLowest); // lowering always works
        EXPECT_EQ(os::CurrentThreadPriority(), os::kPriorityLowest);
    }).join();
    EXPECT_NE(os::CurrentThreadId(), 0u);
}

TEST(Console, AttributeEscapes) {
    EXPECT_EQ(os::ConsoleAttributeEscape(7), "\x1b[0m");
    EXPECT_EQ(os::ConsoleAttributeEscape(0xA), "\x1b[92m");
    EXPECT_EQ(os::ConsoleAttributeEscape(0xE), "\x1b[93m");
    EXPECT_EQ(os::ConsoleAttributeEscape(0xC), "\x1b[91m");
}

namespace {

// Starts `exe` with `args` in `folder`, expects it to end with 0, and returns
// the lines it wrote into `out`, which is removed afterwards.
std::vector<std::string> RunAndReadLines(const fs::path& exe, const std::vector<std::string>& args, const fs::path& out,
                                         const fs::path& folder = {}) {
    std::vector<std::string> lines;
    int pid = os::StartProcess(exe, args, folder);
    EXPECT_GT(pid, 0) << exe;
    if (pid <= 0) return lines;
    EXPECT_EQ(os::WaitProcess(pid), 0) << exe;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(out);
    return lines;
}

} // namespace

TEST(Process, ArgumentsArriveExactly) {
    fs::path out = fs::temp_directory_path() / ("tw_argv_" + std::to_string(os::CurrentThreadId()));
    std::vector<std::string> args = {"argv", out.string(), "--quickboot", "two words", "\"quoted\"",
                                     "it's", "$HOME",      "a;b|c",       "*"};
    EXPECT_EQ(RunAndReadLines(BinPath("tw_test_helper"), args, out, fs::temp_directory_path()),
              std::vector<std::string>(args.begin() + 2, args.end()));
}

TEST(Process, WorkingFolderIsApplied) {
    fs::path dir = fs::temp_directory_path() / ("tw_cwd_" + std::to_string(os::CurrentThreadId()));
    fs::create_directories(dir);
    // The helper writes to a relative path: the file lands in the folder given.
    EXPECT_EQ(RunAndReadLines(BinPath("tw_test_helper"), {"argv", "relative.txt", "x"}, dir / "relative.txt", dir),
              std::vector<std::string> {"x"});
    fs::remove_all(dir);
}

TEST(Process, OnlyTheStandardDescriptorsAreInherited) {
    // A descriptor without close-on-exec, as a library may leave one open.
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    int inheritable = fcntl(devNull, F_DUPFD, 10); // the copy does not close on exec
    close(devNull);
    ASSERT_GE(inheritable, 10);
    fs::path out = fs::temp_directory_path() / ("tw_fds_" + std::to_string(os::CurrentThreadId()));
    // Standard output and error are what the test runner gave this process.
    std::vector<std::string> states =
        RunAndReadLines(BinPath("tw_test_helper"), {"fds", out.string(), "1", "2", std::to_string(inheritable)}, out);
    close(inheritable);
    EXPECT_EQ(states, (std::vector<std::string> {"open", "open", "closed"}));
}

TEST(Process, ExecutablePathSurvivesTheFileBeingRemovedOrReplaced) {
    fs::path dir = fs::temp_directory_path() / ("tw_exe_" + std::to_string(os::CurrentThreadId()));
    fs::create_directories(dir);
    // A file whose own name ends in the kernel's removal mark keeps it.
    for (const char* name : {"tarnwick copy", "tarnwick (deleted)"})
        for (const char* after : {"keep", "remove", "replace"}) {
            fs::path exe = dir / name;
            fs::remove(exe);
            fs::copy_file(BinPath("tw_test_helper"), exe);
            fs::path out = dir / "path.txt";
            EXPECT_EQ(RunAndReadLines(exe, {"exe-path", out.string(), after}, out),
                      std::vector<std::string> {exe.string()})
                << name << ", " << after;
        }
    fs::remove_all(dir);
}

TEST(Process, MissingExecutableFails) {
    EXPECT_EQ(os::StartProcess("", {}, {}), -1);
    EXPECT_EQ(os::StartProcess("/nonexistent/tarnwick", {}, {}), -1);
}

// A program whose output is read: both streams kept apart, its exit code,
// no shell between (the arguments arrive as given), standard input empty,
// and more output than is kept read to the end so the program never blocks.
TEST(Process, ProgramOutputIsCollectedFromBothStreams) {
    const fs::path dir = fs::temp_directory_path() / ("tw_collect_" + std::to_string(os::CurrentThreadId()));
    fs::create_directories(dir);
    const fs::path script = dir / "speaker";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\"\necho to-error >&2\nread line && echo got-input\n"
                             "head -c 3000000 /dev/zero | tr '\\0' e >&2\nexit 7\n";
    fs::permissions(script, fs::perms::owner_all);
    os::ProgramOutput run;
    Error error;
    ASSERT_TRUE(os::RunProgramCollectingOutput(script, {"a b", "$HOME", "x;y"}, run, &error)) << error.Message();
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.output, "a b|$HOME|x;y|");
    EXPECT_EQ(run.errors.rfind("to-error\neee", 0), 0u);
    EXPECT_EQ(run.errors.size(), os::kMaxProgramOutput);

    // One that cannot be started: false with the reason.
    EXPECT_FALSE(os::RunProgramCollectingOutput(dir / "missing", {}, run, &error));
    EXPECT_NE(error.Message().find("cannot be started"), std::string::npos) << error.Message();
    fs::remove_all(dir);
}

TEST(Process, ProgramsAreFoundOnlyInAbsoluteFoldersOfPath) {
    const fs::path dir = fs::temp_directory_path() / ("tw_path_" + std::to_string(os::CurrentThreadId()));
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a" / "tool") << ""; // not executable
    std::ofstream(dir / "b" / "tool") << "";
    fs::permissions(dir / "b" / "tool", fs::perms::owner_all);
    fs::create_directories(dir / "c" / "tool"); // a folder of that name
    const std::string saved = os::GetEnvironment("PATH");
    setenv("PATH",
           (":relative:" + (dir / "c").string() + ":" + (dir / "a").string() + ":" + (dir / "b").string()).c_str(), 1);
    EXPECT_EQ(os::FindProgramOnPath("tool"), dir / "b" / "tool");
    EXPECT_EQ(os::FindProgramOnPath("missing"), fs::path());
    EXPECT_EQ(os::FindProgramOnPath("b/tool"), fs::path());
    EXPECT_EQ(os::FindProgramOnPath(""), fs::path());
    setenv("PATH", saved.c_str(), 1);
    fs::remove_all(dir);
}

TEST(Process, OpenUrlRefusesOtherSchemes) {
    EXPECT_FALSE(os::OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(os::OpenUrl("--help"));
}

TEST(Environment, UserDataFolderFollowsXdg) {
    std::string saved = os::GetEnvironment("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "/tmp/xdgdata", 1);
    EXPECT_EQ(os::UserDataFolder(), fs::path("/tmp/xdgdata"));
    // A relative value is invalid by the XDG rules and ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(os::UserDataFolder(), fs::path(os::GetEnvironment("HOME")) / ".local" / "share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(os::UserDataFolder(), fs::path(os::GetEnvironment("HOME")) / ".local" / "share");
    if (!saved.empty()) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(Memory, FixedMappingRefusesTakenRange) {
    // An address far from the guest block's candidates (and inside the range
    // ThreadSanitizer leaves to programs).
    constexpr uint64_t kAddress = 0x60'0000'0000ULL;
    void* first = os::MapFixed(kAddress, 0x10000);
    ASSERT_NE(first, nullptr);
    Error error;
    EXPECT_EQ(os::MapFixed(kAddress, 0x10000, &error), nullptr);
    EXPECT_EQ(error.Code(), EEXIST);
    EXPECT_EQ(error.Message(), "mmap at 0x6000000000: File exists");
}

TEST(Files, FailuresSayWhichFileAndWhy) {
    // A missing path: the error names the file and the system's reason, with errno as the code.
    os::FileView view;
    Error error;
    EXPECT_FALSE(os::OpenFileForView("/nonexistent-tw/default.xbe", view, &error));
    os::CloseFileView(view);
    EXPECT_EQ(error.Code(), ENOENT);
    EXPECT_EQ(error.Message(), "/nonexistent-tw/default.xbe: No such file or directory");

    // A replacement in a folder that does not exist: nothing is created, and the error says where.
    error.Clear();
    EXPECT_FALSE(os::ReplaceFileContents("/nonexistent-tw/config.toml", "x", &error));
    EXPECT_EQ(error.Code(), ENOENT);
    EXPECT_EQ(error.Message().rfind("cannot create /nonexistent-tw/.config.toml.tmp-", 0), 0u) << error.Message();
    EXPECT_NE(error.Message().find(": No such file or directory"), std::string::npos) << error.Message();
}
