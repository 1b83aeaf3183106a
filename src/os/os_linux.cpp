// Linux implementation of the host services declared in os.h.
#include "os/os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

// ---------------------------------------------------------------- memory

void* MapFixed(uint64_t address, uint64_t size, Error* error) {
    void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    void* p = mmap(want, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        Error::SetErrno(error, fmt::format("mmap at {:#x}", address), errno);
        return nullptr;
    }
    if (p != want) {
        // Older kernels (and valgrind) treat the flag as a hint.
        munmap(p, size);
        Error::SetErrno(error, fmt::format("mmap at {:#x}", address), EEXIST);
        return nullptr;
    }
    return p;
}

bool ProtectNoAccess(void* address, size_t size) {
    return mprotect(address, size, PROT_NONE) == 0;
}

void DiscardPages(void* address, size_t size) {
    madvise(address, size, MADV_DONTNEED);
}

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

namespace {
// Sets `error` from errno as "<what>: <reason>" and returns false.
bool Fail(Error* error, std::string_view what) {
    Error::SetErrno(error, what, errno);
    return false;
}
} // namespace

bool OpenFileForView(const std::filesystem::path& path, FileView& view, Error* error) {
    view.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return view.fd >= 0 || Fail(error, path.string());
}

bool ReadFileViewSize(FileView& view, Error* error) {
    struct stat st {};
    if (fstat(view.fd, &st) != 0) return Fail(error, "fstat");
    view.size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool MapFileView(FileView& view, Error* error) {
    if (view.size == 0) {
        Error::SetErrno(error, "mmap of an empty file", EINVAL);
        return false;
    }
    void* p = mmap(nullptr, static_cast<size_t>(view.size), PROT_READ, MAP_PRIVATE, view.fd, 0);
    if (p == MAP_FAILED) return Fail(error, "mmap");
    view.data = p;
    return true;
}

void CloseFileView(FileView& view) {
    if (view.data) munmap(const_cast<void*>(view.data), static_cast<size_t>(view.size));
    if (view.fd >= 0) close(view.fd);
    view = FileView {};
}

bool GetLockedMemoryLimit(uint64_t* current, uint64_t* maximum, Error* error) {
    rlimit limit {};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return Fail(error, "getrlimit");
    *current = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
    *maximum = limit.rlim_max == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_max);
    return true;
}

bool SetLockedMemoryLimit(uint64_t current, uint64_t maximum, Error* error) {
    rlimit limit {};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return Fail(error, "getrlimit");
    auto toLimit = [](uint64_t v) { return v == UINT64_MAX ? RLIM_INFINITY : static_cast<rlim_t>(v); };
    rlim_t wantMax = toLimit(maximum);
    // Without privileges the hard limit only goes down; keep it and cap.
    if (limit.rlim_max != RLIM_INFINITY && (wantMax == RLIM_INFINITY || wantMax > limit.rlim_max)) {
        rlimit raised {toLimit(current), wantMax};
        if (setrlimit(RLIMIT_MEMLOCK, &raised) == 0) return true;
        wantMax = limit.rlim_max;
    }
    rlim_t wantCur = toLimit(current);
    if (wantMax != RLIM_INFINITY && (wantCur == RLIM_INFINITY || wantCur > wantMax)) wantCur = wantMax;
    rlimit next {wantCur, wantMax};
    return setrlimit(RLIMIT_MEMLOCK, &next) == 0 || Fail(error, "setrlimit");
}

bool LockMemory(const void* address, uint64_t size, Error* error) {
    return mlock(address, static_cast<size_t>(size)) == 0 || Fail(error, "mlock");
}

void UnlockMemory(const void* address, uint64_t size) {
    munlock(address, static_cast<size_t>(size));
}

// ----------------------------------------------------------- address waits

namespace {

// The futex word that holds the first byte of a value of any of the sizes.
const volatile uint32_t* FutexWord(const volatile void* address) {
    return reinterpret_cast<const volatile uint32_t*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(3));
}

bool ValueEquals(const volatile void* address, const void* compare, size_t size) {
    switch (size) {
    case 1:
        return __atomic_load_n(static_cast<const volatile uint8_t*>(address), __ATOMIC_SEQ_CST) ==
               *static_cast<const uint8_t*>(compare);
    case 2: {
        uint16_t c;
        std::memcpy(&c, compare, 2);
        return __atomic_load_n(static_cast<const volatile uint16_t*>(address), __ATOMIC_SEQ_CST) == c;
    }
    case 4: {
        uint32_t c;
        std::memcpy(&c, compare, 4);
        return __atomic_load_n(static_cast<const volatile uint32_t*>(address), __ATOMIC_SEQ_CST) == c;
    }
    case 8: {
        uint64_t c;
        std::memcpy(&c, compare, 8);
        return __atomic_load_n(static_cast<const volatile uint64_t*>(address), __ATOMIC_SEQ_CST) == c;
    }
    default: return false;
    }
}

long Futex(const volatile uint32_t* word, int op, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, const_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

// How many threads are inside WaitOnAddress, counted per bucket of futex
// words, so that a wake nobody waits for costs no system call: an event set
// or a critical-section leave without waiters stays a few atomic operations.
// Words that share a bucket only make each other's wakes take the system
// call.
struct alignas(64) WaiterCount {
    std::atomic<uint32_t> count {0};
};
constexpr unsigned kWaiterBucketBits = 8;
WaiterCount gWaiters[1u << kWaiterBucketBits];

std::atomic<uint32_t>& WaitersOf(const volatile uint32_t* word) {
    const uint64_t key = reinterpret_cast<uintptr_t>(word) >> 2;
    return gWaiters[(key * 0x9E3779B97F4A7C15ull) >> (64 - kWaiterBucketBits)].count;
}

// Counts the calling thread as a waiter on a word for its lifetime.
struct WaiterRegistration {
    explicit WaiterRegistration(const volatile uint32_t* word) : count(WaitersOf(word)) {
        count.fetch_add(1, std::memory_order_seq_cst);
    }
    ~WaiterRegistration() { count.fetch_sub(1, std::memory_order_release); }
    std::atomic<uint32_t>& count;
};

// Whether a wake of `word` may find a waiter. A waiter counts itself (a
// read-modify-write of the count) before it reads the value it waits on; the
// waker has stored the new value before it calls here and reads the count
// with a read-modify-write too, which orders its store before that read. Of
// the two, the later one sees the other: either the waiter reads the new
// value and does not sleep, or the waker sees the waiter and wakes it. (A
// fence would do on the hardware, but ThreadSanitizer cannot follow fences.)
bool MayHaveWaiters(const volatile uint32_t* word) {
    return WaitersOf(word).fetch_add(0, std::memory_order_seq_cst) != 0;
}

// MayHaveWaiters for a waker whose change was a sequentially consistent
// read-modify-write: the waiter's count, its read of the value, the waker's
// change and this load are all sequentially consistent, so they fall in one
// total order and the same argument holds without a second read-modify-write.
bool MayHaveWaitersAfterExchange(const volatile uint32_t* word) {
    return WaitersOf(word).load(std::memory_order_seq_cst) != 0;
}

} // namespace

bool WaitOnAddressNs(const volatile void* address, const void* compare, size_t size, int64_t timeoutNs) {
    const volatile uint32_t* word = FutexWord(address);
    timespec deadline {};
    if (timeoutNs >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        int64_t ns = deadline.tv_nsec + timeoutNs % 1'000'000'000;
        deadline.tv_sec += timeoutNs / 1'000'000'000 + ns / 1'000'000'000;
        deadline.tv_nsec = ns % 1'000'000'000;
    }
    // A short spin first (about 2 to 4 us): a value about to change, as in a
    // hand-off between two threads, is then seen without the cost of
    // sleeping and being woken (10 to 15 us). Without it a hand-off whose
    // wake found the other thread not yet asleep went to sleep more often.
    for (int i = 0; timeoutNs != 0 && i < kAddressWaitSpins; ++i) {
        if (!ValueEquals(address, compare, size)) return true;
        __builtin_ia32_pause();
    }
    WaiterRegistration registration(word);
    for (;;) {
        // Read the whole word first: a change between this read and the
        // futex call makes the kernel return at once.
        uint32_t current = __atomic_load_n(word, __ATOMIC_SEQ_CST);
        if (!ValueEquals(address, compare, size)) return true;
        timespec rel {};
        const timespec* relp = nullptr;
        if (timeoutNs >= 0) {
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            int64_t left = (deadline.tv_sec - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
            if (left <= 0) return false;
            rel.tv_sec = left / 1'000'000'000;
            rel.tv_nsec = left % 1'000'000'000;
            relp = &rel;
        }
        long r = Futex(word, FUTEX_WAIT, current, relp);
        if (r == 0) return true; // woken (possibly spuriously): the caller re-checks
        if (errno == ETIMEDOUT) return false;
        if (errno == EAGAIN) {
            // The word changed; if our value did not, keep waiting.
            if (!ValueEquals(address, compare, size)) return true;
            continue;
        }
        if (errno != EINTR) return true;
    }
}

bool WaitOnAddress(const volatile void* address, const void* compare, size_t size, uint32_t timeoutMs) {
    int64_t ns = timeoutMs == kInfinite ? -1 : static_cast<int64_t>(timeoutMs) * 1'000'000;
    return WaitOnAddressNs(address, compare, size, ns);
}

void WakeByAddressSingle(const volatile void* address) {
    const volatile uint32_t* word = FutexWord(address);
    if (MayHaveWaiters(word)) Futex(word, FUTEX_WAKE, 1, nullptr);
}

void WakeByAddressSingleAfterExchange(const volatile void* address) {
    const volatile uint32_t* word = FutexWord(address);
    if (MayHaveWaitersAfterExchange(word)) Futex(word, FUTEX_WAKE, 1, nullptr);
}

void WakeByAddressAll(const volatile void* address) {
    const volatile uint32_t* word = FutexWord(address);
    if (MayHaveWaiters(word)) Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

void SleepOnWord(const volatile uint32_t* word, uint32_t expected) {
    Futex(word, FUTEX_WAIT, expected, nullptr);
}

int WakeWord(const volatile uint32_t* word, int count) {
    long woken = Futex(word, FUTEX_WAKE, static_cast<uint32_t>(count), nullptr);
    return woken < 0 ? 0 : static_cast<int>(woken);
}

// ------------------------------------------------------------------ time

int64_t MonotonicNs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

int64_t SystemTime100ns() {
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochAs100ns + static_cast<int64_t>(ts.tv_sec) * 10'000'000LL + ts.tv_nsec / 100;
}

int64_t QueryPerformanceCounter() {
    return MonotonicNs() / (1'000'000'000LL / kPerformanceFrequency);
}

void SleepUntilNs(int64_t deadlineNs) {
    timespec ts {};
    ts.tv_sec = deadlineNs / 1'000'000'000LL;
    ts.tv_nsec = deadlineNs % 1'000'000'000LL;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void SleepForNs(int64_t ns) {
    if (ns <= 0) {
        YieldThread();
        return;
    }
    SleepUntilNs(MonotonicNs() + ns);
}

void YieldThread() {
    sched_yield();
}

WaitableTimer::WaitableTimer() {
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
}

WaitableTimer::~WaitableTimer() {
    if (fd_ >= 0) close(fd_);
}

void WaitableTimer::SetAbsolute(int64_t deadlineNs) {
    deadline_ = deadlineNs;
    if (fd_ < 0) return;
    itimerspec spec {};
    if (deadlineNs <= 0) deadlineNs = 1; // zero would disarm the timer
    spec.it_value.tv_sec = deadlineNs / 1'000'000'000LL;
    spec.it_value.tv_nsec = deadlineNs % 1'000'000'000LL;
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void WaitableTimer::Wait() {
    if (fd_ < 0) {
        SleepUntilNs(deadline_);
        return;
    }
    uint64_t expirations = 0;
    while (read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {}
}

TimerHandle CreateHighResolutionTimer(Error* error) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) {
        Error::SetErrno(error, "timerfd_create failed", errno);
        return kNoTimer;
    }
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return fd;
}

bool SetTimerRelative(TimerHandle timer, int64_t dueNs, Error* error) {
    if (dueNs < 1) dueNs = 1; // zero would disarm the timer
    itimerspec spec {};
    spec.it_value.tv_sec = dueNs / 1'000'000'000LL;
    spec.it_value.tv_nsec = dueNs % 1'000'000'000LL;
    if (timerfd_settime(timer, 0, &spec, nullptr) != 0) {
        Error::SetErrno(error, "timerfd_settime failed", errno);
        return false;
    }
    return true;
}

void WaitForTimer(TimerHandle timer) {
    uint64_t expirations = 0;
    while (read(timer, &expirations, sizeof expirations) < 0 && errno == EINTR) {}
}

void CloseTimer(TimerHandle timer) {
    if (timer >= 0) close(timer);
}

uint32_t RequestFinestTimerResolution() {
    timespec res {};
    clock_getres(CLOCK_MONOTONIC, &res);
    uint64_t units = (static_cast<uint64_t>(res.tv_sec) * 1'000'000'000ULL + res.tv_nsec + 99) / 100;
    return static_cast<uint32_t>(units == 0 ? 1 : units);
}

void ReleaseTimerResolution() {
}

// --------------------------------------------------------------- threads

namespace {
thread_local int tCurrentPriority = kPriorityNormal;

int NiceForPriority(int priority) {
    if (priority <= kPriorityIdle) return 19;
    if (priority >= kPriorityTimeCritical) return -20;
    switch (priority) {
    case kPriorityLowest: return 10;
    case kPriorityBelowNormal: return 5;
    case kPriorityNormal: return 0;
    case kPriorityAboveNormal: return -5;
    case kPriorityHighest: return -10;
    default: return priority < 0 ? 10 : -10;
    }
}
} // namespace

bool SetCurrentThreadPriority(int priority) {
    tCurrentPriority = priority;
    // On Linux the nice value is per thread when addressed by its kernel id.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceForPriority(priority)) == 0;
}

int CurrentThreadPriority() {
    return tCurrentPriority;
}

bool SetThreadPriority(uint32_t threadId, int priority, Error* error) {
    if (threadId == 0) { // would address the calling thread
        Error::SetErrno(error, "setpriority", ESRCH);
        return false;
    }
    if (threadId == CurrentThreadId()) tCurrentPriority = priority;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceForPriority(priority)) == 0 ||
           Fail(error, "setpriority");
}

int ThreadPriority(uint32_t threadId) {
    if (threadId == CurrentThreadId()) return CurrentThreadPriority();
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (nice == -1 && errno != 0) return kPriorityNormal;
    if (nice >= 19) return kPriorityIdle;
    if (nice >= 10) return kPriorityLowest;
    if (nice >= 5) return kPriorityBelowNormal;
    if (nice > -5) return kPriorityNormal;
    if (nice > -10) return kPriorityAboveNormal;
    if (nice > -20) return kPriorityHighest;
    return kPriorityTimeCritical;
}

void SetCurrentThreadName(std::string_view name) {
    char buf[16] {};
    size_t n = name.size() < 15 ? name.size() : 15;
    std::memcpy(buf, name.data(), n);
    pthread_setname_np(pthread_self(), buf);
}

bool SetThreadName(uint32_t threadId, std::string_view name) {
    if (threadId == CurrentThreadId()) {
        SetCurrentThreadName(name);
        return true;
    }
    std::string path = "/proc/self/task/" + std::to_string(threadId) + "/comm";
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t n = name.size() < 15 ? name.size() : 15;
    bool ok = write(fd, name.data(), n) == static_cast<ssize_t>(n);
    close(fd);
    return ok;
}

std::string CurrentThreadName() {
    char buf[16] {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

// --------------------------------------------------------------- console

bool StandardOutputAvailable() {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0;
}

bool StandardOutputIsTerminal() {
    if (!isatty(STDOUT_FILENO)) return false;
    std::string term = GetEnvironment("TERM");
    return term != "dumb";
}

std::string_view ConsoleAttributeEscape(uint16_t attribute) {
    // ANSI colour numbers in red-green-blue bit order.
    static const char* const kNormal[8] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                           "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[0m"};
    static const char* const kBright[8] = {"\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
                                           "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
    unsigned colour = attribute & 7u;
    return (attribute & 8u) ? kBright[colour] : kNormal[colour];
}

namespace {
// Writes every byte, going on after short writes and interruptions. On
// failure `error` (when given) receives the system error number.
bool WriteAll(int fd, std::string_view bytes, int* error = nullptr) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
} // namespace

void WriteStandardOutput(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

bool DebuggerAttached() {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    const char* tracer = std::strstr(buf, "TracerPid:");
    return tracer && std::strtol(tracer + 10, nullptr, 10) != 0;
}

void OutputDebugString(std::string_view text) {
    if (DebuggerAttached()) WriteAll(STDERR_FILENO, text);
}

// --------------------------------------------------------------- process

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Once the file has been removed or replaced (an update while the program
    // runs), the kernel appends this mark; the path the program was started
    // from is what a restart must start.
    constexpr std::string_view kRemovedMark = " (deleted)";
    std::string text = p.string();
    if (text.ends_with(kRemovedMark) && !std::filesystem::exists(p, ec))
        return text.substr(0, text.size() - kRemovedMark.size());
    return p;
}

namespace {

// Spawn attributes that give a started process the default handling of the
// signals IgnoreWriteSignals turns off here: other programs expect them.
struct DefaultSignalsAttributes {
    DefaultSignalsAttributes() {
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGPIPE);
        sigaddset(&signals, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultSignalsAttributes() { posix_spawnattr_destroy(&attributes); }
    DefaultSignalsAttributes(const DefaultSignalsAttributes&) = delete;
    DefaultSignalsAttributes& operator=(const DefaultSignalsAttributes&) = delete;
    posix_spawnattr_t attributes;
};

} // namespace

int StartProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& folder) {
    if (exe.empty()) return -1;
    std::string exeString = exe.string();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(exeString.data());
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The new process inherits standard input, output and error only.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string folderString = folder.string();
    if (!folderString.empty()) posix_spawn_file_actions_addchdir_np(&actions, folderString.c_str());
    DefaultSignalsAttributes spawn;
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exeString.c_str(), &actions, &spawn.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : -1;
}

int WaitProcess(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

namespace {

// Reads what is there on `fd` into `out` (up to kMaxProgramOutput; the rest
// is dropped); false at the end of the stream or on an error.
bool DrainPipe(int fd, std::string& out) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    const size_t keep = std::min(static_cast<size_t>(n), kMaxProgramOutput - std::min(out.size(), kMaxProgramOutput));
    out.append(buffer, keep);
    return true;
}

} // namespace

bool RunProgramCollectingOutput(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                ProgramOutput& result, Error* error) {
    result = ProgramOutput {};
    if (exe.empty()) {
        Error::Set(error, "no program was named");
        return false;
    }
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        const int code = errno;
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0) close(fd);
        Error::SetErrno(error, "the program's output cannot be read", code);
        return false;
    }
    std::string exeString = exe.string();
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    argv.push_back(exeString.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    DefaultSignalsAttributes spawn;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exeString.c_str(), &actions, &spawn.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        Error::SetErrno(error, fmt::format("{} cannot be started", exeString), rc);
        return false;
    }

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int openPipes = 2;
    while (openPipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!DrainPipe(fds[i].fd, *sinks[i])) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    result.exitCode = WaitProcess(pid);
    return true;
}

std::filesystem::path FindProgramOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const std::string path = GetEnvironment("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::filesystem::path folder = path.substr(start, end - start);
        start = end + 1;
        if (!folder.is_absolute()) continue; // an empty or relative entry would name the current folder
        const std::filesystem::path candidate = folder / name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool OpenUrl(std::string_view url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    // Start xdg-open from PATH through a tiny argument-vector spawn.
    std::vector<char*> argv;
    std::string prog = "xdg-open";
    std::string arg(url);
    argv.push_back(prog.data());
    argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    DefaultSignalsAttributes spawn;
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, prog.c_str(), &actions, &spawn.attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reap it in the background so no zombie is left; the opener returns quickly.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void QuickExit(int code) {
    std::fflush(nullptr);
    _exit(code);
}

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kGuardedSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
constexpr size_t kFaultStackSize = 64 * 1024;

// The jump target of the guarded call running on this thread, or null.
thread_local sigjmp_buf* tFaultJump = nullptr;
// The handlers the guarded call replaced, for faults on other threads.
struct sigaction gPreviousFaultActions[kGuardedSignalCount];

void OnGuardedFault(int signal, siginfo_t* info, void* ucontext) {
    if (tFaultJump) siglongjmp(*tFaultJump, signal);
    // A fault outside the guarded call: hand it to the handler that was in
    // place before (or the default action, which ends the process).
    for (size_t i = 0; i < kGuardedSignalCount; ++i) {
        if (kGuardedSignals[i] != signal) continue;
        const struct sigaction& previous = gPreviousFaultActions[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, ucontext);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
    }
    ::signal(signal, SIG_DFL); // returning re-runs the faulting instruction under the default action
}

} // namespace

int RunGuardedAgainstFaults(void (*body)(void* context), void* context) {
    std::vector<uint8_t> faultStack(kFaultStackSize);
    stack_t alternate {};
    alternate.ss_sp = faultStack.data();
    alternate.ss_size = faultStack.size();
    stack_t previousStack {};
    sigaltstack(&alternate, &previousStack);

    struct sigaction action {};
    action.sa_sigaction = &OnGuardedFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &action, &gPreviousFaultActions[i]);

    sigjmp_buf jump;
    // volatile: read after a jump back, which clobbers non-volatile locals.
    volatile int caught = sigsetjmp(jump, 1);
    if (caught == 0) {
        tFaultJump = &jump;
        body(context);
    }
    tFaultJump = nullptr;
    for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &gPreviousFaultActions[i], nullptr);
    sigaltstack(&previousStack, nullptr);
    return caught;
}

// ----------------------------------------------------------------- files

namespace {

// Sets "<what> <path>: <reason>" with the system error number as the code.
void SetFileError(Error* error, const char* what, const std::filesystem::path& path, int errnoValue) {
    Error::SetErrno(error, fmt::format("{} {}", what, path.string()), errnoValue);
}

// What a file that is not a regular one is, for the player.
const char* FileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Refuses what is not a regular file: "<prefix>not a regular file (a FIFO)",
// EISDIR for a folder, EINVAL otherwise. True for a regular file.
bool RequireRegular(mode_t mode, std::string_view prefix, Error* error) {
    if (S_ISREG(mode)) return true;
    Error::SetCode(error, S_ISDIR(mode) ? EISDIR : EINVAL,
                   fmt::format("{}not a regular file ({})", prefix, FileTypeName(mode)));
    return false;
}

// Opens the regular file at `path` for reading, never waiting (without
// O_NONBLOCK the open of a FIFO would wait for a writer). Returns the
// descriptor with its status in `st`, or -1 with `error` set.
int OpenRegularForReading(const std::filesystem::path& path, struct stat& st, Error* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(error, path.string());
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        Error::SetErrno(error, path.string(), err);
        return -1;
    }
    if (!RequireRegular(st.st_mode, path.string() + ": ", error)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes, std::string& contents, Error* error) {
    contents.clear();
    struct stat st {};
    int fd = OpenRegularForReading(path, st, error);
    if (fd < 0) return false;
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        Error::SetCode(error, EFBIG, fmt::format("{}: larger than {} bytes", path.string(), maxBytes));
        return false;
    }
    // The size may change while the file is read: read to its end, but never
    // past the limit.
    std::string buffer(static_cast<size_t>(st.st_size), '\0');
    size_t used = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (buffer.size() >= maxBytes) break;
            buffer.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, buffer.size() + 65536)));
        }
        ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            Error::SetErrno(error, path.string(), err);
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    buffer.resize(used);
    contents = std::move(buffer);
    return true;
}

PinnedFile::~PinnedFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool PinnedFile::Pin(const std::filesystem::path& path, Error* error) {
    if (fd_ >= 0) ::close(fd_);
    // O_PATH opens nothing for reading or writing: no FIFO handshake, no
    // device driver, no permission check on the file.
    fd_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd_ < 0) return Fail(error, path.string());
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        Error::SetErrno(error, path.string(), err);
        return false;
    }
    if (!RequireRegular(st.st_mode, path.string() + ": ", error)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

std::filesystem::path PinnedFile::OpenPath() const {
    if (fd_ < 0) return {};
    static const bool descriptorsByName = ::access("/proc/self/fd", X_OK) == 0;
    return descriptorsByName ? std::filesystem::path("/proc/self/fd/" + std::to_string(fd_)) : path_;
}

namespace {

// Where a replacement of `path` goes: `path` itself, or what a symbolic link
// there points to, so the link is kept and its target replaced (or created,
// for a dangling link). Only a regular file, or nothing, may be replaced; on
// refusal `error` says why and false is returned.
bool ReplacementTarget(const std::filesystem::path& path, std::filesystem::path& target, Error* error) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return Fail(error, "cannot replace " + path.string());
        target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        target = path;
        return RequireRegular(st.st_mode, fmt::format("cannot replace {}: ", path.string()), error);
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (!RequireRegular(st.st_mode, fmt::format("cannot replace {}: what it links to is ", path.string()), error))
            return false;
    } else if (errno != ENOENT) {
        return Fail(error, "cannot replace " + path.string());
    }
    // Follow the links by hand: a dangling one names a file that does not
    // exist yet, which the resolving calls of the library would not reach.
    constexpr int kMaxLinks = 40; // as the system counts
    std::error_code ec;
    fs::path resolved = path;
    std::error_code missing; // the end of a dangling link is not there: no error
    for (int links = 0; fs::is_symlink(fs::symlink_status(resolved, missing)); ++links) {
        fs::path next = links < kMaxLinks ? fs::read_symlink(resolved, ec) : fs::path();
        if (links >= kMaxLinks) ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (ec) break;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    if (!ec) target = fs::weakly_canonical(resolved, ec);
    if (ec) {
        SetFileError(error, "cannot replace", path, ec.value());
        return false;
    }
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The name of the new file that replaces `target`: ".<name>.tmp-<pid>-<n>".
constexpr std::string_view kReplacementMark = ".tmp-";

// Creates a new file of our own beside `target` (same folder, so a rename is
// atomic; O_EXCL keeps two writers, even in two processes, apart) with the
// permissions `mode` (before the umask). Returns its descriptor, or -1 with
// `error` set.
int CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary, Error* error,
                          mode_t mode) {
    static std::atomic<uint32_t> counter {0};
    const std::filesystem::path folder = FolderOf(target);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += kReplacementMark;
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        temporary = folder / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            SetFileError(error, "cannot create", temporary, errno);
            return -1;
        }
    }
    return fd;
}

// The new file that replaces `target`: a new file takes the usual
// permissions; a replacement stays private to its owner until it is complete
// and CommitMode gives it the old file's.
int CreateReplacementBeside(const std::filesystem::path& target, std::filesystem::path& temporary, Error* error) {
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    return CreateTemporaryBeside(target, temporary, error, replacing ? 0600 : 0666);
}

// Gives the complete new file at `fd` the permissions of the file it
// replaces, with reading by the owner added (a file the program cannot read
// back would be lost at the next start). Nothing to do for a new file.
bool CommitMode(int fd, const std::filesystem::path& target, int& err) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
    if (::fchmod(fd, (old.st_mode & 0777) | S_IRUSR) == 0) return true;
    err = errno;
    return false;
}

// Renames the complete `temporary` over `target` and makes the rename survive
// a power loss. On failure `temporary` is removed.
bool RenameIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target, Error* error) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        SetFileError(error, "cannot replace", target, err);
        return false;
    }
    int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents, Error* error,
                         void (*beforeRename)(const std::filesystem::path& temporary)) {
    std::filesystem::path target;
    if (!ReplacementTarget(path, target, error)) return false;
    std::filesystem::path temporary;
    int fd = CreateReplacementBeside(target, temporary, error);
    if (fd < 0) return false;

    int err = 0;
    bool ok = WriteAll(fd, contents, &err);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (ok) ok = CommitMode(fd, target, err);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        SetFileError(error, "cannot write", temporary, err);
        return false;
    }

    if (beforeRename) beforeRename(temporary);
    return RenameIntoPlace(temporary, target, error);
}

std::filesystem::path CreateReplacementFile(const std::filesystem::path& path, Error* error) {
    std::filesystem::path target;
    if (!ReplacementTarget(path, target, error)) return {};
    std::filesystem::path temporary;
    int fd = CreateReplacementBeside(target, temporary, error);
    if (fd < 0) return {};
    ::close(fd);
    return temporary;
}

bool CommitReplacementFile(const std::filesystem::path& temporary, const std::filesystem::path& path, Error* error) {
    std::filesystem::path target;
    if (!ReplacementTarget(path, target, error)) {
        ::unlink(temporary.c_str());
        return false;
    }
    int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0 && ::fsync(fd) != 0) err = errno;
    if (fd >= 0 && err == 0) CommitMode(fd, target, err);
    if (fd >= 0) ::close(fd);
    if (err != 0) {
        ::unlink(temporary.c_str());
        SetFileError(error, "cannot write", temporary, err);
        return false;
    }
    return RenameIntoPlace(temporary, target, error);
}

std::vector<std::filesystem::path> RemoveLeftoverReplacementFiles(const std::filesystem::path& folder, Error* error) {
    std::vector<std::filesystem::path> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (errno != ENOENT) SetFileError(error, "cannot list", folder, errno);
        return removed;
    }
    // ".<name>.tmp-<digits>-<digits>"
    auto isLeftover = [](std::string_view name) {
        if (name.size() < 2 || name[0] != '.') return false;
        size_t mark = name.rfind(kReplacementMark);
        if (mark == std::string_view::npos || mark < 2) return false;
        std::string_view numbers = name.substr(mark + kReplacementMark.size());
        size_t dash = numbers.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash + 1 == numbers.size()) return false;
        auto digits = [](std::string_view t) {
            return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        return digits(numbers.substr(0, dash)) && digits(numbers.substr(dash + 1));
    };
    while (dirent* entry = ::readdir(dir)) {
        if (!isLeftover(entry->d_name)) continue;
        struct stat st {};
        // Only regular files of that name: never a link's target, never a folder.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::filesystem::path path = folder / entry->d_name;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            removed.push_back(path);
        } else if (error && !error->IsSet()) {
            SetFileError(error, "cannot remove", path, errno);
        }
    }
    ::closedir(dir);
    return removed;
}

FileReader::~FileReader() {
    Close();
}

bool FileReader::Open(const std::filesystem::path& path, Error* error) {
    Close();
    struct stat st {};
    int fd = OpenRegularForReading(path, st, error);
    if (fd < 0) return false;
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    path_ = path;
    return true;
}

int64_t FileReader::ReadAt(uint64_t offset, void* buffer, size_t length, Error* error) const {
    if (fd_ < 0) {
        Error::SetCode(error, EBADF, "no file is open");
        return -1;
    }
    size_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        if (at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) break; // past any file's end
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            Error::SetErrno(error, path_.string(), errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

void FileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    path_.clear();
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileWriter::Write(const void* data, size_t length, Error* error) {
    int err = EBADF;
    if (fd_ >= 0 && WriteAll(fd_, std::string_view(static_cast<const char*>(data), length), &err)) return true;
    SetFileError(error, "cannot write", path_, err);
    return false;
}

bool FileWriter::Close(Error* error) {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc == 0) return true;
    SetFileError(error, "cannot write", path_, errno);
    return false;
}

std::filesystem::path CreateFileBeside(const std::filesystem::path& path, FileWriter& writer, Error* error) {
    if (writer.fd_ >= 0) ::close(writer.fd_);
    writer.fd_ = -1;
    std::filesystem::path temporary;
    int fd = CreateTemporaryBeside(path, temporary, error, 0666);
    if (fd < 0) return {};
    writer.fd_ = fd;
    writer.path_ = temporary;
    return temporary;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, Error* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    SetFileError(error, "cannot replace", to, errno);
    return false;
}

bool SyncFileSystem(const std::filesystem::path& path, Error* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetFileError(error, "cannot flush", path, errno);
        return false;
    }
    const int rc = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (rc == 0) return true;
    SetFileError(error, "cannot flush", path, err);
    return false;
}

FolderLock::~FolderLock() {
    Unlock();
}

FolderLock::Result FolderLock::TryLock(const std::filesystem::path& folder, Error* error) {
    if (fd_ >= 0) return Result::Locked;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetFileError(error, "cannot lock", folder, errno);
        return Result::Failed;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::HeldElsewhere;
        SetFileError(error, "cannot lock", folder, err);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

void FolderLock::Unlock() {
    if (fd_ < 0) return;
    ::close(fd_); // closing the only descriptor releases the lock
    fd_ = -1;
}

void IgnoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

constexpr int kEndRequestSignals[] = {SIGHUP, SIGUSR1, SIGUSR2};
volatile sig_atomic_t gEndRequestSignal = 0;

void NoteEndRequest(int signal) {
    if (gEndRequestSignal == 0) gEndRequestSignal = signal;
}

} // namespace

void CatchEndRequestSignals() {
    struct sigaction action {};
    action.sa_handler = &NoteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndRequestSignals) ::sigaction(signal, &action, nullptr);
}

int EndRequestSignal() {
    return gEndRequestSignal;
}

std::string SignalName(int signal) {
    if (const char* name = ::sigabbrev_np(signal)) return std::string("SIG") + name;
    return fmt::format("signal {}", signal);
}

// ----------------------------------------------------------- environment

std::string GetEnvironment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::filesystem::path UserDataFolder() {
    std::string xdg = GetEnvironment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg);
    std::string home = GetEnvironment("HOME");
    if (home.empty()) return {};
    return std::filesystem::path(home) / ".local" / "share";
}

} // namespace os
