#include "gpu/translate/shader_compile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "gpu/translate/vertex_program_hlsl.h"

namespace {

constexpr std::string_view kPixelProfilePrefix = "ps_";

std::atomic<HlslCompilerFactory> Factory {nullptr};

// The calling thread's compiler, made on its first compile; the thread_local
// owner releases it when the thread ends.
HlslCompiler& ThreadCompiler() {
    thread_local std::unique_ptr<HlslCompiler> compiler;
    if (!compiler) {
        HlslCompilerFactory factory = Factory.load(std::memory_order_acquire);
        compiler = factory ? factory() : CreateHlslCompiler();
    }
    return *compiler;
}

} // namespace

std::vector<std::string> CompileHlslArguments(bool pixel, bool spirv) {
    std::vector<std::string> arguments = {pixel ? "-T ps_6_0" : "-T vs_6_0", "-HV 2021", "-all-resources-bound"};
    if (spirv) {
        arguments.insert(arguments.end(), {"-spirv", "-fvk-use-dx-layout"});
        if (!pixel) arguments.push_back("-fvk-invert-y");
    } else {
        arguments.insert(arguments.end(), {"-Wno-ignored-attributes", "-Qstrip_reflect"});
    }
    arguments.insert(arguments.end(), {"-Qstrip_debug", "-I hlsl"});
    return arguments;
}

int32_t CompileHlsl(std::string source, std::string_view profile, std::shared_ptr<HlslBlob>* blob, bool spirv,
                    Error* error) {
    blob->reset();
    const bool pixel = profile.starts_with(kPixelProfilePrefix);
    const std::vector<std::string> arguments = CompileHlslArguments(pixel, spirv);
    std::unique_ptr<HlslResult> result = ThreadCompiler().Compile(source, arguments);
    source = {};
    if (result->GetStatus() == kHlslStatusSuccess) *blob = result->GetOutput(HlslOutputKind::Object);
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
    CompileHlsl(BuildVertexShaderHlsl(type, program, hash), "vs_6_0", &blob, spirv, error);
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
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), bytes, count * 4);
    if (words[0] != kMagic) return 0;
    std::unordered_map<uint32_t, uint32_t> locations;
    std::vector<uint32_t> inputs;
    for (size_t i = kHeaderWords; i < count;) {
        const uint32_t length = words[i] >> 16, op = words[i] & 0xFFFF;
        if (length == 0 || i + length > count) return 0;
        if (op == kOpDecorate && length >= 4 && words[i + 2] == kDecorationLocation)
            locations[words[i + 1]] = words[i + 3];
        if (op == kOpVariable && length >= 4 && words[i + 3] == kStorageInput) inputs.push_back(words[i + 2]);
        i += length;
    }
    uint32_t mask = 0;
    for (uint32_t id : inputs) {
        auto location = locations.find(id);
        if (location != locations.end() && location->second < 32) mask |= 1u << location->second;
    }
    return mask;
}

uint32_t UnreadVertexInputLocations(const void* bytes, size_t size) {
    constexpr uint32_t kSpirvMagic = 0x07230203, kVertexInputLocationBits = 0xFFFF;
    uint32_t magic = 0;
    if (!bytes || size < sizeof magic) return 0;
    std::memcpy(&magic, bytes, sizeof magic);
    if (magic != kSpirvMagic) return 0;
    return ~SpirvInputLocationMask(bytes, size) & kVertexInputLocationBits;
}
