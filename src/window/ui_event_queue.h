// The window-system events the UI library reads, handed from the event
// watch (main thread) to the UI frame (game thread, or the main thread while
// the installer runs) through one locked queue.
#pragma once

#include <SDL.h>

#include <cstddef>

// The most events the queue holds; later ones are dropped until a UI frame
// empties it. (The design's byte limit for 128-byte events: 4096.)
constexpr size_t kUiEventQueueCapacity = 4096;

// Whether the UI library reads events of this kind: every window event,
// key down and up, text input, mouse motion, buttons and wheel, game
// controller added and removed.
bool IsUiEvent(const SDL_Event& event);

// Appends a copy of `event` when it is a UI event and the queue has room.
// Any thread; the lock is held for the one append.
void QueueUiEvent(const SDL_Event& event);

// The UI platform layer's event handler.
using UiPlatformEventHandler = void (*)(const SDL_Event& event);

// Installs (or with null removes) the handler that ProcessQueuedUIEvents
// feeds. The UI platform layer installs it once it is initialised; until
// then the UI frames drop what they take.
void SetUiPlatformEventHandler(UiPlatformEventHandler handler);

// The UI frame's first step: takes every queued event out under the lock and
// hands them, in arrival order, to the platform layer's handler (on the
// calling thread, outside the lock), or drops them when there is none.
// Events arriving meanwhile wait for the next frame. The UI-frame thread.
void ProcessQueuedUIEvents();
