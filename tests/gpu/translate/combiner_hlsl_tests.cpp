// The HLSL text of translated pixel shaders: the definitions and program lines
// written around the pixel template, the texture-mode fix-ups, the default
// final combiner, the hash, the template split, and definitions that do not
// compile.
#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>
#include <xxhash.h>

#include "combiner_reference.h"
#include "gpu/translate/combiner_hlsl.h"
#include "gpu/translate/pixel_shader_template.h"

using namespace combiner_reference;

namespace {

// Begins with the call's own closing parenthesis and semicolon, so it is appended to an xfc
// argument list that is left open, as the cases in DefaultFinalCombiner are.
constexpr std::string_view kXfcComment = "); // sum=r0+v1, prod=s4*s5, r0.rgb=s0*s1+{1-s0}*s2+s3, r0.a=s6.b";

// The generated text cut back into the pieces it was written from.
struct GeneratedText {
    // Whatever stands before the head, its blank line included. Empty when the text was generated
    // with a hash of zero.
    std::string hashLine;
    std::string definitions; // between the head and the middle
    std::string program;     // between the middle and the tail
};

// Locates the fixed template pieces in the text and returns what lies between them. writesDepth
// has to match the template the translation chose, because the head, middle and tail searched for
// come from that template. The checks do not stop the test, so a wrong template shows up as a "no
// template" message.
GeneratedText Cut(const std::string& text, bool writesDepth = false) {
    const PixelTemplateParts& parts = GetPixelTemplateParts(writesDepth);
    GeneratedText cut;
    const size_t head = text.find(parts.head);
    EXPECT_NE(head, std::string::npos) << "no template head";
    cut.hashLine = text.substr(0, head);
    const size_t definitions = head + parts.head.size();
    // The search starts after the head, so a match inside the hash line or the head itself cannot
    // be taken for the middle.
    const size_t middle = text.find(parts.middle, definitions);
    EXPECT_NE(middle, std::string::npos) << "no template middle";
    cut.definitions = text.substr(definitions, middle - definitions);
    const size_t program = middle + parts.middle.size();
    EXPECT_TRUE(text.ends_with(parts.tail)) << "no template tail";
    // The length is what remains once the tail and everything up to the end of the middle are
    // taken off.
    cut.program = text.substr(program, text.size() - parts.tail.size() - program);
    return cut;
}

// All settings other than the texture modes keep their value-initialised state. Tests that need
// fog, specular, alpha kill, a bound texture or the mode adjustment set those fields afterwards.
PixelTranslationState State(uint32_t textureModes = 0) {
    PixelTranslationState state {};
    state.textureModes = textureModes;
    return state;
}

// One stage whose colour portion is given and whose alpha portion is discarded.
PixelShaderDefinition OneStage(uint32_t rgbInputs, uint32_t rgbOutputs) {
    // The alpha words stay zero. Outputs that all name register 0 keep nothing, which is what
    // makes the alpha portion a discarded one.
    PixelShaderDefinition definition {};
    definition.combinerCount = 1;
    definition.rgbInputs[0] = rgbInputs;
    definition.rgbOutputs[0] = rgbOutputs;
    return definition;
}

// Translates the definition and returns only the colour portion of stage 0. The leading line break
// and tab belong to the result, so expected texts start with them.
std::string StageLine(const PixelShaderDefinition& definition, const PixelTranslationState& state = State()) {
    const std::string program = Cut(TranslatePixelShader(definition, state).hlsl).program;
    const size_t start = program.find("\n\tstage = 0; ");
    // The alpha portion starts with this text, so the colour portion ends just before its line
    // break.
    const size_t end = program.find("\n\t/*    + */ ");
    EXPECT_NE(start, std::string::npos);
    return program.substr(start, end - start);
}

} // namespace

// The input word is read from the top byte down: 0x08 is A = t0, 0x04 is B = v0, and the two zero
// bytes are C and D. In the output word the nibble at bits 8 to 11 is the sum register, here 0xC =
// r0. The zero nibbles below it leave the two products without a destination, hence the two
// _discard arguments.
TEST(CombinerHlsl, TheStageZeroExample) {
    // r0 = t0 x v0: A = t0, B = v0, C = D = register 0, sum into r0.
    PixelShaderDefinition definition = OneStage(0x08040000, 0x00000C00);
    EXPECT_EQ(StageLine(definition),
              "\n\tstage = 0; xmma(_discard.rgb,_discard.rgb,r0.rgb, s_sat(t0.rgb),s_sat(v0.rgb),zero.rgb,zero.rgb, "
              "d_ident,tmp.rgb); // d0=s0*s1, d1=s2*s3, d2={s2*s3}+{s0*s1}");
}

// Checks the order of the whole program: four texture lines, the colour and alpha portions of the
// stage, then the final combiner. Only texture stages 0 and 1 also copy their alpha, into r0.a and
// r1.a.
TEST(CombinerHlsl, WholeProgramOfAStage) {
    PixelShaderDefinition definition = OneStage(0x08040000, 0x00000C00);
    // C and D stay register 0 without the alpha flag. A scalar portion then reads the blue
    // channel, so they are written zero.b and not zero.a.
    definition.alphaInputs[0] = Inputs(In(kT0, kAlpha), In(kV0, kAlpha | kUnsignedInvert));
    definition.alphaOutputs[0] = Out {.ab = kR1, .mapping = 2}.Word();
    const std::string program = Cut(TranslatePixelShader(definition, State(TextureModes(1, 0, 4, 5))).hlsl).program;
    EXPECT_EQ(program,
              "\n\tPS_TEXTUREMODES_PROJECT2D(0); r0.a = t0.a;"
              "\n\tPS_TEXTUREMODES_NONE(1); r1.a = t1.a;"
              "\n\tPS_TEXTUREMODES_PASSTHRU(2);"
              "\n\tPS_TEXTUREMODES_CLIPPLANE(3);"
              "\n\tstage = 0; xmma(_discard.rgb,_discard.rgb,r0.rgb, s_sat(t0.rgb),s_sat(v0.rgb),zero.rgb,zero.rgb, "
              "d_ident,tmp.rgb); // d0=s0*s1, d1=s2*s3, d2={s2*s3}+{s0*s1}"
              "\n\t/*    + */ xmma(r1.a,_discard.a,_discard.a, s_sat(t0.a),s_comp(v0.a),zero.b,zero.b, "
              "d_x2,tmp.a); // d0=s0*s1, d1=s2*s3, d2={s2*s3}+{s0*s1}"
              "\n    // Final combiner xfc generated from XD3D8 renderstates"
              "\n\txfc(s_sat(fog.aaa),s_sat(r0.rgb),s_sat(r0.rgb),zero.rgb,zero.rgb,zero.rgb,s_sat(r0.a)); // "
              "sum=r0+v1, prod=s4*s5, r0.rgb=s0*s1+{1-s0}*s2+s3, r0.a=s6.b");
}

// Packs several settings into each word, so that a field read from the wrong bits changes the
// expected text.
TEST(CombinerHlsl, Definitions) {
    PixelShaderDefinition definition {};
    // The low byte 0x03 is the stage count, bit 8 selects the MSB for the mux and bit 16 makes C1
    // unique per stage. Bit 12 is clear, so C0 is shared by the stages.
    definition.combinerCount = 0x00010103; // three stages, mux on the MSB, unique C1
    // One nibble per texture stage, lowest first, with bit 0 for x up to bit 3 for w; a set bit
    // gives GE and a clear one LT. Stage 0 has 0xF, all GE. Stage 1 has 0x5 = 0101, so x and z are
    // GE. Stage 2 has 0, all LT. Stage 3 has 0xA = 1010, so y and w are GE.
    definition.compareMode = 0x0000A05F;
    // Bits 16 to 19 give the source of stage 2, here 1, and bits 20 to 23 that of stage 3, here 3.
    // Stage 0 has no source and is written as -1.
    definition.inputTexture = 0x00310000;
    // The lowest nibble belongs to stage 1, since stage 0 has no dot mapping: 1 for stage 1, 3 for
    // stage 2 and 5 for stage 3.
    definition.dotMapping = 0x00000531;
    // The low byte of this word holds settings rather than an input: 0xA0 = 0x80 (clamp the sum) +
    // 0x20 (complement r0). The complement of v1, 0x40, is clear and comes out as an #undef.
    definition.finalCombinerInputsEFG = 0x000000A0; // clamp sum, complement r0
    PixelTranslationState state = State();
    // Alpha kill comes from the translation state and not from the definition.
    state.alphaKill[1] = state.alphaKill[3] = true;
    EXPECT_EQ(Cut(TranslatePixelShader(definition, state).hlsl).definitions,
              "\n#define ALPHAKILL {false, true, false, true}"
              "\n#define PS_COMBINERCOUNT 3"
              "\n#define PS_COMBINERCOUNT_SAME_C0 // not PS_COMBINERCOUNT_UNIQUE_C0"
              "\n#define PS_COMBINERCOUNT_UNIQUE_C1 // not PS_COMBINERCOUNT_SAME_C1"
              "\n#define PS_COMBINERCOUNT_MUX_MSB // not PS_COMBINERCOUNT_MUX_LSB"
              "\n#define PS_COMPAREMODE_0(in) CM_GE(in.x) CM_GE(in.y) CM_GE(in.z) CM_GE(in.w)"
              "\n#define PS_COMPAREMODE_1(in) CM_GE(in.x) CM_LT(in.y) CM_GE(in.z) CM_LT(in.w)"
              "\n#define PS_COMPAREMODE_2(in) CM_LT(in.x) CM_LT(in.y) CM_LT(in.z) CM_LT(in.w)"
              "\n#define PS_COMPAREMODE_3(in) CM_LT(in.x) CM_GE(in.y) CM_LT(in.z) CM_GE(in.w)"
              "\nstatic const int PS_INPUTTEXTURE_[4] = { -1, 0, 1, 3 };"
              "\n#define PS_DOTMAPPING_1 PS_DOTMAPPING_MINUS1_TO_1_D3D"
              "\n#define PS_DOTMAPPING_2 PS_DOTMAPPING_MINUS1_TO_1"
              "\n#define PS_DOTMAPPING_3 PS_DOTMAPPING_HILO_HEMISPHERE_D3D"
              "\n#undef PS_FINALCOMBINERSETTING_COMPLEMENT_V1"
              "\n#define PS_FINALCOMBINERSETTING_COMPLEMENT_R0"
              "\n#define PS_FINALCOMBINERSETTING_CLAMP_SUM"
              "\n");
}

TEST(CombinerHlsl, StageCountZeroWritesNoFlagsAndNoStages) {
    PixelShaderDefinition definition {};
    definition.combinerCount = 0x00011100; // flags without stages
    const GeneratedText text = Cut(TranslatePixelShader(definition, State()).hlsl);
    // The compare modes directly follow the count, so none of the three flags set in the word
    // leaves a line between them.
    EXPECT_NE(text.definitions.find("\n#define PS_COMBINERCOUNT 0\n#define PS_COMPAREMODE_0"), std::string::npos);
    EXPECT_EQ(text.definitions.find("UNIQUE"), std::string::npos);
    EXPECT_EQ(text.definitions.find("MUX"), std::string::npos);
    EXPECT_EQ(text.program.find("stage = "), std::string::npos);
    // Texture lines and the final combiner do not depend on the stage count and are still written.
    EXPECT_NE(text.program.find("\n\tPS_TEXTUREMODES_NONE(3);"), std::string::npos);
    EXPECT_NE(text.program.find("\n\txfc("), std::string::npos);
}

TEST(CombinerHlsl, DefaultFinalCombiner) {
    struct Case {
        bool fog, specular;
        const char* call;
    };
    const Case cases[] = {
        {false, false, "xfc(s_sat(fog.aaa),s_sat(r0.rgb),s_sat(r0.rgb),zero.rgb,zero.rgb,zero.rgb,s_sat(r0.a)"},
        {true, false, "xfc(s_sat(fog.aaa),s_sat(r0.rgb),s_sat(fog.rgb),zero.rgb,zero.rgb,zero.rgb,s_sat(r0.a)"},
        {false, true, "xfc(s_sat(fog.aaa),s_sat(r0.rgb),s_sat(r0.rgb),s_sat(v1.rgb),zero.rgb,zero.rgb,s_sat(r0.a)"},
    };
    for (const Case& c : cases) {
        PixelTranslationState state = State();
        state.fogEnable = c.fog;
        state.specularEnable = c.specular;
        const std::string program = Cut(TranslatePixelShader(PixelShaderDefinition {}, state).hlsl).program;
        EXPECT_TRUE(program.ends_with("\n    // Final combiner xfc generated from XD3D8 renderstates\n\t" +
                                      std::string(c.call) + std::string(kXfcComment)))
            << program;
    }
}

// In the final combiner the constants are written FC0 and FC1, whereas a stage writes C0 and C1.
// The alpha flag replicates alpha for a colour input, as in r0.aaa, but G is a scalar and reads
// v1.a alone.
TEST(CombinerHlsl, DefinedFinalCombiner) {
    PixelShaderDefinition definition {};
    definition.finalCombinerInputsABCD = Inputs(In(kC0), In(kR0, kAlpha | kUnsignedInvert), In(kSum), In(kProd));
    // E, F and G fill the upper three bytes in that order. The signed mappings are written without
    // a saturating macro: -FC1.rgb for the negated one and a bare t2.rgb for the identity.
    definition.finalCombinerInputsEFG = Inputs(In(kC1, kSignedNegate), In(kT2, kSignedIdentity), In(kV1, kAlpha));
    const std::string program = Cut(TranslatePixelShader(definition, State()).hlsl).program;
    EXPECT_TRUE(program.ends_with("\n    // Final combiner xfc was defined in the shader"
                                  "\n\txfc(s_sat(FC0.rgb),s_comp(r0.aaa),s_sat(sum.rgb),s_sat(prod.rgb),-FC1.rgb,"
                                  "t2.rgb,s_sat(v1.a)" +
                                  std::string(kXfcComment)))
        << program;
}

// A portion whose results go nowhere is reduced to a comment. A single dot product is enough to
// lose the sum output, so a sum register alone does not keep the portion alive.
TEST(CombinerHlsl, DiscardedPortions) {
    // All three outputs are register 0.
    PixelShaderDefinition definition = OneStage(0x08040000, 0x00000000);
    EXPECT_EQ(StageLine(definition), "\n\tstage = 0; // discarded");
    // Dot products have no third output: a sum register does not keep them.
    definition.rgbOutputs[0] = Out {.sum = kR0, .abDot = true}.Word();
    EXPECT_EQ(StageLine(definition), "\n\tstage = 0; // discarded");
    definition.rgbOutputs[0] = Out {.sum = kR0, .cdDot = true}.Word();
    EXPECT_EQ(StageLine(definition), "\n\tstage = 0; // discarded");
    // The alpha portion of the example stage is discarded too.
    const std::string program = Cut(TranslatePixelShader(OneStage(0x08040000, 0x00000C00), State()).hlsl).program;
    EXPECT_NE(program.find("\n\t/*    + */ // discarded\n"), std::string::npos);
}

// The macro name follows the output flags. After the x comes one letter for AB and one for CD, d
// for a dot product and m for a multiplication. Only when both are multiplications is there a
// third letter, a for the sum or c for the mux, along with a third output and the tmp argument.
TEST(CombinerHlsl, Operations) {
    struct Case {
        Out out;
        const char* line;
    };
    const uint32_t inputs = Inputs(In(kT0), In(kT1), In(kV0), In(kV1));
    const Case cases[] = {
        {{.ab = kR0, .cd = kR1, .abDot = true, .cdDot = true},
         "xdd(r0.rgb,r1.rgb, s_sat(t0.rgb),s_sat(t1.rgb),s_sat(v0.rgb),s_sat(v1.rgb), d_ident); "
         "// d0=s0 dot s1, d1=s2 dot s3"},
        {{.ab = kR0, .cd = kT3, .mapping = 3, .abDot = true},
         "xdm(r0.rgb,t3.rgb, s_sat(t0.rgb),s_sat(t1.rgb),s_sat(v0.rgb),s_sat(v1.rgb), d_bx2); "
         "// d0=s0 dot s1, d1=s2*s3"},
        {{.ab = kV0, .cd = kR1, .mapping = 7, .cdDot = true},
         "xmd(v0.rgb,r1.rgb, s_sat(t0.rgb),s_sat(t1.rgb),s_sat(v0.rgb),s_sat(v1.rgb), d_bd2); "
         "// d0=s0*s1, d1=s2 dot s3"},
        {{.sum = kR0, .mapping = 4, .mux = true},
         "xmmc(_discard.rgb,_discard.rgb,r0.rgb, s_sat(t0.rgb),s_sat(t1.rgb),s_sat(v0.rgb),s_sat(v1.rgb), "
         "d_x4,tmp.rgb); // d0=s0*s1, d1=s2*s3, d2={r0.a>0.5}?{s2*s3}:{s0*s1}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StageLine(OneStage(inputs, c.out.Word())), "\n\tstage = 0; " + std::string(c.line));
    }
    // Indexed by the value of the mapping field, so the order of the names is part of what is
    // tested.
    const char* kMappings[] = {"d_ident", "d_bias", "d_x2", "d_bx2", "d_x4", "d_bx4", "d_d2", "d_bd2"};
    for (uint32_t mapping = 0; mapping < 8; ++mapping) {
        const std::string line = StageLine(OneStage(inputs, Out {.sum = kR0, .mapping = mapping}.Word()));
        EXPECT_NE(line.find(std::string(" ") + kMappings[mapping] + ",tmp.rgb"), std::string::npos) << line;
    }
}

// Register 0 reads as zero, so its mapping is worked out during translation and written as a
// constant. Inverting gives 1-0 = one, expanding gives 2*0-1 = -one and its negation one, and the
// half bias gives 0-0.5 = -half_ and its negation half_. Both signed mappings leave zero. Other
// registers keep their name inside the macro of the mapping, and register 6, which has no name, is
// written as ?r6?.
TEST(CombinerHlsl, InputForms) {
    struct Case {
        uint32_t input;
        const char* text;
    };
    // Register 0 by mapping, then a register by mapping, colour rows.
    const Case cases[] = {
        {In(kZero, kUnsignedIdentity), "zero.rgb"},
        {In(kZero, kUnsignedInvert), "one.rgb"},
        {In(kZero, kExpandNormal), "-one.rgb"},
        {In(kZero, kExpandNegate), "one.rgb"},
        {In(kZero, kHalfBiasNormal), "-half_.rgb"},
        {In(kZero, kHalfBiasNegate), "half_.rgb"},
        {In(kZero, kSignedIdentity), "zero.rgb"},
        {In(kZero, kSignedNegate), "zero.rgb"},
        {In(kC0), "s_sat(C0.rgb)"},
        {In(kC1, kUnsignedInvert), "s_comp(C1.rgb)"},
        {In(kFog, kExpandNormal), "s_bx2(fog.rgb)"},
        {In(kV0, kExpandNegate), "s_negbx2(v0.rgb)"},
        {In(kV1, kHalfBiasNormal), "s_bias(v1.rgb)"},
        {In(kT2, kHalfBiasNegate), "s_negbias(t2.rgb)"},
        {In(kT3, kSignedIdentity), "t3.rgb"},
        {In(kR1, kSignedNegate), "-r1.rgb"},
        {In(kR0, kAlpha), "s_sat(r0.aaa)"},
        {In(6), "s_sat(?r6?.rgb)"},
        {In(kSum), "s_sat(sum.rgb)"},
        {In(kProd, kAlpha), "s_sat(prod.aaa)"},
    };
    for (const Case& c : cases) {
        // The tested input is A and v0 is B. Searching from the last output up to B pins down the
        // whole of A, so one.rgb cannot be matched inside -one.rgb.
        const std::string line = StageLine(OneStage(Inputs(c.input, In(kV0)), Out {.sum = kR0}.Word()));
        EXPECT_NE(line.find(std::string("r0.rgb, ") + c.text + ",s_sat(v0.rgb),"), std::string::npos) << line;
    }
}

// Copying blue to alpha makes the destination of that product four components wide, and its two
// inputs must widen with it: .rgb becomes .rgbb and .aaa becomes .aaaa. The other product keeps
// three components. In the first case tmp widens to .rgba as well.
TEST(CombinerHlsl, BlueToAlphaRows) {
    const uint32_t inputs = Inputs(In(kT0), In(kR1, kAlpha), In(kV0), In(kT1, kAlpha));
    EXPECT_EQ(StageLine(OneStage(inputs, Out {.ab = kR0, .cd = kR1, .abBlueToAlpha = true}.Word())),
              "\n\tstage = 0; xmma(r0.rgba,r1.rgb,_discard.rgb, s_sat(t0.rgbb),s_sat(r1.aaaa),s_sat(v0.rgb),"
              "s_sat(t1.aaa), d_ident,tmp.rgba); // d0=s0*s1, d1=s2*s3, d2={s2*s3}+{s0*s1}");
    // Here the flag is on CD, so C, D and r1 widen while A, B and r0 do not. Dot products take no
    // tmp argument.
    EXPECT_EQ(StageLine(OneStage(
                  inputs, Out {.ab = kR0, .cd = kR1, .abDot = true, .cdDot = true, .cdBlueToAlpha = true}.Word())),
              "\n\tstage = 0; xdd(r0.rgb,r1.rgba, s_sat(t0.rgb),s_sat(r1.aaa),s_sat(v0.rgbb),s_sat(t1.aaaa), "
              "d_ident); // d0=s0 dot s1, d1=s2 dot s3");
}

// The expand and half-bias mappings have no macro in the final combiner and are written as N/A.
// The EFG word is zero here, yet the call is still taken from the definition because ABCD is not.
// E and F then become zero.rgb, and G becomes zero.b because its alpha flag is clear.
TEST(CombinerHlsl, FinalCombinerMappingsTheHardwareLacks) {
    PixelShaderDefinition definition {};
    definition.finalCombinerInputsABCD =
        Inputs(In(kV0, kExpandNormal), In(kV0, kExpandNegate), In(kV0, kHalfBiasNormal), In(kV0, kHalfBiasNegate));
    const std::string program = Cut(TranslatePixelShader(definition, State()).hlsl).program;
    EXPECT_NE(program.find("xfc(N/A(v0.rgb),N/A(v0.rgb),N/A(v0.rgb),N/A(v0.rgb),zero.rgb,zero.rgb,zero.b)"),
              std::string::npos)
        << program;
}

// The mode written for a stage depends on the kind of texture bound to it: 0 for none, 3 for 2D, 4
// for a volume and 5 for a cube map. Without the adjustment only a cube map changes a mode, and
// only modes 1 and 13. With it, an unbound stage becomes NONE whatever its mode, the plain
// sampling modes 1 to 3 follow the texture, and 13 and 14 choose between the cube and 3D forms.
// For example, mode 3 with a volume is written as PROJECT3D.
TEST(CombinerHlsl, TextureModeFixUps) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t kind;
        bool adjust;
        const char* written;
    };
    const Case cases[] = {
        {"cube map bound to PROJECT2D", 1, 5, false, "PS_TEXTUREMODES_CUBEMAP"},
        {"cube map bound to DOT_STR_3D", 13, 5, false, "PS_TEXTUREMODES_DOT_STR_CUBE"},
        {"cube map bound to PROJECT3D stays", 2, 5, false, "PS_TEXTUREMODES_PROJECT3D"},
        {"volume bound to PROJECT2D stays", 1, 4, false, "PS_TEXTUREMODES_PROJECT2D"},
        {"no texture, no adjust", 1, 0, false, "PS_TEXTUREMODES_PROJECT2D"},
        {"adjust: no texture gives NONE", 1, 0, true, "PS_TEXTUREMODES_NONE"},
        {"adjust: no texture, any mode", 17, 0, true, "PS_TEXTUREMODES_NONE"},
        {"adjust: cube", 2, 5, true, "PS_TEXTUREMODES_CUBEMAP"},
        {"adjust: volume", 3, 4, true, "PS_TEXTUREMODES_PROJECT3D"},
        {"adjust: 2D", 3, 3, true, "PS_TEXTUREMODES_PROJECT2D"},
        {"adjust: dot cube", 13, 5, true, "PS_TEXTUREMODES_DOT_STR_CUBE"},
        {"adjust: dot 3D", 14, 3, true, "PS_TEXTUREMODES_DOT_STR_3D"},
        {"adjust: other modes stay", 9, 3, true, "PS_TEXTUREMODES_DOT_ST"},
    };
    for (const Case& c : cases) {
        // The mode under test goes to stage 1, so the same stage's textureKind is set below and
        // its line is searched for. The r1.a copy is there even when the mode becomes NONE.
        PixelTranslationState state = State(TextureModes(0, c.mode));
        state.textureKind[1] = c.kind;
        state.textureModeAdjust = c.adjust;
        const std::string program = Cut(TranslatePixelShader(PixelShaderDefinition {}, state).hlsl).program;
        EXPECT_NE(program.find("\n\t" + std::string(c.written) + "(1); r1.a = t1.a;"), std::string::npos)
            << c.name << "\n"
            << program;
    }
    // This is not a test for a nonzero value: 1 leaves the adjustment off, 0x100 turns it on.
    EXPECT_FALSE(TextureModeAdjustFromRenderState(1));
    EXPECT_TRUE(TextureModeAdjustFromRenderState(0x100));
}

TEST(CombinerHlsl, TextureModesComeFromTheState) {
    // Word 54 of the definition is replaced by D3DRS_PSTEXTUREMODES, also in
    // the hash.
    PixelShaderDefinition definition {};
    definition.textureModes = TextureModes(3, 3, 3, 3);
    // The modes differ from the definition's in every stage, so the expected lines can only come
    // from the state.
    const PixelShaderTranslation translation = TranslatePixelShader(definition, State(TextureModes(4, 0, 1, 2)));
    EXPECT_NE(translation.hlsl.find("\n\tPS_TEXTUREMODES_PASSTHRU(0); r0.a = t0.a;\n\tPS_TEXTUREMODES_NONE(1);"),
              std::string::npos);
    // The expected hash runs over the whole definition after the replacement. The stage constants
    // are already zero here and need no clearing.
    PixelShaderDefinition replaced = definition;
    replaced.textureModes = TextureModes(4, 0, 1, 2);
    EXPECT_EQ(translation.hash, XXH3_64bits(&replaced, sizeof(replaced)));
}

// Definitions that differ only in the stage constants give the same text and the same hash, so
// they can share one translated shader.
TEST(CombinerHlsl, HashLeavesOutTheStageConstants) {
    PixelShaderDefinition a = OneStage(0x08040000, 0x00000C00);
    PixelShaderDefinition b = a;
    for (uint32_t i = 0; i < 8; ++i) {
        a.constant0[i] = 0x11111111 * i;
        b.constant1[i] = 0xFF0000FF - i;
    }
    const PixelShaderTranslation ta = TranslatePixelShader(a, State(1)), tb = TranslatePixelShader(b, State(1));
    EXPECT_EQ(ta.hash, tb.hash);
    EXPECT_EQ(ta.hlsl, tb.hlsl);
    // Rebuilds what is hashed: the stage constants cleared and the texture modes taken from the
    // state. Only constant0 needs clearing, because the constant1 of a was never set.
    PixelShaderDefinition zeroed = a;
    std::memset(zeroed.constant0, 0, sizeof(zeroed.constant0));
    zeroed.textureModes = 1;
    EXPECT_EQ(ta.hash, XXH3_64bits(&zeroed, sizeof(zeroed)));
    // The hash can be had from the untouched definition and the texture modes alone, without
    // translating. Both routes must agree.
    EXPECT_EQ(HashPixelShaderDefinition(a, 1), ta.hash);
    // The hash line leads the text, in lower-case hexadecimal without
    // leading zeros.
    EXPECT_EQ(Cut(ta.hlsl).hashLine, fmt::format("// Shader hash: {:x}\n\n", ta.hash));
    // Any other word changes the hash.
    b = a;
    // The final combiner constants do count towards the hash, unlike the constants of the stages.
    b.finalCombinerConstant0 = 1;
    EXPECT_NE(TranslatePixelShader(b, State(1)).hash, ta.hash);
}

// The generator receives the hash separately from the decoded definition. Zero means no hash line,
// so the text opens with the template head; 0x1A2B is written as 1a2b.
TEST(CombinerHlsl, HashZeroWritesNoHashLine) {
    const std::string text = GeneratePixelShaderHlsl(TranslatePixelShader({}, State()).decoded, 0);
    EXPECT_TRUE(text.starts_with(GetPixelTemplateParts(false).head));
    EXPECT_TRUE(GeneratePixelShaderHlsl(TranslatePixelShader({}, State()).decoded, 0x1A2B)
                    .starts_with("// Shader hash: 1a2b\n\n"));
}

// Mode 10 in stage 2 selects the template that defines XBOX_WRITES_DEPTH. Replacing only that mode
// with 9 brings back the ordinary one. Calling Cut with true also checks that the head, middle and
// tail are those of the depth template.
TEST(CombinerHlsl, DotZwTakesTheTemplateThatWritesDepth) {
    const std::string depth = TranslatePixelShader({}, State(TextureModes(1, 17, 10))).hlsl;
    EXPECT_TRUE(Cut(depth, true).definitions.starts_with("\n#define ALPHAKILL"));
    EXPECT_NE(depth.find("\n\n#define XBOX_WRITES_DEPTH\n"), std::string::npos);
    EXPECT_EQ(TranslatePixelShader({}, State(TextureModes(1, 17, 9))).hlsl.find("#define XBOX_WRITES_DEPTH"),
              std::string::npos);
}

// Joining the pieces with the markers between them must give back the template exactly, so the
// split loses and adds nothing.
TEST(PixelShaderTemplate, SplitAtTheTwoMarkers) {
    const std::string_view text = PixelTemplateHlsl();
    const PixelTemplateParts parts = SplitPixelShaderTemplate(text);
    EXPECT_EQ(parts.head + std::string(kHardcodedStateMarker) + parts.middle + std::string(kPixelProgramMarker) +
                  parts.tail,
              text);
    EXPECT_FALSE(parts.head.empty() || parts.middle.empty() || parts.tail.empty());
    // The program goes inside main: its last code line before the marker
    // is indented, and that indentation stays with the middle piece.
    EXPECT_TRUE(parts.middle.ends_with("\n"));

    struct Case {
        const char* text;
        const char* head;
        const char* middle;
        const char* tail;
    };
    // A marker includes its line end, so the piece after it starts on the next line, while
    // indentation before it stays with the piece in front. Without the state marker the head is
    // empty and the text up to the program marker becomes the middle. Without the program marker
    // the middle is empty and the rest is the tail. A marker with no line end is not recognised,
    // so that whole text lands in the tail.
    const Case cases[] = {
        {"a\n// <HARDCODED STATE GOES HERE>\nb\n  // <XBOX SHADER PROGRAM GOES HERE>\nc", "a\n", "b\n  ", "c"},
        {"no markers", "", "", "no markers"},
        {"a\n// <XBOX SHADER PROGRAM GOES HERE>\nc", "", "a\n", "c"},
        {"a\n// <HARDCODED STATE GOES HERE>\nb", "a\n", "", "b"},
        {"// <HARDCODED STATE GOES HERE>", "", "", "// <HARDCODED STATE GOES HERE>"}, // no line end
    };
    for (const Case& c : cases) {
        const PixelTemplateParts split = SplitPixelShaderTemplate(c.text);
        EXPECT_EQ(split.head, c.head) << c.text;
        EXPECT_EQ(split.middle, c.middle) << c.text;
        EXPECT_EQ(split.tail, c.tail) << c.text;
    }
}

// Values that have no HLSL form are still translated, into a visible placeholder such as ?r7?. The
// error appears only when the text is compiled: no blob, a failed status and a message.
TEST(CombinerHlsl, TextsTheCombinersDoNotAllowFailCleanly) {
    struct Case {
        const char* name;
        PixelShaderDefinition definition;
        uint32_t textureModes;
        const char* written;
    };
    // The half-bias mapping is valid for a stage input but not for a final combiner input, so it
    // is placed in ABCD.
    PixelShaderDefinition finalBias {};
    finalBias.finalCombinerInputsABCD = Inputs(In(kV0, kHalfBiasNormal), In(kR0));
    const Case cases[] = {
        {"register 6", OneStage(Inputs(In(6), In(kV0)), Out {.sum = kR0}.Word()), 0, "?r6?"},
        {"register 7 as an output", OneStage(Inputs(In(kT0), In(kV0)), Out {.ab = 7}.Word()), 0, "?r7?"},
        {"a final input mapping the hardware lacks", finalBias, 0, "N/A"},
        {"a texture mode past the table", PixelShaderDefinition {}, TextureModes(0, 25), "?texturemode25?"},
    };
    for (const Case& c : cases) {
        const PixelShaderTranslation translation = TranslatePixelShader(c.definition, State(c.textureModes));
        EXPECT_NE(translation.hlsl.find(c.written), std::string::npos) << c.name;
        Error error;
        // The compiler's message goes to stderr as well as into the error. The capture has to
        // start before the compile and be collected in the same pass, because googletest allows
        // only one stderr capture at a time.
        testing::internal::CaptureStderr();
        const std::shared_ptr<HlslBlob> blob = CompilePixelShaderHlsl(translation.hlsl, true, &error);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(blob, nullptr) << c.name;
        EXPECT_TRUE(error.IsSet()) << c.name;
        EXPECT_EQ(error.Code(), kHlslStatusFailed) << c.name;
        EXPECT_FALSE(printed.empty()) << c.name;
        EXPECT_EQ(printed, error.Message()) << c.name;
    }
    // The same definitions made valid compile.
    EXPECT_NE(CompilePixelShaderHlsl(TranslatePixelShader({}, State(TextureModes(1))).hlsl, true), nullptr);
}

// Passing false as the second argument asks for DXIL. The result is a null blob and the same
// failed status as for text that does not compile, so callers can handle both in one way.
TEST(CombinerHlsl, DxilCannotBeMadeHere) {
    Error error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CompilePixelShaderHlsl(TranslatePixelShader({}, State()).hlsl, false, &error), nullptr);
    // The captured text is dropped. The call is still needed to end the capture and restore
    // stderr.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.Code(), kHlslStatusFailed);
}
