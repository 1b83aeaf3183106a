/*
 * Turns a variant hash into a host shader for the vertex and pixel sets. The hash selects a row of
 * a sorted table, the row's position selects a slot, and an empty slot has the device create the
 * shader. Each set guards its device, table and slots with its own mutex. A device must be bound
 * before shaders can be created.
 */
#include "gpu/translate/fixed_function_shader_sets.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "gpu/translate/fixed_function_shader_tables.h"
#include "os/os.h"
#include "plume/render_interface.h"

namespace {

// Rows reads a table that can be replaced under the mutex, so callers hold the mutex around it.
struct ShaderSet {
    ShaderSet(const char* setName, std::span<const FixedFunctionShaderRow> (*table)())
        : name(setName), generated(table) {}

    const char* name;
    std::span<const FixedFunctionShaderRow> (*generated)();
    std::mutex mutex;
    plume::RenderDevice* device = nullptr;
    bool vulkan = false;
    std::span<const FixedFunctionShaderRow> replacement;
    // Slot i belongs to row i, so the slots are valid only for the table they were filled from.
    std::vector<std::unique_ptr<plume::RenderShader>> slots; // one per row, sized on first use

    std::span<const FixedFunctionShaderRow> Rows() const { return replacement.empty() ? generated() : replacement; }
};

ShaderSet gSets[2] = {{"FixedFunctionVertexShader", &GeneratedFixedFunctionVertexShaderRows},
                      {"FixedFunctionPixelShader", &GeneratedFixedFunctionPixelShaderRows}};

ShaderSet& SetOf(FixedFunctionShaderSet set) {
    switch (set) {
    case FixedFunctionShaderSet::Vertex: return gSets[0];
    case FixedFunctionShaderSet::Pixel: return gSets[1];
    }
    return gSets[0];
}

} // namespace

const FixedFunctionShaderRow* FindFixedFunctionShaderRow(std::span<const FixedFunctionShaderRow> rows, uint64_t hash) {
    // With hashes 10, 20 and 30, a search for 25 stops at 30 and fails the equality test; one for
    // 35 stops at the end, which must not be dereferenced.
    auto it = std::lower_bound(rows.begin(), rows.end(), hash,
                               [](const FixedFunctionShaderRow& row, uint64_t value) { return row.hash < value; });
    return it != rows.end() && it->hash == hash ? &*it : nullptr;
}

void UseFixedFunctionShaderDevice(FixedFunctionShaderSet which, plume::RenderDevice* device, bool vulkan) {
    ShaderSet& set = SetOf(which);
    std::lock_guard lock(set.mutex);
    if (!set.device) {
        set.device = device;
        set.vulkan = vulkan;
        return;
    }
    if (set.device == device && set.vulkan == vulkan) return;
    LogError(set.name, "Used with a second device or back end; its shaders belong to the first");
    os::QuickExit(1);
}

void ForgetFixedFunctionShaderDevice() {
    for (ShaderSet& set : gSets) {
        std::lock_guard lock(set.mutex);
        // The shaders belong to the device, so this has to run before the device is destroyed. A
        // replacement table stays in place.
        set.slots.clear();
        set.device = nullptr;
        set.vulkan = false;
    }
}

plume::RenderShader* GetFixedFunctionSetShader(FixedFunctionShaderSet which, uint64_t hash) {
    ShaderSet& set = SetOf(which);
    if (hash == 0) return nullptr;
    std::lock_guard lock(set.mutex);
    if (!set.device) return nullptr;
    const std::span<const FixedFunctionShaderRow> rows = set.Rows();
    const FixedFunctionShaderRow* row = FindFixedFunctionShaderRow(rows, hash);
    if (!row) return nullptr;
    if (set.slots.size() != rows.size()) set.slots.resize(rows.size());
    // The row's offset is its slot number: the third row uses slot 2. The search must therefore
    // run over this same span.
    std::unique_ptr<plume::RenderShader>& slot = set.slots[static_cast<size_t>(row - rows.data())];
    if (!slot) {
        const uint8_t* bytes = set.vulkan ? row->spirv : row->dxil;
        const uint64_t size = set.vulkan ? row->spirvSize : row->dxilSize;
        if (!bytes || size == 0) return nullptr;
        const auto format = set.vulkan ? plume::RenderShaderFormat::SPIRV : plume::RenderShaderFormat::DXIL;
        slot = set.device->createShader(bytes, size, "main", format);
        // The slot stays empty after a failure, so the next request for this hash tries again.
        if (!slot) return nullptr;
        slot->setName(fmt::format("{}_{:016X}", set.name, hash));
    }
    return slot.get();
}

void ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet which, std::span<const FixedFunctionShaderRow> rows) {
    ShaderSet& set = SetOf(which);
    std::lock_guard lock(set.mutex);
    // Old slots would pair with the wrong rows of the new table. Shader pointers handed out
    // earlier become invalid here.
    set.slots.clear();
    set.replacement = rows;
}

std::span<const FixedFunctionShaderRow> FixedFunctionShaderTable(FixedFunctionShaderSet which) {
    ShaderSet& set = SetOf(which);
    std::lock_guard lock(set.mutex);
    return set.Rows();
}
