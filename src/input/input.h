// Controller input as start-up and the main-thread loop drive it.
#pragma once

namespace input {

// Sets up gamepads and the keyboard ports and polls once. Main thread, once,
// after the COM apartment is joined. This build has no controller support
// yet: the call says so in the log.
void Init();

// Drains the main-thread task queue and updates the controller ports. Main
// thread. Nothing to update in this build yet.
void Poll();

} // namespace input
