// The persistent pipeline cache: start-up creates the prebuilt shaders,
// compiles the built-in pipeline keys and the keys saved by earlier runs in
// "pipeline_cache.bin"; the exit paths save every key of the persistent set
// back (and with --dump-pipeline-cache a source header of them). Keys whose
// shaders the game only creates while it runs wait per shader hash until
// CreateShader makes that shader.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "gpu/translate/pipeline_cache_key.h"
#include "window/sdl_event_listener.h"

struct GuestShader;

// Set from --dump-pipeline-cache before the game runs; read by the save.
inline std::atomic<bool> PipelineCacheDumpRequested {false};

// The installer's (and start-up's) progress callback; may be empty.
using PipelineCacheProgress = std::function<void(float)>;

// The user folder's "cache" folder, and "pipeline_cache.bin" in it.
std::filesystem::path GetCacheDirectory();
std::filesystem::path GetPipelineCachePath();

// Creates a GuestShader (kind 7 for vertex rows, 8 for pixel rows) with its
// host shader for every prebuilt row, replacing the row's record; a record
// an earlier call made (the installer's, before start-up's) is destroyed and
// its block freed, so each row holds one. Progress i x 0.55 / rows. Logs
// "PrecompileShaders: N shaders in T ms". Main thread before the game, or
// the installer's worker (joined before the main thread goes on), while no
// game draw can hold a record; needs the device.
void PrecompileShaders(const PipelineCacheProgress& progress);

namespace PipelineCache {

// Start-up, once, on the main thread after the game image is loaded and
// video is up: PrecompileShaders, BuildStaticPipelines, then the keys of
// the cache file (each compiled now or deferred; invalid ones dropped).
// Every failure to read the file is logged and leaves the run without file
// keys; the file is never changed here.
void Load();

// Compiles the built-in keys (deferring those whose run-time shaders do not
// exist yet) and adds them to the persistent set; progress 0.55 + i x 0.45
// / keys. Main thread before the game, or the installer's worker.
void BuildStaticPipelines(const PipelineCacheProgress& progress);

// Writes the persistent set to the cache file (and the dump header with
// --dump-pipeline-cache): at most once per process, by whichever exit path
// comes first. Nothing is written for an empty set. Any thread.
void Save();

// Save's work without the once-per-process flag (tests).
void WriteCacheFiles(bool dump);

// Compiles a key whose shaders exist (prebuilt records) and installs its
// pipeline directly into the render thread's map. True only when it created
// a pipeline now; false when a shader or the declaration is missing, the
// pipeline exists already, or creation failed. Only while the render thread
// records no game draws (start-up, installer).
bool CompileEntry(const PipelineCacheKey& key);

// Parks a key under the run-time shader hash it waits for (vertex program
// first, then pixel shader); nothing when both are prebuilt or absent.
void DeferEntry(const PipelineCacheKey& key);

// Builds the parked pipelines that waited for the shader of `hash`
// (`vertex`: a vertex shader) now that its record exists, and hands them to
// the render thread as InstallPipeline commands. Keys whose other shader is
// still missing are parked again. Called by CreateShader on the game thread.
void CompileDeferred(uint64_t hash, GuestShader* shader, bool vertex);

// Empties both deferred maps (tests).
void ClearDeferredPipelines();

// Number of keys parked under `hash` (tests).
size_t DeferredPipelineCount(uint64_t hash, bool vertex);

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
