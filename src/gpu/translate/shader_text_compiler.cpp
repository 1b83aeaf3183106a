/*
 * Compiles translated HLSL through CompileHlsl, and walks the words of a SPIR-V module to find its
 * input locations. The walk collects location decorations and input variables separately, then
 * joins them by id; UnreadVertexInputLocations inverts the resulting mask to name what a pipeline
 * can leave out.
 */
#include "gpu/translate/shader_text_compiler.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/translate/hlsl_compile.h"

std::shared_ptr<HlslBlob> CompileTranslatedShaderText(std::string_view text, TranslatedShaderStage stage, bool spirv,
                                                      Error* error) {
    std::shared_ptr<HlslBlob> blob;
    CompileHlsl(std::string(text), stage == TranslatedShaderStage::Pixel ? "ps_6_0" : "vs_6_0", &blob, spirv, error);
    return blob;
}

uint32_t SpirvInputLocationMask(const HlslBlob& spirv) {
    return SpirvInputLocationMask(spirv.GetBufferPointer(), spirv.GetBufferSize());
}

uint32_t SpirvInputLocationMask(const void* bytes, size_t size) {
    constexpr uint32_t kMagic = 0x07230203, kHeaderWords = 5;
    constexpr uint32_t kOpVariable = 59, kOpDecorate = 71, kStorageInput = 1, kDecorationLocation = 30;
    const size_t count = bytes ? size / 4 : 0;
    if (count < kHeaderWords) return 0;
    // Copied because `bytes` need not be aligned for 32-bit reads.
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), bytes, count * 4);
    if (words[0] != kMagic) return 0;
    std::unordered_map<uint32_t, uint32_t> locations;
    std::vector<uint32_t> inputs;
    for (size_t i = kHeaderWords; i < count;) {
        const uint32_t length = words[i] >> 16, op = words[i] & 0xFFFF;
        // A zero length would never advance the walk, and one past the end would read outside
        // `words`.
        if (length == 0 || i + length > count) return 0;
        if (op == kOpDecorate && length >= 4 && words[i + 2] == kDecorationLocation)
            locations[words[i + 1]] = words[i + 3];
        if (op == kOpVariable && length >= 4 && words[i + 3] == kStorageInput) inputs.push_back(words[i + 2]);
        i += length;
    }
    uint32_t mask = 0;
    for (uint32_t id : inputs) {
        auto location = locations.find(id);
        // Variables without a location drop out here; a location of 32 or more has no bit, and
        // shifting by it would be undefined.
        if (location != locations.end() && location->second < 32) mask |= 1u << location->second;
    }
    return mask;
}

uint32_t UnreadVertexInputLocations(const void* bytes, size_t size) {
    constexpr uint32_t kSpirvMagic = 0x07230203, kVertexInputLocationBits = 0xFFFF;
    uint32_t magic = 0;
    if (!bytes || size < sizeof magic) return 0;
    std::memcpy(&magic, bytes, sizeof magic);
    // Tested here too, because the 0 that SpirvInputLocationMask returns for foreign bytes would
    // invert to 0xFFFF, every location unread.
    if (magic != kSpirvMagic) return 0;
    // A module reading locations 0 and 3 has the mask 0x9 and gives 0xFFF6.
    return ~SpirvInputLocationMask(bytes, size) & kVertexInputLocationBits;
}
