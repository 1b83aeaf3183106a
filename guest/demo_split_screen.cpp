/*
 * Runs a split-screen session whose state lives at fixed guest addresses, so the functions here
 * share no host variables. The start lays out the player, manager and game-state records, stores
 * the player count, and then calls the viewport set-up. Each step follows a player's object to its
 * port, and moves the marker within the viewport record. The draw reads the same records and
 * offsets back into rectangles. The stored count bounds both loops, so the start has to come
 * first, and a count of zero makes them do nothing.
 */
#include "guest/demo_split_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "guest/demo_drawing.h"
#include "guest/demo_layout.h"
#include "guest/demo_player_hooks.h"
#include "guest/guest_call_site.h"
#include "multiplayer/extended_multiplayer_hud.h"
#include "multiplayer/mp_viewports.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

using demo::kMaxPlayers;

// The demo's state at kSplitScreenState.
constexpr uint32_t kEntries = demo::kSplitScreenState;  // 4 x 8: the player list
// The player list reaches an object in two hops: the entry's first word is a holder's address, and
// the holder's word is the object's address.
constexpr uint32_t kHolders = kEntries + 0x20;          // 4 x u32
constexpr uint32_t kManager = kEntries + 0x40;          // 16 bytes: +8 begin, +12 end
// Unlike the player list, these entries hold the object's address directly.
constexpr uint32_t kManagerEntries = kEntries + 0x50;   // 4 x 8
constexpr uint32_t kModeRecord = kEntries + 0x70;       // 16 bytes: +8 mode, +12 sub-state
constexpr uint32_t kLinks = kEntries + 0x80;            // 4 x 16: the port number at +0
constexpr uint32_t kCharacterRecords = kEntries + 0xC0; // 4 x 64
constexpr uint32_t kSecondRecords = kEntries + 0x1C0;   // 4 x 32
constexpr uint32_t kMarkers = kEntries + 0x240;         // 4 x Marker
constexpr uint32_t kPlayersWord = kEntries + 0x2C0;     // u32: players, 0 without split screen
constexpr uint32_t kFrozenWord = kEntries + 0x2C4;      // u32
constexpr uint32_t kPlayerObjects = kEntries + 0x300;   // 4 x kPlayerObjectSize
constexpr uint32_t kPlayerObjectSize = 0x2A0;
// The objects come last: 0x300 + 4 * 0x2A0 ends at 0xD80, which has to fit the demo's block. The
// highest object word written here is at +664, so 672 bytes hold it.
static_assert(kPlayerObjects + kMaxPlayers * kPlayerObjectSize <=
              demo::kSplitScreenState + demo::kSplitScreenStateSize);

constexpr uint32_t kCharacterClass = 0x0044B5A4;
constexpr uint32_t kModePlaying = 3;
// About half of the stick's 32,767 range, so a resting or lightly tilted stick counts as centred.
constexpr int16_t kStickThreshold = 16000;
constexpr uint8_t kAnalogPressed = 0x20;

// A marker: its offset from its viewport's centre, the direction it was
// pushed last, whether A was down in the last read.
struct Marker {
    // Each is kept within plus or minus MarkerLimit of the viewport's size on that axis; 0, 0 is
    // the centre.
    int32_t dx, dy;
    int32_t pushX, pushY;
    // 0 or 1, compared with the next read so that a held button counts once.
    uint32_t aHeld;
    // Changes only while the stick is pushed, so it outlasts the release of the stick.
    uint32_t arrived;
    uint32_t reserved[2];
};
// Four markers of 32 bytes fill 0x240 to 0x2C0 exactly, right up to the player count. One more
// field would make the markers overwrite it.
static_assert(sizeof(Marker) == 32 && kMarkers + kMaxPlayers * sizeof(Marker) <= kPlayersWord);

Marker* MarkerOf(uint8_t* base, uint32_t i) {
    return GuestToHost<Marker>(base, kMarkers + sizeof(Marker) * i);
}
const Marker* MarkerOf(const uint8_t* base, uint32_t i) {
    return reinterpret_cast<const Marker*>(base + kMarkers + sizeof(Marker) * i);
}

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void SetWord(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}

struct Rect {
    int32_t x, y, w, h;
};
// Record 0 is the whole screen, so player i (from 0) has record i + 1.
Rect ViewportOf(const uint8_t* base, uint32_t n) {
    const uint32_t record = split_screen::ViewportRecord(n);
    return {GuestLoad<int32_t>(base, record), GuestLoad<int32_t>(base, record + 4),
            GuestLoad<int32_t>(base, record + 8), GuestLoad<int32_t>(base, record + 12)};
}
// A viewport the demo draws: a positive size, and its top-left on the screen.
bool OnScreen(const Rect& r) {
    // A record left zeroed fails on its size, which is how the step and the draw pass over a
    // player without a viewport. The tests on x and y also keep negative values from the unsigned
    // conversions in the draw.
    return r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x < 640 && r.y < 480;
}

// A record is eight integers, the view at +0 and the HUD rectangle at +16, followed by the two
// factors at +32 and +36.
void WriteRecord(uint8_t* base, uint32_t n, const Rect& view, const Rect& hud, float factorA, float factorB) {
    const uint32_t record = split_screen::ViewportRecord(n);
    const int32_t words[8] = {view.x, view.y, view.w, view.h, hud.x, hud.y, hud.w, hud.h};
    std::memcpy(base + record, words, sizeof words);
    GuestStore<float>(base, record + 32, factorA);
    GuestStore<float>(base, record + 36, factorB);
}

} // namespace

// The game's viewport set-up: the whole screen and the two players' records
// as the game lays them out (halves side by side; thirds with three or more
// players and the code on), then the extra players' through the host.
void sub_0x003CC6B0(X86Context& ctx, uint8_t* base) {
    constexpr int32_t kViewportWidth = 640, kViewportHeight = 480;
    // Clears the whole-screen record and four player records, so a player who gets no viewport
    // below keeps a zero size. It has to come before all the writes, MpSplitViewports' included.
    std::memset(base + demo::kViewportRecords, 0, 5 * split_screen::kViewportRecordSize);
    SetWord(base, demo::kHudLayoutSize, kViewportWidth);
    SetWord(base, demo::kHudLayoutSize + 4, kViewportHeight);
    WriteRecord(base, 0, {0, 0, kViewportWidth, kViewportHeight}, {0, 0, kViewportWidth, kViewportHeight}, 1.0f,
                4.0f / 3.0f);
    const bool thirds = Config::ExtendedMultiplayer.ReadValue() && MpPlayerCount >= 3;
    // Two players get 320 each. With the code on, three get 640 / 3 = 213, the remainder dropped,
    // and four get 160.
    const int32_t part = thirds ? kViewportWidth / static_cast<int32_t>(MpPlayerCount) : kViewportWidth / 2;
    // Width over height, like the 4 / 3 of the whole screen: 320 / 480 is about 0.667 and 213 /
    // 480 about 0.444.
    const float factorB = static_cast<float>(part) / kViewportHeight;
    for (uint32_t n = 1; n <= 2; ++n) {
        const Rect r {part * static_cast<int32_t>(n - 1), 0, part, kViewportHeight};
        WriteRecord(base, n, r, r, 1.0f, factorB);
    }
    MpSplitViewports(ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x003CC6B0, sub_0x003CC6B0)

void StartDemoSplitScreen(X86Context& ctx, uint8_t* base, uint32_t players) {
    // A count of 0 or 1 becomes 2, and anything above 4 becomes 4, which keeps the loops inside
    // the four-entry tables.
    players = std::clamp(players, 2u, kMaxPlayers);
    // Also recentres the markers and clears the held, arrived and frozen words, so a new start
    // carries nothing over.
    std::memset(base + demo::kSplitScreenState, 0, demo::kSplitScreenStateSize);
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t object = kPlayerObjects + kPlayerObjectSize * i;
        SetWord(base, kEntries + 8 * i, kHolders + 4 * i);
        SetWord(base, kHolders + 4 * i, object);
        // Spaces the players out at 0, 10, 20 and 30.
        GuestStore<float>(base, object + 4, 10.0f * static_cast<float>(i));
        SetWord(base, object + 84, i);
        SetWord(base, kLinks + 16 * i, i + 1); // controller port k = i + 1
        // The step finds the port through this link, so changing the link's first word moves the
        // player to another controller.
        SetWord(base, object + 536, kLinks + 16 * i);
        const uint32_t character = kCharacterRecords + 64 * i, second = kSecondRecords + 32 * i;
        SetWord(base, character, kCharacterClass);
        // The character value is reached by a chain: object + 568 to the character record, its +52
        // to the second record, and the value at +24 there.
        SetWord(base, character + 52, second);
        SetWord(base, second + 24, demo::kCharacterValues[i]);
        SetWord(base, object + 568, character);
        SetWord(base, object + 664, 0x100 + i);
        SetWord(base, kManagerEntries + 8 * i, object);
    }
    SetWord(base, demo::kPlayerSlotListWords, kEntries);
    // The end lies one past the last used entry: three players give begin + 24, leaving the unused
    // fourth entry outside the list. The manager's pair below works the same way.
    SetWord(base, demo::kPlayerSlotListWords + 4, kEntries + 8 * players);
    SetWord(base, kManager + 8, kManagerEntries);
    SetWord(base, kManager + 12, kManagerEntries + 8 * players);
    SetWord(base, demo::kPlayerManagerWord, kManager);
    // The stat table is the game-state record: its gauges.
    std::memset(base + demo::kStatTable, 0, demo::kStatTableSize);
    SetWord(base, demo::kGameStateWord, demo::kStatTable);
    GuestStore<int32_t>(base, demo::kStatTable + 1804, demo::kGauge1[0]);
    GuestStore<int32_t>(base, demo::kStatTable + 1808, demo::kGauge1[1]);
    GuestStore<int32_t>(base, demo::kStatTable + 1816, demo::kGauge2[0]);
    GuestStore<int32_t>(base, demo::kStatTable + 1820, demo::kGauge2[1]);
    SetWord(base, kModeRecord + 8, kModePlaying);
    SetWord(base, demo::kModeRecordWord, kModeRecord);
    GuestStore<uint8_t>(base, demo::kHudDisplayWord, 1);
    // From here DemoSplitScreenActive answers true; the records above are already in place.
    SetWord(base, kPlayersWord, players);
    SetUpDemoPlayerHooks(base, players);
    // Has to run before the loop below, which logs the rectangles it leaves in the records.
    CallGuestFromGuest(ctx, base, demo::kViewportSetupRoutine, {}, GuestConvention::Cdecl);
    std::string views;
    for (uint32_t n = 1; n <= players; ++n) {
        const Rect r = ViewportOf(base, n);
        views += fmt::format("{}({}, {}, {}, {})", n > 1 ? " " : "", r.x, r.y, r.w, r.h);
    }
    LogInfo("Demo", "Split screen: {} players, viewports {}", players, views);
}

bool DemoSplitScreenActive(const uint8_t* base) {
    return Word(base, kPlayersWord) != 0;
}

void StepDemoSplitScreen(X86Context& ctx, uint8_t* base) {
    const uint32_t players = Word(base, kPlayersWord);
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t object = Word(base, kHolders + 4 * i);
        const uint32_t port = Word(base, Word(base, object + 536));
        // Ports count from 1 and the state table from 0, so anything outside 1 to 4 would read
        // beside the table. The player's marker and held button then stay as they were.
        if (port < 1 || port > 4) continue;
        XboxInputState state;
        std::memcpy(&state, base + demo::kPortStates + demo::kPortStateSize * (port - 1), sizeof state);
        Marker* m = MarkerOf(base, i);
        const Rect view = ViewportOf(base, i + 1);
        // The stick becomes -1, 0 or 1 per axis, so the speed doesn't depend on the tilt and a
        // diagonal moves a full step on both axes.
        const int32_t sx = state.leftX > kStickThreshold ? 1 : state.leftX < -kStickThreshold ? -1 : 0;
        // The stick's y is positive up; the screen's down.
        const int32_t sy = state.leftY > kStickThreshold ? -1 : state.leftY < -kStickThreshold ? 1 : 0;
        if ((sx || sy) && OnScreen(view)) {
            m->pushX = sx;
            m->pushY = sy;
            // For a view 213 wide the limit is (213 - 24) / 2 = 94. Steps of 4 reach 92, and the
            // next, 96, is clamped to 94, so the equality test below is met even when the limit is
            // no multiple of the step.
            const int32_t limitX = demo::MarkerLimit(view.w), limitY = demo::MarkerLimit(view.h);
            m->dx = std::clamp(m->dx + sx * demo::kMarkerStep, -limitX, limitX);
            m->dy = std::clamp(m->dy + sy * demo::kMarkerStep, -limitY, limitY);
            // An axis that isn't pushed counts as arrived: pushing right alone asks only for dx at
            // its limit.
            const bool arrived = (sx == 0 || std::abs(m->dx) == limitX) && (sy == 0 || std::abs(m->dy) == limitY);
            if (arrived && !m->arrived)
                LogInfo("Demo", "Split screen: player {} marker at ({}, {})", i + 1, m->dx, m->dy);
            m->arrived = arrived;
        }
        const bool aDown = state.analog[kXboxA] >= kAnalogPressed;
        // Counts on the change from up to down; holding A for many frames adds 1.
        if (aDown && !m->aHeld) {
            // The routine takes the stat table in ecx and the player's index on the stack, so ecx
            // is set right before the call.
            ctx.ecx = demo::kStatTable;
            const uint32_t record =
                CallGuestFromGuest(ctx, base, demo::kPlayerStatRecordRoutine, {i}, GuestConvention::Stdcall);
            if (record) {
                const uint32_t counter = Word(base, record + 40) + 1;
                SetWord(base, record + 40, counter);
                LogInfo("Demo", "Split screen: player {} counter A {}", i + 1, counter);
            }
        }
        // Stored even when no record came back, so a held A doesn't ask again every frame.
        m->aHeld = aDown;
    }
    // The game's shared counters, as its HUD routine hands them over.
    for (uint32_t k = 0; k < 2; ++k) MpRecordHudCounter(k, demo::kSharedCounters[k][0], demo::kSharedCounters[k][1]);
}

uint32_t DemoPlayerCount(const uint8_t* base) {
    return Word(base, kPlayersWord);
}

uint32_t DemoPlayerObject(const uint8_t* base, uint32_t i) {
    // An index at or past the player count gives 0 without reading a holder.
    return i < Word(base, kPlayersWord) ? Word(base, kHolders + 4 * i) : 0;
}

void DemoMarkerOffset(const uint8_t* base, uint32_t i, int32_t* dx, int32_t* dy) {
    // An index out of range falls back to player 0's marker, so the outputs are written in every
    // case.
    const Marker* m = MarkerOf(base, i < kMaxPlayers ? i : 0);
    *dx = m->dx;
    *dy = m->dy;
}

bool DemoMarkerArrived(const uint8_t* base, uint32_t i) {
    return i < kMaxPlayers && MarkerOf(base, i)->arrived != 0;
}

void FreezeDemoSplitScreen(uint8_t* base) {
    // Only the first call after a start acts, since the start clears this word.
    if (Word(base, kFrozenWord)) return;
    SetWord(base, kFrozenWord, 1);
    GuestStore<uint8_t>(base, demo::kStageStopByte, 1);
    LogInfo("Demo", "Split screen: scripts done, the stage timer stopped");
}

void DrawDemoSplitScreen(X86Context& ctx, uint8_t* base) {
    const uint32_t players = Word(base, kPlayersWord);
    demo::SolidQuad rects[demo::kMaxSolidRects];
    uint32_t count = 0;
    for (uint32_t i = 0; i < players; ++i) {
        const Rect view = ViewportOf(base, i + 1);
        if (!OnScreen(view)) continue;
        const Marker* m = MarkerOf(base, i);
        // For a view at x 320, 320 wide, dx 0 gives 320 + 160 - 12 = 468. At the limit of 148 the
        // left edge is 616 and the right one 640, flush with the viewport.
        const int32_t left = demo::MarkerLeft(view.x, view.w, m->dx), top = demo::MarkerTop(view.y, view.h, m->dy);
        // The viewport goes in before its marker, so the marker lies on top. Two rectangles a
        // player make at most eight, which the array has to hold.
        rects[count++] = {uint32_t(view.x), uint32_t(view.y), uint32_t(view.x + view.w), uint32_t(view.y + view.h),
                          demo::kPlayerColours[i]};
        rects[count++] = {uint32_t(left), uint32_t(top), uint32_t(left + demo::kMarkerSide),
                          uint32_t(top + demo::kMarkerSide), demo::kMarkerColour};
    }
    DrawDemoSolidRects(ctx, base, rects, count);
}
