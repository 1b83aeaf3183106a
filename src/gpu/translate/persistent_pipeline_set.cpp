/*
 * Keeps the pipeline keys to be saved, with a hash index beside the list so that duplicates are
 * found without a scan. Both containers change together under one lock and so stay the same size.
 * The hash field is taken as the caller set it; it is not recomputed here.
 */
#include "gpu/translate/persistent_pipeline_set.h"

#include <absl/container/flat_hash_set.h>

#include "base/log.h"

namespace {

struct PersistentSet {
    std::mutex lock;
    std::vector<PipelineCacheKey> entries;
    absl::flat_hash_set<uint64_t> hashes;
    LogOnce fullTold;
};

// Never destroyed: the save may run while the process ends.
PersistentSet& Set() {
    static PersistentSet* set = new PersistentSet;
    return *set;
}

} // namespace

bool AddPersistentPipelineKey(const PipelineCacheKey& key) {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    const uint64_t hash = key.hash; // by value: the packed field may be unaligned
    // The duplicate test comes before the limit, so meeting a known key again in a full set does
    // not warn.
    if (set.hashes.contains(hash)) return false;
    if (set.entries.size() >= kMaxPipelineCacheEntries) {
        set.fullTold.Warning("*", "PipelineCache: The cache is full ({} entries); further pipelines are not saved",
                             kMaxPipelineCacheEntries);
        return false;
    }
    set.hashes.insert(hash);
    set.entries.push_back(key);
    return true;
}

bool PersistentPipelineSetContains(uint64_t hash) {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    return set.hashes.contains(hash);
}

size_t PersistentPipelineSetSize() {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    return set.entries.size();
}

std::mutex& PersistentPipelineSetLock() {
    return Set().lock;
}

// Takes no lock itself: an add on another thread may reallocate the vector under a caller that
// does not hold it.
const std::vector<PipelineCacheKey>& PersistentPipelineEntriesLocked() {
    return Set().entries;
}

void ClearPersistentPipelineSet() {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    set.entries.clear();
    set.hashes.clear();
    set.fullTold.Reset();
}
