// The persistent pipeline set: every pipeline key seen at run time (and,
// once the pipeline cache file is read, every key it held), by the XXH3-64
// of its 406 hashed bytes. The draw-state flush adds keys; the pipeline
// cache's save writes them. Guarded by its own lock; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/translate/pipeline_cache_key.h"

// Adds `key` under `hash` unless the hash is present. True when it was added.
bool InsertPersistentPipelineKey(uint64_t hash, const PipelineCacheKey& key);

// Whether the set holds `hash`, and how many keys it holds.
bool PersistentPipelineSetContains(uint64_t hash);
size_t PersistentPipelineSetSize();

// Empties the set (tests).
void ClearPersistentPipelineSet();
