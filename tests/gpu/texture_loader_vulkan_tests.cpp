// The texture loader on lavapipe with the validation layer on: DDS files and
// PNG images written by ImageMagick during the test, and DX10, cube and
// volume files from the test's own header writer, loaded, sampled or read
// back from the GPU and compared with ImageMagick's own decoding or the
// file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dds_writer.h"
#include "gpu/dds_file.h"
#include "gpu/device_pipelines.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/texture_loader.h"
#include "render_setup.h"
#include "support/temp_dir.h"
#include "vulkan_device_fixture.h"

namespace {

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Tests make a file in `folder`, pass its bytes to Load, and then check the texture in one of two
// ways: Sample draws it through its descriptor, so format and view take part, while CopyOut
// fetches the stored bytes. Both need the texture in a certain layout and keep `image.layout` in
// step with the barriers they issue.
class TextureLoaderTest : public VulkanDeviceTest {
protected:
    // Runs ImageMagick's convert in the test's folder.
    void Magick(const std::string& arguments) {
        // The directory change happens in the shell that std::system starts, so the test process
        // stays where it is. The arguments go through that shell too, which is why parentheses in
        // them are escaped and colours with brackets are quoted.
        const std::string command = "cd '" + folder.path().string() + "' && convert " + arguments;
        // A fatal failure here leaves only this helper; the calling test goes on and fails at its
        // next check.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::vector<uint8_t> FolderFile(const std::string& name) { return ReadFileBytes(folder.path() / name); }

    // Loads `file` into a record the test keeps until the device goes.
    HostTexturePtr Load(const std::vector<uint8_t>& file, RenderComponentMapping mapping = {}) {
        // Declared outside the lambda because CaptureLog hands back the log lines; the texture has
        // to leave through the capture. The lines are collected in `log` so a failing ASSERT can
        // print them.
        HostTexturePtr texture;
        log += CaptureLog([&] { texture = LoadTextureFromMemory(file.data(), file.size(), mapping); });
        return texture;
    }

    // The texels of `level` of a 2D texture as a shader loads them, written
    // to an R8G8B8A8 target of the level's size (RGBA bytes in a word).
    std::vector<uint32_t> Sample(GuestTexture& texture, uint32_t level) {
        GraphicsDevice& gpu = *HostDevice;
        // Each level halves the size but never drops below one texel: a 64x32 texture has a 2x1
        // target at level 5 and 1x1 at level 6.
        const uint32_t width = std::max(texture.image.width >> level, 1u);
        const uint32_t height = std::max(texture.image.height >> level, 1u);
        // Vertex ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), so positions (-1,1), (3,1) and
        // (-1,-3): one triangle that covers the whole target. Load takes whole texel coordinates
        // and does no filtering, so each target pixel is exactly one texel. The level is pasted
        // into the source as a literal.
        const std::string shaders = R"(
            Texture2D<float4> g_Texture : register(t0);
            float4 vs(uint id : SV_VertexID) : SV_Position {
                float2 uv = float2((id << 1) & 2, id & 2);
                return float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1);
            }
            float4 ps(float4 position : SV_Position) : SV_Target {
                return g_Texture.Load(int3(int2(position.xy), )" +
                                    std::to_string(level) + R"());
            })";
        std::string errors;
        auto vs = render_setup::CreateShader(*gpu.device, *compiler, shaders.c_str(), "vs_6_0", "vs", &errors);
        auto ps = render_setup::CreateShader(*gpu.device, *compiler, shaders.c_str(), "ps_6_0", "ps", &errors);
        // ASSERT cannot be used in a function that returns a value, so a failed compile is
        // reported here and an empty vector is returned. Callers check the size before they index
        // it.
        EXPECT_TRUE(vs && ps) << errors;
        if (!vs || !ps) return {};
        auto pipeline = gpu.device->createGraphicsPipeline(
            render_setup::PipelineDesc(gpu.pipelineLayout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM));
        auto shared = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(1680, RenderBufferFlag::CONSTANT));
        auto* words = static_cast<uint32_t*>(shared->map());
        // Clears the buffer first so that every word except the texture index below has a defined
        // value.
        std::memset(words, 0, 1680);
        // The constant is a byte offset, so it is divided by 4 to index 32-bit words. The shader
        // finds the texture through this descriptor index.
        words[kSharedTexture2DIndices / 4] = texture.image.descriptorIndex;
        auto target =
            gpu.device->createTexture(RenderTextureDesc::ColorTarget(width, height, RenderFormat::R8G8B8A8_UNORM));
        auto framebuffer = Framebuffer(target.get());
        Run([&](RenderCommandList* l) {
            // Must precede the draw, since the loader leaves the texture in a layout meant for
            // copies, not for shader reads.
            MoveToShaderRead(l, texture);
            l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
            l->setFramebuffer(framebuffer.get());
            BindGameLayout(l, pipeline.get(), width, height, shared.get());
            l->drawInstanced(3, 1, 0, 0);
        });
        return ReadBack(target.get());
    }

    // The loader leaves the texture in copy-destination layout for the
    // renderer to move.
    static void MoveToShaderRead(RenderCommandList* l, GuestTexture& texture) {
        // A second Sample of the same texture finds the layout already right and issues no
        // barrier. This works only while the record's layout matches the real one.
        if (texture.image.layout == RenderTextureLayout::SHADER_READ) return;
        l->barriers(RenderBarrierStage::GRAPHICS, {texture.image.texture, RenderTextureLayout::SHADER_READ});
        // Recorded at once, so the next helper starts from the layout this barrier leaves.
        texture.image.layout = RenderTextureLayout::SHADER_READ;
    }

    // One level of one slice read back by a copy, every depth slice, rows packed.
    std::vector<uint8_t> CopyOut(GuestTexture& texture, uint32_t level, uint32_t slice) {
        const RenderTextureDesc& desc = texture.image.texture->getDesc();
        const uint32_t width = std::max(desc.width >> level, 1u), height = std::max(desc.height >> level, 1u);
        const uint32_t depth = std::max(desc.depth >> level, 1u);
        // Bytes per texel times width is right only for formats that store single texels.
        // Block-compressed textures need another way to be read back.
        const uint32_t rowBytes = width * RenderFormatElementSize(desc.format);
        // Widened to 64 bits before multiplying so the product cannot overflow 32 bits.
        auto buffer =
            HostDevice->device->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(rowBytes) * height * depth));
        Run([&](RenderCommandList* l) {
            if (texture.image.layout != RenderTextureLayout::COPY_SOURCE)
                l->barriers(RenderBarrierStage::COPY, {texture.image.texture, RenderTextureLayout::COPY_SOURCE});
            // Set whether or not a barrier was needed, so CopyOut can be called for one
            // subresource after another with a single transition.
            texture.image.layout = RenderTextureLayout::COPY_SOURCE;
            // The last width is the row length in texels. Being equal to the copied width, it
            // leaves no padding between rows, so the bytes can be compared directly with the
            // file's.
            RenderTextureFootprint footprint {0, desc.format, width, height, depth, width};
            l->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(buffer.get(), footprint),
                                 RenderTextureCopyLocation::Subresource(texture.image.texture, level, slice));
        });
        std::vector<uint8_t> bytes(size_t(rowBytes) * height * depth);
        std::memcpy(bytes.data(), buffer->map(), bytes.size());
        return bytes;
    }

    // ImageMagick's decoding of `file` as RGBA bytes in words.
    std::vector<uint32_t> MagickTexels(const std::string& file) {
        // Writes raw texels without a header, four bytes each. Every call overwrites the same
        // file, so it is read back immediately.
        Magick(file + " -depth 8 rgba:decoded.rgba");
        std::vector<uint8_t> bytes = FolderFile("decoded.rgba");
        std::vector<uint32_t> texels(bytes.size() / 4);
        // On a little-endian machine the first byte, red, lands in the lowest bits, the order in
        // which Channel's shifts are used below.
        std::memcpy(texels.data(), bytes.data(), texels.size() * 4);
        return texels;
    }

    TempDir folder {"tw-texture-loader"};
};

// Counts texels whose channels differ from the reference by more than `tolerance`.
int Mismatches(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected, int tolerance,
               std::string* first) {
    // A size difference returns -1, which can never equal the expected 0, so callers fail with
    // this message instead of reading past the shorter vector.
    if (got.size() != expected.size()) {
        *first = "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
        return -1;
    }
    int count = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Shifts 0, 8, 16 and 24 visit the four 8-bit channels.
        for (int shift = 0; shift < 32; shift += 8) {
            // Converted to int before subtracting, because an unsigned difference such as 3 - 4
            // would wrap to a huge value.
            if (std::abs(int(Channel(got[i], shift)) - int(Channel(expected[i], shift))) > tolerance) {
                // Only the first differing texel is described; later ones just raise the count.
                if (count++ == 0) {
                    // Enough room: even a 20-digit index gives a text of 59 characters.
                    char text[96];
                    std::snprintf(text, sizeof(text), "texel %zu: got %08X, expected %08X", i, got[i], expected[i]);
                    *first = text;
                }
                // Leaves the channel loop, so a texel with several wrong channels counts once.
                break;
            }
        }
    }
    return count;
}

// Each case writes a file, loads it, draws it and compares the result with ImageMagick's decoding
// of the same file. The seeds are fixed so the pictures repeat between runs. The 37x21 size is
// deliberately awkward for 4x4 blocks: it needs 10 by 6 of them, with the last column and row only
// partly used.
TEST_F(TextureLoaderTest, ImageMagickFilesLoadAsImageMagickDecodesThem) {
    // A plasma picture; the alpha version fades from opaque to 20 % grey alpha.
    Magick("-seed 7 -size 37x21 plasma: -depth 8 opaque.png");
    Magick("opaque.png \\( -size 37x21 gradient:white-gray20 \\) -alpha off -compose copy-opacity -composite -depth 8 "
           "alpha.png");
    // 300 texels of 4 bytes make rows of 1,200 bytes, which are not a multiple of 256; the next
    // one is 1,280. A loader that mixed up the two row lengths would shear the picture.
    Magick("-seed 9 -size 300x200 plasma: -depth 8 wide.png");
    struct Case {
        const char* name;
        std::string convert; // arguments writing `out`
        // May start with an ImageMagick format prefix such as `png8:`, which is not part of the
        // file name.
        std::string out;
        RenderFormat format;
        // Largest allowed difference per channel. The block-compressed cases get 1, since two
        // decoders may round interpolated colours differently; the others must match exactly.
        int tolerance;
    };
    const Case cases[] = {
        {"DXT1", "opaque.png -define dds:compression=dxt1 -define dds:mipmaps=0", "dxt1.dds", RenderFormat::BC1_UNORM,
         1},
        {"DXT5 with alpha", "alpha.png -define dds:compression=dxt5 -define dds:mipmaps=0", "dxt5.dds",
         RenderFormat::BC3_UNORM, 1},
        {"uncompressed with alpha", "alpha.png -define dds:compression=none -define dds:mipmaps=0", "bgra.dds",
         RenderFormat::B8G8R8A8_UNORM, 0},
        {"uncompressed without alpha (24-bit)", "opaque.png -define dds:compression=none -define dds:mipmaps=0",
         "rgb.dds", RenderFormat::B8G8R8A8_UNORM, 0},
        {"PNG with alpha", "alpha.png", "rgba.png", RenderFormat::R8G8B8A8_UNORM, 0},
        {"grey PNG", "opaque.png -colorspace gray -type Grayscale", "grey.png", RenderFormat::R8G8B8A8_UNORM, 0},
        {"paletted PNG", "alpha.png -colors 16 -type PaletteAlpha", "png8:paletted.png", RenderFormat::R8G8B8A8_UNORM,
         0},
        {"PNG 300x200 (rows of 1200 bytes in pitches of 1280)", "wide.png", "wide-copy.png",
         RenderFormat::R8G8B8A8_UNORM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Magick(c.convert + " " + c.out);
        // Cuts the prefix off: in `png8:paletted.png` the colon is at 4, so the name starts at 5.
        // Without a colon the whole string is used.
        const std::string file = c.out.substr(c.out.find(':') == std::string::npos ? 0 : c.out.find(':') + 1);
        HostTexturePtr texture = Load(FolderFile(file));
        ASSERT_TRUE(texture) << log;
        EXPECT_EQ(texture->image.format, c.format);
        EXPECT_EQ(texture->viewDimension, RenderTextureViewDimension::TEXTURE_2D);
        EXPECT_EQ(texture->image.layout, RenderTextureLayout::COPY_DEST);
        EXPECT_GE(texture->image.descriptorIndex, kFirstFreeTextureDescriptor);
        EXPECT_EQ(texture->image.texture, texture->image.ownedTexture);
        // In this table the PNG cases are exactly the R8G8B8A8 ones, so the format is enough to
        // tell them from the DDS cases. A DDS case in that format would break this check.
        EXPECT_EQ(texture->image.view != nullptr, c.format != RenderFormat::R8G8B8A8_UNORM) << "views are DDS only";
        // Decoded from the written file, not from the source picture, so losses from compression
        // or the 16-colour palette are in both sides and do not count as mismatches.
        std::vector<uint32_t> expected = MagickTexels(file);
        std::vector<uint32_t> got = Sample(*texture, 0);
        // Also stops the case when Sample returned nothing because a shader failed to compile.
        ASSERT_EQ(got.size(), size_t(texture->image.width) * texture->image.height);
        std::string first;
        EXPECT_EQ(Mismatches(got, expected, c.tolerance, &first), 0) << first;
    }
}

// Compares stored bytes, not colours, so the compressed file needs no tolerance. A 64x32 picture
// with 6 further levels has 7 in all: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1.
TEST_F(TextureLoaderTest, MipmappedDdsLevelsHoldTheFilesTexels) {
    Magick("-seed 3 -size 64x32 plasma: -depth 8 source.png");
    Magick("source.png \\( -size 64x32 gradient:white-black \\) -alpha off -compose copy-opacity -composite "
           "-define dds:compression=none -define dds:mipmaps=6 mips.dds");
    Magick("source.png -define dds:compression=dxt1 -define dds:mipmaps=6 mips-dxt1.dds");
    for (const char* name : {"mips.dds", "mips-dxt1.dds"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = FolderFile(name);
        // The expected bytes are found through the parser's own offsets and pitches, so this test
        // checks the upload of each level, not the parsing.
        auto parsed = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->mipCount, 7u);
        HostTexturePtr texture = Load(file);
        ASSERT_TRUE(texture) << log;
        EXPECT_EQ(texture->image.texture->getDesc().mipLevels, 7u);
        for (uint32_t level = 0; level < parsed->mipCount; ++level) {
            const TextureSubresource& sub = parsed->subresources[level];
            std::vector<uint8_t> got = ReadBackBytes(texture->image.texture, level, 0);
            // Has to hold before the comparison below, which reads as many file bytes as were read
            // back. For DXT1 a row is a row of 4x4 blocks of 8 bytes: level 0 is 8 rows of 128
            // bytes.
            ASSERT_EQ(got.size(), size_t(sub.sourceRowPitch) * sub.rowCount) << "level " << level;
            EXPECT_EQ(0, std::memcmp(got.data(), file.data() + parsed->dataOffset + sub.sourceOffset, got.size()))
                << "level " << level;
        }
        texture->image.layout = RenderTextureLayout::SHADER_READ;
    }
}

TEST_F(TextureLoaderTest, HeaderWrittenCubeVolumeAndArrayFilesReachEverySlice) {
    using namespace dds_writer;
    // A DX10 cube of 8x8 faces with 2 levels, each face its own texels.
    Header cube;
    cube.extension = true;
    cube.dxgiFormat = 87;
    cube.miscFlags = 0x4;
    cube.width = cube.height = 8;
    cube.mipCount = 2;
    // Six faces of 64 + 16 texels at 4 bytes each: 1,920 bytes.
    std::vector<uint8_t> cubeTexels = Pattern(6 * (8 * 8 + 4 * 4) * 4);
    HostTexturePtr cubeTexture = Load(Write(cube, cubeTexels));
    ASSERT_TRUE(cubeTexture) << log;
    EXPECT_EQ(cubeTexture->viewDimension, RenderTextureViewDimension::TEXTURE_CUBE);
    EXPECT_EQ(cubeTexture->image.texture->getDesc().arraySize, 6u);
    EXPECT_TRUE(cubeTexture->image.texture->getDesc().flags & RenderTextureFlag::CUBE);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 2; ++level) {
            const size_t side = 8 >> level;
            // The file holds a face with all its levels before the next face, 320 bytes apart.
            // Face 2, level 1 starts at 2 * 320 + 256 = 896 and is 4 * 4 * 4 = 64 bytes long.
            const size_t offset = face * (8 * 8 + 4 * 4) * 4 + (level ? 8 * 8 * 4 : 0);
            // Reading every face at both levels catches a loader that swaps the two loops, which a
            // check of face 0, level 0 would miss.
            std::vector<uint8_t> got = CopyOut(*cubeTexture, level, face);
            EXPECT_EQ(got,
                      std::vector<uint8_t>(cubeTexels.begin() + offset, cubeTexels.begin() + offset + side * side * 4))
                << "face " << face << " level " << level;
        }
    }

    // A legacy volume of 4x4x4 B8G8R8A8 texels.
    Header volume;
    volume.width = volume.height = volume.depth = 4;
    volume.caps2 = kCaps2Volume;
    std::vector<uint8_t> volumeTexels = Pattern(4 * 4 * 4 * 4, 1);
    HostTexturePtr volumeTexture = Load(Write(volume, volumeTexels));
    ASSERT_TRUE(volumeTexture) << log;
    EXPECT_EQ(volumeTexture->viewDimension, RenderTextureViewDimension::TEXTURE_3D);
    EXPECT_EQ(volumeTexture->depth, 4u);
    // CopyOut returns all four depth slices in one buffer, so this single comparison covers the
    // whole volume of 256 bytes.
    EXPECT_EQ(CopyOut(*volumeTexture, 0, 0), volumeTexels);

    // A DX10 2D array of three R8G8B8A8 slices of 5x3 (rows of 20 bytes).
    Header array;
    array.extension = true;
    array.dxgiFormat = 28;
    array.width = 5;
    array.height = 3;
    array.arraySize = 3;
    // Each slice is 5 * 3 * 4 = 60 bytes, so the file holds 180 and slice 2 covers bytes 120 to
    // 179.
    std::vector<uint8_t> arrayTexels = Pattern(3 * 5 * 3 * 4, 2);
    HostTexturePtr arrayTexture = Load(Write(array, arrayTexels));
    ASSERT_TRUE(arrayTexture) << log;
    for (uint32_t slice = 0; slice < 3; ++slice) {
        EXPECT_EQ(CopyOut(*arrayTexture, 0, slice),
                  std::vector<uint8_t>(arrayTexels.begin() + slice * 60, arrayTexels.begin() + slice * 60 + 60));
    }
    for (GuestTexture* texture : {cubeTexture.get(), volumeTexture.get(), arrayTexture.get()})
        texture->image.layout = RenderTextureLayout::SHADER_READ;
}

TEST_F(TextureLoaderTest, TheComponentMappingAppliesToDdsViewsOnly) {
    using namespace dds_writer;
    Header header; // B8G8R8A8 2x1: blue-ish and red-ish texels
    header.width = 2;
    // File order is blue, green, red, alpha: the first texel has blue 0xF0, green 0x20, red 0x10
    // and full alpha.
    std::vector<uint8_t> texels = {0xF0, 0x20, 0x10, 0xFF, 0x05, 0x40, 0xE0, 0x80};
    // Each entry names the source of one output channel, in the order red, green, blue, alpha: red
    // is read from blue, blue from red, and alpha is the constant one.
    const RenderComponentMapping swapRedBlue {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle::R, RenderSwizzle::ONE};
    HostTexturePtr dds = Load(Write(header, texels), swapRedBlue);
    ASSERT_TRUE(dds) << log;
    std::vector<uint32_t> got = Sample(*dds, 0);
    ASSERT_EQ(got.size(), 2u);
    // Unswapped R would be 0x10 and 0xE0; the view swaps red and blue and makes alpha one.
    EXPECT_EQ(got[0], Rgba8(0xF0, 0x20, 0x10, 0xFF));
    // Only this texel proves the alpha part of the mapping: its stored alpha is 0x80, while the
    // first texel's was 0xFF to begin with.
    EXPECT_EQ(got[1], Rgba8(0x05, 0x40, 0xE0, 0xFF));

    // The same colour as the first DDS texel (red 16, green 32, blue 240), so a mapping applied by
    // mistake would show as red and blue exchanged.
    Magick("-size 2x1 xc:'rgba(16,32,240,0.5)' -depth 8 texel.png");
    HostTexturePtr png = Load(FolderFile("texel.png"), swapRedBlue);
    ASSERT_TRUE(png) << log;
    EXPECT_EQ(png->image.view, nullptr);
    got = Sample(*png, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Channel(got[0], 0), 16u);
    EXPECT_EQ(Channel(got[0], 16), 240u);
}

// The first half checks that refused files give a null handle and no log lines; the second half
// checks an existing record through a failed and then a successful load.
TEST_F(TextureLoaderTest, FailuresLeaveTheRecordAloneAndLogNothing) {
    using namespace dds_writer;
    Header missingFace;
    missingFace.width = missingFace.height = 4;
    // 0x7C00 sets five of the six face bits, 0x400 to 0x4000. The texel data below still has room
    // for six 4x4 faces of 64 bytes, so the missing bit, not a short file, is what is wrong with
    // it.
    missingFace.caps2 = kCaps2Cube | 0x7C00;
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        Write(missingFace, Pattern(6 * 64)),
        Write(Header {}, {}), // texels missing
    };
    for (const std::vector<uint8_t>& file : refused) {
        // The empty file is passed with size 0 and possibly a null pointer, which the loader has
        // to refuse like the others.
        std::string lines = CaptureLog([&] { EXPECT_EQ(LoadTextureFromMemory(file.data(), file.size()), nullptr); });
        EXPECT_EQ(lines, "");
    }

    // A record that holds a texture keeps it when a load fails, and a
    // successful load replaces it with a new serial in the same slot.
    Magick("-size 3x2 xc:red -depth 8 red.png");
    Magick("-size 5x4 xc:blue -depth 8 blue.png");
    HostTexturePtr texture = Load(FolderFile("red.png"));
    ASSERT_TRUE(texture) << log;
    EXPECT_EQ(texture->image.resource.refCount, 1u);
    EXPECT_EQ(texture->image.resource.kind, GuestResourceKind::Texture);
    EXPECT_EQ(texture->image.resource.format, 0u);
    // A copy of the whole record, kept for the byte comparison after the failed load and for the
    // old serial and descriptor index after the good one.
    const GuestTexture before = *texture;
    EXPECT_FALSE(LoadTexture(*texture, refused[1].data(), refused[1].size()));
    // Comparing all bytes also covers fields the other checks do not name.
    EXPECT_EQ(std::memcmp(&before, texture.get(), sizeof(GuestTexture)), 0);
    std::vector<uint8_t> blue = FolderFile("blue.png");
    log += CaptureLog([&] { EXPECT_TRUE(LoadTexture(*texture, blue.data(), blue.size())); });
    EXPECT_GT(texture->image.serial, before.image.serial);
    EXPECT_EQ(texture->image.descriptorIndex, before.image.descriptorIndex);
    EXPECT_EQ(texture->image.width, 5u);
    std::vector<uint32_t> got = Sample(*texture, 0);
    // 5 * 4 texels of the new picture; the old 3x2 one had only 6.
    ASSERT_EQ(got.size(), 20u);
    // The last texel lies outside the old picture's size, so it can only come from the blue one.
    EXPECT_EQ(got[19], Rgba8(0, 0, 255, 255));
}

} // namespace
