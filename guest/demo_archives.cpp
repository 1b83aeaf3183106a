/*
 * Reads the demo's two archives by calling guest routines at their game addresses, several of
 * which are implemented at the end of the file. For the first archive the order is open, load,
 * then read: open gives the archive object a file block, load builds a member table whose records
 * point into that block, and read copies or unpacks one member through that table. The archive
 * object in guest memory carries the state between these calls, so block and table are released
 * together. The voice routines keep no file: each reads one whole, records the size and checksum
 * of the wanted range on the stream object, and frees it.
 */
#include "guest/demo_archives.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "guest/demo_file_access.h"
#include "guest/demo_files.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "modloader/archive_directory.h"
#include "modloader/mod_records.h"
#include "modloader/texture_dictionary.h"
#include "modloader/texture_patch.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

namespace la = loaded_archive;

constexpr uint32_t kOpenRoutine = 0x0001F7F0;
constexpr uint32_t kLoadRoutine = 0x0001F360;
constexpr uint32_t kReadRoutine = 0x0001F570;
constexpr uint32_t kCompletionRoutine = 0x0001F470;
constexpr uint32_t kVoiceStartRoutine = 0x0032A9A0; // cdecl (stream, mode, member index)
// These two adjacent words each hold the address of an archive name. The start by index takes the
// second when the voice language word is nonzero, otherwise the first.
constexpr uint32_t kVoiceNamePointerOther = demo::kVoiceArchiveNamePointers;
constexpr uint32_t kVoiceNamePointerLanguage = demo::kVoiceArchiveNamePointers + 4;

// Takes a 64-bit address so callers can pass record and entry positions computed in 64 bits; the
// value is cut to 32 bits here.
uint32_t Load32(const uint8_t* base, uint64_t address) {
    return GuestLoad<uint32_t>(base, uint32_t(address));
}

// Subtracts rather than adding offset and size, so large values cannot wrap around. With a whole
// of 100, offset 90 and size 20 fail because only 10 bytes remain, while offset 100 with size 0
// passes.
bool Inside(uint64_t offset, uint64_t size, uint64_t whole) {
    return offset <= whole && size <= whole - offset;
}

// The NUL-ended guest text at `address`, at most `limit` bytes.
std::string_view Text(const uint8_t* base, uint32_t address, size_t limit) {
    const char* text = reinterpret_cast<const char*>(base + address);
    return {text, strnlen(text, limit)};
}

void PutText(uint8_t* base, uint32_t address, std::string_view text) {
    // Longer text is cut to leave room for the NUL, so the destination needs at most kNameTextSize
    // bytes.
    const size_t n = std::min<size_t>(text.size(), demo::kNameTextSize - 1);
    std::memcpy(base + address, text.data(), n);
    base[address + n] = 0;
}

uint32_t HeapAlloc(X86Context& ctx, uint8_t* base, uint32_t size) {
    return CallGuestFromGuest(ctx, base, demo::kHeapAllocRoutine, {0, demo::kHeapZeroMemory, size},
                              GuestConvention::Stdcall);
}

// Remembers what a voice start read on its stream object and logs it.
void RecordVoiceRead(uint8_t* base, uint32_t stream, const std::string& what, const uint8_t* bytes, uint32_t size) {
    const uint32_t checksum = demo::ByteChecksum(bytes, size);
    GuestStore<uint32_t>(base, stream + demo::kVoiceBytes, size);
    GuestStore<uint32_t>(base, stream + demo::kVoiceChecksum, checksum);
    // The count rises only when bytes were really read, which is how LoadDemoArchives tells that
    // its voice start worked.
    GuestStore<uint32_t>(base, stream + demo::kVoiceStarts, Load32(base, stream + demo::kVoiceStarts) + 1);
    LogInfo("Demo", "Voice stream {}: {} bytes, checksum 0x{:08X}", what, size, checksum);
}

// The texels of the dictionary texture in the dictionary of `size` bytes at
// `dictionary`, into kDictionaryTexels; whether it was there with the
// texels the demo draws.
bool KeepDictionaryTexels(uint8_t* base, uint32_t dictionary, uint32_t size) {
    const uint8_t* bytes = base + dictionary;
    // Copies the four bytes out because a chunk can start at an address that is not aligned for a
    // 32-bit load.
    auto u32 = [&](uint64_t at) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    if (size < kChunkHeaderSize || u32(0) != kChunkTextureDictionary) return false;
    // The walk stops at the smaller of the bytes read and the length the dictionary's own header
    // declares, so a header claiming too much cannot lead it past the buffer.
    const uint64_t end = std::min<uint64_t>(size, kChunkHeaderSize + uint64_t(u32(4)));
    for (uint64_t at = kChunkHeaderSize; at + kChunkHeaderSize <= end;) {
        // Computed in 64 bits, so a huge length cannot wrap. A chunk of length 0 still advances by
        // its header, which keeps the loop moving.
        const uint64_t chunkEnd = at + kChunkHeaderSize + u32(at + 4);
        if (chunkEnd > end) return false;
        const uint64_t raster = at + kChunkHeaderSize + kTextureNativeMinSize;
        // The raster must start within the chunk before the name is read, since the name lies in
        // the fixed part ahead of it.
        if (u32(at) == kChunkTextureNative && raster <= chunkEnd) {
            const std::string_view name(
                reinterpret_cast<const char*>(bytes + at + kTextureNameOffset),
                strnlen(reinterpret_cast<const char*>(bytes + at + kTextureNameOffset), kTextureNameSize));
            if (name == demo::kDictionaryTexture) {
                // The copy below has a fixed length, so the raster must match it exactly. A
                // texture with the right name but another size ends the search.
                if (chunkEnd - raster != demo::kDictionaryTextureBytes) return false;
                std::memcpy(base + demo::kDictionaryTexels, bytes + raster, demo::kDictionaryTextureBytes);
                return true;
            }
        }
        at = chunkEnd;
    }
    return false;
}

// Reads member `index` of the loaded archive through the game's read
// routine into a heap block; logs its size and checksum and keeps the
// dictionary texture's texels from the dictionary member.
void ReadMember(X86Context& ctx, uint8_t* base, uint32_t index) {
    const uint32_t table = Load32(base, demo::kArchiveObject + la::kMemberTable);
    const uint64_t record = la::MemberRecord(table, index);
    const std::string name(Text(base, uint32_t(record + la::kMemberName), la::kMemberNameSize));
    const uint32_t size = Load32(base, record + la::kMemberSize);
    const uint32_t buffer = HeapAlloc(ctx, base, size);
    // Only this member is skipped; the caller's loop goes on to the next one.
    if (!buffer) {
        LogError("Demo", "No memory for member {} ({} bytes).", name, size);
        return;
    }
    // Set after the allocation, because that is a guest call on the same context and the read
    // takes its object from ecx.
    ctx.ecx = demo::kArchiveObject;
    // The index is passed twice: first to choose the member, then as the completion value, so the
    // completion object ends up holding the index of the last completed read.
    const uint32_t read = CallGuestFromGuest(ctx, base, kReadRoutine, {index, buffer, demo::kArchiveCompletion, index},
                                             GuestConvention::Stdcall);
    // The returned count is capped at the allocated size, so the checksum stays inside the block
    // whatever the read reports.
    LogInfo("Demo", "Member {}: {} bytes, checksum 0x{:08X}", name, read,
            demo::ByteChecksum(base + buffer, std::min(read, size)));
    if (name == demo::kArchiveDictionaryMember) {
        const bool found = KeepDictionaryTexels(base, buffer, std::min(read, size));
        GuestStore<uint32_t>(base, demo::kDictionaryTexelsFound, found ? 1 : 0);
        if (found) LogInfo("Demo", "Dictionary texture {} taken from {}", demo::kDictionaryTexture, name);
        else LogError("Demo", "{} holds no texture {} the demo can draw.", name, demo::kDictionaryTexture);
    }
    // The block can go now, as the dictionary texels were copied to their own place.
    FreeDemoBlock(ctx, base, buffer);
}

} // namespace

void LoadDemoArchives(X86Context& ctx, uint8_t* base) {
    // Zero in the owned buffer and member table fields means the object has neither yet; open and
    // load both look at these fields before replacing them.
    std::memset(base + demo::kArchiveObject, 0, demo::kArchiveObjectSize);
    PutText(base, demo::kArchiveNameText, demo::kArchiveFileGuestPath);
    ctx.ecx = demo::kArchiveObject;
    // A failed open skips only the archive part. The voice archive below is still tried.
    if (CallGuestFromGuest(ctx, base, kOpenRoutine, {demo::kArchiveNameText}, GuestConvention::Stdcall) == 0) {
        LogError("Demo", "Cannot open {}.", demo::kArchiveFileGuestPath);
    } else {
        const uint32_t count =
            CallGuestFromGuest(ctx, base, kLoadRoutine, {demo::kArchiveObject}, GuestConvention::Stdcall);
        LogInfo("Demo", "Archive {}: {} bytes, {} members", demo::kArchiveFileGuestPath,
                Load32(base, demo::kArchiveObject + demo::kArchiveFileSize), count);
        // The table stays 0 when the load refused the file. Member indexes start at kFirstMember,
        // so with a first record of 2 and a count of 3 the reads are for 2, 3 and 4.
        if (Load32(base, demo::kArchiveObject + la::kMemberTable) != 0) {
            for (uint32_t i = 0; i < count; ++i) ReadMember(ctx, base, la::kFirstMember + i);
        }
        LogInfo("Demo", "Archive reads completed: {}", Load32(base, demo::kArchiveCompletion));
    }

    // The voice archive, whichever the voice language selects: the demo
    // has one.
    PutText(base, demo::kVoiceArchiveNameText, demo::kVoiceArchiveGuestPath);
    // Both words get the same name, so the start by index finds this archive whatever the language
    // word holds.
    GuestStore<uint32_t>(base, kVoiceNamePointerOther, demo::kVoiceArchiveNameText);
    GuestStore<uint32_t>(base, kVoiceNamePointerLanguage, demo::kVoiceArchiveNameText);
    // Clearing the stream puts its start count at 0, which the check after the call depends on.
    std::memset(base + demo::kVoiceStream, 0, demo::kVoiceStreamSize);
    CallGuestFromGuest(ctx, base, kVoiceStartRoutine, {demo::kVoiceStream, 0, demo::kStartedVoiceMember},
                       GuestConvention::Cdecl);
    if (Load32(base, demo::kVoiceStream + demo::kVoiceStarts) == 0)
        LogError("Demo", "Voice member {} did not start.", demo::kStartedVoiceMember);
}

void ReleaseDemoArchives(X86Context& ctx, uint8_t* base) {
    // The table's records hold addresses inside the owned buffer, so neither is of use without the
    // other. With the fields zeroed, a later member read finds no table and returns 0.
    for (uint32_t field : {la::kOwnedBuffer, la::kMemberTable}) {
        FreeDemoBlock(ctx, base, Load32(base, demo::kArchiveObject + field));
        GuestStore<uint32_t>(base, demo::kArchiveObject + field, 0);
    }
}

// ------------------------------------------------ the game's routines

// Archive open by name: this-call, the name.
void sub_0x0001F7F0(X86Context& ctx, uint8_t* base) {
    // The object and the name are taken before the file is read, since that work runs on the same
    // context and may change its registers.
    const uint32_t object = uint32_t(ctx.ecx);
    const std::string name(Text(base, GuestArg(ctx, base, 0), demo::kFileTextSize - 1));
    const DemoFileBlock file = ReadDemoFile(ctx, base, name.c_str());
    uint32_t result = 0;
    if (file.address) {
        // The old block is freed only once the new file is in memory, so a failed open leaves the
        // object as it was. An existing member table still points into the old block, so a load
        // has to follow before members are read again.
        FreeDemoBlock(ctx, base, Load32(base, object + la::kOwnedBuffer));
        GuestStore<uint32_t>(base, object + la::kOwnedBuffer, file.address);
        GuestStore<uint32_t>(base, object + demo::kArchiveFileSize, file.size);
        result = 1;
    }
    SetGuestResult(ctx, result);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0001F7F0, sub_0x0001F7F0)

// Archive load: the owned file laid out as the member table.
void sub_0x0001F360(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    const uint32_t file = Load32(base, object + la::kOwnedBuffer);
    const uint32_t size = Load32(base, object + demo::kArchiveFileSize);
    uint32_t count = 0;
    // The checks run left to right: the tag is compared only when there is a block and it covers
    // the whole header.
    bool archive = file != 0 && size >= kOneHeaderSize && std::memcmp(base + file, "TWON", 4) == 0;
    if (archive) {
        count = Load32(base, file + kOneCountOffset);
        // The entry list must fit in the file before the loop below reads it; the product is
        // 64-bit so a large count cannot wrap.
        archive = count <= kOneMaxMembers && Inside(kOneHeaderSize, uint64_t(kOneEntrySize) * count, size);
    }
    for (uint32_t i = 0; archive && i < count; ++i) {
        // A packed member's stream runs to its end code, at most to the
        // file's end (checked when it is read).
        const uint64_t entry = file + kOneHeaderSize + uint64_t(kOneEntrySize) * i;
        const bool packed = Load32(base, entry + la::kMemberFlags) & la::kMemberCompressed;
        // For a packed member the size field gives the unpacked length, which says nothing about
        // the bytes in the file, so only its start is checked here.
        archive =
            Inside(Load32(base, entry + la::kMemberData), packed ? 0 : Load32(base, entry + la::kMemberSize), size);
    }
    // The offset of the record just past the last one is the table's size. With records at 52 + 56
    // i from record 2 on, 3 members give record 5, so 332 bytes. For a rejected file the value is
    // unused.
    const uint32_t tableSize = uint32_t(la::MemberRecord(0, count + la::kFirstMember));
    const uint32_t table = archive ? HeapAlloc(ctx, base, tableSize) : 0;
    if (table) {
        // The former table is released only after the new one is allocated, so a failure leaves
        // the object with the table it had.
        FreeDemoBlock(ctx, base, Load32(base, object + la::kMemberTable));
        GuestStore<uint32_t>(base, table + la::kTableCount, count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = file + kOneHeaderSize + kOneEntrySize * i;
            const uint32_t record = uint32_t(la::MemberRecord(table, la::kFirstMember + i));
            std::memcpy(base + record, base + entry, kOneEntrySize);
            // The entry holds an offset into the file, the record a guest address: offset 0x200 in
            // a block at 0x10000 becomes 0x10200. Member reads rely on this address form.
            GuestStore<uint32_t>(base, record + la::kMemberData, file + Load32(base, entry + la::kMemberData));
        }
        GuestStore<uint32_t>(base, object + la::kMemberTable, table);
    } else {
        // The count may already hold the file's number, so it is put back to 0 to report the
        // failure.
        count = 0;
    }
    SetGuestResult(ctx, count);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0001F360, sub_0x0001F360)

// A read's completion: (completion object, bytes, value).
void sub_0x0001F470(X86Context& ctx, uint8_t* base) {
    const uint32_t completion = GuestArg(ctx, base, 0);
    // The object is three words: how many reads completed, then the bytes and the value of the
    // latest one.
    GuestStore<uint32_t>(base, completion, Load32(base, completion) + 1);
    GuestStore<uint32_t>(base, completion + 4, GuestArg(ctx, base, 1));
    GuestStore<uint32_t>(base, completion + 8, GuestArg(ctx, base, 2));
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x0001F470, sub_0x0001F470)

// Member read: this-call (index, destination, completion object or 0,
// completion value).
void sub_0x0001F570(X86Context& ctx, uint8_t* base) {
    const uint32_t object = uint32_t(ctx.ecx);
    // Signed, so a negative index fails the lower bound instead of passing as a huge number.
    const auto index = int32_t(GuestArg(ctx, base, 0));
    const uint32_t destination = GuestArg(ctx, base, 1);
    const uint32_t completion = GuestArg(ctx, base, 2);
    const uint32_t value = GuestArg(ctx, base, 3);
    const uint32_t table = Load32(base, object + la::kMemberTable);
    uint32_t bytes = 0;
    if (table != 0 && index >= int32_t(la::kFirstMember) &&
        uint64_t(index) < uint64_t(Load32(base, table + la::kTableCount)) + la::kFirstMember) {
        const uint64_t record = la::MemberRecord(table, uint32_t(index));
        bytes = Load32(base, record + la::kMemberSize);
        const uint32_t data = Load32(base, record + la::kMemberData);
        // Checked ahead of both the packed and the plain path, because each writes `bytes` bytes
        // to the destination.
        if (!Inside(destination, bytes, kGuestMemorySize)) {
            bytes = 0;
        } else if (Load32(base, record + la::kMemberFlags) & la::kMemberCompressed) {
            // Unpacked within the archive's file block (the game's own
            // scheme, the one the mod loader unpacks too).
            const uint64_t file = Load32(base, object + la::kOwnedBuffer);
            // The packed length is not stored, so the unpacker is given everything from the
            // member's start to the end of the file block. The record's address must lie in that
            // block for this distance to make sense.
            const uint64_t fileEnd = file + Load32(base, object + demo::kArchiveFileSize);
            std::vector<uint8_t> unpacked;
            if (data >= file && data <= fileEnd &&
                UnpackArchiveMember({base + data, size_t(fileEnd - data)}, bytes, unpacked))
                std::memcpy(base + destination, unpacked.data(), bytes);
            else bytes = 0;
        } else if (Inside(data, bytes, kGuestMemorySize)) {
            // Source and destination are both guest ranges and may overlap, which memmove allows.
            // A plain member need only lie in guest memory, not in the archive's own block.
            std::memmove(base + destination, base + data, bytes);
        } else {
            bytes = 0;
        }
        // A copy that failed still completes, with 0 bytes, while an index outside the table does
        // not complete at all.
        if (completion != 0)
            CallGuestFromGuest(ctx, base, kCompletionRoutine, {completion, bytes, value}, GuestConvention::Stdcall);
    }
    // Set after the completion call, which runs on the same context and could otherwise replace
    // the result.
    SetGuestResult(ctx, bytes);
    GuestReturnStdcall(ctx, 4);
}
TW_TRANSLATED_FUNCTION(0x0001F570, sub_0x0001F570)

// Voice stream start by index: esi the stream, ebx the mode, edi the member
// of the current voice archive.
void sub_0x0032A860(X86Context& ctx, uint8_t* base) {
    const uint32_t stream = uint32_t(ctx.esi), mode = uint32_t(ctx.ebx), index = uint32_t(ctx.edi);
    // How the start was asked for is recorded before the file is read, so these fields are filled
    // in even when the start fails.
    GuestStore<uint32_t>(base, stream + demo::kVoiceStartedBy, demo::kVoiceStartedByIndex);
    GuestStore<uint32_t>(base, stream + demo::kVoiceMode, mode);
    GuestStore<uint32_t>(base, stream + demo::kVoiceIndex, index);
    const uint32_t nameWord =
        Load32(base, demo::kVoiceLanguageWord) != 0 ? kVoiceNamePointerLanguage : kVoiceNamePointerOther;
    const uint32_t nameAddress = Load32(base, nameWord);
    const std::string archive = nameAddress ? std::string(Text(base, nameAddress, demo::kNameTextSize)) : "";
    uint32_t result = 0;
    const DemoFileBlock file = archive.empty() ? DemoFileBlock {} : ReadDemoFile(ctx, base, archive.c_str());
    // Each test guards the next: the header must be present before the magic and count are read,
    // and the index must be below the count and its entry inside the file before the entry is
    // read. The 64-bit sum keeps index + 1 from wrapping.
    if (file.address && file.size >= kAfsHeaderSize && Load32(base, file.address) == kAfsMagic &&
        index < Load32(base, file.address + 4) &&
        Inside(kAfsHeaderSize, uint64_t(kAfsEntrySize) * (uint64_t(index) + 1), file.size)) {
        const uint32_t entry = file.address + kAfsHeaderSize + kAfsEntrySize * index;
        const uint32_t offset = Load32(base, entry), size = Load32(base, entry + 4);
        if (Inside(offset, size, file.size)) {
            RecordVoiceRead(base, stream, "member " + std::to_string(index) + " of " + archive,
                            base + file.address + offset, size);
            result = 1;
        }
    }
    if (!result) LogError("Demo", "Voice member {} of {} cannot be read.", index, archive);
    // Reached on success and failure alike; the stream keeps only the size and checksum, not the
    // data.
    FreeDemoBlock(ctx, base, file.address);
    SetGuestResult(ctx, result);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0032A860, sub_0x0032A860)

// Voice stream start by name: esi the stream, edi the file name; the stack
// arguments offset and length (at most that many bytes from there).
void sub_0x0032A920(X86Context& ctx, uint8_t* base) {
    const uint32_t stream = uint32_t(ctx.esi), nameAddress = uint32_t(ctx.edi);
    const uint32_t offset = GuestArg(ctx, base, 0), length = GuestArg(ctx, base, 1);
    GuestStore<uint32_t>(base, stream + demo::kVoiceStartedBy, demo::kVoiceStartedByName);
    // Stores the address of the name, not a copy of its text.
    GuestStore<uint32_t>(base, stream + demo::kVoiceName, nameAddress);
    GuestStore<uint32_t>(base, stream + demo::kVoiceOffset, offset);
    GuestStore<uint32_t>(base, stream + demo::kVoiceLength, length);
    const std::string name(Text(base, nameAddress, demo::kFileTextSize - 1));
    const DemoFileBlock file = ReadDemoFile(ctx, base, name.c_str());
    uint32_t result = 0;
    if (file.address && offset <= file.size) {
        // The length is cut to what the file has left: offset 900 and length 400 in a file of 1000
        // bytes read 100. The offset check above keeps the subtraction from wrapping, and an
        // offset at the very end counts as a successful start of 0 bytes.
        RecordVoiceRead(base, stream, name, base + file.address + offset, std::min(length, file.size - offset));
        result = 1;
    } else {
        LogError("Demo", "Voice stream {} cannot be read.", name);
    }
    FreeDemoBlock(ctx, base, file.address);
    SetGuestResult(ctx, result);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0032A920, sub_0x0032A920)
