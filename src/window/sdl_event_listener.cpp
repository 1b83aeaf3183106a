/*
 * Keeps one list of listeners that constructors append to, and walks it for each event until one
 * returns true.
 */
#include "window/sdl_event_listener.h"

SDLEventListener::SDLEventListener() {
    SDLEventListeners().push_back(this);
}

bool SDLEventListener::OnSDLEvent(SDL_Event*) {
    return false;
}

std::vector<ISDLEventListener*>& SDLEventListeners() {
    // Built on the first call, so a listener constructed before main finds it ready.
    static std::vector<ISDLEventListener*> listeners;
    return listeners;
}

bool OfferToSDLEventListeners(SDL_Event* event) {
    for (ISDLEventListener* listener : SDLEventListeners())
        if (listener->OnSDLEvent(event)) return true;
    return false;
}
