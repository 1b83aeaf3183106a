/*
 * Sorts SDL's events into two kinds of effect. Keyboard and mouse events store the shared input
 * words at once, while focus loss, gamepad activity and hot-plugging post tasks that run when
 * input::Poll drains the main-thread queue. The gamepad records can change between posting and
 * running, so a task looks up what it needs when it runs.
 */
#include "input/input_events.h"

#include <cstdlib>
#include <utility>

#include "base/log.h"
#include "base/main_thread_queue.h"
#include "config/config.h"
#include "input/gamepads.h"
#include "input/input_state.h"
#include "window/game_window.h"

namespace {

using namespace input;

// An axis counts as the player's doing only from this far out.
constexpr int kActivationAxisThreshold = 8001;
constexpr uint32_t kRumbleStopDurationMs = 5000;

void Post(MainThreadTask task) {
    PostMainThreadTask(TheMainThreadQueue(), std::move(task));
}

// Relies on one thread doing the flips: the load and the exchange are separate steps, and two
// threads could both read false and both store true.
void FlipToggle(std::atomic<bool>& toggle) {
    toggle.exchange(!toggle.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    // SDL numbers the scancodes of the keys 1 to 4 in a row, so Ctrl+3 gives an offset of 2 and
    // port 3.
    if ((key.keysym.mod & KMOD_CTRL) && !key.repeat && code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_4) {
        const uint32_t port = code - SDL_SCANCODE_1 + 1;
        KeyboardPort.store(port, std::memory_order_relaxed);
        LogInfo("*", "Keyboard now controlling PORT {}", port);
    }
    // Without the repeat check, holding the key would flip the toggle over and over.
    if (code == SDL_SCANCODE_F7 && !key.repeat && Config::FillVantorControlGaugeOnInput.ReadValue())
        FlipToggle(ControlGaugeAutoFill);
    if (code == SDL_SCANCODE_F6 && !key.repeat && Config::FillVantorBlastGaugeOnInput.ReadValue())
        FlipToggle(BlastGaugeAutoFill);
}

// A null window counts as not fullscreen. SDL's desktop fullscreen flag includes the
// SDL_WINDOW_FULLSCREEN bit, so this test covers both fullscreen modes.
bool WindowIsFullscreen() {
    if (GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed)) return true;
    SDL_Window* window = GameWindow::SdlWindow;
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

bool UiWantsCursor() {
    return GameWindow::UiWantsCursor.load(std::memory_order_relaxed);
}

void StopAllRumble() {
    Post([] {
        for (PadPortRecord& record : PadPortRecords)
            if (record.gamepad) SDL_GameControllerRumble(record.gamepad, 0, 0, kRumbleStopDurationMs);
    });
}

// Activity on a gamepad that is not the active one makes it active.
void OnGamepadActivity(uint32_t joystickId) {
    const PadPortRecord* record = FindPadPortRecord(joystickId);
    // An id without a record, such as a fifth gamepad's while all four records are taken,
    // activates nothing.
    if (!record || record == ActiveGamepad) return;
    // The task carries the id, not the record: a rescan queued earlier may empty or refill that
    // record first. The second lookup then gives null, which SetActiveGamepad ignores.
    Post([joystickId] {
        if (!UiWantsCursor()) SDL_ShowCursor(SDL_DISABLE);
        SetActiveGamepad(FindPadPortRecord(joystickId));
    });
}

} // namespace

int Input_OnSDLEvent(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
        OnKeyDown(event->key);
        InputDeviceKind.lastDevice.store(kInputDeviceKeyboard, std::memory_order_relaxed);
        break;
    case SDL_KEYUP: InputDeviceKind.lastDevice.store(kInputDeviceKeyboard, std::memory_order_relaxed); break;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) StopAllRumble();
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!WindowIsFullscreen() || UiWantsCursor()) SDL_ShowCursor(SDL_ENABLE);
        InputDeviceKind.lastDevice.store(kInputDeviceMouse, std::memory_order_relaxed);
        break;
    case SDL_CONTROLLERAXISMOTION:
        // The magnitude is taken as an int, where -32768 becomes 32768, so full deflection passes
        // in both directions while a resting stick's small drift does not.
        if (std::abs(static_cast<int>(event->caxis.value)) >= kActivationAxisThreshold)
            OnGamepadActivity(static_cast<uint32_t>(event->caxis.which));
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: OnGamepadActivity(static_cast<uint32_t>(event->cbutton.which)); break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: Post([] { RefreshGamepads(); }); break;
    default: break;
    }
    return 0;
}
