// Build-time tool: the render core's pass-through vertex shader (vertex-shader
// mode 1), made by the real translator from the console's pass-through
// program through template 0, as HLSL text and as SPIR-V.
//   tw_make_passthrough_vertex_shader <out.hlsl> <out.spv>
// Exit code 0 when both files were written, 1 otherwise.
#include <cstdio>
#include <fstream>
#include <string>

#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "gpu/translate/vertex_shader_compiler.h"

namespace {

bool WriteFile(const char* path, const void* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.hlsl> <out.spv>\n", argv[0]);
        return 1;
    }
    const IntermediateVertexShader program = DecodeVertexProgram(kPassThroughVertexProgram);
    const std::string text =
        BuildVertexShaderHlsl(VertexShaderType::Plain, program, HashVertexProgramWords(kPassThroughVertexProgram));
    std::shared_ptr<HlslBlob> spirv = CompileVertexShaderText(text, true);
    if (!spirv) {
        std::fprintf(stderr, "%s: the pass-through vertex shader does not compile\n", argv[0]);
        return 1;
    }
    if (!WriteFile(argv[1], text.data(), text.size()) ||
        !WriteFile(argv[2], spirv->GetBufferPointer(), spirv->GetBufferSize())) {
        std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
