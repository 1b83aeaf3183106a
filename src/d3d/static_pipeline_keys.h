// The built-in pipeline keys: PipelineCacheKey records compiled into the
// program (the dump header's form, "static_pipeline_cache_data.h"),
// generated with --dump-pipeline-cache from the demo game's first scene.
#pragma once

#include <span>

#include "gpu/translate/pipeline_cache_key.h"

// The built-in keys as stored (copied out of the byte array, so they are
// aligned). Any thread.
std::span<const PipelineCacheKey> StaticPipelineKeys();
