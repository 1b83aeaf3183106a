/*
 * Turns HLSL text into shader bytes and works out from finished SPIR-V which input locations a
 * shader reads. A vertex program is first written out as HLSL, then goes through the same compile
 * routine as other text, on a compiler belonging to the calling thread. The input queries share
 * one parser that walks the module's instructions and returns two bit masks; each query picks or
 * inverts the mask it needs. They keep nothing between calls, so each one parses the module again.
 */
#include "gpu/translate/shader_compile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "gpu/translate/vertex_program_hlsl.h"

namespace {

constexpr std::string_view kPixelProfilePrefix = "ps_";

std::atomic<HlslCompilerFactory> Factory {nullptr};

// The calling thread's compiler, made on its first compile; the thread_local
// owner releases it when the thread ends.
HlslCompiler& ThreadCompiler() {
    thread_local std::unique_ptr<HlslCompiler> compiler;
    if (!compiler) {
        // The factory is read only while this thread has no compiler, so a later change does not
        // reach it. The acquire pairs with the release in SetHlslCompilerFactory.
        HlslCompilerFactory factory = Factory.load(std::memory_order_acquire);
        compiler = factory ? factory() : CreateHlslCompiler();
    }
    return *compiler;
}

} // namespace

std::vector<std::string> CompileHlslArguments(bool pixel, bool spirv) {
    std::vector<std::string> arguments = {pixel ? "-T ps_6_0" : "-T vs_6_0", "-HV 2021", "-all-resources-bound"};
    if (spirv) {
        // The DX layout option packs buffers by Direct3D rules, so constants have the same offsets
        // in SPIR-V as in DXIL.
        arguments.insert(arguments.end(), {"-spirv", "-fvk-use-dx-layout"});
        // Vulkan's clip-space Y runs opposite to Direct3D's. The flip belongs to the stage that
        // writes the position, so pixel shaders go without it.
        if (!pixel) arguments.push_back("-fvk-invert-y");
    } else {
        arguments.insert(arguments.end(), {"-Wno-ignored-attributes", "-Qstrip_reflect"});
    }
    arguments.insert(arguments.end(), {"-Qstrip_debug", "-I hlsl"});
    return arguments;
}

int32_t CompileHlsl(std::string source, std::string_view profile, std::shared_ptr<HlslBlob>* blob, bool spirv,
                    Error* error) {
    // Cleared first, so a failed compile cannot leave the caller holding an earlier shader.
    blob->reset();
    const bool pixel = profile.starts_with(kPixelProfilePrefix);
    const std::vector<std::string> arguments = CompileHlslArguments(pixel, spirv);
    std::unique_ptr<HlslResult> result = ThreadCompiler().Compile(source, arguments);
    source = {};
    if (result->GetStatus() == kHlslStatusSuccess) *blob = result->GetOutput(HlslOutputKind::Object);
    // Success is judged by the blob, not the status: a compile that reports success but gives no
    // object is treated as failed.
    if (*blob) return kHlslStatusSuccess;
    std::string message;
    if (std::shared_ptr<HlslBlob> errors = result->GetOutput(HlslOutputKind::Errors)) {
        message.assign(errors->AsText());
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    Error::SetCode(error, kHlslStatusFailed, message.empty() ? "the HLSL compiler produced no shader" : message);
    return kHlslStatusFailed;
}

void SetHlslCompilerFactory(HlslCompilerFactory factory) {
    Factory.store(factory, std::memory_order_release);
}

std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error) {
    std::shared_ptr<HlslBlob> blob;
    // The status can be ignored because the blob stays null exactly when the compile fails.
    CompileHlsl(BuildVertexShaderHlsl(type, program, hash), "vs_6_0", &blob, spirv, error);
    return blob;
}

uint32_t SpirvInputLocationMask(const HlslBlob& spirv) {
    return SpirvInputLocationMask(spirv.GetBufferPointer(), spirv.GetBufferSize());
}

namespace {

// The input variables of a SPIR-V module: each location's bit, and whether
// the variable's components are integers (a signed or unsigned int, or a
// vector of them).
struct SpirvInputs {
    uint32_t locations = 0;
    uint32_t integerLocations = 0;
};

SpirvInputs ReadSpirvInputs(const void* bytes, size_t size) {
    constexpr uint32_t kMagic = 0x07230203, kHeaderWords = 5;
    constexpr uint32_t kOpTypeInt = 21, kOpTypeVector = 23, kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kStorageInput = 1, kDecorationLocation = 30;
    const size_t count = bytes ? size / 4 : 0;
    if (count < kHeaderWords) return {};
    std::vector<uint32_t> words(count);
    // Copied into words because the caller's bytes need not be aligned for 32-bit reads. Up to
    // three trailing bytes were dropped by the division.
    std::memcpy(words.data(), bytes, count * 4);
    if (words[0] != kMagic) return {};
    std::unordered_map<uint32_t, uint32_t> locations;
    std::unordered_map<uint32_t, uint32_t> vectorComponent; // vector type -> component type
    std::unordered_map<uint32_t, uint32_t> pointee;         // pointer type -> pointee type
    std::unordered_set<uint32_t> integerTypes;
    std::vector<std::pair<uint32_t, uint32_t>> inputs; // variable, pointer type
    for (size_t i = kHeaderWords; i < count;) {
        // An instruction's first word holds its length in words above its opcode: 0x00040047 is
        // length 4, opcode 71, a decoration.
        const uint32_t length = words[i] >> 16, op = words[i] & 0xFFFF;
        // A zero length would loop forever and an overlong one would read past the end. Either
        // discards the whole result, not just the rest.
        if (length == 0 || i + length > count) return {};
        if (op == kOpDecorate && length >= 4 && words[i + 2] == kDecorationLocation)
            locations[words[i + 1]] = words[i + 3];
        if (op == kOpTypeInt && length >= 2) integerTypes.insert(words[i + 1]);
        if (op == kOpTypeVector && length >= 3) vectorComponent[words[i + 1]] = words[i + 2];
        if (op == kOpTypePointer && length >= 4) pointee[words[i + 1]] = words[i + 3];
        // A variable's words are its pointer type, its own id and its storage class. Inputs are
        // only collected here and matched with locations and types after the walk, so the order of
        // instructions does not matter.
        if (op == kOpVariable && length >= 4 && words[i + 3] == kStorageInput)
            inputs.push_back({words[i + 2], words[i + 1]});
        i += length;
    }
    SpirvInputs result;
    for (const auto& [id, pointerType] : inputs) {
        auto location = locations.find(id);
        // Built-ins carry no location and are passed over. Locations from 32 up do not fit the
        // mask, and shifting by them would be undefined.
        if (location == locations.end() || location->second >= 32) continue;
        const uint32_t bit = 1u << location->second;
        result.locations |= bit;
        auto type = pointee.find(pointerType);
        // The location already counts as read; only its integer bit stays clear when the type is
        // unknown.
        if (type == pointee.end()) continue;
        uint32_t scalar = type->second;
        // One vector level is unwrapped, so a uint4 is judged by its uint component.
        if (auto component = vectorComponent.find(scalar); component != vectorComponent.end())
            scalar = component->second;
        if (integerTypes.contains(scalar)) result.integerLocations |= bit;
    }
    return result;
}

} // namespace

uint32_t SpirvInputLocationMask(const void* bytes, size_t size) {
    return ReadSpirvInputs(bytes, size).locations;
}

uint32_t SpirvIntegerInputLocationMask(const void* bytes, size_t size) {
    return ReadSpirvInputs(bytes, size).integerLocations;
}

uint32_t UnreadVertexInputLocations(const void* bytes, size_t size) {
    constexpr uint32_t kSpirvMagic = 0x07230203, kVertexInputLocationBits = 0xFFFF;
    uint32_t magic = 0;
    if (!bytes || size < sizeof magic) return 0;
    std::memcpy(&magic, bytes, sizeof magic);
    // Checked before inverting, since the empty mask of foreign bytes would otherwise turn into
    // 0xFFFF and drop every element.
    if (magic != kSpirvMagic) return 0;
    // A module reading locations 0 and 3 has mask 0x0009, which gives 0xFFF6 here.
    return ~SpirvInputLocationMask(bytes, size) & kVertexInputLocationBits;
}
