#include "gpu/translate/pipeline_cache_file.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <zstd.h>

#include "base/log.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kDumpBytesPerLine = 16;
constexpr double kBytesPerKilobyte = 1024.0;
constexpr const char* kTemporarySuffix = ".tmp";

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t GetU32(const uint8_t* bytes) {
    return uint32_t {bytes[0]} | uint32_t {bytes[1]} << 8 | uint32_t {bytes[2]} << 16 | uint32_t {bytes[3]} << 24;
}

// Creates the folder that holds `path`; false (logged) when it cannot.
bool CreateParentFolder(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (!error) return true;
    LogInfo("*", "PipelineCache: Failed to create the folder {} ({})", path.parent_path().string(), error.message());
    return false;
}

void LogCorrupt(uint32_t count) {
    LogInfo("*", "PipelineCache: corrupt file ({} entries)", count);
}

} // namespace

std::vector<PipelineCacheKey> ReadPipelineCacheFile(const fs::path& path) {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    if (error) {
        LogInfo("*", "PipelineCache: Failed to check whether {} exists ({})", path.string(), error.message());
        return {};
    }
    if (!exists) {
        LogInfo("*", "PipelineCache: No cache file found at {}", path.string());
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LogInfo("*", "PipelineCache: Failed to open {}", path.string());
        return {};
    }
    const uintmax_t size = fs::file_size(path, error);
    if (error) {
        LogInfo("*", "PipelineCache: Failed to get file size for {}", path.string());
        return {};
    }
    if (size < kPipelineCacheHeaderBytes) {
        LogInfo("*", "PipelineCache: File too small for header ({} bytes)", size);
        return {};
    }
    uint8_t header[kPipelineCacheHeaderBytes];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) {
        LogInfo("*", "PipelineCache: Failed to open {}", path.string());
        return {};
    }
    const uint32_t magic = GetU32(header), version = GetU32(header + 4), count = GetU32(header + 8);
    if (magic != kPipelineCacheMagic || version != kPipelineCacheVersion) {
        LogInfo("*", "PipelineCache: Invalid cache file (magic={:X} version={})", magic, version);
        return {};
    }
    // The content size in 64 bits, bounded before anything is allocated.
    const uint64_t contentBytes = uint64_t {count} * sizeof(PipelineCacheKey);
    if (count == 0 || count > kMaxPipelineCacheEntries) {
        LogCorrupt(count);
        return {};
    }
    std::vector<uint8_t> body(size - kPipelineCacheHeaderBytes);
    if (!file.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()))) {
        LogInfo("*", "PipelineCache: Failed to open {}", path.string());
        return {};
    }
    // An unknown or unreadable content size counts as a lying one.
    const unsigned long long recorded = ZSTD_getFrameContentSize(body.data(), body.size());
    if (recorded == ZSTD_CONTENTSIZE_UNKNOWN || recorded == ZSTD_CONTENTSIZE_ERROR || recorded != contentBytes) {
        LogCorrupt(count);
        return {};
    }
    std::vector<PipelineCacheKey> keys(count);
    const size_t result = ZSTD_decompress(keys.data(), contentBytes, body.data(), body.size());
    if (ZSTD_isError(result) || result != contentBytes) {
        LogInfo("*", "PipelineCache: ZSTD failed ({})",
                ZSTD_isError(result) ? ZSTD_getErrorName(result) : "unknown error");
        return {};
    }
    return keys;
}

bool WritePipelineCacheFile(const fs::path& path, std::span<const PipelineCacheKey> keys) {
    const size_t contentBytes = keys.size_bytes();
    std::vector<uint8_t> compressed(ZSTD_compressBound(contentBytes));
    const size_t compressedSize =
        ZSTD_compress(compressed.data(), compressed.size(), keys.data(), contentBytes, kPipelineCacheZstdLevel);
    if (ZSTD_isError(compressedSize)) {
        LogInfo("*", "PipelineCache: ZSTD failed ({})", ZSTD_getErrorName(compressedSize));
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(kPipelineCacheHeaderBytes + compressedSize);
    PutU32(bytes, kPipelineCacheMagic);
    PutU32(bytes, kPipelineCacheVersion);
    PutU32(bytes, static_cast<uint32_t>(keys.size()));
    bytes.insert(bytes.end(), compressed.begin(), compressed.begin() + static_cast<ptrdiff_t>(compressedSize));

    CreateParentFolder(path);
    // A temporary beside the file, renamed over it: a crash while writing
    // leaves the old file whole.
    fs::path temporary = path;
    temporary += kTemporarySuffix;
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) {
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            file.close();
            written = !file.fail();
        }
    }
    std::error_code error;
    if (written) fs::rename(temporary, path, error);
    if (!written || error) {
        fs::remove(temporary, error);
        LogInfo("*", "PipelineCache: Failed to open {} for writing", path.string());
        return false;
    }
    LogInfo("*", "PipelineCache: Saved {} entries", keys.size());
    return true;
}

std::string FormatPipelineCacheDump(std::span<const PipelineCacheKey> keys) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(keys.data());
    const size_t total = keys.size_bytes();
    std::string text = "#pragma once\n\n";
    text += "static const uint8_t g_staticPipelineCacheData[] = {\n";
    text.reserve(text.size() + total * 5 + total / kDumpBytesPerLine + 128);
    for (size_t i = 0; i < total; ++i) {
        fmt::format_to(std::back_inserter(text), "0x{:02X}{}", bytes[i], i + 1 < total ? "," : "");
        if ((i + 1) % kDumpBytesPerLine == 0) text += '\n';
    }
    text += "\n};\n";
    text += fmt::format("static constexpr size_t g_staticPipelineCacheCount = {};\n", keys.size());
    return text;
}

void WritePipelineCacheDump(const fs::path& path, std::span<const PipelineCacheKey> keys) {
    CreateParentFolder(path);
    std::ofstream file(path, std::ios::trunc);
    if (!file) return;
    file << FormatPipelineCacheDump(keys);
    file.close();
    LogInfo("*", "PipelineCache: Generated {} with {} entries ({:.1f} KB)", path.string(), keys.size(),
            static_cast<double>(keys.size_bytes()) / kBytesPerKilobyte);
}
