#include "patches/title_menu_hooks.h"

#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"
#include "ui/sound_test.h"

namespace {

// The game's options screen routine on the options state object, called by
// its guest address on a fresh record below the caller's stack.
void RunOptionsScreen(const X86Context& caller, uint8_t* base, uint32_t stateObject) {
    CallGuestAddress(caller, base, kTitleOptionsScreen, {}, stateObject);
}

} // namespace

void RecordTitleMenuField(X86Context& ctx, uint8_t* base) {
    TitleMenuField = ctx.ecx + kTitleMenuFieldOffset;
    sub_0x0028E770(ctx, base);
}

void OpenOptionsFromTitle(X86Context& ctx, uint8_t* base) {
    ProcessSoundTestRequest(ctx);
    const uint32_t stateObject = GuestLoad<uint32_t>(base, ctx.ecx + kTitleOptionsStateOffset);
    TitleMenuOwner = stateObject;
    if (GuestLoad<uint32_t>(base, stateObject) == 0) {
        OptionsMenu::Open(false, 0);
        TitleOptionsOpened = true;
        RunOptionsScreen(ctx, base, stateObject);
    } else if (!TitleOptionsOpened) {
        RunOptionsScreen(ctx, base, stateObject);
    }
    GuestReturnCdecl(ctx);
}

TW_GUEST_FUNCTION(0x0028E770, RecordTitleMenuField)
TW_GUEST_FUNCTION(0x0028F720, OpenOptionsFromTitle)
