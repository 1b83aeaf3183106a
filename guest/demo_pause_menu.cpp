#include "guest/demo_pause_menu.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/demo_ui_scenes.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/game_menu_flags.h"
#include "patches/pause_menu.h"
#include "patches/pause_menu_player.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"
#include "ui/game_controller_record.h"

namespace {

using demo::kPauseMenuObject;

// Pause states of the game's menu.
constexpr uint32_t kIdle = 0, kOpening = 1, kPaused = 2, kPausedSecond = 3, kPassing = 4, kRestarting = 5,
                   kQuitting = 6, kResuming = 9;
// The buttons whose hold the resume waits out (A and Start on the
// controller record: the press that chose Continue).
constexpr uint32_t kConfirmButtons = kRecordAccept | kRecordStart;
// The quit question: game message 0 (5523) with Yes and No; the prompt's
// answers; how far the window opens per update.
constexpr uint32_t kQuitMessageIndex = 0, kQuitMessageId = 5523, kYesButton = 6047, kNoButton = 6048;
constexpr uint32_t kAsking = 0, kAnsweredNo = 1, kAnsweredYes = 2;
constexpr float kOpeningStep = 0.25f;
constexpr uint32_t kWindowIndex = 12, kWindowCursor = 16, kWindowOpening = 24;
// A resume held back this many frames is logged once.
constexpr uint32_t kHeldFramesLogged = 30;

// The demo's record of the phase.
struct PausePhase {
    uint32_t project;    // the list scene's project instance
    uint32_t lastState;  // the state word last logged
    uint32_t playFrames; // frames played unpaused
    uint32_t heldFrames; // frames the resume has waited
    uint32_t quit;       // Quit has been carried out
    char path[48];       // the list project's path
};
static_assert(sizeof(PausePhase) <= demo::kPausePhaseStateSize);

PausePhase& Phase(uint8_t* base) {
    return *GuestToHost<PausePhase>(base, demo::kPausePhaseState);
}

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
uint8_t Byte(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint8_t>(base, address);
}

uint32_t ThisCall(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    ctx.ecx = object;
    return CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Stdcall);
}

// The game's cursor moved by one row, over the rows the menu offers (Restart
// only when available); it stops at either end.
uint32_t MoveCursor(const uint8_t* base, uint32_t menu, uint32_t cursor, bool down) {
    const bool restart = Byte(base, menu + pause_menu::kRestartAvailable) != 0;
    if (down) {
        if (cursor == 0) return restart ? 1 : 2;
        return 2;
    }
    if (cursor == 2) return restart ? 1 : 0;
    return 0;
}

} // namespace

// The game's pause-menu update (this-call on the menu, no stack arguments).
void sub_0x0005AEE0(X86Context& ctx, uint8_t* base) {
    const uint32_t menu = ctx.ecx;
    const uint32_t stateAt = menu + pause_menu::kState;
    if (Byte(base, menu + pause_menu::kSuspended) == 0) {
        switch (Word(base, stateAt)) {
        case kOpening:
            ResetPausingPlayer();
            GuestStore<uint32_t>(base, menu + pause_menu::kCursor, 0);
            GuestStore<uint8_t>(base, menu + pause_menu::kInputActive, 1);
            GuestStore<uint32_t>(base, stateAt, kPaused);
            break;
        case kPaused:
        case kPausedSecond: {
            const uint32_t state = Word(base, stateAt);
            const uint32_t result = ThisCall(ctx, base, demo::kPauseMenuInput, menu);
            if (result != 0) LogInfo("Demo", "Pause result {}", result);
            uint32_t next = state;
            switch (result) {
            case 1: next = kResuming; break;
            case 2: next = kPassing; break;
            case 3: next = kRestarting; break;
            case 4: next = kQuitting; break;
            default:
                // The game's own close button (the host adds Back to it).
                if ((ThisCall(ctx, base, demo::kPauseButtonCheck, menu) & 0xFF) != 0) next = kResuming;
                break;
            }
            if (next == kResuming) GuestStore<uint8_t>(base, menu + pause_menu::kInputActive, 0);
            GuestStore<uint32_t>(base, stateAt, next);
            break;
        }
        case kPassing: GuestStore<uint32_t>(base, stateAt, kPaused); break;
        case kRestarting:
            LogInfo("Demo", "Pause menu: restart");
            GuestStore<uint8_t>(base, menu + pause_menu::kInputActive, 0);
            GuestStore<uint32_t>(base, stateAt, kResuming);
            break;
        case kQuitting: ThisCall(ctx, base, demo::kQuitConfirmation, menu); break;
        case kResuming: {
            // The press that closed the menu must be let go first.
            const uint32_t pad = SelectPauseMenuPlayer(base);
            const uint32_t held =
                CallGuestFromGuest(ctx, base, demo::kButtonHeldTest, {kConfirmButtons, pad}, GuestConvention::Cdecl);
            PausePhase& phase = Phase(base);
            if ((held & 0xFF) != 0) {
                if (++phase.heldFrames == kHeldFramesLogged)
                    LogInfo("Demo", "Resume held {} frames", kHeldFramesLogged);
                break;
            }
            LogInfo("Demo", "Play resumed after {} held frames", phase.heldFrames);
            phase.heldFrames = 0;
            GuestStore<uint32_t>(base, stateAt, kIdle);
            break;
        }
        default: break;
        }
    }
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0005AEE0, sub_0x0005AEE0)

// The game's pause-menu input (this-call on the menu, eax the result): the
// cursor over the rows, confirm (A or Start newly pressed) answers for the
// row. The pad is in ebp, where the host's back-button record reads it.
void sub_0x0005AAF0(X86Context& ctx, uint8_t* base) {
    const uint32_t menu = ctx.ecx;
    const uint32_t savedEbp = ctx.ebp;
    ctx.ebp = Word(base, menu + pause_menu::kState) == kPausedSecond ? 1 : SelectPauseMenuPlayer(base);
    RecordPauseBackPress(ctx, base);
    uint32_t result = 0;
    if (Byte(base, menu + pause_menu::kInputActive) != 0 && ctx.ebp <= 3) {
        const uint32_t record = GameControllerRecordAddress(ctx.ebp);
        const uint32_t pressed = GuestLoad<uint16_t>(base, record + kRecordButtonsPressed);
        uint32_t cursor = Word(base, menu + pause_menu::kCursor);
        if (pressed & kRecordUp) cursor = MoveCursor(base, menu, cursor, false);
        if (pressed & kRecordDown) cursor = MoveCursor(base, menu, cursor, true);
        GuestStore<uint32_t>(base, menu + pause_menu::kCursor, cursor);
        if (pressed & kConfirmButtons) result = cursor == 0 ? 1 : cursor == 1 ? 3 : 4;
    }
    ctx.ebp = savedEbp;
    ctx.eax = result;
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0005AAF0, sub_0x0005AAF0)

// The game's pause button check (this-call on the menu, no stack arguments):
// al = 1 when the menu reads its pad and the pause-menu player's pad has the
// game's own button (0x10) down. The pad comes from SelectPauseMenuPlayer,
// compiled in where the game read its pause-player word.
void sub_0x0005A240(X86Context& ctx, uint8_t* base) {
    const bool inputActive = Byte(base, ctx.ecx + pause_menu::kInputActive) != 0;
    const bool pressed = inputActive && (PauseMenuPadButtons(base, SelectPauseMenuPlayer(base)) & kPadPauseButton) != 0;
    ctx.eax = (ctx.eax & ~0xFFu) | (pressed ? 1u : 0u);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0005A240, sub_0x0005A240)

// The game's held-button test (cdecl: button bits, pad): al = 1 while any of
// the bits is held on that pad's controller record.
void sub_0x002A7F30(X86Context& ctx, uint8_t* base) {
    const uint32_t bits = GuestArg(ctx, base, 0), pad = GuestArg(ctx, base, 1);
    const bool held = pad <= 3 && (Word(base, GameControllerRecordAddress(pad) + kRecordButtonsHeld) & bits) != 0;
    ctx.eax = (ctx.eax & ~0xFFu) | (held ? 1u : 0u);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002A7F30, sub_0x002A7F30)

// The game's quit confirmation state (this-call on the menu, no stack
// arguments): asks the prompt routine every update until it answers; yes
// ends the phase, no returns to the list. The translated call site skips
// the prompt while ConfirmationSkip is up and takes its answer (2). A test's
// script of the routine replaces all of it.
void sub_0x0005A7B0(X86Context& ctx, uint8_t* base) {
    if (StandInScripted(demo::kQuitConfirmation)) return RunStandIn(demo::kQuitConfirmation, ctx, base);
    RecordStandInCall(demo::kQuitConfirmation, ctx, base, 0);
    const uint32_t menu = ctx.ecx;
    const uint32_t answer = ConfirmationSkip ? kAnsweredYes
                                             : CallGuestFromGuest(ctx, base, demo::kPromptRoutine,
                                                                  {kQuitMessageIndex, demo::kMessageWindowObject, 0},
                                                                  GuestConvention::Stdcall);
    if (answer == kAnsweredYes) {
        LogInfo("Demo", "Pause menu: quit");
        Phase(base).quit = 1;
    } else if (answer == kAnsweredNo) {
        GuestStore<uint32_t>(base, menu + pause_menu::kState, kPaused);
    }
    ctx.ecx = menu;
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0005A7B0, sub_0x0005A7B0)

// The game's prompt (stdcall: message index, window, default button; eax 0
// while asking, 2 yes, 1 no): opens the window on the message, lets it open
// over four updates, updates it through 0x2A5DD0 and, once it is open, moves
// its cursor with left and right and answers on A. While the window is open
// the game's open-window word points at it. A test's script replaces it.
void sub_0x002A5B60(X86Context& ctx, uint8_t* base) {
    if (StandInScripted(demo::kPromptRoutine)) return RunStandIn(demo::kPromptRoutine, ctx, base);
    RecordStandInCall(demo::kPromptRoutine, ctx, base, 0);
    const uint32_t index = GuestArg(ctx, base, 0), window = GuestArg(ctx, base, 1), button = GuestArg(ctx, base, 2);
    if (GuestLoad<int32_t>(base, window + kWindowIndex) < 0) {
        GuestStore<int32_t>(base, window + kWindowIndex, static_cast<int32_t>(index));
        GuestStore<int32_t>(base, window + kWindowCursor, static_cast<int32_t>(button));
        GuestStore<float>(base, window + kWindowOpening, 0.0f);
        GuestStore<uint32_t>(base, demo::kOpenWindowHolder, window);
    } else {
        const float opening = GuestLoad<float>(base, window + kWindowOpening);
        if (opening < 1.0f && opening + kOpeningStep >= 1.0f) LogInfo("Demo", "Quit prompt shown");
        GuestStore<float>(base, window + kWindowOpening, std::min(1.0f, opening + kOpeningStep));
    }
    ThisCall(ctx, base, demo::kMessageWindowUpdate, window);
    uint32_t answer = kAsking;
    if (GuestLoad<float>(base, window + kWindowOpening) >= 1.0f) {
        const uint32_t pressed = Word(base, GameControllerRecordAddress(0) + kRecordButtonsPressed);
        if (pressed & (kRecordLeft | kRecordUp)) GuestStore<int32_t>(base, window + kWindowCursor, 0);
        if (pressed & (kRecordRight | kRecordDown)) GuestStore<int32_t>(base, window + kWindowCursor, 1);
        if (pressed & kConfirmButtons) {
            answer = GuestLoad<int32_t>(base, window + kWindowCursor) == 0 ? kAnsweredYes : kAnsweredNo;
            LogInfo("Demo", "Quit prompt answered {}", answer);
            GuestStore<int32_t>(base, window + kWindowIndex, -1);
            GuestStore<float>(base, window + kWindowOpening, 0.0f);
            GuestStore<uint32_t>(base, demo::kOpenWindowHolder, 0);
            ThisCall(ctx, base, demo::kMessageWindowUpdate, window); // the window goes
        }
    }
    ctx.eax = answer;
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x002A5B60, sub_0x002A5B60)

namespace {

// The quit question and where the game places its window: the text in the
// middle of the design area, Yes and No below it either side of the middle.
void LayOutQuitMessage(uint8_t* base) {
    const uint32_t record = demo::kMessageRecords + 36 * kQuitMessageIndex;
    std::memset(base + record, 0, 36);
    GuestStore<uint32_t>(base, record, kQuitMessageId);
    GuestStore<uint32_t>(base, record + 4, 2);
    GuestStore<uint32_t>(base, record + 16, kYesButton);
    GuestStore<uint32_t>(base, record + 20, kNoButton);
    GuestStore<float>(base, demo::kMessageCentreScale, 0.0f);
    GuestStore<float>(base, demo::kMessageButtonRows + 8 * 2, -0.2f);
    GuestStore<float>(base, demo::kMessageButtonRows + 8 * 2 + 4, 0.4f);
    const float placement[4] = {2.0f / 3.0f, 0.45f, 0.0f, 0.0f}; // x, y, text x, text y
    for (uint32_t i = 0; i < 4; ++i) GuestStore<float>(base, demo::kMessagePlacement + 4 * i, placement[i]);
    GuestStore<float>(base, demo::kMessageScreenScale, 1.0f);
    GuestStore<float>(base, demo::kMessageButtonTop, 0.1f);
    std::memset(base + demo::kMessageWindowObject, 0, 32);
    GuestStore<int32_t>(base, demo::kMessageWindowObject + kWindowIndex, -1);
    GuestStore<uint32_t>(base, demo::kOpenWindowHolder, 0);
    GuestStore<uint32_t>(base, demo::kOpenWindowWord, demo::kOpenWindowHolder);
}

} // namespace

void StartDemoPauseMenu(X86Context& ctx, uint8_t* base) {
    LayOutQuitMessage(base);
    std::memset(base + kPauseMenuObject, 0, demo::kPauseMenuObjectSize);
    GuestStore<uint8_t>(base, kPauseMenuObject + pause_menu::kRestartAvailable, 1);
    GuestStore<uint32_t>(base, demo::kPausePlayerWord, 0);
    PausePhase& phase = Phase(base);
    std::memset(&phase, 0, sizeof phase);
    std::strncpy(phase.path, demo::kPauseProjectFile, sizeof phase.path - 1);
    // The game shows its 2D display while it plays.
    GuestStore<uint32_t>(base, demo::kHudDisplayWord, 1);
    const uint32_t project =
        CreateDemoUiProject(ctx, base, demo::kPausePhaseState + uint32_t(offsetof(PausePhase, path)));
    Phase(base).project = project;
    LogInfo("Demo", "Pause menu ready: press Start to pause");
}

bool StepDemoPauseMenu(X86Context& ctx, uint8_t* base) {
    const uint32_t stateAt = kPauseMenuObject + pause_menu::kState;
    if (Word(base, stateAt) == kIdle) {
        ++Phase(base).playFrames;
        const uint32_t pressed = Word(base, GameControllerRecordAddress(0) + kRecordButtonsPressed);
        if (pressed & kRecordStart) GuestStore<uint32_t>(base, stateAt, kOpening);
    }
    if (Word(base, stateAt) != kIdle) ThisCall(ctx, base, demo::kPauseMenuUpdate, kPauseMenuObject);
    PausePhase& phase = Phase(base);
    const uint32_t state = Word(base, stateAt);
    if (state != phase.lastState) LogInfo("Demo", "Pause state {}", state);
    phase.lastState = state;
    if (state != kIdle && phase.project) DrawDemoUiProject(ctx, base, phase.project);
    return phase.quit != 0;
}

void StopDemoPauseMenu(X86Context& ctx, uint8_t* base) {
    FreeDemoUiProject(ctx, base, Phase(base).project);
    Phase(base).project = 0;
}
