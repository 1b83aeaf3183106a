/*
 * Unpacks the prebuilt SPIR-V set, checks its rows against it and finds rows by shader hash. Rows
 * refer to modules by offset and size within the unpacked bytes, so both must come from the same
 * set.
 */
#include "gpu/translate/prebuilt_shader_table.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;

bool ModuleInside(const PrebuiltShaderRow& row, const std::vector<uint8_t>& set) {
    // Added in 64 bits, as 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass. The minimum size
    // keeps the read of the magic word in bounds.
    if (uint64_t(row.spirvOffset) + row.spirvSize > set.size() || row.spirvSize < sizeof(uint32_t)) return false;
    uint32_t magic;
    std::memcpy(&magic, set.data() + row.spirvOffset, sizeof magic);
    return magic == kSpirvMagic;
}

} // namespace

std::span<PrebuiltShaderRow> ProgramPrebuiltShaderTable() {
    // A writable copy made on first use; callers share it, so a change to a row is seen by all of
    // them.
    static std::vector<PrebuiltShaderRow> rows(GeneratedPrebuiltShaderSet.rows,
                                               GeneratedPrebuiltShaderSet.rows + GeneratedPrebuiltShaderSet.rowCount);
    return rows;
}

std::vector<uint8_t> UnpackPrebuiltShaderSet(const PrebuiltShaderSetData& data, bool vulkan, Error* error) {
    // Empty without an error, unlike the failures below, which set one.
    if (!vulkan || data.spirvSize == 0) return {};
    std::vector<uint8_t> set(data.spirvSize);
    const size_t size = ZSTD_decompress(set.data(), set.size(), data.compressedSpirv, data.compressedSpirvSize);
    if (ZSTD_isError(size) || size != set.size()) {
        Error::SetFmt(error, "the prebuilt shader set does not unpack to its {} bytes", data.spirvSize);
        return {};
    }
    for (uint32_t i = 0; i < data.rowCount; ++i) {
        // A row of size 0 has no module and is skipped.
        if (data.rows[i].spirvSize == 0 || ModuleInside(data.rows[i], set)) continue;
        Error::SetFmt(error, "prebuilt shader {:016X} is not a SPIR-V module inside the set", data.rows[i].hash);
        return {};
    }
    return set;
}

// Rows must be sorted by ascending hash. Among 10, 20 and 30, a search for 15 lands on 20, which
// differs, so the result is null.
PrebuiltShaderRow* FindPrebuiltShaderRow(std::span<PrebuiltShaderRow> rows, uint64_t hash) {
    auto found = std::lower_bound(rows.begin(), rows.end(), hash,
                                  [](const PrebuiltShaderRow& row, uint64_t value) { return row.hash < value; });
    return found != rows.end() && found->hash == hash ? &*found : nullptr;
}
