/*
 * Divides the whole-screen rectangle of record 0 and the HUD layout size into player rectangles,
 * and works out where extra players are placed. The layout hook writes straight into the viewport
 * records in guest memory. The two scaling hooks take one factor from MpViewportFactor and
 * multiply floats in place. The anchor code is independent of both: it reads the game state and
 * hands its result back through one guest block that is reused by later calls.
 */
#include "multiplayer/mp_viewports.h"

#include <algorithm>
#include <array>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "runtime/guest_heap.h"

namespace {

using namespace split_screen;

int32_t RecordInt(const uint8_t* base, uint32_t n, uint32_t field) {
    return mp::Load<int32_t>(base, split_screen::ViewportRecord(n) + field);
}
float RecordFloat(const uint8_t* base, uint32_t n, uint32_t field) {
    return mp::Float(base, split_screen::ViewportRecord(n) + field);
}
void SetRecord(uint8_t* base, uint32_t n, uint32_t field, uint32_t value) {
    mp::Store<uint32_t>(base, split_screen::ViewportRecord(n) + field, value);
}
void SetRecordFloat(uint8_t* base, uint32_t n, uint32_t field, float value) {
    mp::Store<float>(base, split_screen::ViewportRecord(n) + field, value);
}

// A whole rectangle pair of a record: viewport x, y, w, h and HUD x, y, w, h.
void SetRects(uint8_t* base, uint32_t n, const std::array<uint32_t, 8>& words) {
    // Relies on the eight fields being consecutive words from kViewportX on, so the array order
    // has to match the record layout.
    for (uint32_t i = 0; i < 8; ++i) SetRecord(base, n, kViewportX + 4 * i, words[i]);
}

// Changes the value in place, so a second call on the same address scales it twice.
void MultiplyFloat(uint8_t* base, uint32_t address, float s) {
    mp::Store<float>(base, address, mp::Float(base, address) * s);
}

// Stages on which every player starts at the same place.
constexpr uint32_t kTogetherStages[] = {201, 301, 401, 501, 504};
// The two offsets are 896 bytes apart, which is 32 records of 28 bytes.
constexpr uint32_t kRespawnRecord0 = 12;   // position of respawn record 0 in the game-state record
constexpr uint32_t kRespawnRecord32 = 908; // ... and of respawn record 32
// Compared with a squared length, which spares a square root: 40000 is 200 squared.
constexpr float kMaxOffsetSquared = 40000.0f, kMinOffsetSquared = 1.0f;

uint32_t gAnchorScratch = 0;

} // namespace

// Record 0 is only read here, so running this again on the same screen size gives the same
// rectangles.
void MpSplitViewports(X86Context&, uint8_t* base) {
    if (!MpSplitScreenExtended()) return;
    const uint32_t w = static_cast<uint32_t>(RecordInt(base, 0, kViewportWidth));
    const uint32_t h = static_cast<uint32_t>(RecordInt(base, 0, kViewportHeight));
    const uint32_t w2 = mp::Word(base, kMpHudLayoutWidth), h2 = mp::Word(base, kMpHudLayoutHeight);
    SetRecord(base, 2, kMpViewportNumber, 2);
    SetRecord(base, 3, kMpViewportNumber, 3);
    if (MpPlayerCount == 4) {
        // Halves round down: 1280 by 720 gives quadrants of 640 by 360, while an odd size leaves
        // its last column or row uncovered.
        const uint32_t hw = w >> 1, hh = h >> 1, hw2 = w2 >> 1, hh2 = h2 >> 1;
        SetRects(base, 1, {0, 0, hw, hh, 0, 0, hw2, hh2});
        SetRects(base, 2, {hw, 0, hw, hh, hw2, 0, hw2, hh2});
        SetRects(base, 3, {0, hh, hw, hh, 0, hh2, hw2, hh2});
        SetRects(base, 4, {hw, hh, hw, hh, hw2, hh2, hw2, hh2});
        for (uint32_t n = 1; n <= 4; ++n) {
            SetRecordFloat(base, n, kFactorA, 0.75f);
            SetRecordFloat(base, n, kFactorB, 0.75f);
        }
        return;
    }
    // With w = 1280, t is 426, so record 3 starts at 852 and is 428 wide. Giving it the remainder
    // instead of t makes it end exactly at the screen edge. Records 1 and 2 keep the rectangles
    // they already have.
    const uint32_t t = w / MpPlayerCount, t2 = w2 / MpPlayerCount;
    // Record 3 keeps the y the game wrote.
    SetRecord(base, 3, kViewportX, 2 * t);
    SetRecord(base, 3, kViewportWidth, w - 2 * t);
    SetRecord(base, 3, kViewportHeight, h);
    SetRecord(base, 3, kHudX, 2 * t2);
    SetRecord(base, 3, kHudY, 0);
    SetRecord(base, 3, kHudWidth, w2 - 2 * t2);
    SetRecord(base, 3, kHudHeight, h2);
    // Record 4 lies below the screen; its x and HUD x stay as the game wrote them.
    SetRecord(base, 4, kViewportY, h);
    SetRecord(base, 4, kViewportWidth, t);
    SetRecord(base, 4, kViewportHeight, h);
    SetRecord(base, 4, kHudY, h2);
    SetRecord(base, 4, kHudWidth, t2);
    SetRecord(base, 4, kHudHeight, h2);
    for (uint32_t n : {3u, 4u}) {
        SetRecordFloat(base, n, kFactorA, 0.5f);
        SetRecordFloat(base, n, kFactorB, 1.0f);
    }
}

void MpScaleProjectionForViewport(X86Context& ctx, uint8_t* base) {
    const float s = MpViewportFactor(base);
    MultiplyFloat(base, ctx.esi + 56, s);
    MultiplyFloat(base, ctx.esi + 60, s);
}

// The float is found relative to guest esp, so the call has to stay where the stack depth puts it
// at +40.
void MpScaleValueForViewport(X86Context& ctx, uint8_t* base) {
    MultiplyFloat(base, ctx.esp + 40, MpViewportFactor(base));
}

// Here `base` is the guest address of the anchor; the host memory base is `memory`.
uint32_t MpExtraPlayerAnchor(uint32_t playerIndex, uint32_t base) {
    uint8_t* memory = GuestMemoryBase;
    const uint32_t state = mp::Pointer(memory, kMpGameStateWord, kRespawnRecord32 + 12);
    if (playerIndex < 2 || !state || mp::Word(memory, state) != 0) return base;
    // Made once, after the early returns, so the first two players never cause an allocation. A
    // failed attempt is repeated on the next call.
    if (!gAnchorScratch) {
        void* block = GuestHeap::Alloc(12);
        if (!block) return base;
        gAnchorScratch = HostToGuest(block);
    }
    const uint32_t stage = mp::Word(memory, kMpStageWord);
    float anchor[3];
    if (std::find(std::begin(kTogetherStages), std::end(kTogetherStages), stage) != std::end(kTogetherStages)) {
        const uint32_t from = playerIndex == 2 ? state + kRespawnRecord0 : base;
        anchor[0] = mp::Float(memory, from);
        anchor[1] = mp::Float(memory, from + 4);
        anchor[2] = mp::Float(memory, from + 8) + 20.0f;
    } else {
        float o[3];
        for (uint32_t c = 0; c < 3; ++c)
            o[c] = mp::Float(memory, state + kRespawnRecord32 + 4 * c) -
                   mp::Float(memory, state + kRespawnRecord0 + 4 * c);
        const float length = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
        // The commas put all three assignments under the if. Lengths of exactly 1 and 200 keep the
        // real offset.
        if (length > kMaxOffsetSquared || length < kMinOffsetSquared) o[0] = 0, o[1] = 30, o[2] = 0;
        // Index 2 moves one offset and index 3 two: an offset of (30, 40, 0) has squared length
        // 2500, is kept, and puts index 3 at `base` plus (60, 80, 0).
        const float m = static_cast<float>(playerIndex - 1);
        for (uint32_t c = 0; c < 3; ++c) anchor[c] = o[c] * m + mp::Float(memory, base + 4 * c);
    }
    // Stored only after all components are computed, so a `base` that is the scratch block itself
    // is still read intact.
    for (uint32_t c = 0; c < 3; ++c) mp::Store<float>(memory, gAnchorScratch + 4 * c, anchor[c]);
    return gAnchorScratch;
}

uint32_t MpAnchorScratch() {
    return gAnchorScratch;
}
