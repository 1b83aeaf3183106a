/*
 * Shows a message through SDL and falls back to standard error when no box appeared, whether boxes
 * are ruled out by the environment or SDL fails to start or show one.
 */
#include "app/message_box.h"

#include <cstdio>
#include <string>

#include <SDL.h>

#include "base/program_title.h"
#include "config/config.h"
#include "os/os.h"
#include "window/game_window.h"

namespace {
constexpr const char* kDisableVariable = "TARNWICK_NO_MESSAGE_BOXES";
} // namespace

bool MessageBoxesAvailable() {
    std::string disabled = os::GetEnvironment(kDisableVariable);
    if (!disabled.empty() && disabled != "0") return false;
    return !os::GetEnvironment("DISPLAY").empty() || !os::GetEnvironment("WAYLAND_DISPLAY").empty();
}

bool ShowMessageBox(MessageBoxKind kind, std::string_view text, bool textAlreadyPrinted) {
    // SDL needs a terminated string, which a string_view does not promise.
    std::string message(text);
    bool shown = false;
    if (MessageBoxesAvailable()) {
        bool startedVideo = false;
        bool videoUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
        // startedVideo is set only when this call brought video up, so the shutdown below never
        // takes it from a running window.
        if (!videoUp) videoUp = startedVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (videoUp) {
            Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
            // The instance lock can lead here before Config::Load, when the setting has not yet
            // been read from the file.
            const char* title = ProgramTitle(Config::UseOfficialTitleOnTitleBar.Value);
            shown = SDL_ShowSimpleMessageBox(flags, title, message.c_str(), GameWindow::SdlWindow) == 0;
        }
        if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!shown && !textAlreadyPrinted) {
        message += '\n';
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
    }
    return shown;
}
