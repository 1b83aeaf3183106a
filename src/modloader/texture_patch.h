// Texture additions of mods merged into the game's texture dictionaries, and
// the unpacking of the game's compressed archive members they may start from.
// Textures are moved as the opaque bytes of their chunks, never decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modloader/mod_records.h"

// The rebuilt bytes of a member: published once, never changed afterwards.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Restores `size` bytes from the packed stream at the start of `input`
// (LZ77: control bits least significant first, read from the stream when
// needed; literals, short copies of 2..5 bytes reaching 256 back, long copies
// of 1..256 bytes reaching 8192 back; an end code). Fails, with the reason in
// `why`, when the stream ends before its end code (past `input`), ends early,
// or would write past `size` or copy from before the first byte. No state:
// any thread.
bool UnpackArchiveMember(std::span<const uint8_t> input, uint32_t size, std::vector<uint8_t>& out,
                         std::string* why = nullptr);

// UnpackArchiveMember of the packed data at guest `address`: the stream may
// run at most to the end of guest memory.
bool UnpackArchiveMember(const uint8_t* guestBase, uint32_t address, uint32_t size, std::vector<uint8_t>& out,
                         std::string* why = nullptr);

// A member record of a loaded archive, as the dictionary patch reads it.
struct ArchiveMemberView {
    uint32_t size = 0;  // bytes of the member (unpacked)
    uint32_t data = 0;  // guest address of its data
    uint32_t flags = 0; // bit 0: stored packed
};

// The dictionary the member `member` of archive `archiveName` becomes with
// the textures of `additions` (in order) merged in: each added texture
// replaces the first of the same (lower-case) name in place, or is appended.
// The base is the file of `replacement` when given (read as a mod file: a
// regular file of at most 64 MiB; nothing when it cannot be read), else the
// member's own bytes in guest memory (unpacked when packed). Logs under "Mod
// Loader" each replaced texture and the result; a base that cannot be
// unpacked or is no dictionary, or a result that would not fit in 32 bits, is
// logged and gives null. Runs on the loading thread without a lock; any
// thread.
SharedBytes PatchTextureDictionary(std::string_view archiveName, const ReplaceEntry* replacement,
                                   const uint8_t* guestBase, const ArchiveMemberView& member,
                                   std::span<const ReplaceEntry* const> additions);
