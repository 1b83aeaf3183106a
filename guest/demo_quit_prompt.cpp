/*
 * Asks through a window polled each frame: the window reports into a static, which is read once
 * and reset to -1 for any later prompt.
 */
#include "guest/demo_quit_prompt.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "base/process_exit.h"
#include "locale/locale.h"
#include "ui/fader.h"
#include "ui/message_window.h"

namespace {

// The title screen's fade into the exit.
constexpr float kQuitFadeSeconds = 1.0f;
constexpr float kQuitFadeDelay = 0.75f;

int QuitPromptResult = -1;
bool QuitAccepted = false;

} // namespace

bool StepDemoQuitPrompt() {
    // Once Yes is taken the window is not opened again, so the fade starts only once.
    if (QuitAccepted) return false;
    const std::vector<std::string> buttons {Localise("Common_Yes"), Localise("Common_No")};
    if (!MessageWindow::Open(Localise("Title_Message_Quit"), &QuitPromptResult, buttons, 0, 1, false, false, 0))
        return false;
    const int answer = QuitPromptResult;
    QuitPromptResult = -1;
    // 0 is the index of the Yes label in buttons.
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
