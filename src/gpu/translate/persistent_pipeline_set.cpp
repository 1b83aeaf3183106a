#include "gpu/translate/persistent_pipeline_set.h"

#include <mutex>

#include <absl/container/flat_hash_map.h>

namespace {

struct PersistentSet {
    std::mutex lock;
    absl::flat_hash_map<uint64_t, PipelineCacheKey> keys;
};

// Never destroyed: the saver may run while the process ends.
PersistentSet& Set() {
    static PersistentSet* set = new PersistentSet;
    return *set;
}

} // namespace

bool InsertPersistentPipelineKey(uint64_t hash, const PipelineCacheKey& key) {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    return set.keys.try_emplace(hash, key).second;
}

bool PersistentPipelineSetContains(uint64_t hash) {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    return set.keys.contains(hash);
}

size_t PersistentPipelineSetSize() {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    return set.keys.size();
}

void ClearPersistentPipelineSet() {
    PersistentSet& set = Set();
    std::lock_guard lock(set.lock);
    set.keys.clear();
}
