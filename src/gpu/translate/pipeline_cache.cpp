#include "gpu/translate/pipeline_cache.h"

#include <SDL.h>

namespace PipelineCache {

void Load() {
}

void Save() {
}

void CompileDeferred(uint64_t, GuestShader*, bool) {
}

} // namespace PipelineCache

bool PipelineCacheSDLEventListener::OnSDLEvent(SDL_Event* event) {
    if (event->type == SDL_QUIT) PipelineCache::Save();
    return false;
}

__attribute__((init_priority(kPipelineCacheListenerPriority)))
PipelineCacheSDLEventListener ThePipelineCacheSDLEventListener;
