#include "guest/demo_player_hooks.h"

#include <bit>
#include <cstring>
#include <string>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/demo_split_screen.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "input/xbox_input.h"
#include "multiplayer/extended_multiplayer.h"
#include "patches/pause_menu.h"
#include "patches/pause_menu_player.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

using demo::kMaxPlayers;

// The records at kPlayerHooksState.
constexpr uint32_t kStateLinks = demo::kPlayerHooksState;              // 4 x 0x40: +48 the state object
constexpr uint32_t kStateObjects = demo::kPlayerHooksState + 0x100;    // 4 x 0x40
constexpr uint32_t kLinkedLinks = demo::kPlayerHooksState + 0x200;     // 4 x 0x20: +12 object, +16 guard
constexpr uint32_t kGuard = demo::kPlayerHooksState + 0x280;           // 16 bytes: +4 not 0
constexpr uint32_t kClassTable = demo::kPlayerHooksState + 0x290;      // 16 bytes: slot 2 at +8
constexpr uint32_t kControllerLinks = demo::kPlayerHooksState + 0x2C0; // 4 x 0x20
constexpr uint32_t kLinkedObjects = demo::kPlayerHooksState + 0x340;   // 4 x 0x40: flags at +48
constexpr uint32_t kTrigger = demo::kPlayerHooksState + 0x440;         // 0x40: position, +25 flags, +35 radius
constexpr uint32_t kTriggerHolder = demo::kPlayerHooksState + 0x480;   // u32 -> kTrigger
constexpr uint32_t kOwnAnswer = demo::kPlayerHooksState + 0x484;       // u32: the game's own test said yes
constexpr uint32_t kTriggerLogged = demo::kPlayerHooksState + 0x488;   // u32
constexpr uint32_t kLastButtons = demo::kPlayerHooksState + 0x490;     // 4 x u32: buttons | B << 16 | X << 17
constexpr uint32_t kLoggedFlags = demo::kPlayerHooksState + 0x4A0;     // 4 x u32: the linked flags last logged
constexpr uint32_t kPauseMenu = demo::kPlayerHooksState + 0x500;       // the game's pause-menu object (80 bytes)
static_assert(kLoggedFlags + 16 <= kPauseMenu);
static_assert(kPauseMenu + demo::kPauseMenuObjectSize <= demo::kPlayerHooksState + demo::kPlayerHooksStateSize);

constexpr uint32_t kStateKind = 16;
constexpr uint32_t kStatePlayer = 4;
constexpr uint32_t kKnockOutByte = 36;
constexpr int32_t kKnockedOut = 31;
constexpr uint32_t kLinkedFlags = 48;
constexpr uint32_t kControllerRecords = 0x00541A68;
constexpr uint32_t kControllerRecordSize = 44;
constexpr uint32_t kStateNine = 9;
constexpr float kFrameStep = 1.0f / 60.0f;
constexpr uint16_t kTriggerAlwaysOn = 0x808;
constexpr uint32_t kStatRecords = demo::kStatTable + 1832;
constexpr uint32_t kStatRecordSize = 76;
constexpr uint32_t kCounterA = 40;
constexpr uint8_t kStageCounterFlag = 0x08;
constexpr uint32_t kStageIndexWord = 0x0054DDDC;
constexpr uint32_t kStageTable = 0x00462E08;
constexpr uint32_t kStageRowSize = 80;

// Pad-state row bits the demo builds (the game's: 0x10 its pause button,
// 0x02 back, byte 1 bit 3 the toggle).
constexpr uint32_t kRowPause = 0x10, kRowBack = 0x02, kRowToggle = 0x800;
constexpr uint32_t kHeldB = 1u << 16, kHeldX = 1u << 17;
constexpr uint8_t kAnalogDown = 0x20;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void SetWord(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}
float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}

// The player number (1-4) whose object is `object`, 0 for none.
uint32_t PlayerNumberOf(const uint8_t* base, uint32_t object) {
    for (uint32_t i = 0; i < DemoPlayerCount(base); ++i)
        if (object != 0 && DemoPlayerObject(base, i) == object) return i + 1;
    return 0;
}

// The player number whose id word is `id`, 0 for none.
uint32_t PlayerNumberOfId(const uint8_t* base, uint32_t id) {
    for (uint32_t i = 0; i < DemoPlayerCount(base); ++i) {
        const uint32_t object = DemoPlayerObject(base, i);
        if (object != 0 && Word(base, object + 664) == id) return i + 1;
    }
    return 0;
}

bool PlayRunning(const uint8_t* base) {
    const uint32_t mode = Word(base, demo::kModeRecordWord);
    return mode != 0 && Word(base, mode + 8) == 3 && Word(base, mode + 12) == 0;
}

float SquaredDistance(const uint8_t* base, uint32_t a, uint32_t b) {
    float sum = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const float d = Float(base, a + 4 * k) - Float(base, b + 4 * k);
        sum += d * d;
    }
    return sum;
}

float TriggerRange(const uint8_t* base, uint32_t object) {
    const uint32_t radius = GuestLoad<uint8_t>(base, object + 35);
    return static_cast<float>(radius * radius) * Float(base, demo::kRadiusFactor);
}

XboxInputState PortState(const uint8_t* base, uint32_t k) {
    XboxInputState state;
    std::memcpy(&state, base + demo::kPortStates + demo::kPortStateSize * k, sizeof state);
    return state;
}

// The game's pad-state rows from the ports: each bit for the frame its
// button went down.
void BuildPadRows(uint8_t* base) {
    for (uint32_t k = 0; k < kMaxPlayers; ++k) {
        const XboxInputState state = PortState(base, k);
        const uint32_t held = state.buttons | (state.analog[kXboxB] >= kAnalogDown ? kHeldB : 0) |
                              (state.analog[kXboxX] >= kAnalogDown ? kHeldX : 0);
        const uint32_t down = held & ~Word(base, kLastButtons + 4 * k);
        SetWord(base, kLastButtons + 4 * k, held);
        const uint32_t row =
            (down & kXboxStart ? kRowPause : 0) | (down & kXboxBack ? kRowBack : 0) | (down & kHeldX ? kRowToggle : 0);
        SetWord(base, demo::kPadStateRows + demo::kPadStateRowSize * k + demo::kPadButtonWord, row);
        const uint32_t player = k + 1; // port k + 1 is player k + 1's
        if ((down & kHeldB) && k < DemoPlayerCount(base)) {
            SetWord(base, kStateObjects + 0x40 * k + kStateKind, static_cast<uint32_t>(kKnockedOut));
            LogInfo("Demo", "Split screen: player {} knocks itself out", player);
        }
    }
}

// The trigger where player 3's marker ends, asked through the game's test
// with the first player's position in esi (as the game asks it).
void AskTrigger(X86Context& ctx, uint8_t* base) {
    const uint32_t first = DemoPlayerObject(base, 0);
    if (first == 0 || Word(base, kTriggerLogged)) return;
    const uint32_t esi = ctx.esi;
    ctx.esi = first + 4;
    const uint32_t answer =
        CallGuestFromGuest(ctx, base, demo::kProximityTestRoutine, {kTriggerHolder}, GuestConvention::Cdecl) & 0xFF;
    ctx.esi = esi;
    if (answer == 0 || Word(base, kOwnAnswer) != 0) return;
    SetWord(base, kTriggerLogged, 1);
    uint32_t near = 0;
    for (uint32_t i = 0; i < DemoPlayerCount(base) && near == 0; ++i)
        if (TriggerRange(base, kTrigger) > SquaredDistance(base, DemoPlayerObject(base, i) + 4, kTrigger)) near = i + 1;
    LogInfo("Demo", "Split screen: player {} set the trigger off; the game's own test missed it", near);
}

// The game's pause button check (0x5A240) on the split screen's pause menu,
// whose input is active: any player's pause press opens it for that
// player's port; the menu's opening then forgets who paused.
void AskPause(X86Context& ctx, uint8_t* base) {
    const uint32_t ecx = ctx.ecx;
    ctx.ecx = kPauseMenu;
    const uint32_t al = CallGuestFromGuest(ctx, base, demo::kPauseButtonCheck, {}, GuestConvention::Stdcall) & 0xFF;
    ctx.ecx = ecx;
    if (al == 0) return;
    LogInfo("Demo", "Split screen: pause pressed; the pause menu follows port {}", SelectPauseMenuPlayer(base));
    ResetPausingPlayer();
}

void LogLinkedFlags(uint8_t* base) {
    const uint32_t players = DemoPlayerCount(base);
    bool changed = false;
    std::string flags;
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t value = Word(base, kLinkedObjects + 0x40 * i + kLinkedFlags) & 0x2C00;
        changed = changed || value != Word(base, kLoggedFlags + 4 * i);
        flags += fmt::format("{}{:#x}", i ? " " : "", value);
    }
    if (!changed) return;
    for (uint32_t i = 0; i < players; ++i)
        SetWord(base, kLoggedFlags + 4 * i, Word(base, kLinkedObjects + 0x40 * i + kLinkedFlags) & 0x2C00);
    LogInfo("Demo", "Split screen: linked object flags {}", flags);
}

} // namespace

// ---------------------------------------------------- the game's routines

// The manager position of player `index` (this-call on the player manager):
// the position of the object its entry holds, 0 past the entries.
void sub_0x000124F0(X86Context& ctx, uint8_t* base) {
    const uint32_t index = GuestArg(ctx, base, 0), manager = ctx.ecx;
    uint32_t position = 0;
    if (manager != 0) {
        const uint32_t begin = Word(base, manager + 8), end = Word(base, manager + 12);
        if (index < (end - begin) / 8) {
            const uint32_t object = Word(base, begin + 8 * index);
            position = object != 0 ? object + 4 : 0;
        }
    }
    ctx.eax = RecordStandInCall(0x000124F0, ctx, base, position);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x000124F0, sub_0x000124F0)

// The game's allocation: `size` zeroed bytes of the regular heap (0 when
// there is no room).
void sub_0x0004F6F0(X86Context& ctx, uint8_t* base) {
    const uint32_t size = GuestArg(ctx, base, 0);
    void* block = GuestHeap::Alloc(size);
    if (block) std::memset(block, 0, size);
    ctx.eax = RecordStandInCall(0x0004F6F0, ctx, base, block ? HostToGuest(block) : 0);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0004F6F0, sub_0x0004F6F0)

// A player's state routine (this-call on the state object S, f32 step): a
// player whose state is knocked out (31) with S+36 still 0 is taken down
// by the extended multiplayer or asks the mode record for state 9; then the
// down timer runs.
void sub_0x0006DC20(X86Context& ctx, uint8_t* base) {
    const uint32_t state = ctx.ecx;
    const float step = std::bit_cast<float>(GuestArg(ctx, base, 0));
    RecordStandInCall(0x0006DC20, ctx, base, ctx.eax);
    const uint32_t player = PlayerNumberOf(base, Word(base, state + kStatePlayer));
    const int32_t kind = GuestLoad<int32_t>(base, state + kStateKind);
    if (PlayRunning(base) && kind == kKnockedOut && GuestLoad<uint8_t>(base, state + kKnockOutByte) == 0) {
        if (MpKnockOutPlayer(state)) {
            LogInfo("Demo", "Split screen: player {} down", player);
        } else {
            GuestStore<uint8_t>(base, state + kKnockOutByte, 1);
            CallGuestFunction(ctx, base, &sub_0x0016DB80, {kStateNine, 0}, Word(base, demo::kModeRecordWord));
            LogInfo("Demo", "Split screen: player {} knocked out, the game asks for state 9", player);
        }
    }
    MpStepKnockOutTimer(state, step);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0006DC20, sub_0x0006DC20)

// A player's message handler (this-call on the player, the message).
void sub_0x0006DD00(X86Context& ctx, uint8_t* base) {
    const uint32_t message = GuestArg(ctx, base, 0);
    RecordStandInCall(0x0006DD00, ctx, base, ctx.eax);
    LogInfo("Demo", "Split screen: player {} got message {} of class {:#x}", PlayerNumberOf(base, ctx.ecx),
            GuestLoad<uint16_t>(base, message + 4), Word(base, message));
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0006DD00, sub_0x0006DD00)

// The game's respawn (id word, position, the record's 16-byte block): the
// player moves to the position and plays again.
void sub_0x000A45B0(X86Context& ctx, uint8_t* base) {
    const uint32_t id = GuestArg(ctx, base, 0), position = GuestArg(ctx, base, 1);
    RecordStandInCall(0x000A45B0, ctx, base, ctx.eax);
    const uint32_t player = PlayerNumberOfId(base, id);
    if (player != 0) {
        const uint32_t object = DemoPlayerObject(base, player - 1);
        std::memmove(base + object + 4, base + position, 12);
        const uint32_t state = kStateObjects + 0x40 * (player - 1);
        SetWord(base, state + kStateKind, 0);
        GuestStore<uint8_t>(base, state + kKnockOutByte, 0);
        LogInfo("Demo", "Split screen: player {} respawned at ({}, {}, {})", player, Float(base, position),
                Float(base, position + 4), Float(base, position + 8));
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x000A45B0, sub_0x000A45B0)

// The stat counter reset (ecx = a stat record's counter A): 50 on a stage
// whose row is flagged, else 0.
void sub_0x0022D3C0(X86Context& ctx, uint8_t* base) {
    const uint32_t counter = ctx.ecx;
    RecordStandInCall(0x0022D3C0, ctx, base, ctx.eax);
    const uint32_t row = kStageTable + kStageRowSize * Word(base, kStageIndexWord);
    const uint32_t value = (GuestLoad<uint8_t>(base, row) & kStageCounterFlag) ? 50 : 0;
    SetWord(base, counter, value);
    uint32_t player = 0;
    for (uint32_t i = 0; i < DemoPlayerCount(base) && player == 0; ++i) {
        X86Context call = ctx;
        call.ecx = demo::kStatTable;
        const uint32_t record =
            i < 2 ? kStatRecords + kStatRecordSize * i
                  : CallGuestFromGuest(call, base, demo::kPlayerStatRecordRoutine, {i}, GuestConvention::Stdcall);
        if (record != 0 && record + kCounterA == counter) player = i + 1;
    }
    LogInfo("Demo", "Split screen: player {} counter A reset to {}", player, value);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0022D3C0, sub_0x0022D3C0)

// The game's proximity test (the holder of the object; al): true when the
// object is always on or the position at esi lies within its squared radius.
void sub_0x002595A0(X86Context& ctx, uint8_t* base) {
    const uint32_t object = Word(base, GuestArg(ctx, base, 0));
    bool on = false;
    if (object != 0) {
        on = (GuestLoad<uint16_t>(base, object + 25) & kTriggerAlwaysOn) != 0 ||
             TriggerRange(base, object) > SquaredDistance(base, ctx.esi, object);
    }
    if (object == kTrigger) SetWord(base, kOwnAnswer, on ? 1 : 0);
    const uint32_t al = RecordStandInCall(0x002595A0, ctx, base, on ? 1 : 0);
    ctx.eax = (ctx.eax & ~0xFFu) | (al & 0xFF);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002595A0, sub_0x002595A0)

// ------------------------------------------------------------------ demo

void SetUpDemoPlayerHooks(uint8_t* base, uint32_t players) {
    std::memset(base + demo::kPlayerHooksState, 0, demo::kPlayerHooksStateSize);
    std::memset(base + demo::kPadStateRows, 0, 4 * demo::kPadStateRowSize);
    GuestStore<float>(base, demo::kRadiusFactor, 1.0f);
    SetWord(base, kGuard + 4, 1);
    SetWord(base, kClassTable + 8, demo::kPlayerMessageRoutine);
    for (uint32_t i = 0; i < players && i < kMaxPlayers; ++i) {
        const uint32_t object = DemoPlayerObject(base, i);
        const uint32_t stateLink = kStateLinks + 0x40 * i, state = kStateObjects + 0x40 * i;
        SetWord(base, object, kClassTable);
        SetWord(base, stateLink + 48, state);
        SetWord(base, state + kStatePlayer, object);
        SetWord(base, object + 556, stateLink);
        const uint32_t linkedLink = kLinkedLinks + 0x20 * i;
        SetWord(base, linkedLink + 12, kLinkedObjects + 0x40 * i);
        SetWord(base, linkedLink + 16, kGuard);
        SetWord(base, object + 588, linkedLink);
        // The controller link: the demo's port number (1-4) at +0, the game's
        // controller record of that port at +16.
        const uint32_t link = kControllerLinks + 0x20 * i;
        SetWord(base, link, Word(base, Word(base, object + 536)));
        SetWord(base, link + 16, kControllerRecords + kControllerRecordSize * i);
        SetWord(base, link + 20, i);
        SetWord(base, object + 536, link);
    }
    // Respawn records 0 (the origin) and 32 in the game-state record.
    for (uint32_t k = 0; k < 3; ++k) GuestStore<float>(base, demo::kStatTable + 908 + 4 * k, demo::kRespawnRecord32[k]);
    GuestStore<uint8_t>(base, kTrigger + 35, demo::kTriggerRadius);
    GuestStore<uint8_t>(base, kPauseMenu + pause_menu::kInputActive, 1);
    SetWord(base, kTriggerHolder, kTrigger);
}

void StepDemoPlayerHooks(X86Context& ctx, uint8_t* base) {
    const uint32_t players = DemoPlayerCount(base);
    if (players == 0) return;
    BuildPadRows(base);
    AskPause(ctx, base);
    for (uint32_t i = 0; i < players; ++i) {
        int32_t dx = 0, dy = 0;
        DemoMarkerOffset(base, i, &dx, &dy);
        const uint32_t object = DemoPlayerObject(base, i);
        if (GuestLoad<int32_t>(base, kStateObjects + 0x40 * i + kStateKind) != kKnockedOut) {
            GuestStore<float>(base, object + 4, static_cast<float>(dx));
            GuestStore<float>(base, object + 8, static_cast<float>(dy));
            GuestStore<float>(base, object + 12, 0.0f);
        }
    }
    // Where player 3's marker ends: the left edge of its viewport.
    const int32_t width3 = GuestLoad<int32_t>(base, demo::kViewportRecords + 48 * 3 + 8);
    GuestStore<float>(base, kTrigger, -static_cast<float>(demo::MarkerLimit(width3)));
    AskTrigger(ctx, base);
    for (uint32_t i = 0; i < players; ++i) {
        ctx.ecx = kStateObjects + 0x40 * i;
        CallGuestFromGuest(ctx, base, demo::kPlayerStateStepRoutine, {std::bit_cast<uint32_t>(kFrameStep)},
                           GuestConvention::Stdcall);
    }
    LogLinkedFlags(base);
}
