// Objects that want to see every window-system event. The window's event
// watch offers each event to them in registration order, after it has
// queued the event for the UI frame and before its own reactions; the first
// listener that returns true ends the event's handling there.
//
// Every listener is one static object, so the list is complete before main
// and read without a lock. Program listeners are constructed with
// init_priority so their order does not depend on the link order:
//   kInstallerWizardListenerPriority the installer wizard (takes the close
//                                   request while it runs)
//   kPipelineCacheListenerPriority  the pipeline cache (saves it on quit)
//   kFrontendListenerPriority       the F8 key (patches/hud_toggle.h)
//   kMessageWindowListenerPriority  the message window before the game runs
#pragma once

#include <vector>

union SDL_Event;

constexpr int kInstallerWizardListenerPriority = 200;
constexpr int kPipelineCacheListenerPriority = 201;
constexpr int kFrontendListenerPriority = 202;
constexpr int kMessageWindowListenerPriority = 203;

class ISDLEventListener {
public:
    virtual ~ISDLEventListener() = default;
    // Sees one event where SDL adds it (the main thread's pump, or a thread
    // pushing an event); true consumes it.
    virtual bool OnSDLEvent(SDL_Event* event) = 0;
};

class SDLEventListener : public ISDLEventListener {
public:
    // Appends this object to SDLEventListeners; it stays there for the
    // process, so the object must live as long.
    SDLEventListener();
    SDLEventListener(const SDLEventListener&) = delete;
    SDLEventListener& operator=(const SDLEventListener&) = delete;

    // Consumes nothing.
    bool OnSDLEvent(SDL_Event* event) override;
};

// Every listener, in registration order; created on first use, never
// shrinks.
std::vector<ISDLEventListener*>& SDLEventListeners();

// Offers `event` to the listeners in order; true when one consumed it.
bool OfferToSDLEventListeners(SDL_Event* event);
