#include "guest/demo_quit_prompt.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/process_exit.h"
#include "locale/locale.h"
#include "runtime/guest_memory.h"
#include "ui/fader.h"
#include "ui/game_controller_record.h"
#include "ui/message_window.h"

namespace {

// An analog face button counts as held from this value on.
constexpr uint8_t kAnalogPressed = 0x20;
constexpr float kStickRange = 32767.0f;
// The title screen's fade into the exit.
constexpr float kQuitFadeSeconds = 1.0f;
constexpr float kQuitFadeDelay = 0.75f;

int QuitPromptResult = -1;
bool QuitAccepted = false;

} // namespace

void FillDemoControllerRecord(uint8_t* base, const XboxInputState& port1, uint32_t& previousHeld) {
    uint32_t held = 0;
    if (port1.analog[kXboxA] >= kAnalogPressed) held |= kRecordAccept;
    if (port1.analog[kXboxB] >= kAnalogPressed) held |= kRecordCancel;
    if (port1.buttons & kXboxDPadLeft) held |= kRecordLeft;
    if (port1.buttons & kXboxDPadRight) held |= kRecordRight;
    if (port1.buttons & kXboxStart) held |= kRecordStart;
    const uint32_t pressed = held & ~previousHeld;
    previousHeld = held;
    const uint32_t record = GameControllerRecordAddress(0);
    const float stickX = std::fmax(-1.0f, static_cast<float>(port1.leftX) / kStickRange);
    GuestStore<uint32_t>(base, record + kRecordButtonsHeld, held);
    GuestStore<uint32_t>(base, record + kRecordButtonsPressed, pressed);
    GuestStore<float>(base, record + kRecordStickX, stickX);
    GuestStore<float>(base, record + kRecordStickY, -std::fmax(-1.0f, static_cast<float>(port1.leftY) / kStickRange));
}

bool StepDemoQuitPrompt() {
    if (QuitAccepted) return false;
    const std::vector<std::string> buttons {Localise("Common_Yes"), Localise("Common_No")};
    if (!MessageWindow::Open(Localise("Title_Message_Quit"), &QuitPromptResult, buttons, 0, 1, false, false, 0))
        return false;
    const int answer = QuitPromptResult;
    QuitPromptResult = -1;
    if (answer == 0) {
        LogInfo("Demo", "Quit prompt answered Yes");
        QuitAccepted = true;
        Fader::FadeOut(
            kQuitFadeSeconds, [] { ShutdownAndExit(); }, kQuitFadeDelay);
        return false;
    }
    LogInfo("Demo", "Quit prompt answered No (result {})", answer);
    return true;
}
