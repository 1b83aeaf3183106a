/*
 * Keeps the game's pause menu and the host list in step through shared globals. The overlay's UI
 * frame records the selection and raises a request for Options or Achievements; the next run of
 * HandlePauseMenuRequest opens that menu, and a later run, once it has closed, drops the request
 * and restores the paused state. GatePauseMenuInput runs the game's input routine with the cursor
 * steered to the selection and translates its answer. RecordPauseBackPress tells it about Back,
 * and LatchPauseBackPress keeps Back reported as pressed until it is released.
 */
#include "patches/pause_menu.h"

#include "base/log.h"

#include "patches/pause_menu_overlay.h"
#include "patches/pause_menu_player.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"

#include "config/config.h"

bool PauseOverlayActive = false;
uint32_t PauseMenuStateAddress = 0;
uint32_t PauseRestartFlagAddress = 0;
uint8_t PauseLastPausedState = 0;
uint8_t PauseHostMenu = kPauseHostMenuNone;
bool PauseOverlayInput = false;
int8_t PauseOverlaySelection = 0;
bool PauseOptionsRequested = false;
bool PauseAchievementsRequested = false;
bool PauseBackPressed = false;
bool PauseInputSeen = false;
bool PauseClosedByBack = false;
bool AchievementMenuVisible = false;

namespace {

void NoAchievementMenu(int32_t) {
}

AchievementMenuOpener gOpenAchievementMenu = &NoAchievementMenu;

// A request stays raised from the confirm until the host menu has closed, so this covers the wait
// for the menu as well as the time it is open.
bool RequestPending() {
    return PauseOptionsRequested || PauseAchievementsRequested;
}

bool OptionsMenuOpen() {
    return OptionsMenuVisible.load(std::memory_order_relaxed);
}

bool IsPausedState(uint32_t state) {
    return state == 2 || state == 3;
}

// The game cursor (0 Continue, 1 Restart, 2 Quit) of a game item, -1 for a
// host item.
int32_t GameCursorOf(int8_t selection) {
    switch (static_cast<PauseItem>(selection)) {
    case PauseItem::Continue: return 0;
    case PauseItem::Restart: return 1;
    case PauseItem::Quit: return 2;
    case PauseItem::Achievements:
    case PauseItem::Options: return -1;
    }
    return -1;
}

// Points the game's cursor at the host selection: a game item's own row; for
// a host item the Restart row when the cursor is on Continue (the game then
// confirms nothing that would resume), else the cursor stays.
void SteerGameCursor(uint8_t* base, uint32_t menu) {
    const uint32_t at = menu + pause_menu::kCursor;
    const int32_t cursor = GameCursorOf(PauseOverlaySelection);
    if (cursor >= 0) GuestStore<uint32_t>(base, at, static_cast<uint32_t>(cursor));
    else if (GuestLoad<uint32_t>(base, at) == 0) GuestStore<uint32_t>(base, at, 1);
}

// The game's 2D display is off (the low byte of its HUD display word).
bool HudByteSet(const uint8_t* base) {
    return GuestLoad<uint8_t>(base, kGuestHudDisplayWord) != 0;
}

} // namespace

int32_t PauseMenuPlayer() {
    const int32_t p = Config::ExtendedMultiplayer.ReadValue() ? MpPausingPlayer : -1;
    // As unsigned, -1 becomes 4294967295, so one comparison turns away negative numbers as well as
    // those above 3.
    if (static_cast<uint32_t>(p) <= 3) return p;
    return PauseLastPausedState == 3 ? 1 : 0;
}

void SetAchievementMenuOpener(AchievementMenuOpener opener) {
    gOpenAchievementMenu = opener ? opener : &NoAchievementMenu;
}

void HandlePauseMenuRequest(X86Context& ctx, uint8_t* base) {
    const uint32_t menu = ctx.ecx;
    // Taken before the game routine runs, as is the state below: the overlay is raised at the end
    // from what the menu was on entry.
    const bool suspended = GuestLoad<uint8_t>(base, menu + pause_menu::kSuspended) != 0;
    PauseMenuStateAddress = menu + pause_menu::kState;
    PauseRestartFlagAddress = menu + pause_menu::kRestartAvailable;
    const uint32_t state = GuestLoad<uint32_t>(base, PauseMenuStateAddress);
    if (IsPausedState(state)) {
        PauseLastPausedState = static_cast<uint8_t>(state);
    } else {
        PauseOverlayInput = false;
        // Idle or opening starts the next pause on Continue; states 4 and up keep the selection.
        if (state <= 1) PauseOverlaySelection = static_cast<int8_t>(PauseItem::Continue);
    }

    // While PauseHostMenu is set no second menu opens, although the request is still raised. Both
    // branches below return to the guest without running the game routine for this update.
    if (PauseHostMenu == kPauseHostMenuNone) {
        const auto selection = static_cast<PauseItem>(PauseOverlaySelection);
        if (selection == PauseItem::Achievements && PauseAchievementsRequested && !AchievementMenuVisible) {
            PauseHostMenu = kPauseHostMenuAchievements;
            LogInfo("PauseMenu", "Achievements opened by player {}", PauseMenuPlayer());
            gOpenAchievementMenu(PauseMenuPlayer());
            GuestReturnCdecl(ctx);
            PauseOverlayActive = false;
            return;
        }
        if (selection == PauseItem::Options && PauseOptionsRequested && !OptionsMenuOpen()) {
            PauseHostMenu = kPauseHostMenuOptions;
            LogInfo("PauseMenu", "Options opened by player {}", PauseMenuPlayer());
            OptionsMenu::Open(true, PauseMenuPlayer());
            GuestReturnCdecl(ctx);
            PauseOverlayActive = false;
            return;
        }
    }
    // The request flags are kept until here because they hold the overlay and the input gate back
    // while the host menu is up. With the neutral opener AchievementMenuVisible stays false, so
    // this branch can be taken on the very next update.
    if (PauseHostMenu != kPauseHostMenuNone && RequestPending() && !OptionsMenuOpen() && !AchievementMenuVisible) {
        PauseHostMenu = kPauseHostMenuNone;
        GuestStore<uint32_t>(base, PauseMenuStateAddress, PauseLastPausedState);
        PauseOptionsRequested = PauseAchievementsRequested = false;
        PauseOverlayActive = true;
        LogInfo("PauseMenu", "Host menu closed: paused state {} back", int(PauseLastPausedState));
    }

    sub_0x0005AEE0(ctx, base);
    PauseOverlayActive = !suspended && IsPausedState(state);
}

void GatePauseMenuInput(X86Context& ctx, uint8_t* base) {
    const uint32_t menu = ctx.ecx;
    if (!PauseSceneOverlay && HudByteSet(base)) {
        // The host list is not in use: the game's own menu answers.
        PauseBackPressed = false;
        sub_0x0005AAF0(ctx, base);
    } else {
        PauseInputSeen = GuestLoad<uint8_t>(base, menu + pause_menu::kInputActive) != 0;
        // Without this the game's routine would go on reading the pad while a host menu is waiting
        // or open.
        if (!PauseInputSeen || RequestPending()) {
            ctx.eax = pause_result::kNothing;
            GuestReturnCdecl(ctx);
            return;
        }
        SteerGameCursor(base, menu);
        PauseOverlayInput = PauseInputSeen;
        // Cleared right before the routine, in which RecordPauseBackPress sets it, so a press from
        // an earlier frame is not counted.
        PauseBackPressed = false;
        sub_0x0005AAF0(ctx, base);
        const uint32_t result = ctx.eax;
        // With Options selected, a game answer of 3 from the steered Restart row leaves as 6. On a
        // game item the answer stands, and the cursor is put back on the host row should the
        // routine have moved it.
        if (result != pause_result::kNothing && result != pause_result::kPassThrough) {
            const auto selection = static_cast<PauseItem>(PauseOverlaySelection);
            if (selection == PauseItem::Achievements) ctx.eax = pause_result::kAchievements;
            else if (selection == PauseItem::Options) ctx.eax = pause_result::kOptions;
            else SteerGameCursor(base, menu);
            return;
        }
    }
    if (PauseBackPressed && ctx.eax == pause_result::kNothing) {
        ctx.eax = pause_result::kContinue;
        PauseClosedByBack = true;
    }
}

void LatchPauseBackPress(X86Context& ctx, uint8_t* base) {
    const uint32_t pad = GuestArg(ctx, base, 1);
    sub_0x002A7F30(ctx, base);
    if (!PauseClosedByBack || (ctx.eax & 0xFF) != 0) return;
    const bool held = (PauseMenuPadButtons(base, pad) & kPadBackButton) != 0;
    // The latch drops at the first test that gets this far and finds Back up on the pad asked
    // about. Only al carries the bool, so the upper 24 bits stay: 0x12345600 with Back held
    // becomes 0x12345601.
    PauseClosedByBack = held;
    ctx.eax = (ctx.eax & ~0xFFu) | (held ? 1u : 0u);
}

void RecordPauseBackPress(X86Context& ctx, const uint8_t* base) {
    PauseBackPressed = (PauseMenuPadButtons(base, ctx.ebp) & kPadBackButton) != 0;
}

void ResetPauseMenuState() {
    PauseOverlayActive = false;
    PauseMenuStateAddress = PauseRestartFlagAddress = 0;
    PauseLastPausedState = 0;
    PauseHostMenu = kPauseHostMenuNone;
    PauseOverlayInput = false;
    PauseOverlaySelection = 0;
    PauseOptionsRequested = PauseAchievementsRequested = false;
    PauseBackPressed = PauseInputSeen = PauseClosedByBack = false;
    AchievementMenuVisible = false;
    MpPausingPlayer = -1;
}

TW_GUEST_FUNCTION(0x0005AEE0, HandlePauseMenuRequest)
TW_GUEST_FUNCTION(0x0005AAF0, GatePauseMenuInput)
TW_GUEST_FUNCTION(0x002A7F30, LatchPauseBackPress)
