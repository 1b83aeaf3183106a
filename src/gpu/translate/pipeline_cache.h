// The persistent pipeline cache as start-up and the exit routines use it.
#pragma once

namespace PipelineCache {

// Loads the pipeline cache file of the user folder and compiles the prebuilt
// and cached pipelines. Once, on the main thread, after video is up.
// No pipelines exist in this build yet, so there is nothing to load.
void Load();

// Writes the pipeline cache file (or the dump header with
// --dump-pipeline-cache). Called by both exit routines. Nothing to write in
// this build yet.
void Save();

} // namespace PipelineCache
