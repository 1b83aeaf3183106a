#include "guest/demo_title_menu.h"

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The title word's value while the title menu shows.
constexpr uint32_t kTitleWordShown = 1;
// The options state word: 1 once the game's options screen has opened, 5
// when the host's options menu has left.
constexpr uint32_t kOptionsScreenOpen = 1;
constexpr uint32_t kOptionsLeaving = 5;
constexpr uint32_t kTitleWordOffset = 32;
constexpr uint32_t kStateObjectOffset = 4;
constexpr uint32_t kTitleWord = demo::kTitleMenuObject + kTitleWordOffset;

// The words as last seen, and whether the menu has left.
struct TitleWords {
    uint32_t state = 0;
    uint32_t title = kTitleWordShown;
    bool left = false;
};
TitleWords gWords;

// Calls a title routine this-call on `object`, as the game's code does.
void CallTitleRoutine(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    ctx.ecx = object;
    CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Stdcall);
}

} // namespace

void StartDemoTitleMenu(uint8_t* base) {
    GuestStore<uint32_t>(base, kTitleWord, kTitleWordShown);
    GuestStore<uint32_t>(base, demo::kTitleOptionsEntryObject + kStateObjectOffset, demo::kTitleOptionsState);
    GuestStore<uint32_t>(base, demo::kTitleOptionsState, 0);
    gWords = {};
    LogInfo("Demo", "Title menu: options state {}, title menu word {}", gWords.state, gWords.title);
}

bool StepDemoTitleMenu(X86Context& ctx, uint8_t* base) {
    CallTitleRoutine(ctx, base, demo::kTitleMenuRoutine, demo::kTitleMenuObject);
    CallTitleRoutine(ctx, base, demo::kTitleOptionsEntry, demo::kTitleOptionsEntryObject);
    const uint32_t state = GuestLoad<uint32_t>(base, demo::kTitleOptionsState);
    const uint32_t title = GuestLoad<uint32_t>(base, kTitleWord);
    if (state != gWords.state) LogInfo("Demo", "Title options state {}", state);
    if (title != gWords.title) LogInfo("Demo", "Title menu word {}", title);
    gWords.state = state;
    gWords.title = title;
    gWords.left = gWords.left || state == kOptionsLeaving;
    if (!gWords.left || title != 0) return false;
    LogInfo("Demo", "Title menu finished");
    return true;
}

// The game's title menu routine: this-call, no stack arguments. The demo's
// title has nothing of its own to do.
void sub_0x0028E770(X86Context& ctx, uint8_t*) {
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0028E770, sub_0x0028E770)

// The game's options screen (this-call on the options state object, no stack
// arguments): opening it moves the state word off 0. The host's options menu
// takes its place, so the screen itself is never drawn; its runs are counted.
void sub_0x0028F6A0(X86Context& ctx, uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kTitleOptionsScreenRuns,
                         GuestLoad<uint32_t>(base, demo::kTitleOptionsScreenRuns) + 1);
    if (GuestLoad<uint32_t>(base, ctx.ecx) == 0) GuestStore<uint32_t>(base, ctx.ecx, kOptionsScreenOpen);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0028F6A0, sub_0x0028F6A0)
