// Input as start-up and the main-thread loop drive it: gamepads and the
// keyboard on the game's four controller ports.
#pragma once

namespace input {

// Starts input, the first time only: SDL's gamepad hints, SDL's events with
// the input event watch (Input_OnSDLEvent), SDL's gamepad and joystick
// subsystems, then a rescan of the gamepads and one Poll. Main thread, after
// the configuration is loaded (start-up, the installer wizard). When SDL
// refuses its gamepad subsystem the failure is logged and the ports read the
// keyboard only.
void Init();

// One pass of input on the main thread: runs the pending main-thread tasks,
// sends the gamepads' lights when what they show changed, and stores what
// every port's gamepad reads into PadSnapshot for the game's threads. Called
// by the main-thread loop every pass, by the installer wizard's loop and at
// the end of Init.
void Poll();

} // namespace input
