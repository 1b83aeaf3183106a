// Build-time tool: the HLSL text of the render core's pass-through vertex
// shader (vertex-shader mode 1), made by the real translator from the
// console's pass-through program through template 0. tw_embed_shaders then
// compiles, checks and embeds it (src/gpu/translate/translated_shaders.txt).
//   tw_make_passthrough_vertex_shader <out.hlsl>
// Exit code 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <fstream>
#include <string>

#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_program_hlsl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.hlsl>\n", argv[0]);
        return 1;
    }
    const std::string text =
        BuildVertexShaderHlsl(VertexShaderType::Plain, DecodeVertexProgram(kPassThroughVertexProgram),
                              HashVertexProgramWords(kPassThroughVertexProgram));
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
