// Guest files: the host replacements of the game library's file routines.
// The game opens files by guest path (guest_path.h); each open file is a
// FileHandle, a kernel object in the physical heap whose guest address is
// the handle the game holds until it closes it with NtClose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kernel/kernel_object.h"
#include "runtime/x86_context.h"

// Access bits and creation dispositions of the file-open routine.
constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;

// Seek methods.
constexpr uint32_t kSeekBegin = 0;
constexpr uint32_t kSeekCurrent = 1;
constexpr uint32_t kSeekEnd = 2;

// One open guest file: a binary stream and the host path it is on. Not
// locked: the game serialises its own use of a file.
class FileHandle : public KernelObject {
public:
    FileHandle(std::fstream stream, std::filesystem::path path, std::filesystem::path replaceTarget);

    // Closes the file as Close does, when NtClose has not.
    ~FileHandle() override;

    // Files are never signalled: the wait times out at once.
    uint32_t Wait(uint32_t timeoutMs) override;

    // Closes the stream. A main save file opened for writing is written to a
    // file of its own beside it and only now, complete and flushed to the
    // disk, renamed over the save. When a write failed on the way, or the
    // rename fails, the new file is dropped, the previous save kept, the log
    // names the save and the reason, and the result is kStatusUnsuccessful,
    // so the game learns that its save did not happen. Otherwise
    // kStatusSuccess. Only the first call does anything.
    uint32_t Close() override;

    // Writes what the stream holds back to the file. False when the stream
    // has failed.
    bool Flush();

    // Writes `count` bytes at the current position and hands them to the file
    // at once (the game's writes are unbuffered), so a full disk or a size
    // limit fails this call, not a later one. False when the stream had
    // failed already (nothing is written) or when the bytes did not all reach
    // the file (writeError says why).
    bool Write(const char* data, uint32_t count);

    std::fstream stream;
    std::filesystem::path path;          // the file the stream is on
    std::filesystem::path replaceTarget; // the save this file replaces when closed; empty for other files
    bool writeFailed = false;            // a write reached the disk only in part
    int writeError = 0;                  // the system's reason for the first failed write

private:
    bool closed_ = false;
};

// Opens the file `name` (guest path) as the game's file-open routine does,
// with the access bits and creation disposition given (share mode and
// security are ignored). Returns the host address of the new FileHandle, or
// the host address of guest kInvalidHandleValue on failure, each failure
// logged except a bad disposition. Only regular files are opened: a FIFO,
// device or folder at the path (or at the end of a link) is refused without
// being opened, so the call never blocks. A missing file whose guest path
// contains "Save" still gets a handle, on a closed stream (reads give 0
// bytes, sizes fail); a save that is there but cannot be opened is refused
// like any other file. Called directly by translated code. Any game thread.
void* CreateGuestFile(const char* name, uint32_t access, uint32_t shareMode, void* security, uint32_t disposition);

// Reads up to `count` bytes. With an `overlapped` record (guest layout: u32
// status, u32 bytes, u64 offset) the read starts at the record's offset and
// its result goes into the record; otherwise at the current position, the
// count read through `bytesRead` when not null. A short read at the end is no
// failure. Returns 1, or 0 when the stream failed.
uint32_t FileHandleRead(FileHandle& file, void* buffer, uint32_t count, uint32_t* bytesRead, uint8_t* overlapped);

// Moves the file position by the signed 32-bit `distance` (or the signed
// 64-bit value with `distanceHigh` as its upper half) from the start,
// current position or end (other methods: the start); clears the stream's
// error state first. Returns the new position's low half (the high half
// through `distanceHigh`), or 0xFFFFFFFF when the seek failed.
uint32_t FileHandleSeek(FileHandle& file, int32_t distance, uint32_t* distanceHigh, uint32_t method);

// The same with a signed 32-bit distance; the new position through
// `newPosition` when not null. Returns 1, or 0 when the seek failed.
uint32_t FileHandleSeek64(FileHandle& file, int32_t distance, uint64_t* newPosition, uint32_t method);

// Writes 1 GiB free and 2 GiB total as u64 values at the guest addresses
// given (0: skipped). Returns 1 when the user folder exists, else 0. Called
// directly by translated code.
uint32_t QueryGuestDiskSpace(const char* directory, uint32_t freeBytesAddress, uint32_t totalBytesAddress);

// Installs what follows every read or write of the save (the achievements
// keep their data file beside it; AchievementManager::Install). Main thread,
// at start-up; null removes it.
void SetSaveFollower(void (*follow)());

// Guest entries (guest-call shape, stdcall).
void XapiCreateFileA(X86Context& ctx, uint8_t* base); // name, access, share, security, disposition, flags, template
void XapiReadFile(X86Context& ctx, uint8_t* base);    // handle, buffer, count, bytes read, overlapped
void XapiWriteFile(X86Context& ctx, uint8_t* base);   // handle, buffer, count, bytes written, overlapped
// Kernel export (handle, status block) -> 0: writes what the file's stream
// holds to the disk; the status block is not written.
void NtFlushBuffersFile(X86Context& ctx, uint8_t* base);
void XapiGetFileSize(X86Context& ctx, uint8_t* base);          // handle, size high
void XapiGetFileSizeEx(X86Context& ctx, uint8_t* base);        // handle, 64-bit size
void XapiSetFilePointer(X86Context& ctx, uint8_t* base);       // handle, distance, distance high, method
void SeekFile64Hook(X86Context& ctx, uint8_t* base);           // handle, distance, 64-bit position, method
void XapiGetDiskFreeSpaceEx(X86Context& ctx, uint8_t* base);   // directory, free, total, total free
void PrepareSaveDirectoryHook(X86Context& ctx, uint8_t* base); // two words, ignored
void ReadSaveHook(X86Context& ctx, uint8_t* base);             // the game's save read, then the achievement data
void WriteSaveHook(X86Context& ctx, uint8_t* base);            // the game's save write, then the achievement data
void CacheStub(X86Context& ctx, uint8_t* base);                // cdecl, no arguments
