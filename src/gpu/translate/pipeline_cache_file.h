// The pipeline cache file "pipeline_cache.bin": magic "SPC1", version 1, the
// key count, then one zstd frame (level 3, content size in its header) of
// that many 414-byte PipelineCacheKey records. Also the dump header
// "pipeline_cache_dump.h", the source form of the built-in keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <zstd.h>

#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_key.h"

constexpr uint32_t kPipelineCacheMagic = 0x31435053; // "SPC1"
constexpr uint32_t kPipelineCacheVersion = 1;
constexpr size_t kPipelineCacheHeaderBytes = 12;
constexpr int kPipelineCacheZstdLevel = 3;
// The largest file a cache of the most keys the program keeps
// (kMaxPipelineCacheEntries) can be; a larger one is refused before it is
// read, and a file of more keys is refused too.
constexpr uint64_t kMaxPipelineCacheFileBytes =
    kPipelineCacheHeaderBytes + ZSTD_COMPRESSBOUND(uint64_t {kMaxPipelineCacheEntries} * sizeof(PipelineCacheKey));

// Reads the keys of the cache file at `path`: opened without blocking, only a
// regular file of at most kMaxPipelineCacheFileBytes, at most
// kMaxPipelineCacheEntries keys. Every way it can fail logs its line (level
// 0, name "*", with the reason the system gave) and gives an empty result;
// the keys come back as stored (hash fields untrusted). Any thread; the file
// is not changed.
std::vector<PipelineCacheKey> ReadPipelineCacheFile(const std::filesystem::path& path);

// Writes `keys` as a cache file at `path`: compressed first (a zstd error is
// logged, nothing written), the cache folder created (a failure is logged),
// then a new file created exclusively beside it and renamed over whatever is
// at `path` (a link there is replaced, never followed); a failed write
// removes the new file. Logs "Saved N entries", or the failure with the
// system's reason ("Failed to open <path> for writing: ..." when the new file
// cannot be made, "Failed to write <path>: ..." after). True when written.
bool WritePipelineCacheFile(const std::filesystem::path& path, std::span<const PipelineCacheKey> keys);

// The dump header's text for `keys`.
std::string FormatPipelineCacheDump(std::span<const PipelineCacheKey> keys);

// Writes the dump header to `path` (folders created); when it cannot be
// opened nothing is written or logged; else logs "Generated ...". Any thread.
void WritePipelineCacheDump(const std::filesystem::path& path, std::span<const PipelineCacheKey> keys);
