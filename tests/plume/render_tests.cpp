// Drawing offscreen: textures picked by descriptor index, block-compressed
// uploads, constant buffers, vertex and index buffers and blending, read back
// and compared texel by texel.
#include <array>

#include "vulkan_fixture.h"

using namespace plume;
using render_setup::CreatePipelineLayout;
using render_setup::PipelineDesc;

namespace {

// Vertex ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), so clip positions (-1,1), (3,1) and
// (-1,-3): one triangle that covers the whole target, with uv running 0 to 1 over the visible
// part. On an 8x8 target pixel (x, y) samples at ((x + 0.5) / 8, (y + 0.5) / 8), the centre of
// texel (x, y) of an 8x8 texture. No vertex buffer is needed.
constexpr const char* kFullScreenShaders = R"(
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut FullScreenVS(uint id : SV_VertexID) {
    VSOut o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.uv = uv;
    o.position = float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);
    return o;
}
float4 SamplePS(VSOut i) : SV_Target { return g_Texture.Sample(g_Sampler, i.uv); }
)";

// The float4 g_Tint fills bytes 0 to 15 of the buffer, which puts g_TextureIndex at byte 16.
// Neither entry point reads the index: it is there for the pipeline layout, which names byte 16 as
// the source of the texture's descriptor index.
constexpr const char* kTintShaders = R"(
cbuffer Constants : register(b0) { float4 g_Tint; uint g_TextureIndex; };
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);
struct VSIn { float2 position : POSITION; float2 uv : TEXCOORD0; };
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut MainVS(VSIn v) {
    VSOut o;
    o.position = float4(v.position, 0, 1);
    o.uv = v.uv;
    return o;
}
float4 MainPS(VSOut i) : SV_Target { return g_Texture.Sample(g_Sampler, i.uv) * g_Tint; }
)";

// One 4x4 BC1 block: two RGB565 end points and 2-bit indices, texel 0 lowest.
struct Bc1Block {
    // The order of the two end points picks the block's mode: color0 > color1 gives four opaque
    // colours, otherwise there are three colours and index 3 is transparent black.
    uint16_t color0;
    uint16_t color1;
    // Index 0 selects color0 and index 1 selects color1, so a word of zeros makes a solid block of
    // color0.
    uint32_t indices;
};
// The blocks are copied into the upload bytes as they lie in memory, so the struct must have
// exactly the size of a BC1 block, without padding.
static_assert(sizeof(Bc1Block) == 8);

// Packs the callback's index for each texel of a block, row by row: texel (x, y) lands at bit 2 *
// (4y + x), so (1, 2) goes to bits 18 and 19. The callback must return 0 to 3, since a larger
// value would spill into the next texel's bits. It is a plain function pointer, so lambdas passed
// here cannot capture.
uint32_t Indices(uint32_t (*index)(uint32_t x, uint32_t y)) {
    uint32_t bits = 0;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) bits |= index(x, y) << (2 * (y * 4 + x));
    }
    return bits;
}

constexpr uint32_t kRed = Rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = Rgba(0, 255, 0, 255);
constexpr uint32_t kBlue = Rgba(0, 0, 255, 255);
constexpr uint32_t kWhite = Rgba(255, 255, 255, 255);
// Zero in all four channels, alpha included. The tests expect it both for BC1's transparent black
// and for a texture index whose slot was never written.
constexpr uint32_t kClear = Rgba(0, 0, 0, 0);

// Gives each test a texture set and a sampler set to index into, with the samplers already filled
// in. Tests put their textures in slots of their own choosing, bind textureSet as set 0 and
// samplerSet as set 1, and record into the one command list inherited from the base, which Upload
// uses as well.
class RenderFixture : public VulkanFixture {
protected:
    void SetUp() override {
        VulkanFixture::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone, so without this
        // check the code below would go on to use a device that may not exist.
        if (HasFatalFailure()) return;
        // Slots 0 to 15 for textures and 0 to 3 for samplers. The tests write texture slots
        // between 1 and 7 and leave slot 9 empty on purpose for their empty-index draws.
        RenderDescriptorRange textureRange {RenderDescriptorRangeType::TEXTURE, 16, 0};
        RenderDescriptorRange samplerRange {RenderDescriptorRangeType::SAMPLER, 4, 0};
        textureSet = device->createDescriptorSet({&textureRange, 1, true});
        samplerSet = device->createDescriptorSet({&samplerRange, 1, true});
        RenderSamplerDesc point;
        // Nearest filtering returns a texel's own colour with no mixing of neighbours, which is
        // what lets the tests compare pixels for equality.
        point.minFilter = point.magFilter = RenderFilter::NEAREST;
        point.mipmapMode = RenderMipmapMode::NEAREST;
        point.addressU = point.addressV = point.addressW = RenderTextureAddressMode::CLAMP;
        pointSampler = device->createSampler(point);
        ASSERT_TRUE(textureSet && samplerSet && pointSampler);
        // Slot 0 serves the layout with a fixed sampler index, slot 2 the layouts that take the
        // index from push constants. Slots 1 and 3 stay unwritten.
        samplerSet->setSampler(0, pointSampler.get());
        samplerSet->setSampler(2, pointSampler.get());
    }

    // Releases the sets and the sampler before the base's TearDown runs. Left to the destructor
    // they would outlive it, because GoogleTest destroys the fixture after TearDown. This also
    // holds after a SetUp that stopped early, as resetting an empty pointer does nothing.
    void TearDown() override {
        textureSet.reset();
        samplerSet.reset();
        pointSampler.reset();
        VulkanFixture::TearDown();
    }

    // Creates a texture and fills level 0 from bytes laid out with the given
    // row width in texels, then leaves it in shader-read layout.
    std::unique_ptr<RenderTexture> Upload(const RenderTextureDesc& desc, const void* bytes, size_t size,
                                          uint32_t rowWidth) {
        // Begins, ends and submits the shared command list itself, so it must be called before a
        // test starts its own recording.
        auto texture = device->createTexture(desc);
        auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(size));
        // ASSERT macros cannot be used in a function that returns a value. The failure is recorded
        // here and null is returned, which callers check when they go on to use the texture.
        EXPECT_TRUE(texture && upload);
        if (!texture || !upload) return nullptr;
        std::memcpy(upload->map(), bytes, size);
        upload->unmap();
        commandList->begin();
        // The texture has to be in the copy-destination layout before the copy writes to it, and
        // in the shader-read layout before a draw samples it, hence a barrier on either side of
        // the copy.
        commandList->barriers(RenderBarrierStage::COPY,
                              RenderTextureBarrier {texture.get(), RenderTextureLayout::COPY_DEST});
        // The row width is in texels for block-compressed formats too: 64 texels of R8G8B8A8 and
        // 128 texels of BC1 (32 blocks of 8 bytes) both come to rows of 256 bytes.
        RenderTextureFootprint footprint {0, desc.format, desc.width, desc.height, 1, rowWidth};
        commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {texture.get(), RenderTextureLayout::SHADER_READ});
        commandList->end();
        // The upload buffer is destroyed on return while the copy reads from it, so the work must
        // have finished before this function ends.
        SubmitAndWait();
        return texture;
    }

    std::unique_ptr<RenderDescriptorSet> textureSet;
    std::unique_ptr<RenderDescriptorSet> samplerSet;
    // The descriptor sets are given this sampler as a raw pointer, so the fixture keeps it alive
    // for as long as the draws use them.
    std::unique_ptr<RenderSampler> pointSampler;
};

} // namespace

// Draws the texture over a target of the same 8x8 size, one texel per pixel, so every decoded
// texel can be checked at its own place. The same pipeline then runs with an empty slot's index,
// changing nothing but the push constants.
TEST_F(RenderFixture, Bc1TextureSamplesToKnownTexels) {
    // An 8x8 BC1 texture of four blocks: a red/blue checker, solid green,
    // solid white, and the three-colour mode with transparent black on top
    // and white below.
    Bc1Block blocks[4] = {
        {0xF800, 0x001F, Indices([](uint32_t x, uint32_t y) { return (x + y) & 1; })},
        {0x07E0, 0x0000, 0},
        {0xFFFF, 0x0000, 0},
        {0x0000, 0xFFFF, Indices([](uint32_t, uint32_t y) { return y < 2 ? 3u : 1u; })},
    };
    // Rows of 128 texels (32 blocks, 256 bytes), as the upload footprints use.
    constexpr uint32_t kRowWidth = 128;
    // 128 / 4 = 32 blocks of 8 bytes, so 256 bytes per row of blocks. An 8x8 texture has two such
    // rows.
    constexpr uint32_t kRowBytes = kRowWidth / 4 * 8;
    // The filler is not zero, so a copy that steps between rows by the wrong distance brings 0xCD
    // bytes into the image and fails the comparison.
    std::vector<uint8_t> bytes(kRowBytes * 2, 0xCD);
    // Two neighbouring blocks are 16 bytes: blocks 0 and 1 form the top half of the texture, and
    // blocks 2 and 3 start the next row at byte 256 as the bottom half.
    std::memcpy(&bytes[0], &blocks[0], 16);
    std::memcpy(&bytes[kRowBytes], &blocks[2], 16);
    auto texture =
        Upload(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::BC1_UNORM), bytes.data(), bytes.size(), kRowWidth);
    ASSERT_NE(texture, nullptr);
    uint32_t decoyTexel = kWhite;
    auto decoy = Upload(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM), &decoyTexel, 4, 64);
    // The white decoy sits in the slot just before the real texture, so an index that is one too
    // low draws solid white and fails on the first texel.
    textureSet->setTexture(4, decoy.get(), RenderTextureLayout::SHADER_READ);
    textureSet->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ);

    // Sixteen bytes of push constants, of which the word at byte 0 indexes the texture and the
    // word at byte 4 the sampler. The shaders themselves declare no push constants; the words are
    // there for the layout's descriptor indexing.
    auto layout = CreatePipelineLayout(
        *device, 16,
        {{RenderDescriptorRangeType::TEXTURE, 0, 0, RenderDescriptorIndexSource::PUSH_CONSTANT, 0},
         {RenderDescriptorRangeType::SAMPLER, 0, 1, RenderDescriptorIndexSource::PUSH_CONSTANT, 4}});
    ASSERT_NE(layout, nullptr);
    auto vs = MakeShader(kFullScreenShaders, "vs_6_0", "FullScreenVS");
    auto ps = MakeShader(kFullScreenShaders, "ps_6_0", "SamplePS");
    ASSERT_TRUE(vs && ps);
    RenderGraphicsPipelineDesc pipelineDesc =
        PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM);
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(pipeline, nullptr);

    auto target = device->createTexture(RenderTextureDesc::ColorTarget(8, 8, RenderFormat::R8G8B8A8_UNORM));
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = device->createFramebuffer({colors, 1});
    ASSERT_TRUE(target && framebuffer);

    // One pass with the BC1 texture's index, one with an index of an empty
    // slot, which reads the blank texture.
    for (uint32_t textureIndex : {5u, 9u}) {
        SCOPED_TRACE(textureIndex);
        commandList->begin();
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {target.get(), RenderTextureLayout::COLOR_WRITE});
        commandList->setFramebuffer(framebuffer.get());
        // Magenta is none of the expected colours, so a pixel the draw failed to cover cannot pass
        // for a right one. This matters most in the empty-slot pass, where a clear to zero would
        // look like success.
        commandList->clearColor(0, RenderColor {1, 0, 1, 1});
        commandList->setGraphicsPipelineLayout(layout.get());
        commandList->setPipeline(pipeline.get());
        commandList->setGraphicsDescriptorSet(textureSet.get(), 0);
        commandList->setGraphicsDescriptorSet(samplerSet.get(), 1);
        // Word 0 picks the texture and word 1 picks sampler slot 2. The last two words fill up the
        // 16 bytes the layout declares.
        uint32_t push[4] = {textureIndex, 2, 0, 0};
        commandList->setGraphicsPushConstants(0, push);
        commandList->setViewports(RenderViewport {0, 0, 8, 8});
        commandList->setScissors(RenderRect {0, 0, 8, 8});
        commandList->drawInstanced(3, 1, 0, 0);
        commandList->end();
        SubmitAndWait();
        std::vector<uint32_t> pixels = ReadBack(target.get());
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // For index 9 this value stands for the whole target: the draw must replace the
                // magenta with zeros, alpha included.
                uint32_t expected = kClear;
                if (textureIndex == 5) {
                    // Position inside the 4x4 block. Texel (5, 4) has bx 1 and by 0 in the bottom
                    // right block, where rows 0 and 1 use index 3, so it is transparent black;
                    // texel (5, 6) has by 2 and is white. In the checker, texel (1, 0) has an odd
                    // sum, so index 1 and blue.
                    uint32_t bx = x % 4, by = y % 4;
                    if (x < 4 && y < 4) expected = (bx + by) & 1 ? kBlue : kRed;
                    if (x >= 4 && y < 4) expected = kGreen;
                    if (x < 4 && y >= 4) expected = kWhite;
                    if (x >= 4 && y >= 4) expected = by < 2 ? kClear : kWhite;
                }
                ASSERT_EQ(pixels[y * 8 + x], expected) << "texel " << x << "," << y;
            }
        }
    }
}

// Takes the texture index from the constant buffer and not from push constants, and the geometry
// from vertex and index buffers. Tint, blending and edge coverage are then checked together, since
// each pixel must match a value worked out by hand.
TEST_F(RenderFixture, TexturedBlendedTriangleIsPixelExact) {
    // A 2x2 texture: red, green / blue, white.
    uint32_t texels[2 * 64] = {kRed, kGreen}; // rows of 64 texels
    // The second texture row starts 64 texels into the array, matching the row width passed to
    // Upload.
    texels[64] = kBlue;
    texels[65] = kWhite;
    auto texture =
        Upload(RenderTextureDesc::Texture2D(2, 2, 1, RenderFormat::R8G8B8A8_UNORM), texels, sizeof(texels), 64);
    ASSERT_NE(texture, nullptr);
    textureSet->setTexture(7, texture.get(), RenderTextureLayout::SHADER_READ);

    // Constants at offset 256 of their buffer: the tint and, read by the kit,
    // the index of the texture to bind.
    struct Constants {
        // Must mirror the shader's cbuffer: the tint at byte 0 and the index at byte 16.
        float tint[4];
        uint32_t textureIndex;
    };
    // Room for one block at offset 256, an offset that satisfies any uniform buffer alignment
    // Vulkan permits, as the required alignment is at most 256. The copy below and the root
    // descriptor's address must use the same offset.
    auto constants = device->createBuffer({512, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT});
    ASSERT_NE(constants, nullptr);
    Constants values {{1.0f, 0.4f, 1.0f, 0.25f}, 7};
    std::memcpy(static_cast<uint8_t*>(constants->map()) + 256, &values, sizeof(values));

    // Triangle over the top-left half of a 16x16 target, uv 0..1 across it.
    struct Vertex {
        float x, y, u, v;
    };
    const Vertex vertices[3] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}};
    // The draw uses the first three indices; the fourth brings the buffer to 8 bytes.
    const uint16_t indices[4] = {0, 1, 2, 0};
    auto vertexBuffer = device->createBuffer({sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX});
    auto indexBuffer = device->createBuffer({sizeof(indices), RenderHeapType::UPLOAD, RenderBufferFlag::INDEX});
    ASSERT_TRUE(vertexBuffer && indexBuffer);
    std::memcpy(vertexBuffer->map(), vertices, sizeof(vertices));
    std::memcpy(indexBuffer->map(), indices, sizeof(indices));

    RenderRootDescriptorDesc root {0, 0, RenderRootDescriptorType::CONSTANT_BUFFER};
    // No push-constant range here. The texture's index is read at byte 16 of the constant buffer
    // bound as root descriptor 0, while the sampler's index is fixed at slot 0.
    auto layout = CreatePipelineLayout(
        *device, 0,
        {{RenderDescriptorRangeType::TEXTURE, 0, 0, RenderDescriptorIndexSource::ROOT_DESCRIPTOR, 16, 0},
         {RenderDescriptorRangeType::SAMPLER, 0, 1, RenderDescriptorIndexSource::FIXED, 0, 0, 0}},
        &root);
    ASSERT_NE(layout, nullptr);

    auto vs = MakeShader(kTintShaders, "vs_6_0", "MainVS");
    auto ps = MakeShader(kTintShaders, "ps_6_0", "MainPS");
    ASSERT_TRUE(vs && ps);
    RenderInputSlot slot {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    // Locations 0 and 1 follow the order of the fields in VSIn, and the byte offsets 0 and 8 are
    // those of x and u in Vertex.
    RenderInputElement elements[2] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                      {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 0, 8}};
    RenderGraphicsPipelineDesc pipelineDesc =
        PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM);
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = elements;
    pipelineDesc.inputElementsCount = 2;
    RenderBlendDesc& blend = pipelineDesc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    // Alpha has a source factor of its own: ONE keeps the sum at 0.25 + 1 * 0.75 = 1, where
    // SRC_ALPHA would give 0.0625 + 0.75 and break the expected alpha of 255.
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    pipelineDesc.cullMode = RenderCullMode::BACK; // the triangle is clockwise on screen: front-facing
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(pipeline, nullptr);

    auto target = device->createTexture(RenderTextureDesc::ColorTarget(16, 16, RenderFormat::R8G8B8A8_UNORM));
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = device->createFramebuffer({colors, 1});
    ASSERT_TRUE(target && framebuffer);

    commandList->begin();
    commandList->barriers(RenderBarrierStage::GRAPHICS,
                          RenderTextureBarrier {target.get(), RenderTextureLayout::COLOR_WRITE});
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, RenderColor {0.2f, 0.2f, 0.2f, 1.0f});
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setPipeline(pipeline.get());
    commandList->setGraphicsDescriptorSet(textureSet.get(), 0);
    commandList->setGraphicsDescriptorSet(samplerSet.get(), 1);
    // The address already includes the 256-byte offset, so byte 16 for the texture index counts
    // from the start of the Constants block and not of the buffer.
    commandList->setGraphicsRootDescriptor(constants->at(256), 0);
    RenderVertexBufferView vertexView {vertexBuffer->at(0), sizeof(vertices)};
    commandList->setVertexBuffers(0, &vertexView, 1, &slot);
    RenderIndexBufferView indexView {indexBuffer->at(0), sizeof(indices), RenderFormat::R16_UINT};
    commandList->setIndexBuffer(&indexView);
    commandList->setViewports(RenderViewport {0, 0, 16, 16});
    commandList->setScissors(RenderRect {0, 0, 16, 16});
    commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
    commandList->end();
    SubmitAndWait();

    // Texel colour x tint (1, 0.4, 1) at alpha 0.25 over 0.2 grey:
    // 1 -> 0.4 (102), 0.4 -> 0.25 (64), 0 -> 0.15 (38); alpha 0.25 + 0.75 = 1.
    const uint32_t expectedQuadrant[2][2] = {{Rgba(102, 38, 38, 255), Rgba(38, 64, 38, 255)},
                                             {Rgba(38, 38, 102, 255), Rgba(102, 64, 102, 255)}};
    // The clear colour of 0.2 is 51 of 255, and its alpha is 1.
    const uint32_t background = Rgba(51, 51, 51, 255);
    std::vector<uint32_t> pixels = ReadBack(target.get());
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // Centres with x + y + 1 < 16 are inside; those on the hypotenuse
            // (x + y = 15) belong to no triangle on this side (top-left rule).
            uint32_t expected = x + y <= 14 ? expectedQuadrant[y / 8][x / 8] : background;
            // Pixel (9, 3) has the sum 12 and lies in the right half of the texture's top row, so
            // it shows the tinted green, (38, 64, 38). Pixel (8, 7) has the sum 15, lies on the
            // hypotenuse and keeps the background.
            ASSERT_EQ(pixels[y * 16 + x], expected) << "pixel " << x << "," << y;
        }
    }
}

// Layers full-screen draws at different depths in one pass, so the final colour tells which of
// them passed the depth test, then clears depth over half the target to show that the clear
// respects its rectangle.
TEST_F(RenderFixture, DepthTestAndDepthClears) {
    constexpr const char* kShaders = R"(
struct Push { float4 color; float depth; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
float4 MainVS(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), g_Push.depth, 1);
}
float4 MainPS() : SV_Target { return g_Push.color; }
)";
    // A float4 colour and a float depth make 20 bytes. With no indexed descriptors in the layout,
    // the test binds no descriptor sets.
    auto layout = CreatePipelineLayout(*device, 20, {});
    auto vs = MakeShader(kShaders, "vs_6_0", "MainVS");
    auto ps = MakeShader(kShaders, "ps_6_0", "MainPS");
    ASSERT_TRUE(layout && vs && ps);
    RenderGraphicsPipelineDesc pipelineDesc =
        PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM);
    pipelineDesc.depthTargetFormat = RenderFormat::D32_FLOAT;
    pipelineDesc.depthEnabled = true;
    pipelineDesc.depthWriteEnabled = true;
    // With LESS a fragment at the stored depth fails too, and the values run from 0 (near) to 1
    // (far), so the clear to 1 lets the first draw through.
    pipelineDesc.depthFunction = RenderComparisonFunction::LESS;
    pipelineDesc.depthClipEnabled = true;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(pipeline, nullptr);

    auto color = device->createTexture(RenderTextureDesc::ColorTarget(8, 8, RenderFormat::R8G8B8A8_UNORM));
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT));
    const RenderTexture* colors[] = {color.get()};
    auto framebuffer = device->createFramebuffer({colors, 1, depth.get()});
    ASSERT_TRUE(color && depth && framebuffer);

    auto draw = [&](RenderColor c, float z) {
        // Same order as Push in the shader: the colour in bytes 0 to 15, the depth at byte 16.
        float push[5] = {c.r, c.g, c.b, c.a, z};
        commandList->setGraphicsPushConstants(0, push);
        commandList->drawInstanced(3, 1, 0, 0);
    };
    commandList->begin();
    // Both attachments need their write layouts before the clears, which already write to them.
    RenderTextureBarrier barriers[2] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                        {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, barriers, 2);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, RenderColor {0, 0, 0, 1});
    commandList->clearDepth(true, 1.0f);
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setPipeline(pipeline.get());
    commandList->setViewports(RenderViewport {0, 0, 8, 8});
    commandList->setScissors(RenderRect {0, 0, 8, 8});
    // The stored depth goes from 1 to 0.6 with blue and to 0.2 with red. Green at 0.4 fails
    // against 0.2 and changes neither colour nor depth.
    draw({0, 0, 1, 1}, 0.6f); // blue, far
    draw({1, 0, 0, 1}, 0.2f); // red, nearer: replaces blue
    draw({0, 1, 0, 1}, 0.4f); // green, behind red: hidden
    RenderRect right {4, 0, 8, 8};
    // Sets the depth of columns 4 to 7 to 0 and leaves their red colour alone. Nothing can be less
    // than 0, so white at 0.1 fails there, while on the left it passes against 0.2.
    commandList->clearDepth(true, 0.0f, &right, 1);
    draw({1, 1, 1, 1}, 0.1f); // white: in front of red on the left, behind the cleared right half
    commandList->end();
    SubmitAndWait();

    std::vector<uint32_t> pixels = ReadBack(color.get());
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(pixels[y * 8 + x], x < 4 ? kWhite : kRed) << "pixel " << x << "," << y;
        }
    }
}

// A game's draws: another texture by index every draw, pipelines changing
// between draws, a second render target, a table entry replaced while the
// list is recorded, and an index with nothing behind it. Each draw fills a
// quadrant of its target with its texture's colour, so a descriptor that was
// not pushed, pushed stale or pushed for the wrong binding shows in the
// pixels; the validation layer checks every partial push.
TEST_F(RenderFixture, TextureChangesEveryDrawAcrossPipelineAndTargetSwitches) {
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    std::unique_ptr<RenderTexture> solid[4];
    for (uint32_t i = 0; i < 4; ++i) {
        solid[i] = Upload(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM), &colours[i], 4, 64);
        ASSERT_NE(solid[i], nullptr);
        // Slots 1 to 4 hold red, green, blue and white, in step with the index constants below.
        // Slot 0 stays empty.
        textureSet->setTexture(1 + i, solid[i].get(), RenderTextureLayout::SHADER_READ);
    }
    constexpr uint32_t kRedIndex = 1, kGreenIndex = 2, kBlueIndex = 3, kWhiteIndex = 4, kEmptyIndex = 9;

    auto layout = render_setup::CreateIndexedQuadLayout(*device);
    auto vs = MakeShader(render_setup::kIndexedQuadShaders, "vs_6_0", "QuadVS");
    auto ps = MakeShader(render_setup::kIndexedQuadShaders, "ps_6_0", "QuadPS");
    ASSERT_TRUE(layout && vs && ps);
    // Two pipelines that draw the same colours: one plain, one blending ONE, ZERO.
    std::unique_ptr<RenderPipeline> pipelines[2];
    for (int p = 0; p < 2; ++p) {
        RenderGraphicsPipelineDesc desc = PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM);
        // The quad's four vertices make two triangles only as a strip, so the topology must go
        // with the vertex count of 4 in the draws.
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
        desc.renderTargetBlend[0].blendEnabled = p == 1;
        pipelines[p] = device->createGraphicsPipeline(desc);
        ASSERT_NE(pipelines[p], nullptr);
    }
    std::unique_ptr<RenderTexture> targets[2];
    std::unique_ptr<RenderFramebuffer> framebuffers[2];
    for (int t = 0; t < 2; ++t) {
        targets[t] = device->createTexture(RenderTextureDesc::ColorTarget(8, 8, RenderFormat::R8G8B8A8_UNORM));
        ASSERT_NE(targets[t], nullptr);
        const RenderTexture* colors[] = {targets[t].get()};
        framebuffers[t] = device->createFramebuffer({colors, 1});
        ASSERT_NE(framebuffers[t], nullptr);
    }

    // Quadrant (qx, qy) of the target, top left first.
    auto draw = [&](uint32_t qx, uint32_t qy, uint32_t textureIndex) {
        // The y axis points up in clip space, so row qy has its lower edge at -qy. Quadrant (1, 1)
        // gets offset (0, -1) and size 1, covering x 0 to 1 and y -1 to 0, which are pixels 4 to 7
        // both ways. The trailing 2 is the sampler slot.
        render_setup::QuadConstants push {{-1.0f + float(qx), -float(qy)}, {1, 1}, textureIndex, 2};
        commandList->setGraphicsPushConstants(0, &push);
        commandList->drawInstanced(4, 1, 0, 0);
    };
    commandList->begin();
    RenderTextureBarrier toTargets[2] = {{targets[0].get(), RenderTextureLayout::COLOR_WRITE},
                                         {targets[1].get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, toTargets, 2);
    // The layout and both sets are bound once for the whole list. They have to stay in force
    // through the pipeline and framebuffer changes below, as nothing binds them again.
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setGraphicsDescriptorSet(textureSet.get(), 0);
    commandList->setGraphicsDescriptorSet(samplerSet.get(), 1);
    commandList->setViewports(RenderViewport {0, 0, 8, 8});
    commandList->setScissors(RenderRect {0, 0, 8, 8});
    commandList->setFramebuffer(framebuffers[0].get());
    commandList->clearColor(0, RenderColor {1, 0, 1, 1});
    commandList->setPipeline(pipelines[0].get());
    draw(0, 0, kRedIndex);
    commandList->setPipeline(pipelines[1].get());
    draw(1, 0, kGreenIndex);
    draw(0, 1, kBlueIndex);
    // Follows the blue draw, so a descriptor left over from it would show as blue where zeros are
    // expected.
    draw(1, 1, kEmptyIndex);
    commandList->setFramebuffer(framebuffers[1].get());
    commandList->clearColor(0, RenderColor {1, 0, 1, 1});
    commandList->setPipeline(pipelines[0].get());
    draw(0, 0, kWhiteIndex);
    draw(1, 0, kWhiteIndex);
    // Replaces the entry after two draws with this index are recorded but before the list is
    // submitted. The expected result is that those two keep white and the next draw gets red, so a
    // draw must take the entry as it stands when the draw is recorded. The index itself does not
    // change, so comparing indices alone would miss the update.
    textureSet->setTexture(kWhiteIndex, solid[0].get(), RenderTextureLayout::SHADER_READ); // now red
    draw(0, 1, kWhiteIndex);
    draw(1, 1, kGreenIndex);
    commandList->end();
    SubmitAndWait();

    // Indexed by target, then quadrant row, then quadrant column. In the second target, quadrant
    // (0, 1) is the red one drawn with the white index after its entry was replaced.
    const uint32_t expected[2][2][2] = {{{kRed, kGreen}, {kBlue, kClear}}, {{kWhite, kWhite}, {kRed, kGreen}}};
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        std::vector<uint32_t> pixels = ReadBack(targets[t].get());
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                ASSERT_EQ(pixels[y * 8 + x], expected[t][y / 4][x / 4]) << "pixel " << x << "," << y;
            }
        }
    }
}
