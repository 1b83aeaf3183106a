#include "gpu/translate/vertex_shader_compiler.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gpu/translate/vertex_program_hlsl.h"

namespace {

// The vertex-shader arguments of the render core's shader compilation, in
// their order.
std::vector<std::string> VertexShaderArguments(bool spirv) {
    std::vector<std::string> arguments = {"-T vs_6_0", "-HV 2021", "-all-resources-bound"};
    if (spirv) {
        arguments.insert(arguments.end(), {"-spirv", "-fvk-use-dx-layout", "-fvk-invert-y"});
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

std::shared_ptr<HlslBlob> CompileVertexShaderText(std::string_view text, bool spirv) {
    static const std::vector<std::string> kSpirvArguments = VertexShaderArguments(true);
    static const std::vector<std::string> kDxilArguments = VertexShaderArguments(false);
    std::unique_ptr<HlslResult> result = ThreadCompiler().Compile(text, spirv ? kSpirvArguments : kDxilArguments);
    if (result->GetStatus() == kHlslStatusSuccess) {
        if (std::shared_ptr<HlslBlob> object = result->GetOutput(HlslOutputKind::Object)) return object;
    }
    if (std::shared_ptr<HlslBlob> errors = result->GetOutput(HlslOutputKind::Errors)) {
        std::string_view message = errors->AsText();
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    return nullptr;
}

std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash) {
    return CompileVertexShaderText(BuildVertexShaderHlsl(type, program, hash), spirv);
}
