#include "input/input.h"

#include "base/log.h"
#include "base/main_thread_queue.h"

namespace input {

void Init() {
    LogWarning("input::Init", "No controller support in this build: the game receives no input.");
    Poll();
}

void Poll() {
    DrainMainThreadQueue(TheMainThreadQueue());
    // No controller ports to update in this build.
}

} // namespace input
