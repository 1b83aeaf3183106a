#include "gpu/translate/pipeline_cache.h"

namespace PipelineCache {

void Load() {}

void Save() {}

} // namespace PipelineCache
