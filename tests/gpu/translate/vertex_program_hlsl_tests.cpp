// The HLSL text of translated vertex programs: the line grammar, the
// hazard lines, the forms for registers the console lacks, the template
// choice, the hash line and the order of the whole text.
#include <gtest/gtest.h>

#include "gpu/translate/shader_template_parts.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "support/log_capture.h"
#include "vertex_program_reference.h"

using namespace vp_reference;

namespace {

// The program lines of instructions built with the tests' encoder (the last
// one gets the end bit).
std::string Lines(std::vector<Instruction> program, VertexProgramForms* forms = nullptr) {
    // At least one instruction is needed, since back() on an empty vector is undefined. The
    // program is taken by value, so the end bit lands on this copy and the caller's list stays as
    // it was.
    program.back().End();
    std::vector<VertexProgramInstruction> words(program.begin(), program.end());
    // The words pass through the real decoder first, so a wrong expectation here can come from
    // decoding as well as from writing. A null forms pointer is passed on when the caller wants
    // just the text.
    return WriteVertexProgramLines(DecodeVertexProgram(words), forms);
}

// One row of a table test: the name is printed when the comparison fails, and lines is the exact
// text expected, blank lines and spaces included.
struct GoldenCase {
    const char* name;
    std::vector<Instruction> program;
    const char* lines;
};

} // namespace

// An instruction gives an empty line and then one line per register write, so an instruction with
// empty masks still leaves its "\n". A swizzle in plain xyzw order is left out, a replicated one
// shrinks to one letter and others are written in full. Constants are printed with their signed
// number: C(-38) is encoded as -38 + 96 = 58 but reads c(a0.x-38), and a relative offset of 0
// prints as a0.x alone.
TEST(VertexProgramHlsl, LinesFollowTheGrammar) {
    const GoldenCase cases[] = {
        {"mov to oPos", {Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw")}, "\n  x_mov(oPos,xyzw, v0);\n"},
        {"replicate swizzle, identity, general",
         {Instruction().Mac(kMad).A(V(2, "w")).B(R(3)).Cs(C(7, "zyxw")).Temp(4, "yz")},
         "\n  x_mad(r4,yz, v2.w, r3, c(7).zyxw);\n"},
        {"the MAD example",
         {Instruction().Mac(kMad).A(V(0)).B(C(-38)).Cs(Neg(R(1, "w"))).Temp(0, "xyz").Relative()},
         "\n  x_mad(r0,xyz, v0, c(a0.x-38), -r1.w);\n"},
        {"relative at 0 and above",
         {Instruction().Mac(kAdd).A(C(0)).Cs(C(0, "x")).Temp(2, "w").Relative(),
          Instruction().Mac(kMov).A(C(5)).Temp(2, "x").Relative()},
         "\n  x_add(r2,w, c(a0.x), c(a0.x).x);\n\n  x_mov(r2,x, c(a0.x+5));\n"},
        {"oFog is written x whatever the mask",
         {Instruction().Mac(kMov).A(V(4, "w")).Out(5, "xyzw"), Instruction().Mac(kMov).A(V(4)).Out(5, "y"),
          Instruction().Mac(kMov).A(V(4)).Out(5, "x")},
         "\n  x_mov(oFog,x, v4.w);\n\n  x_mov(oFog,x, v4);\n\n  x_mov(oFog,x, v4);\n"},
        {"MAC temporary and output, ILU output",
         {Instruction().Mac(kDp4).A(V(0)).B(C(-96)).Temp(5, "x").Out(9, "xy"),
          Instruction().Ilu(kExpp).Cs(V(1, "y")).Temp(6, "", "xz").Out(10, "xyzw", true)},
         "\n  x_dp4(r5,x, v0, c(-96));\n  x_dp4(oT0,xy, v0, c(-96));\n"
         "\n  x_expp(r6,xz, v1.y);\n  x_expp(oT1,xyzw, v1.y);\n"},
        {"paired ILU writes r1",
         {Instruction().Mac(kMax).A(V(1)).B(V(1)).Ilu(kLit).Cs(V(1)).Temp(3, "xyzw", "xyzw")},
         "\n  x_max(r3,xyzw, v1, v1);\n  x_lit(r1,xyzw, v1);\n"},
        {"MAC 14 with an ILU",
         {Instruction().Mac(14).Ilu(kLogp).Cs(R(2, "x")).Temp(7, "xyzw", "y")},
         "\n  x_logp(r1,y, r2.x);\n"},
        {"ARL", {Instruction().Mac(kArl).A(V(3, "x")).Temp(9, "xyzw")}, "\n  x_arl(a0,x, v3.x);\n"},
        {"r12 is oPos",
         {Instruction().Mac(kMul).A(R(12)).B(C(-95)).Temp(12, "xy")},
         "\n  x_mul(r12,xy, r12, c(-95));\n"},
        {"no masks, no lines", {Instruction().Mac(kMov).A(V(0)).Temp(2, "")}, "\n"},
    };
    for (const GoldenCase& c : cases) EXPECT_EQ(Lines(c.program), c.lines) << c.name;
}

// Both halves of an instruction read their sources before either half writes, while HLSL
// statements run one after another. The extra lines keep the old value wherever an earlier line
// would change a source of a later one. Register r12 and oPos are one register, so writing oPos
// counts as changing r12 and the saved copy is taken from oPos.
TEST(VertexProgramHlsl, RegistersReadBeforeTheInstructionWritesThem) {
    // The first two rows differ by one mask letter. With mask xyzw the x_mul line changes r2.w
    // before x_rcp reads it, so r2 goes to temp first; with mask xyz the w component survives and
    // no copy is made.
    const GoldenCase cases[] = {
        {"the MAC changes the ILU's register",
         {Instruction().Mac(kMul).A(R(2)).B(C(0)).Ilu(kRcp).Cs(R(2, "w")).Temp(2, "xyzw", "w")},
         "\n  temp = r2;\n  x_mul(r2,xyzw, r2, c(0));\n  x_rcp(r1,w, temp.w);\n"},
        {"no overlap of swizzle and mask: no temp",
         {Instruction().Mac(kMul).A(R(2)).B(C(0)).Ilu(kRcp).Cs(R(2, "w")).Temp(2, "xyz", "w")},
         "\n  x_mul(r2,xyz, r2, c(0));\n  x_rcp(r1,w, r2.w);\n"},
        {"the MAC output changes r12",
         {Instruction().Mac(kMov).A(V(0)).Ilu(kRsq).Cs(Neg(R(12, "z"))).Temp(0, "", "x").Out(0, "xyzw")},
         "\n  temp = oPos;\n  x_mov(oPos,xyzw, v0);\n  x_rsq(r1,x, -temp.z);\n"},
        {"ARL moves the ILU's relative read",
         {Instruction().Mac(kArl).A(V(1, "x")).Ilu(kMov).Cs(C(5, "y")).Temp(4, "", "xy").Relative()},
         "\n  temp = c(a0.x+5);\n  x_arl(a0,x, v1.x);\n  x_mov(r1,xy, temp.y);\n"},
        {"the ILU's first write changes its second read",
         {Instruction().Ilu(kRcp).Cs(R(3, "x")).Temp(3, "", "x").Out(5, "x", true)},
         "\n  temp = r3;\n  x_rcp(r3,x, temp.x);\n  x_rcp(oFog,x, temp.x);\n"},
        {"the MAC temporary changes the output's sources: output first",
         {Instruction().Mac(kAdd).A(R(3)).Cs(V(2)).Temp(3, "xyzw").Out(3, "xyzw")},
         "\n  x_add(oD0,xyzw, r3, v2);\n  x_add(r3,xyzw, r3, v2);\n"},
        {"each MAC write changes the other's sources: computed once",
         {Instruction().Mac(kMul).A(R(3)).B(R(12)).Temp(3, "x").Out(0, "y")},
         "\n  x_mul(macResult,xyzw, r3, r12);\n  x_mov(r3,x, macResult);\n  x_mov(oPos,y, macResult);\n"},
        {"ARL whose output write changes its relative source",
         {Instruction().Mac(kArl).A(C(2)).ConstantOut(-94, "x").Relative()},
         "\n  XBOX_COPY_CONSTANT(2)\n#undef c\n"
         "#define c(n) XBOX_READ_WRITTEN(n, 2, XBOX_READ_CONSTANT(vs_constants, n))\n"
         "\n  x_arl(macResult,xyzw, c(a0.x+2));\n  x_arl(a0,x, macResult);\n  x_mov(C2,x, macResult);\n"},
    };
    // A MAC result bound for two registers is computed again for the second write unless that
    // would read a changed source. With r3 as source and target, writing the output first is
    // enough. With r3 * r12 going to both r3 and oPos, either order spoils the second product, so
    // it is computed once into macResult and copied under the two masks.
    for (const GoldenCase& c : cases) EXPECT_EQ(Lines(c.program), c.lines) << c.name;
}

// Constant numbers are moved up by 96 to get the register: ConstantOut(4) writes C100 and
// ConstantOut(-90) writes C6, while ConstantOut(100) gives 196, past the last register 191, and
// goes to sink. The copy line names a written register once, in ascending order, even though C100
// is written first and twice here.
TEST(VertexProgramHlsl, RegistersTheConsoleLacksGetDefinedForms) {
    struct Case {
        const char* name;
        std::vector<Instruction> program;
        const char* lines;
        // The flags the writer is expected to report, in the order constant writes, dropped
        // writes, zero reads.
        VertexProgramForms forms;
    };
    const Case cases[] = {
        {"constant writes use per-vertex copies of the written registers",
         {Instruction().Mac(kMov).A(V(0)).ConstantOut(4, "xy"), Instruction().Mac(kMov).A(C(4)).Out(0, "xyzw"),
          Instruction().Mac(kMov).A(V(1)).ConstantOut(-90, "z"),
          Instruction().Mac(kAdd).A(R(1)).Cs(V(1)).ConstantOut(4, "w")},
         "\n  XBOX_COPY_CONSTANT(6) XBOX_COPY_CONSTANT(100)\n#undef c\n"
         "#define c(n) XBOX_READ_WRITTEN(n, 6, XBOX_READ_WRITTEN(n, 100, XBOX_READ_CONSTANT(vs_constants, n)))\n"
         "\n  x_mov(C100,xy, v0);\n\n  x_mov(oPos,xyzw, c(4));\n\n  x_mov(C6,z, v1);\n"
         "\n  x_add(C100,w, r1, v1);\n",
         {true, false, false}},
        {"constants past 191 and registers past r12 are dropped",
         {Instruction().Mac(kMov).A(V(0)).ConstantOut(100, "x"), Instruction().Mac(kMov).A(V(0)).Temp(13, "xy")},
         "\n  x_mov(sink,x, v0);\n\n  x_mov(sink,xy, v0);\n",
         {false, true, false}},
        {"outputs without a host register are dropped",
         {Instruction().Mac(kMov).A(V(0)).Out(1, "x"), Instruction().Mac(kMov).A(V(0)).Out(2, "x"),
          Instruction().Mac(kMov).A(V(0)).Out(13, "x"), Instruction().Mac(kMov).A(V(0)).Out(14, "x"),
          Instruction().Mac(kMov).A(V(0)).Out(15, "x")},
         "\n  x_mov(sink,x, v0);\n\n  x_mov(sink,x, v0);\n\n  x_mov(sink,x, v0);\n\n  x_mov(sink,x, v0);\n"
         "\n  x_mov(sink,x, v0);\n",
         {false, true, false}},
        {"r13-r15 and sources of no kind read zero",
         {Instruction().Mac(kAdd).A(R(15, "y")).Cs(Neg(Source {})).Temp(0, "xyzw")},
         "\n  x_add(r0,xyzw, r15.y, -zero);\n",
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per row, so that a flag set by an earlier program cannot carry over into
        // this comparison.
        VertexProgramForms forms;
        EXPECT_EQ(Lines(c.program, &forms), c.lines);
        EXPECT_EQ(forms.constantWrites, c.forms.constantWrites);
        EXPECT_EQ(forms.droppedWrites, c.forms.droppedWrites);
        EXPECT_EQ(forms.zeroReads, c.forms.zeroReads);
    }
}

TEST(VertexProgramHlsl, ProgramsBeyondTheConsoleRegistersAreLoggedOncePerHash) {
    // Reads r14 and writes output 13, so a single program triggers both the dropped-write and the
    // zero-read part of the message.
    std::vector<VertexProgramInstruction> words = {Instruction().Mac(kMov).A(R(14)).Out(13, "x").End()};
    const IntermediateVertexShader program = DecodeVertexProgram(words);
    const IntermediateVertexShader clean = DecodeVertexProgram(
        std::vector<VertexProgramInstruction> {Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw").End()});
    // The same hash is built twice and must give one line. The third program uses ordinary
    // registers and must add nothing, which the comparison of the whole captured text also checks.
    std::string log = CaptureLog([&] {
        BuildVertexShaderHlsl(VertexShaderType::Plain, program, 0x1234);
        BuildVertexShaderHlsl(VertexShaderType::Plain, program, 0x1234);
        BuildVertexShaderHlsl(VertexShaderType::Plain, clean, 0x5678);
    });
    EXPECT_EQ(log, "[*] TranslateVertexShader: program 0000000000001234 writes registers the console lacks (dropped), "
                   "reads registers the console lacks (zero); translated with defined results\n");
}

// The element type on stream 1 decides the template: two-component short types give two bone
// indices, four-component ones give four. The walk goes in list order and stops at stream 0xFF, at
// type 17 or at the end of the vector, so several rows leave out the end element on purpose. A
// type that is not a match, such as 3, 13 or 16, is passed over and the walk goes on.
TEST(VertexProgramHlsl, TemplateChoiceFromTheDeclaration) {
    struct Case {
        const char* name;
        std::vector<VertexElement> elements;
        VertexShaderType type;
    };
    const Case cases[] = {
        {"no declaration", {}, VertexShaderType::Plain},
        {"stream 1, SHORT2N",
         {{0, 0, 2, 0, 5, 0}, {1, 0, 9, 0, 5, 2}, kVertexElementEnd},
         VertexShaderType::TwoBoneIndices},
        {"stream 1, SHORT2", {{1, 0, 6}, kVertexElementEnd}, VertexShaderType::TwoBoneIndices},
        {"stream 1, USHORT2N", {{1, 0, 11}, kVertexElementEnd}, VertexShaderType::TwoBoneIndices},
        {"stream 1, SHORT4", {{1, 0, 7}, kVertexElementEnd}, VertexShaderType::FourBoneIndices},
        {"stream 1, SHORT4N", {{1, 0, 10}}, VertexShaderType::FourBoneIndices},
        {"stream 1, USHORT4N", {{1, 0, 12}}, VertexShaderType::FourBoneIndices},
        {"only stream 1 counts", {{0, 0, 9}, {2, 0, 7}, kVertexElementEnd}, VertexShaderType::Plain},
        {"types above 12 are skipped", {{1, 0, 13}, {1, 4, 16}, {1, 8, 7}}, VertexShaderType::FourBoneIndices},
        {"the first match wins", {{1, 0, 3}, {1, 16, 10}, {1, 24, 9}}, VertexShaderType::FourBoneIndices},
        {"the end element stops the walk", {kVertexElementEnd, {1, 0, 9}}, VertexShaderType::Plain},
        {"type 17 stops the walk", {{1, 0, 17}, {1, 0, 9}}, VertexShaderType::Plain},
        {"stream 0xFF stops the walk", {{0xFF, 0, 3}, {1, 0, 9}}, VertexShaderType::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectVertexShaderType(c.elements), c.type) << c.name;
}

// The hash is written in lowercase hex without leading zeros, so 0x00000000000ABCDE becomes abcde
// and zero becomes a single 0. The log message differs here, as it pads the hash to 16 digits.
TEST(VertexProgramHlsl, HashLine) {
    EXPECT_EQ(VertexShaderHashLine(0x00000000000ABCDEull), "// Shader hash: abcde\n\n");
    EXPECT_EQ(VertexShaderHashLine(0), "// Shader hash: 0\n\n");
    EXPECT_EQ(VertexShaderHashLine(0xF099F723A9C9B235ull), "// Shader hash: f099f723a9c9b235\n\n");
}

TEST(VertexProgramHlsl, TheTextIsHashCommonHeaderTemplateAndProgramInOrder) {
    std::vector<VertexProgramInstruction> words = {Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw").End()};
    const IntermediateVertexShader program = DecodeVertexProgram(words);
    for (VertexShaderType type :
         {VertexShaderType::Plain, VertexShaderType::TwoBoneIndices, VertexShaderType::FourBoneIndices}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The enum value serves as the index into vertexParts, so the order of the enum and the
        // order of the parts have to agree.
        const VertexTemplateParts& parts = CurrentShaderTemplateParts().vertexParts[static_cast<size_t>(type)];
        // Joining the two parts around the marker must give back the template exactly, which shows
        // that the split loses nothing but the marker itself.
        EXPECT_EQ(std::string(parts.before) + std::string(kVertexProgramMarker) + std::string(parts.after),
                  VertexTemplateHlsl(type));
        // A template without the marker would end up entirely in before and leave after empty, and
        // the program would then be appended behind the finished shader text.
        EXPECT_FALSE(parts.after.empty());
        // The program lines take the place of the marker, and the marker itself must not show up
        // in the result. The hash line comes first and the common header is followed by one blank
        // line.
        EXPECT_EQ(BuildVertexShaderHlsl(type, program, 0xABCDE),
                  "// Shader hash: abcde\n\n" + std::string(VertexCommonHlsl()) + "\n\n" + std::string(parts.before) +
                      "\n  x_mov(oPos,xyzw, v0);\n" + std::string(parts.after));
    }
    // The common header holds the output record (no include is left).
    EXPECT_NE(VertexCommonHlsl().find(VertexOutputHlsl()), std::string_view::npos);
    EXPECT_EQ(VertexCommonHlsl().find("#include"), std::string_view::npos);
}

// The marker includes its line end, so the text after it starts at the next line, here with the
// closing brace.
TEST(VertexProgramHlsl, SplittingTemplates) {
    const std::string marker(kVertexProgramMarker);
    const std::string text = "void main() {\n" + marker + "}\n";
    VertexTemplateParts parts = SplitVertexTemplate(text);
    EXPECT_EQ(parts.before, "void main() {\n");
    EXPECT_EQ(parts.after, "}\n");
    std::string withoutMarker = "void main() { return; } // no marker in this text\n";
    // Without a marker the whole text is returned as before.
    parts = SplitVertexTemplate(withoutMarker);
    EXPECT_EQ(parts.before, withoutMarker);
    EXPECT_TRUE(parts.after.empty());
    // 34 characters cannot hold the 35-character marker line.
    std::string shortText = marker.substr(0, 34);
    // A text shorter than the marker must be handled like any other text without one, with no read
    // past its end.
    parts = SplitVertexTemplate(shortText);
    EXPECT_EQ(parts.before, shortText);
    EXPECT_TRUE(parts.after.empty());
    // A text that is just the marker gives two empty parts. An empty after alone therefore does
    // not show that the marker was absent; here before is empty too.
    parts = SplitVertexTemplate(marker);
    EXPECT_TRUE(parts.before.empty());
    EXPECT_TRUE(parts.after.empty());
}
