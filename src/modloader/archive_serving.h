// The members of the game's loaded archives that mods replace: what the
// member pass after an archive load records for the archive object, and what
// a read of one of its members delivers instead of the game's bytes. These
// are the bodies of the archive hooks, on guest memory at `base`; every
// guest address, count and size is checked against guest memory first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "modloader/texture_patch.h"
#include "runtime/x86_context.h"

// One member the mod loader serves: the rebuilt bytes, or the file at `path`
// when there are none; `size` bytes are delivered at most.
struct ServedMember {
    std::filesystem::path path;
    uint32_t size = 0;
    SharedBytes data;
};

// Remembers the archive file name at guest `nameAddress` (normal form) for
// archive `object`; 0 remembers nothing. Any guest thread.
void RememberArchiveFileName(const uint8_t* base, uint32_t object, uint32_t nameAddress);

// The member pass after the game loaded archive `object`: for each member a
// mod replaces or adds textures to, writes the new size into the member
// record and records what to serve; the object's earlier record is replaced,
// or dropped when nothing is served now. Patching and file access run
// without a lock. A member record outside guest memory ends the pass. Does
// nothing while no mod has replacement entries. Any guest thread.
void ApplyArchiveReplacements(uint8_t* base, uint32_t object);

// Delivers member `index` of archive `object` to guest `destination` when
// the member pass recorded it: the rebuilt bytes, or up to the recorded size
// of its file (opened without following a final link or blocking, regular
// files only). Logs "Loading merged file" or "Loading file". The count of
// bytes delivered, or nothing when the game's own routine must read it (not
// recorded, the file gone, the destination outside guest memory). Any guest
// thread.
std::optional<uint32_t> ServeArchiveMember(uint8_t* base, uint32_t object, int32_t index, uint32_t destination);

// Forgets every remembered name and served member (tests).
void ResetArchiveServing();

// The hooks of the game's archive routines (rows of GuestFunctionTable):
// 0x1F7F0 (ecx: the object; [esp+4]: its file name) remembers the name, then
// runs the game's routine; 0x1F360 ([esp+4]: the object) runs the game's load,
// then the member pass; 0x1F570 (ecx: the object; [esp+4] index, [esp+8]
// destination, [esp+12] completion object or 0, [esp+16] completion value)
// serves a recorded member (eax: bytes delivered; the completion routine at
// 0x1F470 runs with (object, bytes, value); esp grows by 20), or runs the
// game's routine instead. Any guest thread.
void RememberLoadedFileName(X86Context& ctx, uint8_t* base);
void ApplyArchiveReplacementsHook(X86Context& ctx, uint8_t* base);
void ReadArchiveMemberHook(X86Context& ctx, uint8_t* base);

// The hook of the game's voice-stream start (0x32A9A0; [esp+4] stream
// object, [esp+8] mode, [esp+12] member index): a member of the current voice
// archive that a mod replaces is entered into RedirectMap as
// "<archive>/<member>" and started by that name through the game routine at
// 0x32A920; anything else starts as the game started it (0x32A860). esp
// grows by 4. Any guest thread.
void RedirectVoiceStreamHook(X86Context& ctx, uint8_t* base);
