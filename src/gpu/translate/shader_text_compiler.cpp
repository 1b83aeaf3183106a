#include "gpu/translate/shader_text_compiler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The arguments of the render core's shader compilation for a stage, in
// their order.
std::vector<std::string> ShaderArguments(TranslatedShaderStage stage, bool spirv) {
    const bool pixel = stage == TranslatedShaderStage::Pixel;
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

HlslCompiler& ThreadCompiler() {
    thread_local std::unique_ptr<HlslCompiler> compiler = CreateHlslCompiler();
    return *compiler;
}

} // namespace

std::shared_ptr<HlslBlob> CompileTranslatedShaderText(std::string_view text, TranslatedShaderStage stage, bool spirv,
                                                      Error* error) {
    static const std::vector<std::string> kArguments[2][2] = {
        {ShaderArguments(TranslatedShaderStage::Vertex, false), ShaderArguments(TranslatedShaderStage::Vertex, true)},
        {ShaderArguments(TranslatedShaderStage::Pixel, false), ShaderArguments(TranslatedShaderStage::Pixel, true)}};
    const auto& arguments = kArguments[stage == TranslatedShaderStage::Pixel][spirv];
    std::unique_ptr<HlslResult> result = ThreadCompiler().Compile(text, arguments);
    if (result->GetStatus() == kHlslStatusSuccess) {
        if (std::shared_ptr<HlslBlob> object = result->GetOutput(HlslOutputKind::Object)) return object;
    }
    std::string message = "the HLSL compiler produced no shader";
    if (std::shared_ptr<HlslBlob> errors = result->GetOutput(HlslOutputKind::Errors)) {
        message = errors->AsText();
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    Error::SetCode(error, kHlslStatusFailed, std::move(message));
    return nullptr;
}

uint32_t SpirvInputLocationMask(const HlslBlob& spirv) {
    constexpr uint32_t kMagic = 0x07230203, kHeaderWords = 5;
    constexpr uint32_t kOpVariable = 59, kOpDecorate = 71, kStorageInput = 1, kDecorationLocation = 30;
    const size_t count = spirv.GetBufferSize() / 4;
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), spirv.GetBufferPointer(), count * 4);
    if (count < kHeaderWords || words[0] != kMagic) return 0;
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
