/*
 * Draws vertices as points, lets a geometry shader spread each vertex's outputs over two pixels of
 * several float targets, and copies those targets into memory for the tests to read. Setup
 * compiles the two capture stages once per test, and a capture then joins them to the vertex
 * shader under test in a new pipeline. Constants, vertex bytes and targets must be ready before
 * the command list is submitted, and results are mapped only after the wait. The packing in the
 * shader text and the unpacking at the end of the capture mirror each other, so a change to one
 * needs the same change in the other.
 */
#include "vertex_capture.h"

#include <cstring>
#include <string>

using namespace plume;

namespace {

// Two pixels on five targets give ten float4 values per vertex: nine for position, colours and
// texture coordinates, and one that packs fog and point size.
constexpr uint32_t kTargetCount = 5;
// Must stay twice kMaxVertices: 64 vertices fill pixels 0 to 127. The shaders receive the same
// number through TARGET_WIDTH.
constexpr uint32_t kTargetWidth = 128; // two pixels per vertex

// The capture stages. The geometry shader reads the vertex shader's output
// record as the pixel stage would (same declaration, same locations).
std::string CaptureShaders() {
    // The geometry shader emits positions of its own, so the tested oPos travels as plain data and
    // cannot move or clip the point. PixelCentre aims at the middle of a pixel: pixel 5 gives 11 /
    // 128 - 1, which the viewport maps back to x = 5.5. The values are flat, so no interpolation
    // alters them. The primitive ID numbers the points of the draw, which makes it the vertex
    // number for a point list.
    return std::string(VertexOutputHlsl()) + R"(
#define CAPTURED_VALUES \
    float4 position : SV_Position; \
    nointerpolation float4 c0 : TEXCOORD0; \
    nointerpolation float4 c1 : TEXCOORD1; \
    nointerpolation float4 c2 : TEXCOORD2; \
    nointerpolation float4 c3 : TEXCOORD3; \
    nointerpolation float4 c4 : TEXCOORD4;
struct Captured {
    CAPTURED_VALUES
    [[vk::builtin("PointSize")]] float size : PSIZE;
};
struct CapturedPixel {
    CAPTURED_VALUES
};
struct Targets {
    float4 t0 : SV_Target0;
    float4 t1 : SV_Target1;
    float4 t2 : SV_Target2;
    float4 t3 : SV_Target3;
    float4 t4 : SV_Target4;
};

float4 PixelCentre(uint pixel) { return float4((2.0 * pixel + 1.0) / TARGET_WIDTH - 1.0, 0, 0, 1); }

[maxvertexcount(2)]
void CaptureGS(point VertexOutput input[1], uint primitive : SV_PrimitiveID, inout PointStream<Captured> stream)
{
    Captured a;
    a.position = PixelCentre(2 * primitive);
    a.c0 = input[0].oPos;
    a.c1 = input[0].oD0;
    a.c2 = input[0].oD1;
    a.c3 = input[0].oB0;
    a.c4 = input[0].oB1;
    a.size = 1;
    stream.Append(a);
    Captured b;
    b.position = PixelCentre(2 * primitive + 1);
    b.c0 = input[0].oT0;
    b.c1 = input[0].oT1;
    b.c2 = input[0].oT2;
    b.c3 = input[0].oT3;
    b.c4 = float4(input[0].oFog, input[0].oPts, 0, 0);
    b.size = 1;
    stream.Append(b);
}

Targets CapturePS(CapturedPixel v)
{
    Targets t;
    t.t0 = v.c0;
    t.t1 = v.c1;
    t.t2 = v.c2;
    t.t3 = v.c3;
    t.t4 = v.c4;
    return t;
}
)";
}

// Returns null after a non-fatal failure that carries the compiler's messages; SetUp turns the
// null into a fatal one.
std::unique_ptr<RenderShader> CompileCaptureShader(RenderDevice& device, HlslCompiler& compiler,
                                                   const std::string& profile, const char* entry) {
    // The appended ".0" makes TARGET_WIDTH a floating-point literal, 128.0, in the shader's
    // division.
    std::vector<std::string> args = {"-T " + profile, std::string("-E ") + entry, "-spirv", "-fvk-use-dx-layout",
                                     "-D TARGET_WIDTH=" + std::to_string(kTargetWidth) + ".0"};
    auto result = compiler.Compile(CaptureShaders(), args);
    auto object = result->GetOutput(HlslOutputKind::Object);
    // Both the status and the object are checked before the object is used, and the error text is
    // itself optional, hence the second null test.
    if (result->GetStatus() != kHlslStatusSuccess || !object) {
        auto errors = result->GetOutput(HlslOutputKind::Errors);
        ADD_FAILURE() << entry << ": " << (errors ? std::string(errors->AsText()) : std::string());
        return nullptr;
    }
    return device.createShader(object->GetBufferPointer(), object->GetBufferSize(), entry, RenderShaderFormat::SPIRV);
}

} // namespace

// Returns sixteen elements whatever the mask is, so an element's position in the list is also its
// register number and its offset is 16 times that number.
std::vector<RenderInputElement> TemplateInputElements(VertexShaderType type, uint32_t readMask,
                                                      RenderFormat boneFormat) {
    std::vector<RenderInputElement> elements;
    for (uint32_t i = 0; i < 16; ++i) {
        RenderFormat format = RenderFormat::R32G32B32A32_FLOAT;
        // An explicit boneFormat wins over the format the template type implies. Plain shaders
        // ignore it and keep four floats.
        if (i == 2 && type != VertexShaderType::Plain) {
            format = boneFormat != RenderFormat::UNKNOWN        ? boneFormat
                     : type == VertexShaderType::TwoBoneIndices ? RenderFormat::R32G32_SINT
                                                                : RenderFormat::R32G32B32A32_SINT;
        }
        // An unread element stays in the list with a marker in place of its location. With
        // readMask 0x9, elements 0 and 3 keep their locations and the other fourteen get the
        // marker.
        const uint32_t location = readMask & (1u << i) ? i : kInputLocationNotRead;
        elements.push_back({"TEXCOORD", i, location, format, 0, 16 * i});
    }
    return elements;
}

std::vector<uint8_t> TemplateVertexBytes(VertexShaderType type, std::span<const vp_reference::ReferenceInput> inputs) {
    std::vector<uint8_t> bytes(inputs.size() * kTemplateVertexStride);
    for (size_t n = 0; n < inputs.size(); ++n) {
        uint8_t* vertex = bytes.data() + n * kTemplateVertexStride;
        std::memcpy(vertex, inputs[n].v.data(), sizeof(inputs[n].v));
        // Element 2 starts at byte 2 * 16 = 32. The integers replace the floats just copied there,
        // so this copy has to come second; a skinned vertex's v[2] never reaches the buffer.
        if (type != VertexShaderType::Plain) std::memcpy(vertex + 32, inputs[n].bones.data(), 16);
    }
    return bytes;
}

void VertexCaptureFixture::SetUp() {
    GameLayoutFixture::SetUp();
    // A fatal assertion leaves only the function it is in, so the base SetUp can return here after
    // failing. Without this test the lines below could use a device that was never made.
    if (HasFatalFailure()) return;
    captureGs = CompileCaptureShader(*device, *compiler, "gs_6_0", "CaptureGS");
    capturePs = CompileCaptureShader(*device, *compiler, "ps_6_0", "CapturePS");
    ASSERT_TRUE(captureGs && capturePs);
}

// The shaders came from the base fixture's device, so they are released before the base tears
// down.
void VertexCaptureFixture::TearDown() {
    captureGs.reset();
    capturePs.reset();
    GameLayoutFixture::TearDown();
}

std::unique_ptr<RenderShader> VertexCaptureFixture::VertexShader(const HlslBlob& spirv) {
    return device->createShader(spirv.GetBufferPointer(), spirv.GetBufferSize(), "main", RenderShaderFormat::SPIRV);
}

// Overwrites the one constant buffer that the draws share. Capture waits for its submission before
// it returns, so the next capture can write here without changing constants still in use.
void VertexCaptureFixture::SetVertexConstants(const vp_reference::ReferenceConstants& constants) {
    std::memcpy(vertexConstants->map(), constants.data(), sizeof(constants));
    vertexConstants->unmap();
}

std::unique_ptr<RenderBuffer> VertexCaptureFixture::VertexBuffer(const std::vector<uint8_t>& bytes) {
    auto buffer = device->createBuffer({bytes.size(), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX});
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // Callers must test the result for null.
    EXPECT_NE(buffer, nullptr);
    if (buffer) {
        std::memcpy(buffer->map(), bytes.data(), bytes.size());
        buffer->unmap();
    }
    return buffer;
}

// Expects a command list that has begun and has its framebuffer set. The draw starts at vertex 0
// with a single instance, which keeps primitive numbers equal to vertex numbers in a point-list
// capture.
void VertexCaptureFixture::RecordDraw(const RenderPipeline& pipeline, const RenderBuffer& vertices, uint32_t size,
                                      const RenderInputSlot& slot, uint32_t count, uint32_t width, uint32_t height) {
    BindGameLayout(pipeline);
    RenderVertexBufferView view {vertices.at(0), size};
    commandList->setVertexBuffers(0, &view, 1, &slot);
    commandList->setViewports(RenderViewport {0, 0, float(width), float(height)});
    commandList->setScissors(RenderRect {0, 0, int32_t(width), int32_t(height)});
    commandList->drawInstanced(count, 1, 0, 0);
}

// Builds a pipeline, targets and buffers for this one call. They are locals, so the wait for the
// GPU must finish before the function returns and destroys them.
bool VertexCaptureFixture::Capture(const RenderShader& vs, VertexShaderType type, uint32_t readMask,
                                   std::span<const vp_reference::ReferenceInput> inputs,
                                   const vp_reference::ReferenceConstants& constants,
                                   std::vector<CapturedVertex>* out) {
    EXPECT_LE(inputs.size(), kMaxVertices);
    const uint32_t count = static_cast<uint32_t>(inputs.size());
    SetVertexConstants(constants);

    std::vector<RenderInputElement> elements = TemplateInputElements(type, readMask);
    RenderInputSlot slot {0, kTemplateVertexStride, RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderGraphicsPipelineDesc desc =
        render_setup::PipelineDesc(layout.get(), &vs, capturePs.get(), RenderFormat::R32G32B32A32_FLOAT);
    // The helper's description is extended here: the geometry stage is added, and the target count
    // and formats are set for the five capture targets.
    desc.geometryShader = captureGs.get();
    desc.renderTargetCount = kTargetCount;
    for (uint32_t i = 0; i < kTargetCount; ++i) desc.renderTargetFormat[i] = RenderFormat::R32G32B32A32_FLOAT;
    desc.primitiveTopology = RenderPrimitiveTopology::POINT_LIST;
    // The description keeps pointers to slot and elements, so both locals must live until the
    // pipeline has been created.
    SetVertexInputs(&desc, slot, elements);
    auto pipeline = device->createGraphicsPipeline(desc);
    EXPECT_NE(pipeline, nullptr);
    if (!pipeline) return false;

    std::vector<uint8_t> vertexBytes = TemplateVertexBytes(type, inputs);
    auto vertexBuffer = VertexBuffer(vertexBytes);
    std::array<std::unique_ptr<RenderTexture>, kTargetCount> targets;
    const RenderTexture* attachments[kTargetCount];
    for (uint32_t i = 0; i < kTargetCount; ++i) {
        targets[i] =
            device->createTexture(RenderTextureDesc::ColorTarget(kTargetWidth, 1, RenderFormat::R32G32B32A32_FLOAT));
        attachments[i] = targets[i].get();
        if (!targets[i]) return false;
    }
    auto framebuffer = device->createFramebuffer({attachments, kTargetCount});
    // A row takes 128 * 16 = 2048 bytes. The targets follow one another in the readback buffer, so
    // target 4 starts at byte 8192 of 10240.
    constexpr uint32_t kRowBytes = kTargetWidth * 16;
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(kRowBytes * kTargetCount));
    EXPECT_TRUE(vertexBuffer && framebuffer && readback);
    if (!vertexBuffer || !framebuffer || !readback) return false;
    commandList->begin();
    RenderTextureBarrier toTarget[kTargetCount];
    for (uint32_t i = 0; i < kTargetCount; ++i) toTarget[i] = {targets[i].get(), RenderTextureLayout::COLOR_WRITE};
    // The targets must be in the colour-write layout before they are cleared and drawn to, and in
    // the copy-source layout before the copies further down.
    commandList->barriers(RenderBarrierStage::GRAPHICS, toTarget, kTargetCount);
    commandList->setFramebuffer(framebuffer.get());
    for (uint32_t i = 0; i < kTargetCount; ++i) commandList->clearColor(i, RenderColor {0, 0, 0, 0});
    RecordDraw(*pipeline, *vertexBuffer, static_cast<uint32_t>(vertexBytes.size()), slot, count, kTargetWidth, 1);
    RenderTextureBarrier toCopy[kTargetCount];
    for (uint32_t i = 0; i < kTargetCount; ++i) toCopy[i] = {targets[i].get(), RenderTextureLayout::COPY_SOURCE};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, kTargetCount);
    for (uint32_t i = 0; i < kTargetCount; ++i) {
        RenderTextureFootprint footprint {i * kRowBytes, RenderFormat::R32G32B32A32_FLOAT, kTargetWidth, 1, 1,
                                          kTargetWidth};
        commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                       RenderTextureCopyLocation::Subresource(targets[i].get()));
    }
    commandList->end();
    // The readback buffer holds the results only once the GPU has finished, so the mapping below
    // must stay after this wait.
    SubmitAndWait();

    const auto* texels = static_cast<const float*>(readback->map());
    // Finds a pixel in the packed rows, counted in floats. Target 4, pixel 7 is at (4 * 128 + 7) *
    // 4 = 2076.
    auto texel = [&](uint32_t target, uint32_t pixel) {
        std::array<float, 4> value;
        std::memcpy(value.data(), texels + (target * kTargetWidth + pixel) * 4, 16);
        return value;
    };
    out->assign(count, {});
    for (uint32_t n = 0; n < count; ++n) {
        CapturedVertex& v = (*out)[n];
        // Even pixels hold position and colours, odd ones the texture coordinates with fog and
        // point size, in the order CaptureGS wrote them.
        v.pos = texel(0, 2 * n);
        v.d0 = texel(1, 2 * n);
        v.d1 = texel(2, 2 * n);
        v.b0 = texel(3, 2 * n);
        v.b1 = texel(4, 2 * n);
        for (uint32_t stage = 0; stage < 4; ++stage) v.t[stage] = texel(stage, 2 * n + 1);
        std::array<float, 4> fogAndSize = texel(4, 2 * n + 1);
        v.fog = fogAndSize[0];
        v.pts = fogAndSize[1];
    }
    readback->unmap();
    return true;
}
