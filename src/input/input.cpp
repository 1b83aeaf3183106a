#include "input/input.h"

#include "app/log.h"

namespace input {

void Init() {
    LogWarning("input::Init", "No controller support in this build: the game receives no input.");
    Poll();
}

void Poll() {}

} // namespace input
