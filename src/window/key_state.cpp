/*
 * Keeps a down flag and a press counter for each scancode in arrays of atomics, so RecordKeyEvent
 * can write while readers poll without a lock. The flag gives the state now; the counter keeps
 * presses that ended between two polls.
 */
#include "window/key_state.h"

#include <array>
#include <atomic>

namespace {

std::array<std::atomic<uint8_t>, SDL_NUM_SCANCODES> gKeyDown {};
std::array<std::atomic<uint32_t>, SDL_NUM_SCANCODES> gKeyPresses {};

bool InRange(SDL_Scancode key) {
    return key >= 0 && key < SDL_NUM_SCANCODES;
}

} // namespace

bool IsKeyDown(SDL_Scancode key) {
    return InRange(key) && gKeyDown[key].load(std::memory_order_acquire) != 0;
}

uint32_t KeyPressCount(SDL_Scancode key) {
    return InRange(key) ? gKeyPresses[key].load(std::memory_order_acquire) : 0;
}

void RecordKeyEvent(const SDL_KeyboardEvent& key, bool down) {
    const SDL_Scancode code = key.keysym.scancode;
    if (!InRange(code)) return;
    // The count first, so a reader that sees the key up again has the press.
    if (down && gKeyDown[code].load(std::memory_order_relaxed) == 0)
        gKeyPresses[code].fetch_add(1, std::memory_order_release);
    // Stored after the test above, so a repeat finds 1 and adds nothing: down, down, up, down
    // leaves a count of 2.
    gKeyDown[code].store(down ? 1 : 0, std::memory_order_release);
}

void ResetKeyStates() {
    for (auto& key : gKeyDown) key.store(0, std::memory_order_relaxed);
    for (auto& count : gKeyPresses) count.store(0, std::memory_order_relaxed);
}
