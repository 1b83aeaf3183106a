// The render thread's commands on Mesa's software Vulkan driver, checked by
// reading pixels back (any validation message fails): the viewport and
// scissor of both fixed-function modes on a scaled target, textures the
// render thread uploads (a 512-wide DXT1 texture, a mipmapped swizzled
// texture, a cube) and one of them sampled, a UI frame with a clip rectangle
// and the additive pipeline, the UI draw against the UI pipelines' own
// harness, and a draw into a depth target alone.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "gpu/guest_resource_creation.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/value_conversions.h"
#include "gpu/xbox_texture_format.h"
#include "guest/demo_textures.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_effect_ids.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

namespace {

constexpr uint32_t kRowZFunc = 57, kRowZWriteEnable = 64, kRowColorWriteEnable = 67, kRowZEnable = 143,
                   kRowCullMode = 147;
constexpr uint32_t kXboxDxt1 = 0x0C;

struct Vertex {
    float x, y, z, w;
    uint32_t colour; // B8G8R8A8 in memory: 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex) == 28);

// A clip-space rectangle as a quad list (top-left, top-right, bottom-right,
// bottom-left), texture coordinates 0..1.
std::vector<Vertex> Quad(float left, float top, float right, float bottom, float z = 0.0f,
                         uint32_t colour = 0xFFFFFFFF) {
    return {{left, top, z, 1, colour, 0, 0},
            {right, top, z, 1, colour, 1, 0},
            {right, bottom, z, 1, colour, 1, 1},
            {left, bottom, z, 1, colour, 0, 1}};
}

RenderCommand Row(uint32_t row, uint32_t value) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::SetRenderState);
    c.setRenderState = {row, value};
    return c;
}

class RenderThreadVulkanTest : public VulkanDeviceTest {
protected:
    void Process(std::vector<RenderCommand> commands) {
        log += CaptureLog([&] { ProcessRenderCommands(commands.data(), static_cast<uint32_t>(commands.size())); });
    }

    // The fixed-function stand-ins with the combiner, no blending or culling.
    std::vector<RenderCommand> FixedFunctionState() {
        RenderCommand vertexShader = RenderCommand::Of(RenderCommandType::SetVertexShader);
        vertexShader.setVertexShader = {nullptr, 0, 0};
        RenderCommand pixelShader = RenderCommand::Of(RenderCommandType::SetPixelShader);
        pixelShader.setPixelShader = {nullptr, 1};
        return {vertexShader, pixelShader, Row(kRowCullMode, 0), Row(kRowColorWriteEnable, 0x01010101),
                Row(kRowZEnable, 0)};
    }

    static RenderCommand Target(GuestSurface* surface) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::SetRenderTarget);
        c.setRenderTarget.surface = surface;
        return c;
    }
    static RenderCommand Depth(GuestSurface* surface) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::SetDepthStencil);
        c.setDepthStencil.surface = surface;
        return c;
    }
    static RenderCommand Clear(uint32_t flags, float depth = 1.0f) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::Clear);
        c.clear.flags = flags;
        c.clear.color[3] = 1.0f;
        c.clear.depth = depth;
        return c;
    }
    static RenderCommand Viewport(float x, float y, float width, float height, uint8_t fixedFunction) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::SetViewport);
        c.setViewport = {x, y, width, height, 0.0f, 1.0f, fixedFunction};
        return c;
    }
    RenderCommand Draw(const std::vector<Vertex>& vertices, uint8_t fixedFunction) {
        keep.push_back(vertices);
        RenderCommand c = RenderCommand::Of(RenderCommandType::DrawPrimitiveUP);
        c.drawPrimitiveUP = {xbox_primitive::kQuadList,
                             uint32_t(vertices.size()),
                             keep.back().data(),
                             uint32_t(vertices.size() * sizeof(Vertex)),
                             sizeof(Vertex),
                             fixedFunction,
                             0};
        return c;
    }

    // Makes the back buffer the intermediate texture, which can be read back
    // (a brightness other than 0.5 takes it), over two frames.
    bool UseReadableBackBuffer() {
        Config::Brightness.Value = 0.0f;
        Finish();
        Finish();
        return HostDevice->backBuffer->image.texture == HostDevice->intermediateTexture.get();
    }

    // Ends the frame through a Present and waits until the GPU has run it.
    void Finish() {
        RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
        present.present.wait = 1;
        Process({present});
        HostDevice->device->waitIdle();
    }

    // A texture whose CPU copy holds `data` in the console's layout, uploaded
    // by the render thread.
    GuestTexture* Upload(GuestTexture* texture, uint32_t formatWord, const std::vector<uint8_t>& data) {
        Track(texture);
        texture->image.resource.format = formatWord;
        texture->cpuCopy = static_cast<uint8_t*>(GuestHeap::AllocPhysical(data.size() + kPhysicalHeaderSize));
        std::memcpy(texture->cpuCopy, data.data(), data.size());
        texture->cpuCopySize = uint32_t(data.size());
        RenderCommand upload = RenderCommand::Of(RenderCommandType::UploadTexture);
        upload.uploadTexture.texture = texture;
        Process({upload});
        return texture;
    }

    std::vector<std::vector<Vertex>> keep;
};

// Whether a pixel centre lies inside [begin, end) with a margin (centres on
// an edge are left to the rasteriser's rules).
enum class Inside { No, Yes, Edge };
Inside Covers(float centre, float begin, float end) {
    constexpr float kMargin = 0.01f;
    if (std::fabs(centre - begin) < kMargin || std::fabs(centre - end) < kMargin) return Inside::Edge;
    return centre > begin && centre < end ? Inside::Yes : Inside::No;
}

} // namespace

TEST_F(RenderThreadVulkanTest, ViewportAndScissorFollowBothModesOnAScaledTarget) {
    const float savedScale = Config::ResolutionScale.Value;
    Config::ResolutionScale.Value = 2.0f;
    GuestSurface* target = Track(CreateSurface(320, 240, kA8R8G8B8));
    Config::ResolutionScale.Value = savedScale;
    const GuestImage& image = target->image;
    const float sx = float(image.width) / 320.0f, sy = float(image.height) / 240.0f;
    ASSERT_GT(sx, 1.0f);
    struct Case {
        uint8_t fixedFunction;
        float viewport[4];  // on the host target: x, y, width, height
        int32_t scissor[4]; // left, top, right, bottom
    };
    const float x = 10, y = 20, w = 100, h = 50;
    const Case cases[] = {
        {1,
         {sx * x + sx * 0.5f, sy * y + sy * 0.5f, sx * w, sy * h},
         {0, 0, int32_t(image.width), int32_t(image.height)}},
        {0,
         {sx * 0.5f, sy * 0.5f, float(image.width), float(image.height)},
         {int32_t(sx * x), int32_t(sy * y), int32_t(sx * x) + int32_t(sx * w), int32_t(sy * y) + int32_t(sy * h)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed-function flag " << int(c.fixedFunction));
        std::vector<RenderCommand> commands = FixedFunctionState();
        for (const RenderCommand& command :
             {Target(target), Depth(nullptr), Clear(0xF0), Viewport(x, y, w, h, c.fixedFunction),
              Draw(Quad(-1, 1, 1, -1), c.fixedFunction)}) {
            commands.push_back(command);
        }
        Process(commands);
        Finish();
        const std::vector<uint32_t> pixels = ReadBack(image.texture);
        uint32_t covered = 0;
        for (uint32_t py = 0; py < image.height; ++py) {
            for (uint32_t px = 0; px < image.width; ++px) {
                const Inside ix = Covers(px + 0.5f, c.viewport[0], c.viewport[0] + c.viewport[2]);
                const Inside iy = Covers(py + 0.5f, c.viewport[1], c.viewport[1] + c.viewport[3]);
                if (ix == Inside::Edge || iy == Inside::Edge) continue;
                const bool inScissor = int32_t(px) >= c.scissor[0] && int32_t(px) < c.scissor[2] &&
                                       int32_t(py) >= c.scissor[1] && int32_t(py) < c.scissor[3];
                const bool drawn = ix == Inside::Yes && iy == Inside::Yes && inScissor;
                covered += drawn;
                ASSERT_EQ(pixels[py * image.width + px], drawn ? 0xFFFFFFFFu : 0xFF000000u) << px << "," << py;
            }
        }
        EXPECT_GT(covered, 0u);
    }
}

TEST_F(RenderThreadVulkanTest, UploadedTexturesHoldTheirTexelsAndOneIsSampledRight) {
    // A DXT1 texture 512 texels wide: each block row is 1,024 bytes.
    constexpr uint32_t kDxtWidth = 512, kDxtHeight = 8;
    std::vector<uint8_t> blocks;
    for (uint32_t i = 0; i < kDxtWidth / 4 * kDxtHeight / 4; ++i) {
        const uint16_t words[4] = {uint16_t(i * 37), uint16_t(0xFFFF - i * 11), uint16_t(i * 0x1357), uint16_t(i)};
        blocks.insert(blocks.end(), reinterpret_cast<const uint8_t*>(words),
                      reinterpret_cast<const uint8_t*>(words) + 8);
    }
    GuestTexture* dxt = Upload(CreateTextureResource(kDxtWidth, kDxtHeight, 1, 1, 0, kXboxDxt1, kXboxResourceTexture),
                               MakeXboxFormatWord(kXboxDxt1, 1, 2, false), blocks);
    // The demo's swizzled A8R8G8B8 texture with its six levels.
    const demo::TextureShape& shape = demo::kTextureShapes[demo::kArgbTexture];
    GuestTexture* argb = Upload(
        CreateTextureResource(shape.width, shape.height, 1, shape.levels, 0, shape.formatCode, kXboxResourceTexture),
        demo::TextureFormatWord(demo::kArgbTexture), demo::TextureData(demo::kArgbTexture));
    // A 16x16 cube, each face of its own texels, swizzled.
    constexpr uint32_t kSide = 16;
    auto faceTexel = [](uint32_t face, uint32_t x, uint32_t y) { return 0xFF000000u | face << 20 | y << 8 | x * 9; };
    std::vector<uint8_t> faces;
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<uint32_t> texels(kSide * kSide);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
                texels[demo::SwizzledPosition(x, y, kSide, kSide)] = faceTexel(face, x, y);
        demo::AppendBytes(faces, texels);
    }
    GuestTexture* cube = Upload(CreateTextureResource(kSide, kSide, 1, 1, 0, kA8R8G8B8, kXboxResourceCubeTexture),
                                MakeXboxFormatWord(kA8R8G8B8, 1, 2, true), faces);
    Finish();

    EXPECT_EQ(ReadBackBytes(dxt->image.texture, 0, 0), blocks);
    for (uint32_t level = 0; level < shape.levels; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const uint32_t w = std::max(shape.width >> level, 1u), h = std::max(shape.height >> level, 1u);
        const std::vector<uint8_t> bytes = ReadBackBytes(argb->image.texture, level, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t texel;
                std::memcpy(&texel, &bytes[(y * w + x) * 4], 4);
                ASSERT_EQ(texel, demo::TextureTexel(demo::kArgbTexture, level, x, y)) << x << "," << y;
            }
        }
    }
    for (uint32_t face = 0; face < 6; ++face) {
        const std::vector<uint8_t> bytes = ReadBackBytes(cube->image.texture, 0, face);
        uint32_t texel;
        std::memcpy(&texel, &bytes[(5 * kSide + 3) * 4], 4);
        EXPECT_EQ(texel, faceTexel(face, 3, 5)) << "face " << face;
    }
    EXPECT_EQ(argb->movieCandidate, 0);

    // Level 0 sampled by a fixed-function draw at 4 game pixels a texel with
    // point filtering: the quad covers game pixels 0-127 x 0-63.
    GuestSurface* target = Track(CreateSurface(640, 480, kA8R8G8B8));
    const float sx = float(target->image.width) / 640.0f, sy = float(target->image.height) / 480.0f;
    RenderCommand texture = RenderCommand::Of(RenderCommandType::SetTexture);
    texture.setTexture.stage = 0;
    texture.setTexture.texture = argb;
    RenderCommand stage = RenderCommand::Of(RenderCommandType::SetTextureStageState);
    stage.setTextureStageState.addressU = stage.setTextureStageState.addressV = 3;
    stage.setTextureStageState.magFilter = stage.setTextureStageState.minFilter = 1;
    render_command::SetDefaultStage0Combiner(stage.setTextureStageState); // the texture times the (white) vertex colour
    std::vector<RenderCommand> commands = FixedFunctionState();
    for (const RenderCommand& command :
         {Target(target), Depth(nullptr), Clear(0xF0), Viewport(0, 0, 640, 480, 1), texture, stage,
          Draw(Quad(-1.0f, 1.0f, 128.0f / 320.0f - 1.0f, 1.0f - 64.0f / 240.0f), 1)}) {
        commands.push_back(command);
    }
    Process(commands);
    Finish();
    const std::vector<uint32_t> pixels = ReadBack(target->image.texture);
    for (uint32_t ty = 0; ty < shape.height; ++ty) {
        for (uint32_t tx = 0; tx < shape.width; ++tx) {
            // The host pixel at the middle of the texel's 4x4 game pixels.
            const auto px = uint32_t(sx * 0.5f + (tx * 4 + 2) * sx), py = uint32_t(sy * 0.5f + (ty * 4 + 2) * sy);
            ASSERT_EQ(pixels[py * target->image.width + px], demo::TextureTexel(demo::kArgbTexture, 0, tx, ty))
                << tx << "," << ty;
        }
    }
}

// The fixed-function combiner through the render thread's own state: stage
// words, texture factor, fog and alpha test sent as commands select the pixel
// variant (or the general shader) that draws each quad.
TEST_F(RenderThreadVulkanTest, FixedFunctionStatesDrawThroughTheirPixelShaders) {
    GuestSurface* target = Track(CreateSurface(64, 16, kA8R8G8B8));
    auto stage = [](uint32_t s, std::array<uint32_t, 9> words) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::SetTextureStageState);
        c.setTextureStageState.addressU = c.setTextureStageState.addressV = 3;
        c.setTextureStageState.magFilter = c.setTextureStageState.minFilter = 1;
        std::memcpy(&c.setTextureStageState.colorOp, words.data(), sizeof words);
        c.setTextureStageState.stage = s;
        return c;
    };
    const std::array<uint32_t, 9> factor = {2, 1, 3, 1, 2, 1, 3, 1, 1}, diffuse = {2, 1, 0, 1, 2, 1, 0, 1, 1};
    const std::array<uint32_t, 9> modulate = {4, 1, 1, 0, 2, 1, 1, 0, 1}, disabled = {1, 1, 2, 1, 1, 1, 2, 1, 1};
    // Quads of 16x16 pixels side by side.
    auto quad = [&](int i, uint32_t colour) {
        const float left = -1.0f + 0.5f * i;
        return Draw(Quad(left, 1.0f, left + 0.5f, -1.0f, 0.0f, colour), 1);
    };
    std::vector<RenderCommand> commands = FixedFunctionState();
    for (const RenderCommand& command :
         {Target(target), Depth(nullptr), Clear(0xF0), Viewport(0, 0, 64, 16, 1), Row(148, 0xFF40C080),
          stage(0, factor), stage(1, disabled), quad(0, 0xFF808080), stage(1, modulate), quad(1, 0xFF808080),
          stage(1, disabled), stage(0, diffuse), Row(60, 1), Row(58, 0x204), Row(61, 0x80), quad(2, 0x400000FF),
          quad(3, 0xC000FF00)}) {
        commands.push_back(command);
    }
    Process(commands);
    Finish();
    const std::vector<uint32_t> pixels = ReadBack(target->image.texture);
    auto at = [&](int i) { return pixels[8 * target->image.width + 16 * i + 8] & 0xFFFFFF; };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
        }
        return true;
    };
    EXPECT_PRED2(near, at(0), 0x40C080u);
    EXPECT_PRED2(near, at(1), 0x206040u); // the factor times grey
    EXPECT_PRED2(near, at(2), 0x000000u); // alpha 0x40 fails "greater than 0x80": the clear colour stays
    EXPECT_PRED2(near, at(3), 0x00FF00u); // alpha 0xC0 passes
}

TEST_F(RenderThreadVulkanTest, AUiFrameIsClippedAndItsAdditiveDrawsAdd) {
    ASSERT_TRUE(UseReadableBackBuffer());
    GraphicsDevice& gpu = *HostDevice;
    const uint32_t width = gpu.backBuffer->image.width;
    RenderCommand clear = Clear(0xF0);
    clear.clear.color[0] = 0.0f;
    clear.clear.color[2] = 64 / 255.0f;
    Process({Target(gpu.backBuffer), Depth(nullptr), clear});

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(gpu.backBuffer->image.height));
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    static uint8_t additive[32] = {1};
    list->AddRectFilled({10, 10}, {50, 50}, IM_COL32(255, 0, 0, 255));
    list->AddCallback(ImGuiEffectCallback(ImGuiEffect::Pipeline), additive);
    list->PushClipRect({60, 10}, {80, 30});
    list->AddRectFilled({55, 5}, {100, 50}, IM_COL32(0, 128, 0, 128));
    list->PopClipRect();
    ImGui::Render();
    Process({RenderCommand::Of(RenderCommandType::DrawImGui)});
    Finish();
    const std::vector<uint32_t> pixels = ReadBack(gpu.intermediateTexture.get());
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * width + x]; };
    EXPECT_EQ(at(20, 20), 0xFFFF0000u); // the opaque red rectangle
    EXPECT_EQ(at(5, 5), 0xFF000040u);   // the clear colour
    EXPECT_EQ(at(57, 20), 0xFF000040u); // left of the clip rectangle
    EXPECT_EQ(at(70, 40), 0xFF000040u); // below it
    const uint32_t added = at(70, 20);  // green 128 at alpha 128 added to the clear
    EXPECT_NEAR(double((added >> 8) & 0xFF), 128.0 * 128.0 / 255.0, 1.5);
    EXPECT_EQ(added & 0xFF, 0x40u);
    EXPECT_EQ((added >> 16) & 0xFF, 0u);
}

// The render thread's DrawImGui draws what the UI pipelines draw from the
// same draw data (the harness the UI shader tests hold against their CPU
// reference): gradient, pattern, lit and outlined text of both fonts, the
// additive pipeline.
class RenderThreadUiTest : public ui_draw_harness::Harness<RenderThreadVulkanTest> {};

TEST_F(RenderThreadUiTest, DrawImGuiDrawsWhatTheUiPipelinesDraw) {
    ASSERT_TRUE(UseReadableBackBuffer());
    GraphicsDevice& gpu = *HostDevice;
    const uint32_t width = gpu.backBuffer->image.width, height = gpu.backBuffer->image.height;
    RenderCommand clear = Clear(0xF0);
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::memcpy(clear.clear.color, colour, sizeof colour);
    Process({Target(gpu.backBuffer), Depth(nullptr), clear});

    BeginUiFrame(width, height);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    float* gradient = AddImGuiEffectCallback(ImGuiEffect::Gradient);
    const float bounds[4] = {10, 10, 110, 60};
    const uint32_t corners[4] = {IM_COL32(255, 0, 0, 255), IM_COL32(0, 255, 0, 255), IM_COL32(0, 0, 255, 128),
                                 IM_COL32(255, 255, 0, 255)};
    std::memcpy(gradient, bounds, sizeof bounds);
    std::memcpy(gradient + 4, corners, sizeof corners);
    list->AddRectFilled({10, 10}, {110, 60}, IM_COL32_WHITE);
    std::memset(AddImGuiEffectCallback(ImGuiEffect::Bounds), 0, 16);
    const uint32_t grid = 2, bevel = 8, none = 0;
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ShaderModifier), &grid, 4);
    const float origin[2] = {3, 4};
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ProceduralOrigin), origin, sizeof origin);
    list->AddRectFilled({120, 10}, {220, 60}, IM_COL32(200, 150, 100, 230));
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ShaderModifier), &bevel, 4);
    AddImGuiEffectCallback(ImGuiEffect::Outline)[0] = 1.0f;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    list->AddText(atlas->Fonts[0], 36.0f, {10, 70}, IM_COL32(240, 200, 80, 255), "Tarnwick \u6F22\u300C\u300D");
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ShaderModifier), &none, 4);
    AddImGuiEffectCallback(ImGuiEffect::Outline)[0] = 0.0f;
    list->AddText(atlas->Fonts[1], 18.0f, {10, 120}, IM_COL32_WHITE, "\u201EAus\u201C \u00AB \u00BB \u3042\u3002");
    reinterpret_cast<uint8_t*>(AddImGuiEffectCallback(ImGuiEffect::Pipeline))[0] = 1;
    list->AddRectFilled({60, 30}, {160, 90}, IM_COL32(0, 128, 255, 128));
    ImGui::Render();
    const std::vector<uint32_t> want = DrawUi(*ImGui::GetDrawData(), {colour[0], colour[1], colour[2], colour[3]});

    Process({RenderCommand::Of(RenderCommandType::DrawImGui)});
    Finish();
    const std::vector<uint32_t> got = ReadBack(gpu.intermediateTexture.get());
    int ink = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = got[size_t(y) * width + x], b = want[size_t(y) * width + x];
            for (int shift = 0; shift < 32; shift += 8) {
                ASSERT_NEAR(int(a >> shift & 0xFF), int(b >> shift & 0xFF), 1) << x << "," << y;
            }
            ink += b != want[0];
        }
    }
    EXPECT_GT(ink, 10000) << "the frame draws its shapes and text";
}

TEST_F(RenderThreadVulkanTest, ADrawIntoADepthTargetAloneWritesDepth) {
    GuestSurface* depth = Track(CreateSurface(640, 480, kLinD24S8));
    const GuestImage& image = depth->image;
    std::vector<RenderCommand> commands = FixedFunctionState();
    // Colour writes off, no colour target: the viewport comes from the depth target.
    for (const RenderCommand& command :
         {Target(nullptr), Depth(depth), Row(kRowColorWriteEnable, 0), Row(kRowZEnable, 1), Row(kRowZWriteEnable, 1),
          Row(kRowZFunc, 0x207), Clear(0x01, 1.0f), Viewport(0, 0, 320, 240, 1), Draw(Quad(-1, 1, 1, -1, 0.25f), 1)}) {
        commands.push_back(command);
    }
    Process(commands);
    Finish();
    const std::vector<uint8_t> bytes = ReadBackBytes(image.texture, 0, 0);
    auto depthAt = [&](uint32_t x, uint32_t y) {
        float value;
        std::memcpy(&value, &bytes[(y * image.width + x) * 4], 4);
        return value;
    };
    EXPECT_FLOAT_EQ(depthAt(image.width / 4, image.height / 4), 0.25f);
    EXPECT_FLOAT_EQ(depthAt(image.width * 3 / 4, image.height / 4), 1.0f);
    EXPECT_FLOAT_EQ(depthAt(image.width / 4, image.height * 3 / 4), 1.0f);
}
