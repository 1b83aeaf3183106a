// The persistent pipeline cache as start-up and the exit routines use it.
#pragma once

#include <cstdint>

#include "ui/sdl_event_listener.h"

struct GuestShader;

namespace PipelineCache {

// Loads the pipeline cache file of the user folder and compiles the prebuilt
// and cached pipelines. Once, on the main thread, after video is up.
// No pipelines exist in this build yet, so there is nothing to load.
void Load();

// Writes the pipeline cache file (or the dump header with
// --dump-pipeline-cache). Called by both exit routines and on the window's
// quit event. Nothing to write in this build yet.
void Save();

// Builds the cached pipelines that were waiting for the shader of `hash`
// (`vertex`: a vertex shader) now that its record exists. Called by
// CreateShader for every prebuilt record it makes and every run-time record
// it returns. No cached pipelines exist in this build yet, so it builds
// nothing.
void CompileDeferred(uint64_t hash, GuestShader* shader, bool vertex);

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
