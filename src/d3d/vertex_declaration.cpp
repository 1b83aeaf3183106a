/*
 * Turns the current vertex shader's layout into the input layout the render thread binds.
 * ApplyVertexDeclaration fetches the layout, refreshes the missing-attribute flags, then finds or
 * builds the declaration and queues it. Declarations are shared through one map keyed by the hash
 * of their elements, and its lock covers both lookup and building. Each build also adds inputs for
 * the shader locations that no element feeds.
 */
#include "d3d/vertex_declaration.h"

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/render_command_queue.h"
#include "gpu/translation_record.h"
#include "runtime/host_critical_section.h"

uint32_t MissingAttributeMask = 0xFFFF;

namespace {

using plume::RenderFormat;

// clang-format off
constexpr std::array<RenderFormat, vertex_element_type::kCount> kHostFormats = {
    RenderFormat::R32_FLOAT,            // FLOAT1
    RenderFormat::R32G32_FLOAT,         // FLOAT2
    RenderFormat::R32G32B32_FLOAT,      // FLOAT3
    RenderFormat::R32G32B32A32_FLOAT,   // FLOAT4
    RenderFormat::B8G8R8A8_UNORM,       // D3DCOLOR: stored B, G, R, A
    RenderFormat::R8G8B8A8_USCALED,     // UBYTE4: a float input reads the values (the pipeline
    RenderFormat::R16G16_SSCALED,       // SHORT2   feeds an integer input the integers,
    RenderFormat::R16G16B16A16_SSCALED, // SHORT4   VertexInputFormat)
    RenderFormat::R8G8B8A8_UNORM,       // UBYTE4N
    RenderFormat::R16G16_SNORM,         // SHORT2N
    RenderFormat::R16G16B16A16_SNORM,   // SHORT4N
    RenderFormat::R16G16_UNORM,         // USHORT2N
    RenderFormat::R16G16B16A16_UNORM,   // USHORT4N
    RenderFormat::UNKNOWN,              // UDEC3
    RenderFormat::UNKNOWN,              // DEC3N
    RenderFormat::R16G16_FLOAT,         // FLOAT16_2
    RenderFormat::R16G16B16A16_FLOAT,   // FLOAT16_4
};

// Shader input locations by usage and index.
struct InputLocation {
    uint8_t usage;
    uint8_t usageIndex;
    uint32_t location;
};
using namespace vertex_usage;
// Locations 0-15 each occur once, so a row that no element feeds can be given a default input
// without clashing with another row.
constexpr std::array<InputLocation, 16> kFixedFunctionInputLocations = {{
    {kPosition, 0, 0}, {kBlendWeight, 0, 1}, {kNormal, 0, 2}, {kColor, 0, 3}, {kColor, 1, 4}, {kFog, 0, 5},
    {kPointSize, 0, 6}, {kTexCoord, 4, 7}, {kTexCoord, 5, 8}, {kTexCoord, 0, 9}, {kTexCoord, 1, 10},
    {kTexCoord, 2, 11}, {kTexCoord, 3, 12}, {kTexCoord, 6, 13}, {kTexCoord, 7, 14}, {kTexCoord, 8, 15}}};
constexpr std::array<InputLocation, 16> kProgramInputLocations = [] {
    std::array<InputLocation, 16> table {};
    for (uint8_t n = 0; n < 16; ++n) table[n] = {kTexCoord, n, n};
    return table;
}();
// clang-format on

// A POSITION element with this index gets no host input (it keeps its place
// in the copy and the hash).
constexpr uint8_t kSkippedPositionIndex = 2;

// A type past the end of the table gives UNKNOWN instead of reading beyond it.
RenderFormat HostFormat(uint8_t elementType) {
    return elementType < kHostFormats.size() ? kHostFormats[elementType] : RenderFormat::UNKNOWN;
}

// Inputs a declaration lacks read one float, or three for these usages.
RenderFormat DefaultInputFormat(uint8_t usage) {
    const bool vector = usage == kBlendIndices || usage == kNormal || usage == kTangent || usage == kBinormal;
    return vector ? RenderFormat::R32G32B32_FLOAT : RenderFormat::R32_FLOAT;
}

// A usage and index without a row gives kInputLocationNotRead: TANGENT in the fixed-function
// table, for example, or anything but TEXCOORD 0-15 in the program table.
uint32_t LocationOf(const std::array<InputLocation, 16>& table, uint8_t usage, uint8_t usageIndex) {
    for (const InputLocation& row : table) {
        if (row.usage == usage && row.usageIndex == usageIndex) return row.location;
    }
    return plume::kInputLocationNotRead;
}

// Holds plain pointers and frees none of them; a declaration stays in the map once it is built.
struct DeclarationCache {
    HostCriticalSection lock;
    absl::flat_hash_map<uint64_t, VertexDeclaration*> declarations;
};

DeclarationCache& Cache() {
    static DeclarationCache cache;
    return cache;
}

// Fills a new record in two passes: first one input per usable element, noting which table rows
// they feed, then one default input for each row left over. The arrays it allocates belong to the
// declaration.
void BuildInputElements(VertexDeclaration* declaration, const VertexElement* elements, uint32_t count, uint32_t mode) {
    const auto& table = mode == kVertexShaderModeFixedFunction ? kFixedFunctionInputLocations : kProgramInputLocations;
    // Room for the worst case, where no element feeds a table row. With POSITION 0, NORMAL 0 and
    // TEXCOORD 0 in fixed-function mode, 3 + 16 = 19 places are allocated and 3 + 13 = 16 are
    // used.
    auto* inputs = new plume::RenderInputElement[count + table.size()];
    uint32_t inputCount = 0;
    std::array<bool, 16> located {};
    for (uint32_t i = 0; i < count; ++i) {
        const VertexElement& element = elements[i];
        if (element.usage == kPosition && element.usageIndex == kSkippedPositionIndex) continue;
        // Streams past the render thread's 16 come only from damaged cache
        // files: such an element stays in the copy but binds nothing.
        if (element.stream >= kDeclarationStreamCount) continue;
        const uint32_t location = LocationOf(table, element.usage, element.usageIndex);
        inputs[inputCount++] = {VertexUsageName(element.usage), element.usageIndex, location,
                                HostFormat(element.type),       element.stream,     element.offset};
        // Set only for elements that passed both checks above, so a stream used by skipped
        // elements alone stays unmarked. The index is in range because of the stream check.
        declaration->streamUsed[element.stream] = 1;
        for (size_t row = 0; row < table.size(); ++row) {
            if (table[row].location == location) located[row] = true;
        }
    }
    for (size_t row = 0; row < table.size(); ++row) {
        if (located[row]) continue;
        // Gives the location a source in the default slot at offset 0, so that every row of the
        // table ends up with an input.
        inputs[inputCount++] = {VertexUsageName(table[row].usage),    table[row].usageIndex,      table[row].location,
                                DefaultInputFormat(table[row].usage), kDefaultAttributeInputSlot, 0};
    }
    declaration->inputElements = inputs;
    declaration->inputElementCount = inputCount;
    // One place more than the hashed elements, for the end element. Three elements give an
    // elementCount of 4 here, while inputElementCount counts host inputs and can differ.
    declaration->elements = new VertexElement[count + 1];
    std::memcpy(declaration->elements, elements, count * sizeof(VertexElement));
    declaration->elements[count] = kVertexElementEnd;
    declaration->elementCount = count + 1;
}

} // namespace

VertexDeclaration* GetOrCreateVertexDeclaration(const VertexElement* elements, uint32_t mode) {
    const uint32_t count = VertexElementCount(elements);
    const uint64_t hash = XXH3_64bits(elements, count * sizeof(VertexElement));
    DeclarationCache& cache = Cache();
    // Held until the record is complete, so a second thread asking for the same hash waits and
    // cannot get a half-built declaration.
    std::lock_guard lock(cache.lock);
    // Inserts a null pointer for a new hash. The reference points into the map, whose growth can
    // move entries, so nothing may be inserted while it is in use.
    VertexDeclaration*& declaration = cache.declarations[hash];
    if (!declaration) {
        declaration =
            PlaceTranslationRecord<VertexDeclaration>(GuestResourceKind::VertexDeclaration, "a vertex declaration");
        if (!declaration) {
            // Removes the null entry just inserted, so the map keeps only built declarations and a
            // later call tries again. The reference is dead from here on.
            cache.declarations.erase(hash);
            return nullptr;
        }
        declaration->hash = hash;
        BuildInputElements(declaration, elements, count, mode);
    }
    // Runs for a cached declaration as well as a new one: each successful call adds one reference.
    std::atomic_ref<uint32_t>(declaration->resource.refCount).fetch_add(1);
    return declaration;
}

// Takes no reference for the caller, unlike GetOrCreateVertexDeclaration.
VertexDeclaration* FindVertexDeclaration(uint64_t hash) {
    DeclarationCache& cache = Cache();
    std::lock_guard lock(cache.lock);
    auto found = cache.declarations.find(hash);
    return found == cache.declarations.end() ? nullptr : found->second;
}

void UpdateAttributePresenceConstants(const VertexLayout& layout) {
    static bool seen = false;
    static uint64_t previousKey = 0;
    // The seen flag makes the first call count as a change even when the first layout's key is 0,
    // the initial value of previousKey.
    if (!seen || layout.key != previousKey) {
        seen = true;
        previousKey = layout.key;
        InvalidateFixedFunctionVariant();
        uint32_t missing = 0;
        for (uint32_t slot = 0; slot < kVertexAttributeSlotCount; ++slot) {
            // With only slots 0, 2 and 9 present, the mask becomes 0xFFFF without 0x0205, which is
            // 0xFDFA.
            if (!layout.present[slot]) missing |= 1u << slot;
        }
        MissingAttributeMask = missing;
    }
    // Runs even for an unchanged key, so flags overwritten since the last call are put back. Slot
    // 9 is i = 2, c = 1: the second float of the third register.
    for (uint32_t i = 0; i < 4; ++i) {
        float flags[4];
        for (uint32_t c = 0; c < 4; ++c) flags[c] = layout.present[4 * i + c] ? 0.0f : 1.0f;
        SetVertexConstantRegister(kVertexInputDefaultFlagRegister + i, flags);
    }
}

// The flags are updated before the declaration is looked up, so they describe the new layout even
// if no record can be made. The mode is read once, so the layout and the declaration use the same
// one.
void ApplyVertexDeclaration(uint32_t handle) {
    const uint32_t mode = VertexShaderMode;
    const VertexLayout* layout = GetVertexDeclaration(handle, mode == kVertexShaderModeFixedFunction);
    UpdateAttributePresenceConstants(*layout);
    VertexDeclaration* declaration = GetOrCreateVertexDeclaration(layout->elements, mode);
    if (!declaration) return; // the render thread keeps the previous one
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetVertexDeclaration);
    command.setVertexDeclaration.declaration = declaration;
}
