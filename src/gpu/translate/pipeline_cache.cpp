/*
 * Decides where the pipeline cache lives and writes the persistent set there once per process, on
 * the quit event or whichever save comes first. The set's lock is held during each file write, so
 * threads adding keys wait for it.
 */
#include "gpu/translate/pipeline_cache.h"

#include <mutex>

#include <SDL.h>

#include "base/folders.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_file.h"

namespace {

constexpr const char* kCacheFolderName = "cache";
constexpr const char* kCacheFileName = "pipeline_cache.bin";
constexpr const char* kDumpFileName = "pipeline_cache_dump.h";

std::atomic<bool> Saved {false};

} // namespace

std::filesystem::path GetCacheDirectory() {
    return UserFolder / kCacheFolderName;
}

std::filesystem::path GetPipelineCachePath() {
    return GetCacheDirectory() / kCacheFileName;
}

namespace PipelineCache {

void WriteCacheFiles(bool dump) {
    {
        std::lock_guard lock(PersistentPipelineSetLock());
        const std::vector<PipelineCacheKey>& entries = PersistentPipelineEntriesLocked();
        if (entries.empty()) return;
        WritePipelineCacheFile(GetPipelineCachePath(), entries);
    }
    // The first lock has been released by its block, as the mutex cannot be taken twice. A key
    // added in between may be in the dump only.
    if (!dump) return;
    std::lock_guard lock(PersistentPipelineSetLock());
    const std::vector<PipelineCacheKey>& entries = PersistentPipelineEntriesLocked();
    if (!entries.empty()) WritePipelineCacheDump(GetCacheDirectory() / kDumpFileName, entries);
}

void Save() {
    // The flag is set before writing, so a failed write is not tried again.
    if (Saved.exchange(true)) return;
    WriteCacheFiles(PipelineCacheDumpRequested.load());
}

} // namespace PipelineCache

bool PipelineCacheSDLEventListener::OnSDLEvent(SDL_Event* event) {
    if (event->type == SDL_QUIT) PipelineCache::Save();
    return false;
}

__attribute__((init_priority(kPipelineCacheListenerPriority)))
PipelineCacheSDLEventListener ThePipelineCacheSDLEventListener;
