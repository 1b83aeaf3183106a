// The persistent pipeline cache as start-up and the exit routines use it.
#pragma once

#include "ui/sdl_event_listener.h"

namespace PipelineCache {

// Loads the pipeline cache file of the user folder and compiles the prebuilt
// and cached pipelines. Once, on the main thread, after video is up.
// No pipelines exist in this build yet, so there is nothing to load.
void Load();

// Writes the pipeline cache file (or the dump header with
// --dump-pipeline-cache). Called by both exit routines and on the window's
// quit event. Nothing to write in this build yet.
void Save();

} // namespace PipelineCache

// The pipeline cache's window-event listener, the first of
// SDLEventListeners: on the quit event it saves the cache, before the
// window's own quit handling ends the program. Consumes nothing.
class PipelineCacheSDLEventListener final : public SDLEventListener {
public:
    bool OnSDLEvent(SDL_Event* event) override;
};

// The one instance, registered during static initialisation.
extern PipelineCacheSDLEventListener ThePipelineCacheSDLEventListener;
