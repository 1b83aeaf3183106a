/*
 * Draws combiner scenes on the GPU and holds each result against the CPU reference. CompileScene
 * turns a scene into a SPIR-V pixel shader; DrawAndCompare hands that shader to RenderPoints,
 * which gives each input its own pixel, and then checks the pixels read back against Evaluate.
 * Render does the GPU work in between: it builds a vertex shader to fit the pixel shader's inputs,
 * uploads textures and constants, draws, waits and copies the target out. SetUp has to run first,
 * since the renders use the sampler it binds and the device, command list and descriptor sets
 * inherited from the base fixture.
 */
#include "combiner_render.h"

#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "gpu/device_pipelines.h"
#include "gpu/translate/shader_compile.h"
#include "support/spirv_val.h"

using namespace plume;
using namespace combiner_reference;

namespace {

// The alpha test in the shared constants: c87 y, z, w.
constexpr uint32_t kAlphaTestOffset = 87 * 16 + 4;
// Texture descriptors: stage s at 1 + s (0 stays empty).
constexpr uint32_t kFirstTextureDescriptor = 1;

// The varyings of the output record in location order, with the test
// vertex's member that feeds each.
struct Varying {
    // HLSL type, name and semantic, separated by single spaces: TestVertexShader cuts the name out
    // between the first two spaces.
    const char* declaration;
    // Expression on the vertex `v`; fog takes only .x because the output is a scalar while each
    // vertex input is a float4.
    const char* source;
};
// The index of a row is both its location and its bit in the masks, so fog is location 2 and bit
// 0x4. Reordering or adding rows also means changing TestVertex, VertexBytes and kVertexInputs,
// which repeat this order one place later, after the position.
constexpr Varying kVaryings[] = {
    {"float4 oD0 : COLOR0", "v.d0"},    {"float4 oD1 : COLOR1", "v.d1"},    {"float oFog : FOG", "v.fog.x"},
    {"float4 oB0 : TEXCOORD4", "v.b0"}, {"float4 oB1 : TEXCOORD5", "v.b1"}, {"float4 oT0 : TEXCOORD0", "v.t0"},
    {"float4 oT1 : TEXCOORD1", "v.t1"}, {"float4 oT2 : TEXCOORD2", "v.t2"}, {"float4 oT3 : TEXCOORD3", "v.t3"},
};
constexpr uint32_t kVaryingCount = std::size(kVaryings);
// The test vertex: position and the nine varyings' sources, one float4 each.
constexpr uint32_t kVertexInputs = 10;
// 160 bytes: ten float4 inputs of 16 bytes, packed without gaps.
constexpr uint32_t kVertexStride = kVertexInputs * 16;

// A vertex shader that writes exactly the varyings of `mask` (bit i:
// location i of the output record).
std::string TestVertexShader(uint32_t mask) {
    // The input struct declares all ten locations whatever the mask is; only the outputs vary. An
    // input whose varying is left out is declared but not read by main.
    std::string text = R"(
struct TestVertex {
    [[vk::location(0)]] float4 position : POSITION;
    [[vk::location(1)]] float4 d0 : COLOR0;
    [[vk::location(2)]] float4 d1 : COLOR1;
    [[vk::location(3)]] float4 fog : FOG;
    [[vk::location(4)]] float4 b0 : TEXCOORD4;
    [[vk::location(5)]] float4 b1 : TEXCOORD5;
    [[vk::location(6)]] float4 t0 : TEXCOORD0;
    [[vk::location(7)]] float4 t1 : TEXCOORD1;
    [[vk::location(8)]] float4 t2 : TEXCOORD2;
    [[vk::location(9)]] float4 t3 : TEXCOORD3;
};
struct TestOutput {
    float4 oPos : SV_Position;
)";
    // Locations are written out explicitly, so leaving out a varying does not renumber the later
    // ones: mask 0b101 declares oD0 at location 0 and oFog at location 2.
    for (uint32_t i = 0; i < kVaryingCount; ++i) {
        if (mask & (1u << i)) text += fmt::format("    [[vk::location({})]] {};\n", i, kVaryings[i].declaration);
    }
    // Vulkan needs a point size from the vertex shader when drawing points; size 1 keeps each
    // point on a single pixel.
    text += R"(    [[vk::builtin("PointSize")]] float size : PSIZE;
};
TestOutput main(TestVertex v) {
    TestOutput o;
    o.oPos = v.position;
    o.size = 1;
)";
    for (uint32_t i = 0; i < kVaryingCount; ++i) {
        if (mask & (1u << i)) {
            // "float4 oD0 : COLOR0" becomes "oD0 : COLOR0" after the first cut and "oD0" after the
            // second.
            std::string name = kVaryings[i].declaration;
            name = name.substr(name.find(' ') + 1);
            name = name.substr(0, name.find(' '));
            text += fmt::format("    o.{} = {};\n", name, kVaryings[i].source);
        }
    }
    text += "    return o;\n}\n";
    return text;
}

// Flattens the vertices into 40 floats each. The order of the pushes has to match the locations in
// TestVertex, because Render describes input i as lying at byte 16 * i.
std::vector<float> VertexBytes(std::span<const CombinerVertex> vertices) {
    std::vector<float> data;
    data.reserve(vertices.size() * kVertexInputs * 4);
    for (const CombinerVertex& vertex : vertices) {
        const PixelInput& in = vertex.input;
        auto push = [&](const Vec4& v) { data.insert(data.end(), v.begin(), v.end()); };
        push(vertex.position);
        push(in.d0);
        push(in.d1);
        // Fog is padded to a full float4 so that every input keeps the same 16-byte size.
        push({in.fog, 0, 0, 0});
        push(in.b0);
        push(in.b1);
        for (const Vec4& t : in.t) push(t);
    }
    return data;
}

// The view is declared after its texture and so is destroyed before it.
struct UploadedTexture {
    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTextureView> view;
};

// Describes a one-level texture; 2D and cube textures share the 2D description, a cube adding six
// layers and the cube flag.
RenderTextureDesc TextureDesc(const ReferenceTexture& reference) {
    const uint32_t side = reference.side;
    if (reference.kind == TextureKind::ThreeD)
        return RenderTextureDesc::Texture3D(side, side, side, 1, RenderFormat::R8G8B8A8_UNORM);
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(side, side, 1, RenderFormat::R8G8B8A8_UNORM);
    if (reference.kind == TextureKind::Cube) {
        desc.arraySize = 6;
        desc.flags = RenderTextureFlag::CUBE;
    }
    return desc;
}

// The default covers TwoD; None does not get here, as Render skips stages without a texture.
RenderTextureViewDimension ViewDimension(TextureKind kind) {
    switch (kind) {
    case TextureKind::ThreeD: return RenderTextureViewDimension::TEXTURE_3D;
    case TextureKind::Cube: return RenderTextureViewDimension::TEXTURE_CUBE;
    default: return RenderTextureViewDimension::TEXTURE_2D;
    }
}

} // namespace

void CombinerRenderFixture::SetUp() {
    GameLayoutFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // tested here before the device is used.
    if (HasFatalFailure()) return;
    RenderSamplerDesc samplerDesc;
    // Filtering and addressing have to agree with the reference's lookups: linear filtering or
    // wrapping would give colours that Evaluate does not predict.
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    sampler = device->createSampler(samplerDesc);
    ASSERT_NE(sampler, nullptr);
    samplerSet->setSampler(0, sampler.get());
}

void CombinerRenderFixture::TearDown() {
    // The sampler goes before the base fixture takes down the device that created it.
    sampler.reset();
    GameLayoutFixture::TearDown();
}

std::shared_ptr<HlslBlob> CombinerRenderFixture::CompileScene(const Scene& scene, std::string* hlsl) {
    const PixelShaderTranslation translation = TranslatePixelShader(scene.definition, scene.TranslationState());
    // Handed out before compiling, so the caller has the text even when null is returned.
    if (hlsl) *hlsl = translation.hlsl;
    Error error;
    // Keeps the compiler's stderr output out of the test log. The capture has to be ended before
    // any return, since googletest allows only one at a time.
    testing::internal::CaptureStderr();
    std::shared_ptr<HlslBlob> blob = CompilePixelShaderHlsl(translation.hlsl, true, &error);
    testing::internal::GetCapturedStderr();
    if (!blob) {
        ADD_FAILURE() << "the translation does not compile: " << error.Message() << "\n" << translation.hlsl;
        return nullptr;
    }
    // Compiling is not enough: a module that spirv-val rejects also fails the test and yields
    // null.
    const ProbeResult validation = SpirvVal(blob->GetBufferPointer(), blob->GetBufferSize());
    if (validation.exitCode != 0) {
        ADD_FAILURE() << "spirv-val: " << validation.output << "\n" << translation.hlsl;
        return nullptr;
    }
    return blob;
}

bool CombinerRenderFixture::Render(const HlslBlob& pixelShader, const Scene& scene,
                                   std::span<const CombinerVertex> vertices, RenderPrimitiveTopology topology,
                                   RenderFormat format, uint32_t side, bool withDepth, CombinerPixels* out) {
    // The pixel shader reads part of the output record: the vertex shader
    // writes exactly that part, and reads only the vertex inputs it needs.
    const uint32_t pixelInputs = SpirvInputLocationMask(pixelShader);
    // Nine varyings give the mask 0x1FF; a higher bit would be an input that no row of kVaryings
    // can feed.
    EXPECT_EQ(pixelInputs & ~((1u << kVaryingCount) - 1), 0u) << "the pixel shader reads past the output record";
    std::string errors;
    auto vs = render_setup::CreateShader(*device, *compiler, TestVertexShader(pixelInputs), "vs_6_0", "main", &errors);
    auto ps = device->createShader(pixelShader.GetBufferPointer(), pixelShader.GetBufferSize(), "main",
                                   RenderShaderFormat::SPIRV);
    EXPECT_TRUE(vs && ps) << errors;
    if (!vs || !ps) return false;
    // Varying i is fed by vertex input i + 1. A shader that reads only fog has mask 0b100, which
    // becomes 0b1001: position at 0 and fog at 3.
    const uint32_t vertexInputs = pixelInputs << 1 | 1; // position, then the varyings' sources
    std::vector<RenderInputElement> elements;
    for (uint32_t i = 0; i < kVertexInputs; ++i) {
        // Unread inputs stay in the list, marked as not read, so the element index still gives the
        // byte offset.
        const uint32_t location = (vertexInputs & (1u << i)) ? i : kInputLocationNotRead;
        elements.push_back({"TEXCOORD", i, location, RenderFormat::R32G32B32A32_FLOAT, 0, 16 * i});
    }
    const RenderInputSlot slot {0, kVertexStride, RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderGraphicsPipelineDesc desc = render_setup::PipelineDesc(layout.get(), vs.get(), ps.get(), format);
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements.data();
    desc.inputElementsCount = static_cast<uint32_t>(elements.size());
    desc.primitiveTopology = topology;
    if (withDepth) {
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        desc.depthEnabled = desc.depthWriteEnabled = true;
        // With ALWAYS, the depth of every pixel that is drawn and not discarded replaces the clear
        // value, whatever it is.
        desc.depthFunction = RenderComparisonFunction::ALWAYS;
    }
    auto pipeline = device->createGraphicsPipeline(desc);
    EXPECT_NE(pipeline, nullptr);
    if (!pipeline) return false;

    // Textures of the four stages, their indices and the alpha test in the
    // shared constants, the pixel constants.
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(4 * 6 * 64 * 4));
    // Keeps the textures and views alive until SubmitAndWait has returned, because the recorded
    // commands refer to them. Their descriptor slots are emptied before this vector is destroyed.
    std::vector<UploadedTexture> textures;
    // Starts at zero, so a stage without a texture keeps index 0, the empty descriptor.
    std::vector<uint32_t> shared(kSharedConstantBytes / 4, 0);
    commandList->begin();
    auto* staging = static_cast<uint8_t*>(upload->map());
    // Running position in the staging buffer of 4 * 6 * 64 * 4 = 6144 bytes. That holds four cubes
    // of side 8, at 1536 bytes each; the scene's textures have to fit within it.
    uint64_t offset = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        const ReferenceTexture& reference = scene.textures[s];
        if (reference.kind == TextureKind::None) continue;
        UploadedTexture uploaded;
        uploaded.texture = device->createTexture(TextureDesc(reference));
        EXPECT_NE(uploaded.texture, nullptr);
        if (!uploaded.texture) return false;
        RenderTextureViewDesc viewDesc;
        viewDesc.dimension = ViewDimension(reference.kind);
        // A cube view has to span all six faces.
        viewDesc.arraySize = reference.kind == TextureKind::Cube ? 6 : 1;
        uploaded.view = uploaded.texture->createTextureView(viewDesc);
        std::memcpy(staging + offset, reference.texels.data(), reference.texels.size() * 4);
        commandList->barriers(RenderBarrierStage::COPY, {uploaded.texture.get(), RenderTextureLayout::COPY_DEST});
        const uint32_t n = reference.side;
        if (reference.kind == TextureKind::Cube) {
            for (uint32_t face = 0; face < 6; ++face) {
                // Faces lie back to back in the texels, each n * n * 4 bytes: with n = 4, face 1
                // starts 64 bytes after face 0.
                RenderTextureFootprint footprint {offset + face * n * n * 4, RenderFormat::R8G8B8A8_UNORM, n, n, 1, n};
                commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(uploaded.texture.get(), 0, face),
                                               RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
            }
        } else {
            // A 3D texture is copied in one go, its n slices following each other in the staging
            // data.
            const uint32_t depth = reference.kind == TextureKind::ThreeD ? n : 1;
            RenderTextureFootprint footprint {offset, RenderFormat::R8G8B8A8_UNORM, n, n, depth, n};
            commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(uploaded.texture.get()),
                                           RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        }
        commandList->barriers(RenderBarrierStage::GRAPHICS, {uploaded.texture.get(), RenderTextureLayout::SHADER_READ});
        // Rounds the next start up to a multiple of 256: a cube of side 4 takes 384 bytes, so the
        // offset moves on by 512.
        offset += (reference.texels.size() * 4 + 255) / 256 * 256;
        const uint32_t index = kFirstTextureDescriptor + s;
        textureSet->setTexture(index, uploaded.texture.get(), RenderTextureLayout::SHADER_READ, uploaded.view.get());
        const uint32_t base = reference.kind == TextureKind::TwoD     ? kSharedTexture2DIndices
                              : reference.kind == TextureKind::ThreeD ? kSharedTexture3DIndices
                                                                      : kSharedTextureCubeIndices;
        // The bases are byte offsets while `shared` holds words, hence the division. Each kind has
        // its own index array with one word per stage, and only the array for this texture's kind
        // is filled.
        shared[(base + 4 * s) / 4] = index;
        textures.push_back(std::move(uploaded));
    }
    upload->unmap();
    // Byte 1396 is word 349, so enable, function and reference go to words 349, 350 and 351.
    shared[kAlphaTestOffset / 4] = scene.alphaTestEnable;
    shared[kAlphaTestOffset / 4 + 1] = scene.alphaFunc;
    // The reference value is stored as its float bits, not converted to an integer.
    std::memcpy(&shared[kAlphaTestOffset / 4 + 2], &scene.alphaRef, 4);
    // Written last, so an extra word replaces a texture index or alpha-test value at the same
    // place. Each word index has to be below kSharedConstantBytes / 4.
    for (const auto& [word, value] : extraSharedWords) shared[word] = value;
    std::memcpy(sharedConstants->map(), shared.data(), kSharedConstantBytes);
    sharedConstants->unmap();
    std::memcpy(pixelConstants->map(), &scene.constants, kPixelConstantBytes);
    pixelConstants->unmap();

    std::vector<float> vertexData = VertexBytes(vertices);
    auto vertexBuffer = device->createBuffer({vertexData.size() * 4, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX});
    EXPECT_NE(vertexBuffer, nullptr);
    if (!vertexBuffer) return false;
    std::memcpy(vertexBuffer->map(), vertexData.data(), vertexData.size() * 4);
    vertexBuffer->unmap();

    auto target = device->createTexture(RenderTextureDesc::ColorTarget(side, side, format));
    std::unique_ptr<RenderTexture> depthTarget;
    if (withDepth)
        depthTarget = device->createTexture(RenderTextureDesc::DepthTarget(side, side, RenderFormat::D32_FLOAT));
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc {attachments, 1, depthTarget.get()};
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    const bool floatTarget = format == RenderFormat::R32G32B32A32_FLOAT;
    const uint32_t texelBytes = floatTarget ? 16 : 4;
    // Gives each readback row at least 256 bytes: 16 texels for RGBA32F, 64 for the four-byte
    // formats. A narrower target leaves padding at the end of each row.
    const uint32_t rowTexels = std::max(side, 256 / texelBytes);
    const uint64_t colourBytes = uint64_t(rowTexels) * texelBytes * side;
    // Depth follows the colour, with 256 bytes or 64 floats per row, so a render with depth needs
    // a side of at most 64.
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(colourBytes + (withDepth ? 256 * side : 0)));
    EXPECT_TRUE(target && framebuffer && readback);
    if (!target || !framebuffer || !readback) return false;

    commandList->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
    if (withDepth)
        commandList->barriers(RenderBarrierStage::GRAPHICS, {depthTarget.get(), RenderTextureLayout::DEPTH_WRITE});
    commandList->setFramebuffer(framebuffer.get());
    const float clear = floatTarget ? kUnwritten : 0.0f;
    commandList->clearColor(0, RenderColor {clear, clear, clear, clear});
    if (withDepth) commandList->clearDepth(true, 0.5f);
    BindGameLayout(*pipeline);
    RenderVertexBufferView view {vertexBuffer->at(0), static_cast<uint32_t>(vertexData.size() * 4)};
    commandList->setVertexBuffers(0, &view, 1, &slot);
    commandList->setViewports(RenderViewport {0, 0, float(side), float(side), 0, 1});
    commandList->setScissors(RenderRect {0, 0, int32_t(side), int32_t(side)});
    commandList->drawInstanced(static_cast<uint32_t>(vertices.size()), 1, 0, 0);
    commandList->barriers(RenderBarrierStage::COPY, {target.get(), RenderTextureLayout::COPY_SOURCE});
    RenderTextureFootprint footprint {0, format, side, side, 1, rowTexels};
    commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(target.get()));
    if (withDepth) {
        commandList->barriers(RenderBarrierStage::COPY, {depthTarget.get(), RenderTextureLayout::COPY_SOURCE});
        RenderTextureFootprint depthFootprint {colourBytes, RenderFormat::D32_FLOAT, side, side, 1, 64};
        commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), depthFootprint),
                                       RenderTextureCopyLocation::Subresource(depthTarget.get()));
    }
    commandList->end();
    // The readback buffer has its contents only after this wait, and the local buffers, textures
    // and pipeline have to outlive it.
    SubmitAndWait();

    const auto* bytes = static_cast<const uint8_t*>(readback->map());
    out->width = out->height = side;
    out->color.assign(size_t(side) * side, {});
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Steps by rowTexels, not side, to skip the padding: in a 16-wide RGBA8 target, row 1
            // starts at byte 256.
            const uint8_t* texel = bytes + (size_t(y) * rowTexels + x) * texelBytes;
            Vec4& pixel = out->color[y * side + x];
            if (floatTarget) {
                std::memcpy(pixel.data(), texel, 16);
            } else {
                // Undoes the UNORM encoding, so 255 reads back as 1 and 51 as 0.2; channels are
                // taken in memory order.
                for (int i = 0; i < 4; ++i) pixel[i] = texel[i] / 255.0f;
            }
        }
    }
    // Emptied even without a depth target, so a reused CombinerPixels does not keep an earlier
    // render's depth.
    out->depth.clear();
    if (withDepth) {
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                float value;
                std::memcpy(&value, bytes + colourBytes + (size_t(y) * 64 + x) * 4, 4);
                out->depth.push_back(value);
            }
        }
    }
    readback->unmap();
    // The textures stay in the set until the next render replaces them.
    for (uint32_t s = 0; s < 4; ++s)
        textureSet->setTexture(kFirstTextureDescriptor + s, nullptr, RenderTextureLayout::SHADER_READ);
    return true;
}

bool CombinerRenderFixture::RenderPoints(const HlslBlob& pixelShader, const Scene& scene,
                                         std::span<const PixelInput> inputs, CombinerPixels* out, RenderFormat format,
                                         bool withDepth) {
    // The 16 x 16 target has room for 256 inputs.
    EXPECT_LE(inputs.size(), size_t(kTargetSide) * kTargetSide);
    std::vector<CombinerVertex> vertices(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const float x = static_cast<float>(i % kTargetSide), y = static_cast<float>(i / kTargetSide);
        // Aims at the pixel's centre and flips y so that row 0 is at the top: input 17 is pixel
        // (1, 1), at x = -0.8125, y = 0.8125. Depth 0.25 differs from the depth clear of 0.5, so a
        // drawn point can be told from an untouched pixel.
        vertices[i].position = {2 * (x + 0.5f) / kTargetSide - 1, 1 - 2 * (y + 0.5f) / kTargetSide, 0.25f, 1};
        vertices[i].input = inputs[i];
    }
    return Render(pixelShader, scene, vertices, RenderPrimitiveTopology::POINT_LIST, format, kTargetSide, withDepth,
                  out);
}

void CombinerRenderFixture::ExpectPixel(const Vec4& pixel, const Outcome& expected, float tolerance,
                                        const std::string& what) {
    // A discarded pixel still holds the clear colour, which is compared exactly and in red alone.
    // This works only for a float target, as the other formats are cleared to 0.
    if (expected.killed) {
        EXPECT_EQ(pixel[0], kUnwritten) << what << ": the pixel should be discarded";
        return;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pixel[i], expected.color[i], tolerance) << what << ", component "
                                                            << "rgba"[i];
    }
}

int CombinerRenderFixture::DrawAndCompare(const HlslBlob& pixelShader, const Scene& scene,
                                          std::span<const PixelInput> inputs, const std::string& what,
                                          float tolerance) {
    CombinerPixels pixels;
    if (!RenderPoints(pixelShader, scene, inputs, &pixels)) return -1;
    int compared = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Pixel i belongs to input i because RenderPoints fills the target row by row, the same
        // order as `color`.
        const Outcome expected = Evaluate(scene, inputs[i]);
        // Uncertain outcomes are not counted, so the return value shows the caller how much was
        // really checked.
        if (!expected.certain) continue;
        ++compared;
        ExpectPixel(pixels.color[i], expected, tolerance, fmt::format("{}, pixel {}", what, i));
        // Stops at the first mismatch to avoid flooding the log. HasFailure also sees failures
        // from earlier in the same test, in which case only one pixel is compared.
        if (HasFailure()) return compared;
    }
    return compared;
}
