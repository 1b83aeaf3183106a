// The split screen's viewports as the game patches see them: the game keeps
// five viewport records (the whole screen and one per player), and with the
// extended multiplayer's three or four players some of its 2D drawing has to
// move into the drawing player's viewport. These are the services the
// patches call for that; they sit below the extended multiplayer's own code
// (which builds on them) so that the patches may call them.
//
// Everything here acts only while ExtendedMultiplayer (Codes) is on and
// MpPlayerCount is at least 3. Guest threads that run the calling game
// routines; no state of its own.
#pragma once

#include <cstdint>

#include "config/config.h"
#include "runtime/guest_memory.h"
#include "runtime/x86_context.h"

namespace split_screen {
// Five records of 48 bytes: record 0 the whole screen, record n (1-4) player
// number n. i32 viewport x, y, width, height; i32 HUD rectangle x, y, width,
// height; f32 factors A and B (B the view's aspect term).
constexpr uint32_t kViewportRecords = 0x004E5D80;
constexpr uint32_t kViewportRecordSize = 48;
constexpr uint32_t kViewportX = 0;
constexpr uint32_t kViewportY = 4;
constexpr uint32_t kViewportWidth = 8;
constexpr uint32_t kViewportHeight = 12;
constexpr uint32_t kHudX = 16;
constexpr uint32_t kHudY = 20;
constexpr uint32_t kHudWidth = 24;
constexpr uint32_t kHudHeight = 28;
constexpr uint32_t kFactorA = 32;
constexpr uint32_t kFactorB = 36;
constexpr uint32_t kViewportRecordCount = 5;
// The viewport number the game draws (1-4 while a player's view is drawn).
constexpr uint32_t kCurrentViewport = 0x00541A50;
// The 2D quad the game is drawing: four 28-byte screen vertices, x at +0,
// y at +4.
constexpr uint32_t kHudQuad = 0x00559688;
constexpr uint32_t kHudQuadStride = 28;
// The HUD's quads are laid out about the line this far below the top of the
// full layout.
constexpr float kHudBaseline = 372.0f;

// Guest address of viewport record `n`.
constexpr uint32_t ViewportRecord(uint32_t n) {
    return kViewportRecords + kViewportRecordSize * n;
}
} // namespace split_screen

// How extended multiplayer reaches the game's memory, here and in its own
// code above: every guest read and write goes through these, so that a
// guest address of 0, one in page 0 or one whose bytes would run past the end
// of the 4 GiB block counts as absent (a read gives 0, a write does nothing)
// instead of faulting the host.
namespace mp {

// Whether `size` bytes from guest `address` lie in the usable block.
constexpr bool GuestRangeValid(uint32_t address, uint32_t size) {
    return address >= kGuestPageZeroSize && uint64_t(address) + size <= kGuestMemorySize;
}

// The value at `address`, or a zero value when the address is absent.
template <typename T>
inline T Load(const uint8_t* base, uint32_t address) {
    if (!GuestRangeValid(address, sizeof(T))) return T {};
    return GuestLoad<T>(base, address);
}
inline uint32_t Word(const uint8_t* base, uint32_t address) {
    return Load<uint32_t>(base, address);
}
inline float Float(const uint8_t* base, uint32_t address) {
    return Load<float>(base, address);
}

// Writes `value` at `address`; false (nothing written) when it is absent.
template <typename T>
inline bool Store(uint8_t* base, uint32_t address, T value) {
    if (!GuestRangeValid(address, sizeof(T))) return false;
    GuestStore<T>(base, address, value);
    return true;
}

// The guest pointer stored at `address`, when `size` bytes from it are
// present; else 0 (a pointer into page 0 or past the block is no object).
inline uint32_t Pointer(const uint8_t* base, uint32_t address, uint32_t size) {
    const uint32_t pointer = Word(base, address);
    return pointer && GuestRangeValid(pointer, size) ? pointer : 0;
}

// The ExtendedMultiplayer code, read anew at every call (any thread).
inline bool SwitchOn() {
    return Config::ExtendedMultiplayer.ReadValue();
}

} // namespace mp

// Whether the split screen has more than the game's two players
// (ExtendedMultiplayer on and MpPlayerCount >= 3, unsigned).
bool MpSplitScreenExtended();

// The factor s by which the current player's view shrinks its sizes: 1
// unless the split screen is extended and the current viewport number v is
// 1 to 4; else min(1, (height of record v / height of record 0) x B0 / Bv),
// Bv = 1.25 x factor B of record v, B0 = factor B of record 0, in single
// precision and in that order; 1 when any of the four is not positive.
float MpViewportFactor(const uint8_t* base);

// Moves the 2D quad at kHudQuad into the drawing player's HUD rectangle.
// edi holds the guest address of a word that holds the guest address of the
// player's index (0-3). False when the split screen is not extended, either
// address is 0 or the index is above 3. Otherwise true (even when nothing
// moves): when the player's HUD height h is positive and below the full
// HUD height l (record 0's), each corner's x is scaled by h / l about the
// rectangle's horizontal centre and its y about the line kHudBaseline x
// h / l below the rectangle's top. Changes the game's quad in place.
bool MpScaleHudForViewport(X86Context& ctx, uint8_t* base);
