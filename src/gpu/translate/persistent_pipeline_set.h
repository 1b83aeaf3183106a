// PersistentPipelineSet: the pipeline keys the cache file saves, in
// insertion order, unique by their hash field, with a hash index. Entries
// come from the render thread after a keyed pipeline miss, from the cache
// file and from the built-in keys; nothing is ever removed. Guarded by its
// own lock; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gpu/translate/pipeline_cache_key.h"

// The most keys the set keeps, and so the most a cache file may hold: what a
// start-up can be made to read and build stays bounded. Pipelines met once
// the set is full are still built and used, only not saved.
constexpr uint32_t kMaxPipelineCacheEntries = 16384;

// Adds `key` (its hash field set) unless the set holds that hash or is full
// (told once per run: "PipelineCache: The cache is full ..."); true when
// added. Takes the set's lock for the one operation.
bool AddPersistentPipelineKey(const PipelineCacheKey& key);

// Whether the set holds `hash`, and how many keys it holds.
bool PersistentPipelineSetContains(uint64_t hash);
size_t PersistentPipelineSetSize();

// The set's lock, for callers that read the entries as a whole (the save);
// the add and query calls above must not be made while holding it.
std::mutex& PersistentPipelineSetLock();

// The entries in insertion order; only while holding the set's lock.
const std::vector<PipelineCacheKey>& PersistentPipelineEntriesLocked();

// Empties the set (tests).
void ClearPersistentPipelineSet();
