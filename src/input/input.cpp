/*
 * Init brings SDL up in a fixed order and ends with one Poll, so a first snapshot is already
 * stored when it returns. The event watch it registers only queues work on the gamepads; the drain
 * at the top of Poll is where that work runs. Both belong on the main thread.
 */
#include "input/input.h"

#include <SDL.h>

#include "base/log.h"
#include "base/main_thread_queue.h"
#include "input/controller_lights.h"
#include "input/gamepads.h"
#include "input/input_events.h"
#include "input/pad_snapshot.h"

namespace input {
namespace {

struct Hint {
    const char* name;
    const char* value;
};

// clang-format off
// SDL2's names. SDL3's enhanced-reports switch is SDL2's pair of PS4 and PS5
// rumble hints; the XInput and joystick-thread hints matter only on Windows.
constexpr Hint kHints[] = {
    {SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_GAMECUBE, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS3, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS4, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS5, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS5_PLAYER_LED, "0"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1"},
    {SDL_HINT_JOYSTICK_HIDAPI_WII, "1"},
    {SDL_HINT_XINPUT_ENABLED, "1"},
    {SDL_HINT_JOYSTICK_THREAD, "1"},
};
// clang-format on

bool Started = false;

} // namespace

void Init() {
    if (Started) return;
    // Set before the work, so a start that failed is not tried again by a later call.
    Started = true;
    // The hints come before the subsystems, because SDL reads several of them only while its
    // joystick drivers start.
    for (const Hint& hint : kHints) SDL_SetHint(hint.name, hint.value);
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        LogError("input::Init", "SDL's events could not be started: {}", SDL_GetError());
    SDL_AddEventWatch(&Input_OnSDLEvent, nullptr);
    if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0)
        LogError("input::Init", "SDL's gamepad support could not be started ({}): only the keyboard controls the game.",
                 SDL_GetError());
    RefreshGamepads();
    Poll();
}

void Poll() {
    // Draining first lets a rescan or activation queued by the event watch show in the snapshot
    // this same pass stores.
    DrainMainThreadQueue(TheMainThreadQueue());
    UpdateControllerLights();
    StorePadSnapshot(BuildPadSnapshot());
}

} // namespace input
