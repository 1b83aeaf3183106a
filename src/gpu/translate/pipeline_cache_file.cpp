/*
 * Reads and writes the binary cache file and formats the source dump of the same keys. Reading
 * checks size, magic, version, count and the frame's recorded size in that order, and allocates
 * the keys only once all agree. Keys are stored as their raw memory, so a change to the layout of
 * PipelineCacheKey needs a new version number: the size check notices only a change of size, not
 * of field order.
 */
#include "gpu/translate/pipeline_cache_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <zstd.h>

#include "base/error.h"
#include "base/log.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kDumpBytesPerLine = 16;
constexpr double kBytesPerKilobyte = 1024.0;

// Lowest byte first on every host: the magic 0x31435053 is written as 53 50 43 31, which reads
// "SPC1" in the file.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a signed
// int would not fit.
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
    // Opened without waiting (a FIFO or a device is refused), only a regular
    // file, and never more than a cache of the most keys the program keeps
    // could take: a huge file is refused before anything is allocated.
    std::string file;
    Error error;
    if (!os::ReadRegularFile(path, kMaxPipelineCacheFileBytes, file, &error)) {
        // A missing file is normal on a first run, so it gets a line of its own instead of a
        // failure.
        if (error.Code() == ENOENT) {
            LogInfo("*", "PipelineCache: No cache file found at {}", path.string());
        } else {
            LogInfo("*", "PipelineCache: Failed to open {}", error.Message());
        }
        return {};
    }
    // A file of exactly 12 bytes passes this test; its empty body is refused below, where no frame
    // size can be read from it.
    if (file.size() < kPipelineCacheHeaderBytes) {
        LogInfo("*", "PipelineCache: File too small for header ({} bytes)", file.size());
        return {};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const uint32_t magic = GetU32(bytes), version = GetU32(bytes + 4), count = GetU32(bytes + 8);
    if (magic != kPipelineCacheMagic || version != kPipelineCacheVersion) {
        LogInfo("*", "PipelineCache: Invalid cache file (magic={:X} version={})", magic, version);
        return {};
    }
    // This limit also bounds the allocation below: 16384 keys of 414 bytes are 6,782,976 bytes at
    // most.
    if (count > kMaxPipelineCacheEntries) {
        LogInfo("*", "PipelineCache: The file holds {} entries, more than the {} a cache keeps; it is not loaded",
                count, kMaxPipelineCacheEntries);
        return {};
    }
    // The content size in 64 bits; an unknown or unreadable one counts as a
    // lying one.
    const uint64_t contentBytes = uint64_t {count} * sizeof(PipelineCacheKey);
    const uint8_t* body = bytes + kPipelineCacheHeaderBytes;
    const size_t bodyBytes = file.size() - kPipelineCacheHeaderBytes;
    // Reads only the frame's header, so nothing is decompressed before the sizes are compared. For
    // a count of 2 the frame must record 828 bytes.
    const unsigned long long recorded = ZSTD_getFrameContentSize(body, bodyBytes);
    if (count == 0 || recorded == ZSTD_CONTENTSIZE_UNKNOWN || recorded == ZSTD_CONTENTSIZE_ERROR ||
        recorded != contentBytes) {
        LogCorrupt(count);
        return {};
    }
    std::vector<PipelineCacheKey> keys(count);
    const size_t result = ZSTD_decompress(keys.data(), contentBytes, body, bodyBytes);
    // Decompression can succeed with another size than expected. Such a result is no zstd error
    // code, so it has no error name to look up.
    if (ZSTD_isError(result) || result != contentBytes) {
        LogInfo("*", "PipelineCache: ZSTD failed ({})",
                ZSTD_isError(result) ? ZSTD_getErrorName(result) : "unknown error");
        return {};
    }
    return keys;
}

bool WritePipelineCacheFile(const fs::path& path, std::span<const PipelineCacheKey> keys) {
    const size_t contentBytes = keys.size_bytes();
    // The bound is the most zstd can need for this input, so compression cannot run out of room;
    // only the first compressedSize bytes are used afterwards.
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

    // The result is not needed: without the folder, making the new file below fails and ends the
    // write.
    CreateParentFolder(path);
    // A new file made exclusively beside the old one (nothing already there
    // is opened or followed), renamed over it once complete: a crash while
    // writing leaves the old file whole, and whatever lies at the cache's
    // path (a link included) is replaced, never written through.
    os::FileWriter writer;
    Error error;
    const fs::path temporary = os::CreateFileBeside(path, writer, &error);
    if (temporary.empty()) {
        LogInfo("*", "PipelineCache: Failed to open {} for writing: {}", path.string(), error.Message());
        return false;
    }
    // The steps run in this order and stop at the first failure, so the old file is replaced only
    // after the new one was written and closed without error.
    if (!writer.Write(bytes.data(), bytes.size(), &error) || !writer.Close(&error) ||
        !os::RenameOver(temporary, path, &error)) {
        // Closed before the removal, as some systems do not remove an open file. Neither call is
        // given `error`, so the log line keeps the reason of the step that failed first.
        writer.Close();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        LogInfo("*", "PipelineCache: Failed to write {}: {}", path.string(), error.Message());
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
    // Each byte takes five characters ("0x1F,"), each full line one line break, and 128 covers the
    // closing text. One key of 414 bytes reserves 2070 + 25 + 128 characters beyond the opening
    // lines.
    text.reserve(text.size() + total * 5 + total / kDumpBytesPerLine + 128);
    for (size_t i = 0; i < total; ++i) {
        // The last byte gets no comma.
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
    // Also the way out when the folder could not be created, which has been logged by then.
    if (!file) return;
    file << FormatPipelineCacheDump(keys);
    file.close();
    LogInfo("*", "PipelineCache: Generated {} with {} entries ({:.1f} KB)", path.string(), keys.size(),
            static_cast<double>(keys.size_bytes()) / kBytesPerKilobyte);
}
