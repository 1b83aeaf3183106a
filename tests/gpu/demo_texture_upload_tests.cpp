// The demo game's textures, as the build wrote them into its game folder,
// laid out and copied by the guest-texture layout into one upload buffer,
// copied into host textures on lavapipe and read by a shader level by level:
// every texel must be the one the writer meant.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "gpu/guest_texture_layout.h"
#include "gpu/xbox_texture_format.h"
#include "guest/demo_textures.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/file_text.h"
#include "support/guest_heaps.h"
#include "vulkan_fixture.h"

using namespace plume;
using render_setup::CreatePipelineLayout;
using render_setup::PipelineDesc;

namespace {

// The vertex shader needs no vertex buffer: ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), so clip
// positions (-1,1), (3,1) and (-1,-3), one triangle that covers the whole target. LoadPS uses
// Load, which neither filters nor wraps, so pixel (x,y) is exactly texel (x,y) of the pushed
// level.
constexpr const char* kLoadShaders = R"(
struct Push { uint textureIndex; uint level; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
Texture2D g_Texture : register(t0);
float4 FullScreenVS(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);
}
float4 LoadPS(float4 position : SV_Position) : SV_Target {
    return g_Texture.Load(int3(int2(position.xy), g_Push.level));
}
)";

// 0xAARRGGBB as an R8G8B8A8 texel lies in memory.
uint32_t ArgbToRgba(uint32_t argb) {
    // Red and blue change places while green and alpha stay: 0x80FF4020 becomes 0x802040FF, which
    // a little-endian machine stores as FF 40 20 80, red first.
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | (argb & 0xFF000000);
}

// CheckTexture drives one texture through the fixture: Record finds its entry in the file, Upload
// brings its levels to the device, and ReadLevel draws each one back for comparison. The draws all
// go through the one descriptor set and pipeline made in SetUp.
class DemoTextureUploadTest : public VulkanFixture {
protected:
    static void SetUpTestSuite() {
        // The P8 conversion takes its temporary block from the physical heap.
        SetUpGuestHeaps();
    }

    void SetUp() override {
        VulkanFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the code below would go on to use a device that may not exist.
        if (HasFatalFailure()) return;
        const std::filesystem::path path = std::filesystem::path(TW_TEST_BINARY_DIR) / "demo/game" / demo::kTextureFile;
        std::string text = ReadFileText(path);
        file.assign(text.begin(), text.end());
        // This bound covers the header and the whole record table, so the copy below and those in
        // Record stay inside the file's bytes.
        ASSERT_GE(file.size(), sizeof(demo::TextureFileHeader) + demo::kTextureCount * sizeof(demo::TextureRecord))
            << path;
        demo::TextureFileHeader header;
        std::memcpy(&header, file.data(), sizeof header);
        ASSERT_EQ(header.magic, demo::kTextureMagic);
        ASSERT_EQ(header.textureCount, uint32_t(demo::kTextureCount));

        RenderDescriptorRange range {RenderDescriptorRangeType::TEXTURE, 8, 0};
        textureSet = device->createDescriptorSet({&range, 1, true});
        // The shader body never reads textureIndex. The texture is chosen through the
        // PUSH_CONSTANT index source given here, fed by the first word that ReadLevel pushes.
        layout = CreatePipelineLayout(
            *device, 8, {{RenderDescriptorRangeType::TEXTURE, 0, 0, RenderDescriptorIndexSource::PUSH_CONSTANT, 0}});
        vs = MakeShader(kLoadShaders, "vs_6_0", "FullScreenVS");
        ps = MakeShader(kLoadShaders, "ps_6_0", "LoadPS");
        ASSERT_TRUE(textureSet && layout && vs && ps);
        // The colour format has to agree with the target that ReadLevel creates, or the pipeline
        // could not draw into its framebuffer.
        pipeline = device->createGraphicsPipeline(
            PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM));
        ASSERT_NE(pipeline, nullptr);
    }

    // Members would otherwise live until the fixture's destructor, which runs after TearDown, so
    // the objects made from the device are released before the base class tears down.
    void TearDown() override {
        pipeline.reset();
        vs.reset();
        ps.reset();
        layout.reset();
        textureSet.reset();
        VulkanFixture::TearDown();
    }

    // The enumerator is the index into the table that directly follows the file header. The copy
    // by memcpy avoids reading a struct in place from a byte vector.
    demo::TextureRecord Record(demo::DemoTexture texture) const {
        demo::TextureRecord record;
        std::memcpy(&record, file.data() + sizeof(demo::TextureFileHeader) + texture * sizeof record, sizeof record);
        return record;
    }

    // The texture uploaded through the layout: every level into a host
    // texture of the record's host format, left in shader-read layout.
    std::unique_ptr<RenderTexture> Upload(const demo::TextureRecord& record, GuestTextureLayout* layoutOut) {
        GuestTextureLayout textureLayout =
            LayOutGuestTexture(record.format, record.size, record.width, record.height, record.depth);
        const uint32_t code = textureLayout.formatCode;
        const RenderFormat format = XboxFormatToRenderFormat(code);
        auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(textureLayout.uploadSize));
        auto texture = device->createTexture(
            RenderTextureDesc::Texture2D(record.width, record.height, textureLayout.levelCount, format));
        EXPECT_TRUE(upload && texture);
        // ASSERT macros cannot be used in a function that returns a value, so failure is reported
        // by EXPECT and passed on as null, which CheckTexture then asserts on.
        if (!upload || !texture) return nullptr;
        auto* bytes = static_cast<uint8_t*>(upload->map());
        // Both dataOffset and paletteOffset count from the start of the file, not from the end of
        // the record table.
        const uint8_t* source = file.data() + record.dataOffset;
        std::vector<uint32_t> palette(record.paletteEntries);
        if (record.paletteEntries) std::memcpy(palette.data(), file.data() + record.paletteOffset, palette.size() * 4);
        // Each level lands in the same mapped buffer. A texture without a palette passes null and
        // a count of zero.
        for (const TextureSubresource& s : textureLayout.subresources) {
            EXPECT_TRUE(CopyGuestTextureSubresource(code, s, source, record.dataSize, bytes,
                                                    palette.empty() ? nullptr : palette.data(), record.paletteEntries));
        }
        upload->unmap();

        commandList->begin();
        commandList->barriers(RenderBarrierStage::COPY,
                              RenderTextureBarrier {texture.get(), RenderTextureLayout::COPY_DEST});
        const uint32_t blockWidth = RenderFormatIsBlockCompressed(format) ? 4 : 1;
        for (uint32_t k = 0; k < textureLayout.subresources.size(); ++k) {
            const TextureSubresource& s = textureLayout.subresources[k];
            // The last value is the row length in texels, so a byte pitch is divided by the
            // element size and, for block formats, multiplied by the four texels a block spans. A
            // pitch of 256 is 64 texels at 4 bytes each, but 128 texels at 8 bytes a block.
            RenderTextureFootprint footprint {s.destinationOffset,
                                              format,
                                              s.width,
                                              s.height,
                                              s.depth,
                                              s.destinationRowPitch / RenderFormatElementSize(format) * blockWidth};
            // Subresources are numbered with the levels of one slice together: with 5 levels, k =
            // 7 is level 2 of slice 1.
            commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(),
                                                                                  k % textureLayout.levelCount,
                                                                                  k / textureLayout.levelCount),
                                           RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        }
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {texture.get(), RenderTextureLayout::SHADER_READ});
        commandList->end();
        // The wait matters because the upload buffer is local and is freed on return, when the
        // copy must already be done.
        SubmitAndWait();
        *layoutOut = textureLayout;
        return texture;
    }

    // Level `level` of the texture at descriptor 3, drawn texel for texel.
    std::vector<uint32_t> ReadLevel(uint32_t level, uint32_t width, uint32_t height) {
        // The target has the level's own size, so each pixel corresponds to one texel and no
        // scaling comes in.
        auto target =
            device->createTexture(RenderTextureDesc::ColorTarget(width, height, RenderFormat::R8G8B8A8_UNORM));
        const RenderTexture* colors[] = {target.get()};
        auto framebuffer = device->createFramebuffer({colors, 1});
        EXPECT_TRUE(target && framebuffer);
        if (!target || !framebuffer) return {};
        commandList->begin();
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {target.get(), RenderTextureLayout::COLOR_WRITE});
        commandList->setFramebuffer(framebuffer.get());
        commandList->setGraphicsPipelineLayout(layout.get());
        commandList->setPipeline(pipeline.get());
        commandList->setGraphicsDescriptorSet(textureSet.get(), 0);
        // The order follows the shader's Push struct: texture index, then level.
        uint32_t push[2] = {3, level};
        commandList->setGraphicsPushConstants(0, push);
        commandList->setViewports(RenderViewport {0, 0, float(width), float(height)});
        commandList->setScissors(RenderRect {0, 0, int32_t(width), int32_t(height)});
        commandList->drawInstanced(3, 1, 0, 0);
        commandList->end();
        SubmitAndWait();
        return ReadBack(target.get());
    }

    // Compares a texture with what demo::TextureTexel computes for each position, so the expected
    // values do not come from the file. The record, format and level count are asserted first,
    // since the loops index by them.
    void CheckTexture(demo::DemoTexture which, RenderFormat expectedFormat) {
        const demo::TextureRecord record = Record(which);
        const demo::TextureShape& shape = demo::kTextureShapes[which];
        ASSERT_EQ(record.width, shape.width);
        ASSERT_EQ(record.height, shape.height);
        ASSERT_EQ(XboxFormatToRenderFormat(XboxFormatWordCode(record.format)), expectedFormat);
        GuestTextureLayout textureLayout;
        auto texture = Upload(record, &textureLayout);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(textureLayout.levelCount, shape.levels);
        EXPECT_EQ(textureLayout.sourceSize, record.dataSize) << "the writer's levels follow each other without gaps";
        // Slot 3 is the index that ReadLevel pushes, so the texture has to be set here before the
        // first draw.
        textureSet->setTexture(3, texture.get(), RenderTextureLayout::SHADER_READ);
        for (uint32_t level = 0; level < shape.levels; ++level) {
            const TextureSubresource& s = textureLayout.subresources[level];
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << s.width << "x" << s.height);
            std::vector<uint32_t> pixels = ReadLevel(level, s.width, s.height);
            // ReadLevel returns an empty vector on failure, so this must stop the test before the
            // pixels are indexed.
            ASSERT_EQ(pixels.size(), size_t(s.width) * s.height);
            for (uint32_t y = 0; y < s.height; ++y) {
                for (uint32_t x = 0; x < s.width; ++x) {
                    // Pixels are row by row without padding: at width 8, texel (3,2) is element
                    // 19. The match is exact, with no tolerance, also for the compressed texture.
                    ASSERT_EQ(pixels[y * s.width + x], ArgbToRgba(demo::TextureTexel(which, level, x, y)))
                        << "texel " << x << "," << y;
                }
            }
        }
        // The descriptor set outlives the local texture, so the slot is emptied before the texture
        // is destroyed.
        textureSet->setTexture(3, nullptr, RenderTextureLayout::SHADER_READ);
    }

    // The whole texture file, kept for the length of a test because records, texels and palettes
    // are all read from it by offset.
    std::vector<uint8_t> file;
    std::unique_ptr<RenderDescriptorSet> textureSet;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vs;
    std::unique_ptr<RenderShader> ps;
    std::unique_ptr<RenderPipeline> pipeline;
};

} // namespace

// A little-endian A8R8G8B8 word lies in memory as blue, green, red, alpha, hence the B8G8R8A8 host
// format.
TEST_F(DemoTextureUploadTest, SwizzledA8R8G8B8WithNonSquareLevels) {
    CheckTexture(demo::kArgbTexture, RenderFormat::B8G8R8A8_UNORM);
}

TEST_F(DemoTextureUploadTest, Dxt1) {
    CheckTexture(demo::kDxt1Texture, RenderFormat::BC1_UNORM);
}

// The host texture holds full colours rather than indices: the copy looks each texel up in the
// record's palette, so the shader needs no palette of its own.
TEST_F(DemoTextureUploadTest, PalettisedThroughItsPalette) {
    CheckTexture(demo::kP8Texture, RenderFormat::B8G8R8A8_UNORM);
}
