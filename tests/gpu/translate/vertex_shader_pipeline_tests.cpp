// Translated vertex shaders as the render core will use them: every template
// and the build's pass-through shader pass spirv-val, make pipelines with the
// shared layout (skinned inputs included) under the validation layer and draw
// the pixels their programs say; compile failures give no bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <zstd.h>

#include "gpu/translate/graphics_pipeline_builder.h"
#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/translated_shaders.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "support/spirv_val.h"
#include "vertex_capture.h"
#include "vertex_element_formats.h"

using namespace plume;
using namespace vp_reference;

namespace {

constexpr uint32_t kSize = 8;

// Reads the pixel shader's view of the output record: oD0 is drawn, the other
// varyings go to a second target, so the vertex stage's outputs are all read.
constexpr const char* kShowDiffusePs = R"(
struct Targets { float4 colour : SV_Target0; float4 rest : SV_Target1; };
Targets ShowDiffusePS(VertexToPixel v)
{
    Targets t;
    t.colour = v.oD0;
    t.rest = v.oD1 + v.oB0 + v.oB1 + v.oT0 + v.oT1 + v.oT2 + v.oT3 + v.oFog;
    return t;
}
)";

// Constants that map screen-space pixels of an 8x8 target to clip space, as
// the render core's screen-space scale and offset do.
ReferenceConstants ScreenConstants() {
    ReferenceConstants k {};
    k[212] = {kSize / 2.0f, -(kSize / 2.0f), 1, 1};
    k[213] = {kSize / 2.0f, kSize / 2.0f, 0, 0};
    for (int stage = 0; stage < 4; ++stage) k[214 + stage] = {1, 1, 1, 1};
    return k;
}

std::vector<VertexProgramInstruction> Program(std::vector<Instruction> instructions) {
    instructions.back().End();
    return {instructions.begin(), instructions.end()};
}

class VertexShaderPipeline : public VertexCaptureFixture {
protected:
    void SetUp() override {
        VertexCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string errors;
        showPs = render_setup::CreateShader(*device, *compiler, std::string(VertexOutputHlsl()) + kShowDiffusePs,
                                            "ps_6_0", "ShowDiffusePS", &errors);
        ASSERT_NE(showPs, nullptr) << errors;
    }
    void TearDown() override {
        showPs.reset();
        VertexCaptureFixture::TearDown();
    }

    // Draws one triangle of three vertices (`stride` bytes each) through the
    // module and returns the 8x8 colour target. The module must pass
    // spirv-val and make a pipeline.
    std::vector<uint32_t> Draw(const HlslBlob& spirv, const std::vector<RenderInputElement>& elements,
                               const std::vector<uint8_t>& vertexBytes, uint32_t stride,
                               const ReferenceConstants& constants) {
        ProbeResult validation = SpirvVal(spirv.GetBufferPointer(), spirv.GetBufferSize());
        EXPECT_EQ(validation.exitCode, 0) << validation.output;
        auto vs = VertexShader(spirv);
        EXPECT_NE(vs, nullptr);
        if (!vs) return {};
        SetVertexConstants(constants);
        RenderInputSlot slot {0, stride, RenderInputSlotClassification::PER_VERTEX_DATA};
        RenderGraphicsPipelineDesc desc =
            render_setup::PipelineDesc(layout.get(), vs.get(), showPs.get(), RenderFormat::R8G8B8A8_UNORM);
        desc.renderTargetCount = 2;
        desc.renderTargetFormat[1] = RenderFormat::R32G32B32A32_FLOAT;
        SetVertexInputs(&desc, slot, elements);
        auto pipeline = device->createGraphicsPipeline(desc);
        EXPECT_NE(pipeline, nullptr);
        auto colour = device->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R8G8B8A8_UNORM));
        auto rest =
            device->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R32G32B32A32_FLOAT));
        auto vertexBuffer = VertexBuffer(vertexBytes);
        if (!pipeline || !colour || !rest || !vertexBuffer) return {};
        const RenderTexture* attachments[] = {colour.get(), rest.get()};
        auto framebuffer = device->createFramebuffer({attachments, 2});

        commandList->begin();
        const RenderTextureBarrier toTarget[] = {{colour.get(), RenderTextureLayout::COLOR_WRITE},
                                                 {rest.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, toTarget, 2);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, RenderColor {0, 0, 0, 0});
        commandList->clearColor(1, RenderColor {0, 0, 0, 0});
        RecordDraw(*pipeline, *vertexBuffer, static_cast<uint32_t>(vertexBytes.size()), slot, 3, kSize, kSize);
        commandList->end();
        SubmitAndWait();
        return ReadBack(colour.get());
    }

    // Every pixel whose centre lies well inside the screen-space triangle
    // (0,0) (8,0) (0,8) has the colour; every pixel well outside is clear.
    static void ExpectTriangle(const std::vector<uint32_t>& pixels, uint32_t colour) {
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                if (x + y == 7) continue; // centres on the edge
                EXPECT_EQ(pixels[y * kSize + x], x + y < 7 ? colour : Rgba(0, 0, 0, 0)) << "pixel " << x << "," << y;
            }
        }
    }

    std::unique_ptr<RenderShader> showPs;
};

// Three vertices of the screen-space triangle with v3 as their colour.
std::vector<ReferenceInput> TriangleInputs(std::array<float, 4> colour) {
    std::vector<ReferenceInput> inputs(3);
    const float corners[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int n = 0; n < 3; ++n) {
        inputs[n].v[0] = {corners[n][0], corners[n][1], 0.5f, 1};
        inputs[n].v[3] = colour;
    }
    return inputs;
}

} // namespace

TEST_F(VertexShaderPipeline, EveryTemplateMakesAPipelineAndDraws) {
    // v0 is the position in every template; the skinned ones give it from
    // their position input. oD0 comes from v3.
    const auto words =
        Program({Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw"), Instruction().Mac(kMov).A(V(3)).Out(3, "xyzw")});
    const std::vector<ReferenceInput> inputs = TriangleInputs({0.2f, 0.4f, 0.6f, 1.0f});
    for (VertexShaderType type :
         {VertexShaderType::Plain, VertexShaderType::TwoBoneIndices, VertexShaderType::FourBoneIndices}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto spirv = CompileVertexShader(type, DecodeVertexProgram(words), true, HashVertexProgramWords(words));
        ASSERT_NE(spirv, nullptr);
        const uint32_t readMask = SpirvInputLocationMask(*spirv);
        EXPECT_EQ(readMask, 0x9u); // v0 and v3 only: the compiler drops what the program does not read
        std::vector<uint32_t> pixels =
            Draw(*spirv, TemplateInputElements(type, readMask), TemplateVertexBytes(type, inputs),
                 kTemplateVertexStride, ScreenConstants());
        ExpectTriangle(pixels, Rgba(51, 102, 153, 255));
    }
}

TEST_F(VertexShaderPipeline, SkinnedTemplatesReadBoneIndicesFromShortInputs) {
    // a0 = a bone index; oD0 = c(10 + a0): the colour tells which index arrived.
    ReferenceConstants constants = ScreenConstants();
    for (int bone = 0; bone < 8; ++bone) constants[106 + bone] = {bone / 7.0f, 1 - bone / 7.0f, 0.2f, 1};
    struct Case {
        VertexShaderType type;
        RenderFormat format;
        const char* component; // which index selects the colour
        int16_t bones[4];
        int expected;
    };
    const Case cases[] = {
        {VertexShaderType::TwoBoneIndices, RenderFormat::R16G16_SINT, "y", {5, 3, 0, 0}, 3},
        {VertexShaderType::FourBoneIndices, RenderFormat::R16G16B16A16_SINT, "w", {1, 2, 4, 6}, 6},
        {VertexShaderType::FourBoneIndices, RenderFormat::R16G16B16A16_SINT, "z", {1, 2, 4, 6}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const auto words =
            Program({Instruction().Mac(kArl).A(V(2, c.component)), Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw"),
                     Instruction().Mac(kMov).A(C(10)).Out(3, "xyzw").Relative()});
        auto spirv = CompileVertexShader(c.type, DecodeVertexProgram(words), true, HashVertexProgramWords(words));
        ASSERT_NE(spirv, nullptr);
        std::vector<uint8_t> bytes = TemplateVertexBytes(c.type, TriangleInputs({0, 0, 0, 0}));
        for (int n = 0; n < 3; ++n) std::memcpy(&bytes[n * kTemplateVertexStride + 32], c.bones, sizeof(c.bones));
        std::vector<uint32_t> pixels =
            Draw(*spirv, TemplateInputElements(c.type, SpirvInputLocationMask(*spirv), c.format), bytes,
                 kTemplateVertexStride, constants);
        const auto& colour = constants[106 + c.expected];
        auto unorm = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
        ExpectTriangle(pixels, Rgba(unorm(colour[0]), unorm(colour[1]), unorm(colour[2]), 255));
    }
}

// Every element type's host format (as the declarations give them) feeds a
// float input of the plain template and the integer bone-index input of the
// skinned one in a format of the input's own numeric type, so the validation
// layer takes both pipelines and they draw; a short of 3 reads 3.0 at a float
// input and selects bone 3 at the integer one.
TEST_F(VertexShaderPipeline, EveryElementTypesFormatFeedsFloatAndIntegerInputsInTheirType) {
    ReferenceConstants constants = ScreenConstants();
    for (int bone = 0; bone < 8; ++bone) constants[106 + bone] = {bone / 7.0f, 1 - bone / 7.0f, 0.2f, 1};
    // Plain: oD0 = v3 x c[10] (c[10] = 1/255: a short or byte of 3 gives 3/255).
    constants[106] = {1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1};
    const auto plainWords = Program(
        {Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw"), Instruction().Mac(kMul).A(V(3)).B(C(10)).Out(3, "xyzw")});
    const auto skinnedWords =
        Program({Instruction().Mac(kArl).A(V(2, "x")), Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw"),
                 Instruction().Mac(kMov).A(C(10)).Out(3, "xyzw").Relative()});
    auto plain = CompileVertexShader(VertexShaderType::Plain, DecodeVertexProgram(plainWords), true,
                                     HashVertexProgramWords(plainWords));
    auto skinned = CompileVertexShader(VertexShaderType::TwoBoneIndices, DecodeVertexProgram(skinnedWords), true,
                                       HashVertexProgramWords(skinnedWords));
    ASSERT_TRUE(plain && skinned);
    const uint32_t plainInputs = SpirvInputLocationMask(*plain), skinnedInputs = SpirvInputLocationMask(*skinned);
    EXPECT_EQ(SpirvIntegerInputLocationMask(plain->GetBufferPointer(), plain->GetBufferSize()), 0u);
    EXPECT_EQ(SpirvIntegerInputLocationMask(skinned->GetBufferPointer(), skinned->GetBufferSize()), 1u << 2);
    for (RenderFormat format : kElementHostFormats) {
        if (format == RenderFormat::UNKNOWN) continue; // no element is made
        SCOPED_TRACE(plume::RenderFormatName(format));
        const RenderFormat asFloat = VertexInputFormat(format, false), asInteger = VertexInputFormat(format, true);
        EXPECT_EQ(plume::RenderFormatElementSize(asFloat), plume::RenderFormatElementSize(format));
        EXPECT_EQ(plume::RenderFormatElementSize(asInteger), plume::RenderFormatElementSize(format));
        // The value 3 in the format's first component (a float's or a half's
        // bits where it holds floats).
        const bool halves = format == RenderFormat::R16G16_FLOAT || format == RenderFormat::R16G16B16A16_FLOAT;
        const bool floats = plume::RenderFormatElementSize(format) % 4 == 0 &&
                            (format == RenderFormat::R32_FLOAT || format == RenderFormat::R32G32_FLOAT ||
                             format == RenderFormat::R32G32B32_FLOAT || format == RenderFormat::R32G32B32A32_FLOAT);
        const std::vector<ReferenceInput> inputs = TriangleInputs({0, 0, 0, 0});
        std::vector<uint8_t> bytes = TemplateVertexBytes(VertexShaderType::Plain, inputs);
        std::vector<uint8_t> boneBytes = TemplateVertexBytes(VertexShaderType::TwoBoneIndices, inputs);
        for (int n = 0; n < 3; ++n) {
            uint8_t* at = &bytes[n * kTemplateVertexStride + 48];
            uint8_t* bone = &boneBytes[n * kTemplateVertexStride + 32];
            std::memset(at, 0, 16);
            std::memset(bone, 0, 16);
            if (floats) {
                const float three = 3.0f;
                std::memcpy(at, &three, 4);
            } else if (halves) {
                const uint16_t three = 0x4200;
                std::memcpy(at, &three, 2);
            } else {
                at[0] = 3;
            }
            bone[0] = 3;
        }
        std::vector<RenderInputElement> plainElements = TemplateInputElements(VertexShaderType::Plain, plainInputs);
        plainElements[3].format = asFloat;
        const std::vector<uint32_t> plainPixels = Draw(*plain, plainElements, bytes, kTemplateVertexStride, constants);
        ASSERT_EQ(plainPixels.size(), size_t(kSize * kSize));
        // Scaled formats read the 3 as 3.0: red 3 (of 255) at the triangle's corner.
        if (format == RenderFormat::R8G8B8A8_USCALED || format == RenderFormat::R16G16_SSCALED ||
            format == RenderFormat::R16G16B16A16_SSCALED || floats || halves) {
            EXPECT_EQ(plainPixels[0] & 0xFF, 3u);
        }
        // The bone index arrives as the integer 3 whatever the element's type.
        if (plume::RenderFormatElementSize(format) >= 4 && !floats && !halves &&
            format != RenderFormat::B8G8R8A8_UNORM) {
            const std::vector<uint32_t> bonePixels =
                Draw(*skinned, TemplateInputElements(VertexShaderType::TwoBoneIndices, skinnedInputs, asInteger),
                     boneBytes, kTemplateVertexStride, constants);
            ASSERT_EQ(bonePixels.size(), size_t(kSize * kSize));
            const auto& colour = constants[106 + 3];
            auto unorm = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
            EXPECT_EQ(bonePixels[0], Rgba(unorm(colour[0]), unorm(colour[1]), unorm(colour[2]), 255));
        }
    }
}

TEST_F(VertexShaderPipeline, TheBuildsPassThroughShaderDrawsPretransformedVertices) {
    // The translator's text, as the build wrote it, and the module the build
    // compiled from it and embedded.
    const std::string path =
        std::string(TW_TEST_BINARY_DIR) + "/generated/gpu/translate/passthrough_vertex_shader.hlsl";
    std::ifstream textFile(path, std::ios::binary);
    ASSERT_TRUE(textFile) << path;
    const std::string text {std::istreambuf_iterator<char>(textFile), {}};
    EXPECT_EQ(text, BuildVertexShaderHlsl(VertexShaderType::Plain, DecodeVertexProgram(kPassThroughVertexProgram),
                                          HashVertexProgramWords(kPassThroughVertexProgram)));
    const EmbeddedShader& embedded = TranslatedShaders::PassThroughVS;
    EXPECT_STREQ(embedded.name, "PassThroughVS");
    std::vector<uint8_t> bytes(embedded.size);
    ASSERT_EQ(ZSTD_decompress(bytes.data(), bytes.size(), embedded.compressed, embedded.compressedSize), bytes.size());
    const HlslBlob spirv(std::move(bytes));
    std::shared_ptr<HlslBlob> runtime;
    ASSERT_EQ(CompileHlsl(text, "vs_6_0", &runtime, true), kHlslStatusSuccess);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(SpirvInputLocationMask(spirv), SpirvInputLocationMask(*runtime));

    // Mode 1: constant registers 0 and 1 are (1, 1, 1, 1) and 0; the vertices
    // carry screen-space positions with w = 1 and their colour in v3.
    ReferenceConstants constants = ScreenConstants();
    constants[0] = {1, 1, 1, 1};
    const std::vector<ReferenceInput> inputs = TriangleInputs({0.6f, 0.2f, 1.0f, 0.4f});
    std::vector<uint32_t> pixels =
        Draw(spirv, TemplateInputElements(VertexShaderType::Plain, SpirvInputLocationMask(spirv)),
             TemplateVertexBytes(VertexShaderType::Plain, inputs), kTemplateVertexStride, constants);
    ExpectTriangle(pixels, Rgba(153, 51, 255, 102));
}

TEST(VertexShaderCompiler, FailuresGiveNoBytesAndTheCompilersMessage) {
    testing::internal::CaptureStderr();
    Error error;
    std::shared_ptr<HlslBlob> blob = std::make_shared<HlslBlob>(std::vector<uint8_t> {1});
    EXPECT_EQ(CompileHlsl("float4 main() : SV_Position { return undeclared; }", "vs_6_0", &blob, true, &error),
              kHlslStatusFailed);
    EXPECT_EQ(blob, nullptr);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("undeclared"), std::string::npos) << message;
    EXPECT_EQ(error.Message(), message);
    EXPECT_EQ(error.Code(), kHlslStatusFailed);

    // DXIL cannot be made here: no bytes either.
    testing::internal::CaptureStderr();
    const auto words = Program({Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw")});
    EXPECT_EQ(CompileVertexShader(VertexShaderType::Plain, DecodeVertexProgram(words), false, 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DXIL"), std::string::npos);
}

TEST(VertexShaderCompiler, InputMaskOfModules) {
    const auto words = Program(
        {Instruction().Mac(kAdd).A(V(5)).Cs(V(5)).Out(0, "xyzw"), Instruction().Mac(kMov).A(V(15)).Out(9, "xyzw")});
    auto spirv = CompileVertexShader(VertexShaderType::Plain, DecodeVertexProgram(words), true, 2);
    ASSERT_NE(spirv, nullptr);
    EXPECT_EQ(SpirvInputLocationMask(*spirv), (1u << 5) | (1u << 15));
    EXPECT_EQ(SpirvInputLocationMask(HlslBlob({1, 2, 3, 4, 5, 6, 7, 8})), 0u);
    EXPECT_EQ(SpirvInputLocationMask(HlslBlob({})), 0u);
}
