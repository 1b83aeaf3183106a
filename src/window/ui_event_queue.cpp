/*
 * Carries UI events between threads: QueueUiEvent filters and copies them in under the mutex, and
 * ProcessQueuedUIEvents takes the whole batch out and replays it to the handler held in an atomic
 * pointer.
 */
#include "window/ui_event_queue.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::mutex gUiEventQueueMutex;
std::vector<SDL_Event> gUiEventQueue;
std::atomic<UiPlatformEventHandler> gPlatformHandler {nullptr};

} // namespace

// The kinds accepted here hold their data inside the SDL_Event, typed text included, so a plain
// copy stays valid after the watch returns.
bool IsUiEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: return true;
    default: return false;
    }
}

void QueueUiEvent(const SDL_Event& event) {
    if (!IsUiEvent(event)) return;
    std::lock_guard lock(gUiEventQueueMutex);
    if (gUiEventQueue.size() < kUiEventQueueCapacity) gUiEventQueue.push_back(event);
}

void SetUiPlatformEventHandler(UiPlatformEventHandler handler) {
    gPlatformHandler.store(handler, std::memory_order_release);
}

void ProcessQueuedUIEvents() {
    std::vector<SDL_Event> taken;
    {
        std::lock_guard lock(gUiEventQueueMutex);
        // Swapping out the batch lets a handler cause new events without deadlocking on this
        // mutex.
        taken.swap(gUiEventQueue);
    }
    UiPlatformEventHandler handler = gPlatformHandler.load(std::memory_order_acquire);
    if (!handler) return;
    for (const SDL_Event& event : taken) handler(event);
}
