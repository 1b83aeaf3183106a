// Host operating-system services: the one place that talks to the host OS.
// Everything outside src/os/ uses these portable declarations; the Linux
// implementation lives beside this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace os {

// ---------------------------------------------------------------- memory

// Maps `size` bytes read-write, zero-filled, at exactly `address`, or fails
// without disturbing any existing mapping. Pages are backed only when touched.
// Returns the mapping or null with `error` set (the code is the system error
// number; EEXIST when something else already lies there).
void* MapFixed(uint64_t address, uint64_t size, Error* error = nullptr);

// Makes [address, address + size) inaccessible. Returns false on failure.
bool ProtectNoAccess(void* address, size_t size);

// Returns [address, address + size) to the system; the range reads as zero
// afterwards and stays mapped.
void DiscardPages(void* address, size_t size);

// Size of a memory page.
size_t PageSize();

// A read-only view of a whole file, kept open while the view exists. Used to
// keep the program's own executable resident.
struct FileView {
    int fd = -1;
    uint64_t size = 0;
    const void* data = nullptr;
};

// Each returns false on failure with `error` set (the code is the system
// error number); the caller decides what to report and calls CloseFileView.
bool OpenFileForView(const std::filesystem::path& path, FileView& view, Error* error = nullptr);
bool ReadFileViewSize(FileView& view, Error* error = nullptr);
bool MapFileView(FileView& view, Error* error = nullptr);
// Unmaps and closes whatever of `view` is open; the record is cleared.
void CloseFileView(FileView& view);

// The process's limit on locked memory (the counterpart of a working-set
// size): current and maximum in bytes; UINT64_MAX means unlimited.
bool GetLockedMemoryLimit(uint64_t* current, uint64_t* maximum, Error* error = nullptr);
// Raises the current limit as far as allowed; the maximum cannot be raised
// without privileges, so the current value is capped at it.
bool SetLockedMemoryLimit(uint64_t current, uint64_t maximum, Error* error = nullptr);
// Locks [address, address + size) into memory, or unlocks it.
bool LockMemory(const void* address, uint64_t size, Error* error = nullptr);
void UnlockMemory(const void* address, uint64_t size);

// ----------------------------------------------------------- address waits

// Blocks while the `size`-byte value at `address` (1, 2, 4 or 8 bytes) equals
// the value at `compare`, until a wake on the address or `timeoutMs` passes
// (kInfinite: no limit). Spins briefly (kAddressWaitSpins pauses, a few
// microseconds) before it sleeps, unless the timeout is 0. May return
// spuriously. Returns false on timeout.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kAddressWaitSpins = 100;
bool WaitOnAddress(const volatile void* address, const void* compare, size_t size, uint32_t timeoutMs);

// Same, with a timeout in nanoseconds (negative: no limit).
bool WaitOnAddressNs(const volatile void* address, const void* compare, size_t size, int64_t timeoutNs);

// Wakes one or all threads waiting on `address` (any of the four sizes).
// Call after storing the value the waiters wait to see change. Without a
// waiter it is one atomic operation, no system call.
void WakeByAddressSingle(const volatile void* address);
void WakeByAddressAll(const volatile void* address);

// WakeByAddressSingle for a caller that changed the value with a sequentially
// consistent read-modify-write (an exchange or compare-and-exchange): that
// operation already orders the change before the look for waiters, so
// without a waiter this is one plain load. The uncontended leave of a lock.
void WakeByAddressSingleAfterExchange(const volatile void* address);

// The bare primitive under the address waits, for locks that keep their own
// record of sleepers: no spin before sleeping and no waiter count. Sleeps
// while the 32-bit word at `word` equals `expected`, until a wake on it; may
// return spuriously, and returns at once when the word already differs.
void SleepOnWord(const volatile uint32_t* word, uint32_t expected);
// Wakes up to `count` threads sleeping in SleepOnWord on `word` (always a
// system call); returns how many were woken.
int WakeWord(const volatile uint32_t* word, int count);

// ------------------------------------------------------------------ time

// Monotonic performance counter and its fixed frequency (10 MHz).
int64_t QueryPerformanceCounter();
constexpr int64_t kPerformanceFrequency = 10'000'000;
inline int64_t QueryPerformanceFrequency() {
    return kPerformanceFrequency;
}

// Monotonic time in nanoseconds (same clock as the performance counter).
int64_t MonotonicNs();

// The wall-clock time as the Xbox and Windows count it: 100-ns units since
// 1 January 1601 UTC.
int64_t SystemTime100ns();
constexpr int64_t kUnixEpochAs100ns = 116'444'736'000'000'000; // 1970-01-01 in those units

// Sleeps until the monotonic time `deadlineNs`; returns at once when it is past.
void SleepUntilNs(int64_t deadlineNs);
// Sleeps for `ns` nanoseconds (0 or less: yields).
void SleepForNs(int64_t ns);
// Gives up the rest of the time slice.
void YieldThread();

// A per-thread high-resolution timer: Set an absolute monotonic deadline,
// then Wait for it. Not shared between threads.
class WaitableTimer {
public:
    WaitableTimer();
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;
    void SetAbsolute(int64_t deadlineNs);
    void Wait();

private:
    int fd_ = -1;
    int64_t deadline_ = 0;
};

// A one-shot high-resolution timer for frame pacing (a timerfd on the
// monotonic clock). Its handle belongs to the thread that made it.
using TimerHandle = int;
constexpr TimerHandle kNoTimer = -1;
// Makes a timer and sets the calling thread's timer slack to 1 ns, so its
// sleeps end when asked rather than up to 50 us later. kNoTimer, with the
// reason in `error`, when the timer cannot be made.
TimerHandle CreateHighResolutionTimer(Error* error = nullptr);
// Arms the timer to fire once `dueNs` nanoseconds from now (at least 1).
// False, with the reason, when it cannot be armed.
bool SetTimerRelative(TimerHandle timer, int64_t dueNs, Error* error = nullptr);
// Blocks until the armed timer fires (interruptions are waited out).
void WaitForTimer(TimerHandle timer);
void CloseTimer(TimerHandle timer);

// Finest timer resolution: the Linux scheduler has no global setting, so this
// only reports the resolution in 100 ns units (for logging). Always succeeds.
uint32_t RequestFinestTimerResolution();
void ReleaseTimerResolution();

// --------------------------------------------------------------- threads

// Windows-style thread priorities: -15 idle, -2 lowest, -1 below normal,
// 0 normal, 1 above normal, 2 highest, 15 time critical.
constexpr int kPriorityIdle = -15;
constexpr int kPriorityLowest = -2;
constexpr int kPriorityBelowNormal = -1;
constexpr int kPriorityNormal = 0;
constexpr int kPriorityAboveNormal = 1;
constexpr int kPriorityHighest = 2;
constexpr int kPriorityTimeCritical = 15;

// Sets the calling thread's priority, best effort (raising needs privileges).
// The requested value is remembered and returned by CurrentThreadPriority.
bool SetCurrentThreadPriority(int priority);
int CurrentThreadPriority();

// Sets the priority of the thread with kernel id `threadId` of this process,
// best effort as above (for the calling thread the value is remembered as by
// SetCurrentThreadPriority). On failure `error` receives the system error
// number.
bool SetThreadPriority(uint32_t threadId, int priority, Error* error = nullptr);

// Priority of the thread with kernel id `threadId`: the remembered value for
// the calling thread, else the nearest Windows-style value to the thread's
// actual scheduling priority (kPriorityNormal when it cannot be read).
int ThreadPriority(uint32_t threadId);

// Names the calling thread. Linux keeps 15 bytes: callers choose names whose
// first 15 characters say what the thread is; the rest is cut.
void SetCurrentThreadName(std::string_view name);
std::string CurrentThreadName();

// Names the thread with kernel id `threadId` of this process (first 15
// bytes). Returns false when there is no such thread.
bool SetThreadName(uint32_t threadId, std::string_view name);

// Kernel id of the calling thread.
uint32_t CurrentThreadId();

// --------------------------------------------------------------- console

// True when standard output is open (a terminal, a pipe or a file).
bool StandardOutputAvailable();
// True when standard output is a terminal that understands colours.
bool StandardOutputIsTerminal();
// The escape sequence that switches a terminal to the Windows console text
// attribute `attribute` (bit 0 blue, 1 green, 2 red, 3 intensity). Attribute 7
// is the terminal's default colours.
std::string_view ConsoleAttributeEscape(uint16_t attribute);
// Writes `text` to standard output in one write.
void WriteStandardOutput(std::string_view text);

// Whether a debugger (any tracer) is attached to the process.
bool DebuggerAttached();
// The counterpart of the debug-output channel: `text` goes to standard error
// while a debugger is attached (where a debugger shows it) and nowhere
// otherwise, as debug strings reach no one on a system without a debugger.
void OutputDebugString(std::string_view text);

// --------------------------------------------------------------- process

// Full path the running executable was started from, also after the file
// there was removed or replaced; empty when it cannot be read.
std::filesystem::path ExecutablePath();

// Starts `exe` with `args` (not including argv[0]) in `folder` (empty: the
// current folder). The arguments reach the new process exactly as given; no
// shell is involved. It inherits standard input, output and error and no
// other descriptor. Returns the process id, or -1 on failure.
int StartProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& folder);

// Waits for a process started by StartProcess; returns its exit code, or -1.
int WaitProcess(int pid);

// What a program run by RunProgramCollectingOutput wrote and how it ended.
struct ProgramOutput {
    int exitCode = -1;  // its exit status; -1 when a signal ended it
    std::string output; // its standard output, at most kMaxProgramOutput bytes kept
    std::string errors; // its standard error, likewise
};
inline constexpr size_t kMaxProgramOutput = 1 << 20;

// Runs `exe` with `args` (not including argv[0]) by argument vector, no
// shell involved, and waits for it: its standard input is /dev/null, its
// standard output and error are read through pipes (beyond
// kMaxProgramOutput bytes each the rest is read and dropped), and it
// inherits no other descriptor. False, with the reason in `error`, when it
// cannot be started (no such file, not executable, no pipes); a program
// that starts and fails is a true result with its exit code. Blocks the
// calling thread until the program ends.
bool RunProgramCollectingOutput(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                ProgramOutput& result, Error* error = nullptr);

// The first regular, executable file named `name` in the absolute folders
// of $PATH, in order; empty when there is none (or `name` holds a '/').
std::filesystem::path FindProgramOnPath(std::string_view name);

// Opens `url` in the user's browser through xdg-open (argument vector, no
// shell, only the standard descriptors inherited). Only http and https URLs
// are accepted.
bool OpenUrl(std::string_view url);

// Ends the process at once with `code`, without running static destructors.
[[noreturn]] void QuickExit(int code);

// Runs `body(context)` on the calling thread with handlers for the hardware
// faults SIGSEGV, SIGBUS, SIGILL and SIGFPE installed only for the length of
// the call (on an alternate stack, so a stack overflow is caught too). A
// fault on this thread inside `body` abandons it and jumps back here: the
// result is then the signal number, else 0. Nothing on the abandoned frames
// is unwound (no destructors run, locks it held stay held), so this is only
// for calls into code that can crash but not fail cleanly (a graphics
// driver) whose state the caller gives up afterwards. The previous handlers
// are back in place when it returns; a fault on another thread meanwhile
// gets them too. One guarded call per thread at a time; not reentrant.
int RunGuardedAgainstFaults(void (*body)(void* context), void* context);

// ----------------------------------------------------------------- files

// Reads the whole of the regular file at `path` (a symbolic link is followed)
// into `contents`. The open never blocks (a FIFO or device at the path is
// refused, not waited on), and a file of more than `maxBytes` bytes is
// refused before it is read. Returns false with `error` set ("<path>:
// <reason>", the code the system error number; EISDIR for a folder, EINVAL
// for anything else that is not a regular file, "not a regular file (a
// FIFO)", EFBIG for a file over the limit); `contents` is then empty.
bool ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes, std::string& contents,
                     Error* error = nullptr);

// A regular file held by a descriptor that grants neither reading nor
// writing: taking it never blocks (a FIFO or a device at the path is looked
// at, never opened) and needs no permission on the file itself. OpenPath()
// names exactly the file held, so a stream opened on it reaches that file
// even if the path is changed meanwhile. One owner; not copyable.
class PinnedFile {
public:
    PinnedFile() = default;
    ~PinnedFile();
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // Holds the file at `path` (a symbolic link is followed), letting go of
    // one held before. Returns false with `error` set ("<path>: <reason>")
    // when nothing is there (ENOENT), when it is not a regular file (EISDIR
    // for a folder, EINVAL otherwise), or when it cannot be looked at (the
    // system's error number: ELOOP, EACCES, ...).
    bool Pin(const std::filesystem::path& path, Error* error = nullptr);

    // A path that opens the file held; empty when none is held. (Without a
    // /proc to name the descriptor by, the path it was taken by.)
    std::filesystem::path OpenPath() const;

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// Replaces the content of the file at `path` with `contents`, whole or not at
// all: the bytes go to a new file in the same folder, are flushed to the disk,
// and the new file is renamed over `path`, so a crash, a full disk or a
// concurrent reader never sees a partial file. A symbolic link at `path` is
// followed (its target is replaced or, for a dangling link, created; the link
// stays). Only a regular file is ever replaced: a folder, FIFO, device or
// link loop at `path` or at the link's end is refused (EISDIR, EINVAL, ELOOP)
// before anything is written. A replaced file keeps its permissions, with
// reading by its owner added, so the program can always read back what it
// wrote; they are set once the content is complete, so a read-only file is
// still updated. On failure `path` is untouched, the new file removed, and
// `error` says why ("cannot write <file>: <reason>", the code the system
// error number). `beforeRename` (tests) runs once the new file is complete,
// just before the rename, with the new file's path.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents, Error* error = nullptr,
                         void (*beforeRename)(const std::filesystem::path& temporary) = nullptr);

// The same for contents written through a file of the caller's: returns a new,
// empty file beside `path` (created exclusively, readable and writable by its
// owner only) for the caller to fill, or empty with `error` set (also when
// `path` is refused as above). CommitReplacementFile then flushes it to the
// disk, gives it the permissions of the file it replaces (as above) and
// renames it over `path` (a symbolic link's target, as above); on failure it
// removes the new file and leaves `path` untouched. A new file never
// committed is the caller's to remove.
std::filesystem::path CreateReplacementFile(const std::filesystem::path& path, Error* error = nullptr);
bool CommitReplacementFile(const std::filesystem::path& temporary, const std::filesystem::path& path,
                           Error* error = nullptr);

// Removes, from `folder` only, the new files of replacements that never
// finished (a run killed mid-save): regular files named the way the two
// calls above name them (".<name>.tmp-<process>-<number>"). Only safe while
// no other process saves into `folder` (the caller holds its lock). Returns
// the files removed; `error` names the first file that could not be removed
// or the folder when it cannot be listed (a missing folder is no error).
std::vector<std::filesystem::path> RemoveLeftoverReplacementFiles(const std::filesystem::path& folder,
                                                                  Error* error = nullptr);

// A regular file open for reading. The open never blocks (a FIFO or a
// device at the path is refused, never waited on) and only a regular file is
// kept open. One owner; not copyable; closed by Close or the object's end.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file at `path` (a symbolic link is followed), closing one
    // opened before. Returns false with `error` set ("<path>: <reason>", the
    // code the system error number; EISDIR for a folder, EINVAL for anything
    // else that is not a regular file, "not a regular file (a FIFO)").
    bool Open(const std::filesystem::path& path, Error* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    // The file's size when it was opened.
    uint64_t Size() const { return size_; }
    // Reads `length` bytes at `offset` into `buffer`; fewer only where the
    // file ends. Returns the count read, or -1 with `error` set ("<path>:
    // <reason>") when the system reports a failure.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t length, Error* error = nullptr) const;
    void Close();

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::filesystem::path path_;
};

// A new file being written, made by CreateFileBeside. Every write goes to the
// file at once (no buffer of its own); nothing is flushed to the disk. One
// owner; not copyable; the object's end closes the file (any error is lost:
// call Close to learn it).
class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Writes all `length` bytes. Returns false with `error` set ("cannot write
    // <file>: <reason>", the code the system error number: ENOSPC for a full
    // disk, EFBIG past the file-size limit).
    bool Write(const void* data, size_t length, Error* error = nullptr);
    // Closes the file; false, with the reason, when the system reports a
    // failure of the data written (some file systems tell it only here).
    bool Close(Error* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }

private:
    friend std::filesystem::path CreateFileBeside(const std::filesystem::path&, FileWriter&, Error*);
    int fd_ = -1;
    std::filesystem::path path_;
};

// Creates a new, empty file for `writer` in the folder of `path`, named as
// CreateReplacementFile names its new files, so RemoveLeftoverReplacementFiles
// clears one that a killed run left. Nothing at `path` itself is looked at or
// followed: a link there stays as it is until RenameOver replaces it. The file
// takes the usual permissions of a new file. Returns its path, or empty with
// `error` set ("cannot create <file>: <reason>").
std::filesystem::path CreateFileBeside(const std::filesystem::path& path, FileWriter& writer, Error* error = nullptr);

// Renames `from` over `to` in one step: a file or a symbolic link at `to` is
// replaced (the link itself, never what it points to); a folder there is
// refused (EISDIR). Nothing is flushed to the disk. Returns false with
// `error` set ("cannot replace <to>: <reason>"); `from` then stays.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, Error* error = nullptr);

// Writes to the disk everything the system holds unwritten for the file
// system that holds `path` (its files' data and names). Returns false with
// `error` set ("cannot flush <path>: <reason>").
bool SyncFileSystem(const std::filesystem::path& path, Error* error = nullptr);

// An exclusive advisory lock on a folder, taken on the folder itself (no lock
// file is left in it). Held until Unlock, the object's end or the process's
// end; a started process does not inherit it. One owner; not copyable.
class FolderLock {
public:
    enum class Result {
        Locked,        // this object holds the lock now
        HeldElsewhere, // another holder has it; try again later
        Failed,        // the folder cannot be opened or locked (`error` says why)
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting. Locking a folder this object already
    // holds answers Locked.
    Result TryLock(const std::filesystem::path& folder, Error* error = nullptr);
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Makes a write past the file-size limit, or to a pipe nobody reads, fail
// with an error (EFBIG, EPIPE) instead of ending the process with a signal.
// Called once at start-up; processes started later get the default handling
// back.
void IgnoreWriteSignals();

// Turns SIGHUP (the terminal closed, a session ending), SIGUSR1 and SIGUSR2,
// whose default ends the process on the spot, into a request to end: the
// handler only notes the signal, for the program's loop to end orderly
// (EndRequestSignal). Called once at start-up; processes started later get
// the default handling back.
void CatchEndRequestSignals();

// The first signal CatchEndRequestSignals noted, 0 while none came. Any
// thread.
int EndRequestSignal();

// A signal's name ("SIGHUP"), or "signal <n>".
std::string SignalName(int signal);

// ----------------------------------------------------------- environment

// Value of an environment variable, empty when unset.
std::string GetEnvironment(const char* name);

// The folder for per-user application data: $XDG_DATA_HOME, else
// $HOME/.local/share. Empty when neither can be determined.
std::filesystem::path UserDataFolder();

// --------------------------------------------------------- media players

// The address of the user's session bus, found without connecting:
// $DBUS_SESSION_BUS_ADDRESS when set and not empty, else
// "unix:path=$XDG_RUNTIME_DIR/bus" when that file exists, else empty; empty
// too once DisableSessionBus ran. No bus is ever started for the caller.
std::string SessionBusAddress();

enum class SessionBusState {
    None,    // no address, or the bus refuses at once: nothing can wait on it
    Answers, // it took a connection and answered
    Silent,  // it took a connection (or stopped taking them) and said nothing in time
};

// Connects to SessionBusAddress() and says hello, waiting at most
// `timeoutMs` in all (connect included); `error` says why when it is not
// Answers. Any thread; the connection is closed again.
SessionBusState CheckSessionBus(int timeoutMs, Error* error = nullptr);

// Keeps every D-Bus client of this process away from the session bus from
// now on: DBUS_SESSION_BUS_ADDRESS becomes an address every client refuses
// at once (so libraries that connect on their own, SDL among them, give up
// instead of waiting) and SessionBusAddress() answers empty. Changes the
// environment: call it before other threads that read it run.
void DisableSessionBus();

// A private connection to the session bus that asks the media players on it
// (MPRIS: names "org.mpris.MediaPlayer2.*") whether one is playing. Every step
// (connecting and saying hello, listing the names, asking all players at
// once) has a deadline of the timeout given at construction, so a query never
// hangs on a stuck bus or on any number of silent players. Not shared
// between threads.
class MediaPlayerQuery {
public:
    explicit MediaPlayerQuery(int callTimeoutMs);
    ~MediaPlayerQuery();
    MediaPlayerQuery(const MediaPlayerQuery&) = delete;
    MediaPlayerQuery& operator=(const MediaPlayerQuery&) = delete;

    // Connects to SessionBusAddress() when not connected, lists the names on
    // the bus and asks every player for its PlaybackStatus (all at once):
    // *playing is true when one answers "Playing". A player that answers with
    // an error, something else or not in time counts as not playing. Returns
    // false with `error` set when the bus cannot be reached or the listing
    // fails; the connection is then dropped, and the next call connects anew.
    bool AnyPlaying(bool* playing, Error* error = nullptr);
    // Whether a connection is kept.
    bool Connected() const;
    // Drops the connection (a no-op without one).
    void Disconnect();

private:
    struct Connection;
    Connection* connection_ = nullptr;
    int callTimeoutMs_;
};

} // namespace os
