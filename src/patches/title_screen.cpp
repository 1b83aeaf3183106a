#include "patches/title_screen.h"

#include <string>

#include "base/log.h"
#include "base/process_exit.h"
#include "base/process_state.h"
#include "base/update_check_state.h"
#include "config/config.h"
#include "locale/locale.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "ui/fader.h"
#include "ui/message_window.h"

using namespace title_screen;

float TitleTimer = 0;
bool QuitPromptPending = false;
bool UpdatePromptShowing = false;
bool UpdatePromptDone = false;
std::atomic<bool> TitleExitPending {false};
int QuitPromptResult = -1;
int UpdatePromptResult = -1;

namespace {

void (*gExitAction)() = nullptr;

void EndProgram() {
    if (gExitAction) {
        gExitAction();
        return;
    }
    ShutdownAndExit();
}

// Asks `textKey` with Yes (default) and No (cancel) in the normal window
// that takes its own input from pad 0. True once a choice has closed it,
// with the choice in *result.
bool AskYesNo(const char* textKey, int* result) {
    const std::string buttons[] {Localise("Common_Yes"), Localise("Common_No")};
    return MessageWindow::Open(Localise(textKey), result, buttons, 0, 1, false, false, 0);
}

// Yes: the screen fades to black and `end` runs 0.75 s after.
void FadeIntoExit(std::function<void()> end) {
    Fader::FadeOut(kExitFadeSeconds, std::move(end), kExitFadeDelay);
    TitleExitPending.exchange(true);
}

} // namespace

void SetTitleExitAction(void (*exit)()) {
    gExitAction = exit;
}

void ProcessUpdateAvailableMessage() {
    if (!AskYesNo("Title_Message_UpdateAvailable", &UpdatePromptResult)) return;
    if (UpdatePromptResult == 0)
        FadeIntoExit([] {
            OpenReleasePage();
            EndProgram();
        });
    TitleTimer = 0;
    UpdatePromptShowing = false;
    UpdatePromptResult = -1;
}

void ProcessQuitMessage() {
    if (!AskYesNo("Title_Message_Quit", &QuitPromptResult)) return;
    TitleTimer = kQuitPromptRetryTimer;
    if (QuitPromptResult == 0) FadeIntoExit([] { EndProgram(); });
    QuitPromptPending = false;
    QuitPromptResult = -1;
}

void ShowTitlePrompts(X86Context& ctx, uint8_t* base) {
    if (!MessageWindow::State.Visible.load())
        TitleTimer = static_cast<float>(static_cast<double>(TitleTimer) + GuestFrameDeltaTime.load());
    if (TitleTimer >= kQuitPromptDelay && (GuestLoad<uint16_t>(base, kNewlyPressedButtons) & kBackButton) &&
        !TitleExitPending.load() && !UpdatePromptShowing)
        QuitPromptPending = true;
    if (!UpdatePromptDone && !QuitPromptPending && !TitleExitPending.load() && UpdateCheckDone.load() &&
        UpdateCheckResult.load() == kUpdateCheckNewerRelease) {
        UpdatePromptDone = true;
        UpdatePromptShowing = true;
    }
    if (UpdatePromptShowing) {
        ProcessUpdateAvailableMessage();
    } else if (QuitPromptPending) {
        ProcessQuitMessage();
    } else {
        sub_0x00292CF0(ctx, base);
        return;
    }
    GuestReturnCdecl(ctx);
}

bool TitleInputBlocked() {
    return QuitPromptPending || QuitPromptResult == 0 || UpdatePromptShowing;
}

void BlockTitleInputWhilePrompt(X86Context& ctx, uint8_t* base) {
    if (!TitleInputBlocked()) {
        sub_0x00017ED0(ctx, base);
        return;
    }
    ctx.eax &= ~0xFFu;
    GuestReturnCdecl(ctx);
}

void SkipTitleMenuRoutine(X86Context& ctx, uint8_t*) {
    GuestReturnCdecl(ctx);
}

void SkipHintWhenHintsOff(X86Context& ctx, uint8_t* base) {
    const uint32_t hint = ctx.ecx;
    if (Config::Hints.ReadValue() || GuestLoad<uint32_t>(base, GuestOffset(hint, kHintState)) == kHintStateRunning) {
        sub_0x001A1E60(ctx, base);
        return;
    }
    const uint32_t flagsAt = GuestOffset(hint, kHintFlags);
    const uint32_t target = GuestLoad<uint32_t>(base, GuestOffset(hint, kHintTarget));
    if (!(GuestLoad<uint32_t>(base, flagsAt) & kHintFinished) && target != 0) {
        // On a copy of the caller's registers, a return slot below its stack.
        X86Context copy = ctx;
        copy.ecx = target;
        copy.esp -= 4;
        if (GuestFunction* finish = FindGuestFunction(kHintFinishRoutine)) {
            finish(copy, base);
        } else {
            LogError("SkipHintWhenHintsOff", "No function at the hint's finish routine 0x{:08X}", kHintFinishRoutine);
        }
    }
    const uint32_t flags = GuestLoad<uint32_t>(base, flagsAt);
    GuestStore<uint32_t>(base, flagsAt, (flags & ~(kHintShowing | kHintFinished)) | kHintFinished);
    GuestReturnStdcall(ctx, 1);
}

TW_GUEST_FUNCTION(0x00292CF0, ShowTitlePrompts)
TW_GUEST_FUNCTION(0x00017ED0, BlockTitleInputWhilePrompt)
TW_GUEST_FUNCTION(0x0028F200, SkipTitleMenuRoutine)
TW_GUEST_FUNCTION(0x001A1E60, SkipHintWhenHintsOff)
