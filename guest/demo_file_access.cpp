#include "guest/demo_file_access.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "guest/demo_files.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "kernel/directory_search.h"
#include "kernel/guest_file.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The share and attribute words the game passes (the host ignores them).
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kAttributeNormal = 0x80;

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t routine, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Stdcall);
}

// The game keeps its path texts in its data; the demo writes each into its
// text buffer before the call.
uint32_t GuestText(uint8_t* base, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), demo::kFileTextSize - 1);
    std::memcpy(base + demo::kFileText, text.data(), n);
    base[demo::kFileText + n] = 0;
    return demo::kFileText;
}

uint32_t OpenFile(X86Context& ctx, uint8_t* base, std::string_view path, uint32_t access, uint32_t disposition) {
    return Stdcall(ctx, base, demo::kCreateFileRoutine,
                   {GuestText(base, path), access, kShareRead, 0, disposition, kAttributeNormal, 0});
}

void CloseHandle(X86Context& ctx, uint8_t* base, uint32_t handle) {
    Stdcall(ctx, base, demo::kSlotNtClose, {handle});
}

// Reads `count` bytes at `buffer`; whether all of them came.
bool ReadAll(X86Context& ctx, uint8_t* base, uint32_t handle, uint32_t buffer, uint32_t count) {
    GuestStore<uint32_t>(base, demo::kFileWord, 0);
    return Stdcall(ctx, base, demo::kReadFileRoutine, {handle, buffer, count, demo::kFileWord, 0}) == 1 &&
           GuestLoad<uint32_t>(base, demo::kFileWord) == count;
}

bool CheckDataFile(const uint8_t* bytes, uint32_t size) {
    demo::DataHeader header;
    if (size < sizeof header) return false;
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != demo::kDataMagic || size != sizeof header + uint64_t(header.valueCount) * 4) return false;
    std::vector<uint32_t> values(header.valueCount);
    std::memcpy(values.data(), bytes + sizeof header, values.size() * 4);
    return demo::DataChecksum(values.data(), header.valueCount) == header.checksum;
}

} // namespace

DemoFileBlock ReadDemoFile(X86Context& ctx, uint8_t* base, const char* guestPath) {
    DemoFileBlock block;
    const uint32_t file = OpenFile(ctx, base, guestPath, kGenericRead, kOpenExisting);
    if (file == kInvalidHandleValue) return block;
    block.opened = true;
    const uint32_t size = Stdcall(ctx, base, demo::kGetFileSizeRoutine, {file, 0});
    if (size != 0xFFFFFFFF) {
        const uint32_t buffer = Stdcall(ctx, base, demo::kHeapAllocRoutine, {0, 0, size});
        if (buffer && ReadAll(ctx, base, file, buffer, size)) {
            block.address = buffer;
            block.size = size;
        } else if (buffer) {
            FreeDemoBlock(ctx, base, buffer);
        }
    }
    CloseHandle(ctx, base, file);
    return block;
}

void FreeDemoBlock(X86Context& ctx, uint8_t* base, uint32_t address) {
    if (address) Stdcall(ctx, base, demo::kHeapFreeRoutine, {0, 0, address});
}

bool LoadDemoData(X86Context& ctx, uint8_t* base) {
    // What the data folder holds.
    uint32_t search =
        Stdcall(ctx, base, demo::kFindFirstFileRoutine, {GuestText(base, demo::kDataFolderPattern), demo::kFindRecord});
    if (search == kInvalidHandleValue) {
        LogError("Demo", "The data folder is missing or empty.");
        return false;
    }
    uint32_t files = 0;
    do {
        ++files;
        LogInfo("Demo", "Data folder: {}",
                reinterpret_cast<const char*>(base + demo::kFindRecord + kFindRecordNameOffset));
    } while (Stdcall(ctx, base, demo::kFindNextFileRoutine, {search, demo::kFindRecord}) == 1);
    CloseHandle(ctx, base, search);

    // The data file, whole, into a heap block.
    const DemoFileBlock file = ReadDemoFile(ctx, base, demo::kDataFileGuestPath);
    if (!file.opened) {
        LogError("Demo", "Cannot open {}.", demo::kDataFileGuestPath);
        return false;
    }
    if (file.address)
        LogInfo("Demo", "Data file {}: {} bytes, checksum 0x{:08X}", demo::kDataFileGuestPath, file.size,
                demo::ByteChecksum(base + file.address, file.size));
    const bool ok = file.address != 0 && CheckDataFile(base + file.address, file.size);
    FreeDemoBlock(ctx, base, file.address);
    if (!ok) {
        LogError("Demo", "{} is damaged.", demo::kDataFileGuestPath);
        return false;
    }
    const uint32_t size = file.size;
    LogInfo("Demo", "Data folder lists {} files; {} ({} bytes) checks out", files, demo::kDataFileGuestPath, size);
    return true;
}

// The game's save read: the record at kSaveRecord, zeroed when there is no
// usable save. A save that does not exist yet opens as an empty file; one
// that cannot be opened or holds no valid record is told apart from it.
void sub_0x002A4420(X86Context& ctx, uint8_t* base) {
    std::memset(base + demo::kSaveRecord, 0, sizeof(demo::SaveRecord));
    uint32_t result = demo::kSaveReadFailed;
    uint32_t file = OpenFile(ctx, base, demo::kSaveGuestPath, kGenericRead, kOpenExisting);
    if (file == kInvalidHandleValue) {
        // The host has logged which file and why.
        LogError("Demo", "The save cannot be read; this run starts without it.");
    } else {
        demo::SaveRecord record;
        GuestStore<uint32_t>(base, demo::kFileWord, 0);
        const bool read = Stdcall(ctx, base, demo::kReadFileRoutine,
                                  {file, demo::kSaveRecord, sizeof record, demo::kFileWord, 0}) == 1;
        const uint32_t count = GuestLoad<uint32_t>(base, demo::kFileWord);
        std::memcpy(&record, base + demo::kSaveRecord, sizeof record);
        if (read && count == 0) {
            result = demo::kSaveReadNone;
        } else if (read && count == sizeof record && demo::SaveRecordValid(record)) {
            result = demo::kSaveReadLoaded;
        } else {
            LogError("Demo", "The save is damaged; this run starts without it.");
        }
        CloseHandle(ctx, base, file);
    }
    if (result != demo::kSaveReadLoaded) std::memset(base + demo::kSaveRecord, 0, sizeof(demo::SaveRecord));
    SetGuestResult(ctx, result);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002A4420, sub_0x002A4420)

// The game's save write: the save folder first, then the record at
// kSaveRecord. Written only when the write and the close both succeed: the
// close is where a replaced save is committed.
void sub_0x002AEC9A(X86Context& ctx, uint8_t* base) {
    uint32_t written = 0;
    if (Stdcall(ctx, base, demo::kPrepareSaveDirectoryRoutine, {0, 0}) == 1) {
        uint32_t file = OpenFile(ctx, base, demo::kSaveGuestPath, kGenericWrite, kCreateAlways);
        if (file != kInvalidHandleValue) {
            GuestStore<uint32_t>(base, demo::kFileWord, 0);
            written = Stdcall(ctx, base, demo::kWriteFileRoutine,
                              {file, demo::kSaveRecord, sizeof(demo::SaveRecord), demo::kFileWord, 0}) == 1 &&
                      GuestLoad<uint32_t>(base, demo::kFileWord) == sizeof(demo::SaveRecord);
            if (Stdcall(ctx, base, demo::kSlotNtClose, {file}) != kStatusSuccess) written = 0;
        }
    }
    SetGuestResult(ctx, written);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002AEC9A, sub_0x002AEC9A)
