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

#include "gpu/translate/pipeline_cache_key.h"

constexpr uint32_t kPipelineCacheMagic = 0x31435053; // "SPC1"
constexpr uint32_t kPipelineCacheVersion = 1;
constexpr size_t kPipelineCacheHeaderBytes = 12;
constexpr int kPipelineCacheZstdLevel = 3;
// Keys a file may hold: bounds the allocation before anything is read.
constexpr uint64_t kMaxPipelineCacheEntries = 1u << 18;

// Reads the keys of the cache file at `path`. Every way it can fail logs its
// line (level 0, name "*") and gives an empty result; the keys come back as
// stored (hash fields untrusted). Any thread; the file is not changed.
std::vector<PipelineCacheKey> ReadPipelineCacheFile(const std::filesystem::path& path);

// Writes `keys` as a cache file at `path`: compressed first (a zstd error is
// logged, nothing written), the cache folder created (a failure is logged),
// then a temporary file beside it renamed over the old one; logs "Saved N
// entries" or "Failed to open ... for writing". True when written.
bool WritePipelineCacheFile(const std::filesystem::path& path, std::span<const PipelineCacheKey> keys);

// The dump header's text for `keys`.
std::string FormatPipelineCacheDump(std::span<const PipelineCacheKey> keys);

// Writes the dump header to `path` (folders created); when it cannot be
// opened nothing is written or logged; else logs "Generated ...". Any thread.
void WritePipelineCacheDump(const std::filesystem::path& path, std::span<const PipelineCacheKey> keys);
