#include "kernel/guest_file.h"

#include <atomic>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/folders.h"
#include "base/log.h"
#include "kernel/guest_path.h"
#include "kernel/guest_string.h"
#include "kernel/host_path_lookup.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace fs = std::filesystem;

namespace {

// Disk space reported to the game, whatever the host disk holds.
constexpr uint64_t kReportedFreeBytes = 0x40000000;  // 1 GiB
constexpr uint64_t kReportedTotalBytes = 0x80000000; // 2 GiB

// A guest path with this text names a save file: the game treats a missing
// one as an empty save rather than an error.
constexpr std::string_view kSaveMarker = "Save";

// Overlapped record: u32 status, u32 bytes transferred, u64 file offset.
constexpr uint32_t kOverlappedStatus = 0;
constexpr uint32_t kOverlappedBytes = 4;
constexpr uint32_t kOverlappedOffset = 8;

void* InvalidHandle() {
    return GuestMemoryBase + kInvalidHandleValue;
}

void LogFailedToOpen(const fs::path& path, int error, std::string_view message) {
    LogError("*", "Failed to open: {} errno: {}, message: {}", path.string(), error, message);
}

void LogFailedToOpen(const fs::path& path, int error) {
    LogFailedToOpen(path, error, std::generic_category().message(error));
}

// An os error about `path` ("<path>: <reason>") as the open line gives it:
// the system's text for its number, or the reason itself where the number
// has no fitting text (EINVAL: "not a regular file (a FIFO)").
void LogRefused(const fs::path& path, const Error& error) {
    const int code = error.HasCode() ? static_cast<int>(error.Code()) : EIO;
    if (code != EINVAL) return LogFailedToOpen(path, code);
    std::string_view reason = error.Message();
    if (size_t at = reason.rfind(": "); at != std::string_view::npos) reason.remove_prefix(at + 2);
    LogFailedToOpen(path, code, reason);
}

// Whether `path` is the main save file (its name compared without case, as
// the game names it).
bool IsMainSaveFile(const fs::path& path) {
    const fs::path save = GetSaveFilePath();
    return path.parent_path().lexically_normal() == save.parent_path().lexically_normal() &&
           EqualsIgnoringAsciiCase(path.filename().string(), save.filename().string());
}

// Copies the whole of `from` to the start of `to` and goes back to the start.
bool CopyInto(std::istream& from, std::fstream& to) {
    char buffer[16384];
    while (from) {
        from.read(buffer, sizeof buffer);
        if (from.gcount() > 0) to.write(buffer, from.gcount());
    }
    to.flush();
    to.seekp(0);
    return !from.bad() && !to.fail();
}

// Opens the main save file for writing through a replacement file beside it
// (FileHandle::Close commits it). The replacement starts as a copy of the
// save held by `old` unless the open empties the file (or there is no save
// yet). Returns the replacement's path, or empty with `error` set when it
// cannot be made.
fs::path OpenSaveReplacement(std::fstream& stream, const fs::path& save, const os::PinnedFile* old, bool truncating,
                             Error& error) {
    fs::path temporary = os::CreateReplacementFile(save, &error);
    if (temporary.empty()) return {};
    std::error_code ec;
    errno = 0;
    stream.open(temporary, std::ios::binary | std::ios::in | std::ios::out);
    if (!stream.is_open()) {
        Error::SetErrno(&error, "cannot open " + temporary.string(), errno ? errno : EIO);
        fs::remove(temporary, ec);
        return {};
    }
    if (!truncating && old) {
        // Through the stream, not a file copy, which would give the new file
        // the save's permissions (read-only, perhaps) before it is written.
        errno = 0;
        std::ifstream from(old->OpenPath(), std::ios::binary);
        if (!from || !CopyInto(from, stream)) {
            Error::SetErrno(&error, "cannot copy " + save.string(), errno ? errno : EIO);
            stream.close();
            fs::remove(temporary, ec);
            return {};
        }
    }
    return temporary;
}

// The size of the file on the disk, with what the stream still buffers
// written first.
bool FileSize(FileHandle& file, uint64_t& size) {
    file.stream.rdbuf()->pubsync();
    std::error_code ec;
    size = fs::file_size(file.path, ec);
    return !ec;
}

// Moves both positions of the stream; false when the seek failed.
bool Seek(FileHandle& file, int64_t distance, uint32_t method, int64_t& position) {
    std::ios::seekdir dir = method == kSeekCurrent ? std::ios::cur : method == kSeekEnd ? std::ios::end : std::ios::beg;
    file.stream.clear();
    file.stream.seekg(distance, dir);
    if (file.stream.bad()) return false;
    position = static_cast<int64_t>(file.stream.tellg());
    return position >= 0;
}

} // namespace

// ------------------------------------------------------------- FileHandle

FileHandle::FileHandle(std::fstream s, fs::path p, fs::path target)
    : stream(std::move(s)), path(std::move(p)), replaceTarget(std::move(target)) {
}

FileHandle::~FileHandle() {
    Close();
}

uint32_t FileHandle::Close() {
    if (closed_) return kStatusSuccess;
    closed_ = true;
    bool complete = !writeFailed;
    int reason = writeError;
    if (stream.is_open()) {
        errno = 0;
        if (stream.rdbuf()->pubsync() != 0 && complete) {
            complete = false;
            reason = errno;
        }
        errno = 0;
        if (!stream.rdbuf()->close() && complete) {
            complete = false;
            reason = errno;
        }
    } else if (!replaceTarget.empty()) {
        complete = false;
    }
    if (replaceTarget.empty()) return complete ? kStatusSuccess : kStatusUnsuccessful;

    std::error_code ec;
    if (!complete) {
        LogError("*", "The save {} was not written: {}; the previous save is kept", replaceTarget.string(),
                 std::generic_category().message(reason ? reason : EIO));
        fs::remove(path, ec);
        return kStatusUnsuccessful;
    }
    Error error;
    if (!os::CommitReplacementFile(path, replaceTarget, &error)) {
        LogError("*", "The save {} was not written: {}; the previous save is kept", replaceTarget.string(),
                 error.Message());
        return kStatusUnsuccessful;
    }
    return kStatusSuccess;
}

uint32_t FileHandle::Wait(uint32_t timeoutMs) {
    return TimeoutWait(timeoutMs);
}

bool FileHandle::Flush() {
    return stream.rdbuf()->pubsync() == 0 && !stream.bad();
}

bool FileHandle::Write(const char* data, uint32_t count) {
    if (stream.fail()) return false; // nothing is written (only a seek clears this)
    errno = 0;
    stream.write(data, count);
    if (!stream.bad() && stream.rdbuf()->pubsync() != 0) stream.setstate(std::ios::badbit);
    if (!stream.bad()) return !stream.fail();
    if (!writeFailed) writeError = errno ? errno : EIO;
    writeFailed = true;
    return false;
}

// ------------------------------------------------------------ operations

void* CreateGuestFile(const char* name, uint32_t access, uint32_t, void*, uint32_t disposition) {
    if (disposition < kCreateNew || disposition > kTruncateExisting) return InvalidHandle();
    if (disposition == kTruncateExisting && !(access & kGenericWrite)) return InvalidHandle();

    const std::string_view guestPath = name ? std::string_view(name) : std::string_view();
    fs::path path;
    ResolvePath(path, guestPath, true);
    if (path.empty()) return InvalidHandle(); // refused, and logged, by ResolvePath

    // Creating dispositions empty the file; opening ones keep it, also when
    // they write, so an open for update never loses what the file held.
    const bool truncating =
        disposition == kCreateNew || disposition == kCreateAlways || disposition == kTruncateExisting;
    std::ios::openmode mode = std::ios::binary | (truncating ? std::ios::out | std::ios::trunc : std::ios::in);
    if (access & kGenericRead) mode |= std::ios::in;
    if (access & kGenericWrite) mode |= std::ios::out;
    const bool writing = (mode & std::ios::out) != 0;
    const bool isSave = guestPath.find(kSaveMarker) != std::string_view::npos;

    // Only a regular file is opened: a FIFO would block the open, a device
    // would be read or written without end, a folder is no file. The stream
    // then opens exactly the file looked at.
    os::PinnedFile pinned;
    Error pinError;
    const bool present = pinned.Pin(path, &pinError);
    if (!present && pinError.Code() != ENOENT) {
        LogRefused(path, pinError);
        return InvalidHandle();
    }

    std::fstream stream;
    fs::path streamPath = path;
    fs::path replaceTarget;
    int openError = 0;
    if (writing && IsMainSaveFile(path)) {
        Error saveError;
        streamPath = OpenSaveReplacement(stream, path, present ? &pinned : nullptr, truncating, saveError);
        if (streamPath.empty()) {
            openError = saveError.HasCode() ? static_cast<int>(saveError.Code()) : EIO;
            LogFailedToOpen(path, openError, saveError.Message());
            // A save not there yet still gets its handle (below); its writes fail.
            if (present || !isSave) return InvalidHandle();
            streamPath = path;
        } else {
            replaceTarget = path;
        }
    } else if (present) {
        errno = 0;
        stream.open(pinned.OpenPath(), mode);
        openError = errno;
    } else if (writing) {
        // Every open that writes creates a missing file.
        errno = 0;
        stream.open(path, mode | std::ios::trunc);
        openError = errno;
    } else {
        openError = ENOENT;
    }

    if (!stream.is_open()) {
        // A save that does not exist yet is an empty save; a save that is
        // there but cannot be opened is refused like any file, with its reason.
        const bool missing = !present && openError == ENOENT;
        if (!(isSave && !present)) {
            if (missing) LogError("*", "File does not exist: {}", path.string());
            LogFailedToOpen(path, openError ? openError : ENOENT);
            return InvalidHandle();
        }
    }

    FileHandle* file = NewKernelObject<FileHandle>(std::move(stream), streamPath, replaceTarget);
    if (!file) {
        LogError("*", "Failed to open: {}: the physical heap is exhausted", path.string());
        std::error_code ec;
        if (!replaceTarget.empty()) fs::remove(streamPath, ec);
        return InvalidHandle();
    }
    return file;
}

uint32_t FileHandleRead(FileHandle& file, void* buffer, uint32_t count, uint32_t* bytesRead, uint8_t* overlapped) {
    if (overlapped) {
        file.stream.clear();
        file.stream.seekg(static_cast<std::streamoff>(GuestLoad<uint64_t>(overlapped, kOverlappedOffset)));
        if (file.stream.bad()) return 0;
    }
    std::streamsize read = 0;
    if (count > 0) {
        if (!buffer) return 0;
        file.stream.read(static_cast<char*>(buffer), count);
        if (file.stream.bad()) return 0;
        read = file.stream.gcount();
    }
    if (overlapped) {
        GuestStore<uint32_t>(overlapped, kOverlappedStatus, 0);
        GuestStore<uint32_t>(overlapped, kOverlappedBytes, static_cast<uint32_t>(read));
    } else if (bytesRead) {
        *bytesRead = static_cast<uint32_t>(read);
    }
    return 1;
}

uint32_t FileHandleSeek(FileHandle& file, int32_t distance, uint32_t* distanceHigh, uint32_t method) {
    int64_t offset = distance;
    if (distanceHigh)
        offset = static_cast<int64_t>((static_cast<uint64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance));
    int64_t position = 0;
    if (!Seek(file, offset, method, position)) return 0xFFFFFFFF;
    if (distanceHigh) *distanceHigh = static_cast<uint32_t>(static_cast<uint64_t>(position) >> 32);
    return static_cast<uint32_t>(position);
}

uint32_t FileHandleSeek64(FileHandle& file, int32_t distance, uint64_t* newPosition, uint32_t method) {
    int64_t position = 0;
    if (!Seek(file, distance, method, position)) return 0;
    if (newPosition) *newPosition = static_cast<uint64_t>(position);
    return 1;
}

uint32_t QueryGuestDiskSpace(const char*, uint32_t freeBytesAddress, uint32_t totalBytesAddress) {
    if (freeBytesAddress) GuestStore<uint64_t>(GuestMemoryBase, freeBytesAddress, kReportedFreeBytes);
    if (totalBytesAddress) GuestStore<uint64_t>(GuestMemoryBase, totalBytesAddress, kReportedTotalBytes);
    std::error_code ec;
    fs::file_status status = PathStatus(UserFolder, ec);
    if (ec) {
        LogError("QueryGuestDiskSpace", "Cannot look at the user folder {}: {}", UserFolder.string(), ec.message());
        return 0;
    }
    return fs::exists(status) ? 1 : 0;
}

// ---------------------------------------------------------- guest entries

void XapiCreateFileA(X86Context& ctx, uint8_t* base) {
    void* file = CreateGuestFile(GuestArgPtr<const char>(ctx, base, 0), GuestArg(ctx, base, 1), GuestArg(ctx, base, 2),
                                 GuestArgPtr<void>(ctx, base, 3), GuestArg(ctx, base, 4));
    SetGuestResult(ctx, HostToGuest(file));
    GuestReturnStdcall(ctx, 7);
}

namespace {

// The frame of the entries that take a file handle first: `body` runs on the
// handle's file and gives eax; a handle that names no file gives `failure`.
// The arguments are removed as stdcall with `words` words.
template <typename Body>
void FileEntry(X86Context& ctx, uint8_t* base, unsigned words, uint32_t failure, Body body) {
    auto* file = static_cast<FileHandle*>(KernelObjectFromHandle(GuestArg(ctx, base, 0)));
    SetGuestResult(ctx, file ? body(*file) : failure);
    GuestReturnStdcall(ctx, words);
}

} // namespace

void XapiReadFile(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 5, 0, [&](FileHandle& file) {
        const uint32_t readAddress = GuestArg(ctx, base, 3);
        uint32_t read = 0;
        uint32_t ok = FileHandleRead(file, GuestArgPtr<void>(ctx, base, 1), GuestArg(ctx, base, 2),
                                     readAddress ? &read : nullptr, GuestArgPtr<uint8_t>(ctx, base, 4));
        if (ok && readAddress) GuestStore<uint32_t>(base, readAddress, read);
        return ok;
    });
}

void XapiWriteFile(X86Context& ctx, uint8_t* base) {
    const uint32_t writtenAddress = GuestArg(ctx, base, 3);
    if (writtenAddress) GuestStore<uint32_t>(base, writtenAddress, 0); // what a failure reports
    FileEntry(ctx, base, 5, 0, [&](FileHandle& file) -> uint32_t {
        const uint32_t count = GuestArg(ctx, base, 2);
        const char* buffer = GuestArgPtr<const char>(ctx, base, 1);
        if (!buffer && count > 0) return 0;
        if (!file.Write(buffer, count)) return 0;
        if (writtenAddress) GuestStore<uint32_t>(base, writtenAddress, count);
        return 1;
    });
}

void NtFlushBuffersFile(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 2, kStatusSuccess, [](FileHandle& file) -> uint32_t {
        // Data that did not reach the file makes a replaced save keep the old one.
        if (!file.Flush()) file.writeFailed = true;
        return kStatusSuccess;
    });
}

void XapiGetFileSize(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 2, 0xFFFFFFFF, [&](FileHandle& file) -> uint32_t {
        uint64_t size = 0;
        if (!FileSize(file, size)) return 0xFFFFFFFF;
        if (uint32_t high = GuestArg(ctx, base, 1)) GuestStore<uint32_t>(base, high, static_cast<uint32_t>(size >> 32));
        return static_cast<uint32_t>(size);
    });
}

void XapiGetFileSizeEx(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 2, 0, [&](FileHandle& file) -> uint32_t {
        uint64_t size = 0;
        if (!FileSize(file, size)) return 0;
        if (uint32_t out = GuestArg(ctx, base, 1)) GuestStore<uint64_t>(base, out, size);
        return 1;
    });
}

void XapiSetFilePointer(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 4, 0xFFFFFFFF, [&](FileHandle& file) {
        const uint32_t highAddress = GuestArg(ctx, base, 2);
        uint32_t high = highAddress ? GuestLoad<uint32_t>(base, highAddress) : 0;
        uint32_t low = FileHandleSeek(file, static_cast<int32_t>(GuestArg(ctx, base, 1)), highAddress ? &high : nullptr,
                                      GuestArg(ctx, base, 3));
        if (highAddress && low != 0xFFFFFFFF) GuestStore<uint32_t>(base, highAddress, high);
        return low;
    });
}

void SeekFile64Hook(X86Context& ctx, uint8_t* base) {
    FileEntry(ctx, base, 4, 0, [&](FileHandle& file) {
        uint64_t position = 0;
        uint32_t ok =
            FileHandleSeek64(file, static_cast<int32_t>(GuestArg(ctx, base, 1)), &position, GuestArg(ctx, base, 3));
        if (uint32_t out = GuestArg(ctx, base, 2); ok && out) GuestStore<uint64_t>(base, out, position);
        return ok;
    });
}

void XapiGetDiskFreeSpaceEx(X86Context& ctx, uint8_t* base) {
    SetGuestResult(ctx, QueryGuestDiskSpace(GuestArgPtr<const char>(ctx, base, 0), GuestArg(ctx, base, 1),
                                            GuestArg(ctx, base, 2)));
    GuestReturnStdcall(ctx, 4);
}

void PrepareSaveDirectoryHook(X86Context& ctx, uint8_t*) {
    const fs::path save = GetSaveFilePath();
    std::error_code ec;
    fs::file_status status = PathStatus(save, ec);
    uint32_t ok = 0;
    if (ec) {
        LogError("PrepareSaveDirectoryHook", "Cannot look at the save file {}: {}", save.string(), ec.message());
    } else if (fs::exists(status)) {
        ok = 1;
    } else {
        fs::create_directories(save.parent_path(), ec);
        if (ec)
            LogError("PrepareSaveDirectoryHook", "Cannot create the save folder {}: {}", save.parent_path().string(),
                     ec.message());
        ok = ec ? 0 : 1;
    }
    SetGuestResult(ctx, ok);
    GuestReturnStdcall(ctx, 2);
}

namespace {

std::atomic<void (*)()> gSaveFollower {nullptr};

// After every read or write of the save, what follows it (the achievement
// data file) runs.
void UpdateAchievementData() {
    if (const auto follow = gSaveFollower.load(std::memory_order_acquire)) follow();
}

} // namespace

void SetSaveFollower(void (*follow)()) {
    gSaveFollower.store(follow, std::memory_order_release);
}

void ReadSaveHook(X86Context& ctx, uint8_t* base) {
    sub_0x002A4420(ctx, base);
    UpdateAchievementData();
}

void WriteSaveHook(X86Context& ctx, uint8_t* base) {
    sub_0x002AEC9A(ctx, base);
    UpdateAchievementData();
}

void CacheStub(X86Context& ctx, uint8_t*) {
    LogInfo("*", "CACHE STUB");
    SetGuestResult(ctx, 0);
    GuestReturnCdecl(ctx);
}

TW_GUEST_FUNCTION(0x002A4420, ReadSaveHook)
TW_GUEST_FUNCTION(0x002ADFF0, XapiReadFile)
TW_GUEST_FUNCTION(0x002AE0DD, XapiWriteFile)
TW_GUEST_FUNCTION(0x002AE237, XapiSetFilePointer)
TW_GUEST_FUNCTION(0x002AE331, SeekFile64Hook)
TW_GUEST_FUNCTION(0x002AE420, XapiGetFileSizeEx)
TW_GUEST_FUNCTION(0x002AE45E, XapiGetFileSize)
TW_GUEST_FUNCTION(0x002AEC9A, WriteSaveHook)
TW_GUEST_FUNCTION(0x002AF174, XapiGetDiskFreeSpaceEx)
TW_GUEST_FUNCTION(0x002AF653, XapiCreateFileA)
TW_GUEST_FUNCTION(0x002B04AE, PrepareSaveDirectoryHook)
TW_GUEST_FUNCTION(0x00332B60, CacheStub)
TW_GUEST_FUNCTION(0x00429B8C, NtFlushBuffersFile)
