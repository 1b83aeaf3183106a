/*
 * Turns a pixel-shader definition into HLSL text and compiles it. TranslatePixelShader decodes the
 * words, patches the decoded record from the bound textures and render states, hashes the
 * definition and then has the text written. The writers see only the patched record, so a fix-up
 * has to land in it before the text is generated. The text is the template's head, the generated
 * definitions, its middle, the program lines and its tail. Constant tables, indexed by the decoded
 * codes, supply the spelling of registers, mappings and operations.
 */
#include "gpu/translate/combiner_hlsl.h"

#include <array>
#include <cstring>
#include <string_view>

#include <fmt/format.h>
#include <xxhash.h>

#include "gpu/translate/pixel_shader_template.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_program_hlsl.h"

namespace {

// clang-format off
// Register names by register code.
constexpr std::array<std::string_view, static_cast<size_t>(CombinerRegister::Count)> kRegisterNames = {
    "_discard", "C0", "C1", "fog", "v0", "v1", "?r6?", "?r7?", "t0", "t1", "t2", "t3", "r0", "r1", "sum", "prod",
    "FC0", "FC1"};

// The combiner operations and the comment written after each call.
enum class CombinerOp : uint32_t { Xdd, Xdm, Xmd, Xmma, Xmmc, Xfc, Count };
// The name is the call written into the HLSL; the comment follows it on the same line as a reading
// aid and has no effect on the shader.
struct CombinerOpText {
    std::string_view name;
    std::string_view comment;
};
// Indexed by CombinerOp, so the rows must keep the order of its enumerators. In the comments s0,
// s1 and so on are the inputs in the order written, d0 to d2 the outputs.
constexpr std::array<CombinerOpText, static_cast<size_t>(CombinerOp::Count)> kOps = {{
    {"xdd", "d0=s0 dot s1, d1=s2 dot s3"},
    {"xdm", "d0=s0 dot s1, d1=s2*s3"},
    {"xmd", "d0=s0*s1, d1=s2 dot s3"},
    {"xmma", "d0=s0*s1, d1=s2*s3, d2={s2*s3}+{s0*s1}"},
    {"xmmc", "d0=s0*s1, d1=s2*s3, d2={r0.a>0.5}?{s2*s3}:{s0*s1}"},
    {"xfc", "sum=r0+v1, prod=s4*s5, r0.rgb=s0*s1+{1-s0}*s2+s3, r0.a=s6.b"},
}};

// Input forms by input mapping / 0x20: the constant of a register-0 input, the
// function of a combiner-stage input and of a final-combiner input (empty:
// written bare; "-": written with a leading minus).
struct InputForm {
    // Stands for the whole operand, because register 0 has a fixed value once mapped: inverting 0
    // gives one, expanding it (2 x 0 - 1) gives -one.
    std::string_view zeroRegister;
    std::string_view stage;
    // "N/A" marks a mapping the final combiner does not have. It is written like a function name,
    // so the text fails to compile and no other mapping is used silently.
    std::string_view final;
};
// The row is the mapping divided by 0x20: 0xA0 is row 5, s_negbias in a stage.
constexpr std::array<InputForm, 8> kInputForms = {{
    {"zero", "s_sat", "s_sat"},
    {"one", "s_comp", "s_comp"},
    {"-one", "s_bx2", "N/A"},
    {"one", "s_negbx2", "N/A"},
    {"-half_", "s_bias", "N/A"},
    {"half_", "s_negbias", "N/A"},
    {"zero", "", ""},
    {"zero", "-", "-"},
}};

// Channel suffixes by row (0 one component, 1 three, 2 four) for the colour
// and the alpha channel; write masks by row.
constexpr std::array<std::array<std::string_view, 2>, 3> kChannelSuffixes = {{
    {".b", ".a"}, {".rgb", ".aaa"}, {".rgbb", ".aaaa"}}};
// Used with the same row as the suffixes: on row 2 the mask .rgba is filled from .rgbb, which is
// how blue reaches alpha.
constexpr std::array<std::string_view, 3> kWriteMasks = {".a", ".rgb", ".rgba"};

// Output mappings by outputMapping / 8.
constexpr std::array<std::string_view, 8> kOutputMappings = {
    "d_ident", "d_bias", "d_x2", "d_bx2", "d_x4", "d_bx4", "d_d2", "d_bd2"};
// clang-format on

constexpr uint32_t kMappingStep = 0x20;
constexpr uint32_t kOutputMappingStep = 0x08;
constexpr uint32_t kAlphaBlendEnableAdjustBit = 8;

// Rows of the channel suffixes and write masks: one component (the alpha
// portion) and three (the colour portion); a blue-to-alpha output adds one.
constexpr uint32_t kAlphaRow = 0, kColorRow = 1;

enum class InputColumn { Stage, Final };

// A code past the table gives text that is no HLSL identifier, so it ends in a compile error and
// not in a read outside the array.
std::string_view RegisterName(uint32_t reg) {
    return reg < kRegisterNames.size() ? kRegisterNames[reg] : "?register?";
}

// Writes one operand without a separator; the caller adds the commas. On the colour row of a
// stage, C0 with the alpha channel and mapping 0x20 becomes s_comp(C0.aaa), and R0 with the colour
// channel and mapping 0xE0 becomes -r0.rgb.
void AppendInput(std::string& out, const CombinerInput& input, uint32_t row, InputColumn column) {
    // The channel is kept as 0 or 0x10, so the comparison turns it into column 0 or 1.
    const std::string_view suffix = kChannelSuffixes[row][input.channel != 0];
    const InputForm& form = kInputForms[(input.mapping / kMappingStep) & 7];
    if (input.reg == static_cast<uint32_t>(CombinerRegister::Zero)) {
        out += form.zeroRegister;
        out += suffix;
        return;
    }
    const std::string_view function = column == InputColumn::Stage ? form.stage : form.final;
    if (function.empty() || function == "-") {
        out += function;
        out += RegisterName(input.reg);
        out += suffix;
        return;
    }
    out += function;
    out += '(';
    out += RegisterName(input.reg);
    out += suffix;
    out += ')';
}

// A dot product on either side leaves no third output, so the dot flags are tested first and mux
// counts only when both are clear.
CombinerOp PortionOp(const CombinerStageHalf& half) {
    if (half.abDotProduct) return half.cdDotProduct ? CombinerOp::Xdd : CombinerOp::Xdm;
    if (half.cdDotProduct) return CombinerOp::Xmd;
    return half.mux ? CombinerOp::Xmmc : CombinerOp::Xmma;
}

// Writes one portion as a single call: outputs first, then A, B, C, D and the output mapping, plus
// a tmp argument when there is a third output. A colour portion with AB to R0 and the other
// outputs discarded starts with xmma(r0.rgb,_discard.rgb,_discard.rgb.
void AppendPortion(std::string& out, const CombinerStageHalf& half, uint32_t rowBase) {
    const CombinerOp op = PortionOp(half);
    const bool third = op == CombinerOp::Xmma || op == CombinerOp::Xmmc;
    // With every output on register 0 the call would have no effect, so a comment takes its place.
    // The dot operations write no sum, so their sumOutput is ignored. The caller's next piece
    // starts with a newline, which ends the comment.
    if (half.abOutput == 0 && half.cdOutput == 0 && (!third || half.sumOutput == 0)) {
        out += "// discarded";
        return;
    }
    // Each pair has its own blue-to-alpha flag, so A and B follow the AB row and C and D the CD
    // row. The third output has no such flag and keeps the row of the portion.
    const uint32_t ra = rowBase + half.abBlueToAlpha, rc = rowBase + half.cdBlueToAlpha;
    const CombinerOpText& text = kOps[static_cast<size_t>(op)];
    out += text.name;
    out += '(';
    out += RegisterName(half.abOutput);
    out += kWriteMasks[ra];
    out += ',';
    out += RegisterName(half.cdOutput);
    out += kWriteMasks[rc];
    if (third) {
        out += ',';
        out += RegisterName(half.sumOutput);
        out += kWriteMasks[rowBase];
    }
    out += ", ";
    for (const CombinerInput* input : {&half.inputA, &half.inputB}) {
        AppendInput(out, *input, ra, InputColumn::Stage);
        out += ',';
    }
    for (const CombinerInput* input : {&half.inputC, &half.inputD}) {
        AppendInput(out, *input, rc, InputColumn::Stage);
        out += ',';
    }
    out += ' ';
    // The mapping moves in steps of 8: 0x18 / 8 = 3 gives d_bx2.
    out += kOutputMappings[(half.outputMapping / kOutputMappingStep) & 7];
    if (third) {
        out += ",tmp";
        out += kWriteMasks[ra];
    }
    out += "); // ";
    out += text.comment;
}

std::string TextureModeName(uint32_t mode) {
    std::string_view name = PixelTextureModeName(mode);
    // Values past the modes are no mode: a name that does not compile.
    return name.empty() ? fmt::format("?texturemode{}?", mode) : std::string(name);
}

void AppendFlagLine(std::string& out, bool set, std::string_view name, std::string_view other) {
    out += "\n#define ";
    out += set ? name : other;
    out += " // not ";
    out += set ? other : name;
}

// A clear setting is undefined explicitly, so a definition earlier in the text cannot leave it on.
void AppendSettingLine(std::string& out, bool set, std::string_view name) {
    out += set ? "\n#define " : "\n#undef ";
    out += name;
}

// Each piece brings its newline in front and the last line stays open, so the caller has to end it
// before more text follows.
void AppendDefinitions(std::string& out, const DecodedPixelShader& decoded) {
    out += "\n#define ALPHAKILL {";
    for (uint32_t s = 0; s < kPixelTextureStageCount; ++s) {
        out += decoded.alphaKill[s] ? "true" : "false";
        out += s + 1 < kPixelTextureStageCount ? ", " : "}";
    }
    out += "\n#define PS_COMBINERCOUNT ";
    out += std::to_string(decoded.stageCount);
    if (decoded.stageCount != 0) {
        AppendFlagLine(out, decoded.uniqueC0, "PS_COMBINERCOUNT_UNIQUE_C0", "PS_COMBINERCOUNT_SAME_C0");
        AppendFlagLine(out, decoded.uniqueC1, "PS_COMBINERCOUNT_UNIQUE_C1", "PS_COMBINERCOUNT_SAME_C1");
        AppendFlagLine(out, decoded.muxMsb, "PS_COMBINERCOUNT_MUX_MSB", "PS_COMBINERCOUNT_MUX_LSB");
    }
    static constexpr char kComponents[] = "xyzw";
    for (uint32_t s = 0; s < kPixelTextureStageCount; ++s) {
        out += "\n#define PS_COMPAREMODE_";
        out += std::to_string(s);
        out += "(in)";
        for (uint32_t c = 0; c < 4; ++c) {
            out += decoded.compareMode[s][c] ? " CM_GE(in." : " CM_LT(in.";
            out += kComponents[c];
            out += ')';
        }
    }
    // Stage 0 has no earlier stage to read from, so its -1 is fixed text. The doubled braces are
    // fmt's escape for single ones.
    out += fmt::format("\nstatic const int PS_INPUTTEXTURE_[4] = {{ -1, {}, {}, {} }};", decoded.inputTexture[1],
                       decoded.inputTexture[2], decoded.inputTexture[3]);
    for (uint32_t s = 1; s < kPixelTextureStageCount; ++s) {
        out += "\n#define PS_DOTMAPPING_";
        out += std::to_string(s);
        out += ' ';
        out += PixelDotMappingName(decoded.dotMapping[s] & 7);
    }
    AppendSettingLine(out, decoded.complementV1, "PS_FINALCOMBINERSETTING_COMPLEMENT_V1");
    AppendSettingLine(out, decoded.complementR0, "PS_FINALCOMBINERSETTING_COMPLEMENT_R0");
    AppendSettingLine(out, decoded.clampSum, "PS_FINALCOMBINERSETTING_CLAMP_SUM");
}

void AppendProgram(std::string& out, const DecodedPixelShader& decoded) {
    for (uint32_t s = 0; s < kPixelTextureStageCount; ++s) {
        out += "\n\t";
        out += TextureModeName(decoded.textureMode[s]);
        out += '(';
        out += std::to_string(s);
        out += ");";
        // The alphas of r0 and r1 are preset from t0 and t1 once those are fetched, and before a
        // combiner stage can read them.
        if (s == 0) out += " r0.a = t0.a;";
        if (s == 1) out += " r1.a = t1.a;";
    }
    for (uint32_t i = 0; i < decoded.stageCount; ++i) {
        out += "\n\tstage = ";
        out += std::to_string(i);
        out += "; ";
        AppendPortion(out, decoded.stages[i].rgb, kColorRow);
        out += "\n\t/*    + */ ";
        AppendPortion(out, decoded.stages[i].alpha, kAlphaRow);
    }
    out += decoded.finalCombinerDefined ? "\n    // Final combiner xfc was defined in the shader"
                                        : "\n    // Final combiner xfc generated from XD3D8 renderstates";
    const CombinerOpText& xfc = kOps[static_cast<size_t>(CombinerOp::Xfc)];
    out += "\n\t";
    out += xfc.name;
    out += '(';
    for (uint32_t i = 0; i < 7; ++i) {
        if (i > 0) out += ',';
        // A to F are three components wide and G is one, so R0 with the alpha channel is r0.aaa as
        // A but r0.a as G.
        AppendInput(out, decoded.finalInputs[i], i < 6 ? kColorRow : kAlphaRow, InputColumn::Final);
    }
    out += "); // ";
    out += xfc.comment;
}

bool WritesDepth(const DecodedPixelShader& decoded) {
    for (uint32_t mode : decoded.textureMode) {
        if (mode == static_cast<uint32_t>(PixelTextureMode::DotZW)) return true;
    }
    return false;
}

CombinerInput Input(CombinerRegister reg, uint32_t channel) {
    return {static_cast<uint32_t>(reg), channel, static_cast<uint32_t>(CombinerInputMapping::UnsignedIdentity)};
}

// The final combiner the console's library uses when a shader defines none:
// fog over r0, plus the specular colour when specular is on.
void FillDefaultFinalCombiner(DecodedPixelShader* decoded, const PixelTranslationState& state) {
    using enum CombinerRegister;
    // With these inputs the xfc formula A*B + (1-A)*C + D reads fog.a * r0 + (1 - fog.a) * fog.rgb
    // + specular.
    decoded->finalInputs[0] = Input(Fog, kCombinerChannelAlpha);
    decoded->finalInputs[1] = Input(R0, kCombinerChannelColor);
    // With fog off r0 is blended with itself: at fog.a = 0.25 this is 0.25 * r0 + 0.75 * r0 = r0,
    // so the fog value has no influence.
    decoded->finalInputs[2] = Input(state.fogEnable ? Fog : R0, kCombinerChannelColor);
    decoded->finalInputs[3] = Input(state.specularEnable ? V1 : Zero, kCombinerChannelColor);
    decoded->finalInputs[4] = Input(Zero, kCombinerChannelColor);
    decoded->finalInputs[5] = Input(Zero, kCombinerChannelColor);
    decoded->finalInputs[6] = Input(R0, kCombinerChannelAlpha);
}

// Makes the mode fit the kind of texture bound. With the adjust flag the texture decides among the
// projective modes and among the DotSTR modes, and an empty stage becomes None whatever its mode;
// without it only a bound cube map changes a mode.
uint32_t AdjustedTextureMode(uint32_t mode, uint32_t kind, bool adjust) {
    using enum PixelTextureMode;
    constexpr auto kCube = static_cast<uint32_t>(PixelTextureKind::CubeMap);
    constexpr auto kVolume = static_cast<uint32_t>(PixelTextureKind::Volume);
    auto is = [](uint32_t value, PixelTextureMode m) { return value == static_cast<uint32_t>(m); };
    auto as = [](PixelTextureMode m) { return static_cast<uint32_t>(m); };
    if (adjust) {
        if (kind == static_cast<uint32_t>(PixelTextureKind::None)) return as(None);
        // The range test relies on modes 1 to 3 being consecutive. Project2D with a volume bound
        // gives Project3D; a kind that is neither cube nor volume gives Project2D.
        if (mode >= as(Project2D) && mode <= as(CubeMap)) {
            return kind == kCube ? as(CubeMap) : kind == kVolume ? as(Project3D) : as(Project2D);
        }
        if (is(mode, DotSTR3D) || is(mode, DotSTRCube)) return kind == kCube ? as(DotSTRCube) : as(DotSTR3D);
        return mode;
    }
    if (kind == kCube && is(mode, Project2D)) return as(CubeMap);
    if (kind == kCube && is(mode, DotSTR3D)) return as(DotSTRCube);
    return mode;
}

} // namespace

bool TextureModeAdjustFromRenderState(uint32_t alphaBlendEnableValue) {
    return (alphaBlendEnableValue >> kAlphaBlendEnableAdjustBit) & 1;
}

// Identifies the definition and not the generated text: texture kinds, alpha kill, fog and
// specular also shape the text but do not enter the hash. Definitions that differ only in their
// stage colours share one hash.
uint64_t HashPixelShaderDefinition(const PixelShaderDefinition& definition, uint32_t textureModes) {
    PixelShaderDefinition copy = definition;
    copy.textureModes = textureModes;
    std::memset(copy.constant0, 0, sizeof(copy.constant0));
    std::memset(copy.constant1, 0, sizeof(copy.constant1));
    return XXH3_64bits(&copy, sizeof(copy));
}

PixelShaderTranslation TranslatePixelShader(const PixelShaderDefinition& definition,
                                            const PixelTranslationState& state) {
    PixelShaderDefinition words = definition;
    // Must come before decoding, which takes the modes from this word.
    words.textureModes = state.textureModes;
    PixelShaderTranslation translation;
    DecodedPixelShader& decoded = translation.decoded;
    decoded = DecodePixelShader(words);
    decoded.textureModeAdjust = state.textureModeAdjust;
    for (uint32_t s = 0; s < kPixelTextureStageCount; ++s) {
        decoded.alphaKill[s] = state.alphaKill[s];
        decoded.textureMode[s] =
            AdjustedTextureMode(decoded.textureMode[s], state.textureKind[s], state.textureModeAdjust);
    }
    // Fills the record but leaves finalCombinerDefined false, so the program text still says that
    // the final combiner was generated.
    if (!decoded.finalCombinerDefined) FillDefaultFinalCombiner(&decoded, state);
    translation.hash = HashPixelShaderDefinition(definition, state.textureModes);
    translation.hlsl = GeneratePixelShaderHlsl(decoded, translation.hash);
    return translation;
}

std::string GeneratePixelShaderHlsl(const DecodedPixelShader& decoded, uint64_t hash) {
    // The template form is chosen from the modes after the fix-ups, so a DOT_ZW stage that became
    // None no longer asks for depth output.
    const PixelTemplateParts& parts = GetPixelTemplateParts(WritesDepth(decoded));
    std::string text = hash != 0 ? VertexShaderHashLine(hash) : std::string();
    text.reserve(text.size() + parts.head.size() + parts.middle.size() + parts.tail.size() + 4096);
    text += parts.head;
    AppendDefinitions(text, decoded);
    // Ends the last definition line; without it the template's middle would run on in that
    // preprocessor line.
    text += '\n';
    text += parts.middle;
    AppendProgram(text, decoded);
    text += parts.tail;
    return text;
}

std::shared_ptr<HlslBlob> CompilePixelShaderHlsl(std::string_view hlsl, bool spirv, Error* error) {
    // Stays null unless the compile fills it, which is how the caller sees a failure.
    std::shared_ptr<HlslBlob> blob;
    CompileHlsl(std::string(hlsl), "ps_6_0", &blob, spirv, error);
    return blob;
}
