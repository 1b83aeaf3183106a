// The draw entries' commands played by the render thread's code on Mesa's
// software Vulkan driver and read back (any validation message fails): a
// solid quad drawn from two vertex streams from start vertex 10 (the
// vertices before it would draw elsewhere), and an indexed quad over
// vertices 4-7 whose positions are homogeneous two-component floats the
// host rewrites (w = 2), both checked against the rectangles they cover.
#include <cstring>
#include <vector>

#include "d3d/buffer_cache.h"
#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/index_buffer_cache.h"
#include "d3d/transform_matrices.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/render_thread.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest_vertex_data.h"
#include "support/queued_render_commands.h"
#include "vulkan_device_fixture.h"

namespace {

constexpr uint32_t kRowColorWriteEnable = 67, kRowZEnable = 143, kRowCullMode = 147;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kClear = 0xFF000000; // Clear(0xF0): black, alpha 1

// A rectangle of game pixels with its colour (0xAARRGGBB).
struct Rect {
    // Right and bottom are exclusive, as inside() tests them: kTwoStream covers x 64 to 191 and y
    // 64 to 159.
    uint32_t left, top, right, bottom, colour;
};
constexpr Rect kTwoStream {64, 64, 192, 160, 0xFFC8285A};
// The pixel check has no case for this rectangle, so green showing here fails as a mismatch with
// kClear.
constexpr Rect kSkipped {400, 40, 560, 120, 0xFF10E010};
constexpr Rect kIndexed {320, 240, 448, 400, 0xFF2080F0};

// Maps pixel 0 to -1 and 640 to 1; x 64 gives -0.8 and x 192 gives -0.4.
float ClipX(uint32_t x) {
    return static_cast<float>(x) / 320.0f - 1.0f;
}
// Clip-space y points up while pixel rows count down, hence the subtraction: 0 gives 1, 240 gives
// 0, 480 gives -1.
float ClipY(uint32_t y) {
    return 1.0f - static_cast<float>(y) / 240.0f;
}

class DrawEntriesVulkanTest : public VulkanDeviceTest {
protected:
    // The device must be idle before the cached buffers go, since submitted draws may still read
    // them. The guest blocks are freed after both caches are released, and the base fixture is
    // torn down last.
    void TearDown() override {
        if (HostDevice) {
            HostDevice->device->waitIdle();
            ReleaseBufferCache();
            ReleaseIndexBufferCache();
        }
        ResetDeviceStateEntries();
        for (void* block : blocks) GuestHeap::Free(block);
        VulkanDeviceTest::TearDown();
    }

    // Guest memory handed out while building descriptions and vertex buffers; it has to outlive
    // the draws, so TearDown frees it.
    std::vector<void*> blocks;
};

TEST_F(DrawEntriesVulkanTest, TwoStreamAndRewrittenIndexedDrawsCoverTheirRectangles) {
    GuestSurface* target = Track(CreateSurface(640, 480, kA8R8G8B8));
    ResetDrawState();
    // The frame's state, queued ahead of the draws on this thread's batch.
    AppendRenderCommand(RenderCommandType::SetRenderTarget).setRenderTarget.surface = target;
    AppendRenderCommand(RenderCommandType::SetDepthStencil).setDepthStencil.surface = nullptr;
    RenderCommand& clear = AppendRenderCommand(RenderCommandType::Clear);
    clear.clear = {0xF0, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0};
    AppendRenderCommand(RenderCommandType::SetViewport).setViewport = {0, 0, 640, 480, 0.0f, 1.0f, 1};
    AppendRenderCommand(RenderCommandType::SetPixelShader).setPixelShader = {nullptr, 1};
    EnqueueRenderState(kRowCullMode, 0);
    EnqueueRenderState(kRowColorWriteEnable, 0x01010101);
    EnqueueRenderState(kRowZEnable, 0);
    // Identity view, projection and world: the clip-space positions stay.
    for (uint32_t transform : {kTransformView, kTransformProjection, kTransformFirstWorld})
        TransformMatrices[transform] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrices were written straight into the table, so the values derived from them are
    // marked stale by hand here and on the next line.
    WorldViewDirty.fill(1);
    FixedFunctionConstantsValid = 0;

    // Two streams: positions, and colours; vertices 0-9 cover kSkipped.
    struct Position {
        float x, y, z, w;
    };
    struct ColourUv {
        uint32_t colour;
        float u, v;
    };
    std::vector<Position> positions;
    std::vector<ColourUv> colours;
    for (uint32_t i = 0; i < 14; ++i) {
        const Rect& r = i < 10 ? kSkipped : kTwoStream;
        // Corners run left-top, right-top, right-bottom, left-bottom. Subtracting 10 makes vertex
        // 10 corner 0; a plain 10 % 4 would start the quad at corner 2.
        const uint32_t corner = (i < 10 ? i : i - 10) % 4;
        const uint32_t x = corner == 0 || corner == 3 ? r.left : r.right;
        const uint32_t y = corner < 2 ? r.top : r.bottom;
        positions.push_back({ClipX(x), ClipY(y), 0.0f, 1.0f});
        colours.push_back({r.colour, 0.0f, 0.0f});
    }
    SetVertexShaderImpl(MakeVertexDescription({{vertex_slot::kPosition, 0, 0, 0x42},
                                               {vertex_slot::kDiffuse, 1, 0, 0x40},
                                               {vertex_slot::kTexture0, 1, 4, 0x22}},
                                              blocks));
    StreamSourceTable[0] = {MakeGuestVertexBuffer(positions.data(), positions.size() * sizeof(Position), blocks), 16};
    StreamSourceTable[1] = {MakeGuestVertexBuffer(colours.data(), colours.size() * sizeof(ColourUv), blocks),
                            sizeof(ColourUv)};
    // Start vertex 10 must offset both streams by their own strides: 160 bytes of positions and
    // 120 of colours. Offsetting the positions alone would paint kTwoStream in the colour of
    // kSkipped.
    DrawVerticesFrom(xbox_primitive::kQuadList, 10, 4);

    // One stream of x, y, w, a colour and uv: 24 bytes rewritten to 28.
    struct Homogeneous {
        float x, y, w;
        uint32_t colour;
        float u, v;
    };
    // Vertices 0-3 keep this filler: four equal points far outside clip space, so indices resolved
    // to the wrong vertices would leave kIndexed uncovered.
    std::vector<Homogeneous> vertices(8, Homogeneous {9.0f, 9.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f});
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const uint32_t x = corner == 0 || corner == 3 ? kIndexed.left : kIndexed.right;
        const uint32_t y = corner < 2 ? kIndexed.top : kIndexed.bottom;
        // x and y are stored times w, and the divide by w brings them back. The right edge 448 is
        // 0.4 in clip space and stored as 0.8; with w ignored it would land at pixel 576.
        vertices[4 + corner] = {ClipX(x) * 2.0f, ClipY(y) * 2.0f, 2.0f, kIndexed.colour, 0.0f, 0.0f};
    }
    // The second draw reads one stream only, so the colour stream of the first is unbound.
    StreamSourceTable[1] = {};
    SetVertexShaderImpl(MakeVertexDescription({{vertex_slot::kPosition, 0, 0, 0x72},
                                               {vertex_slot::kDiffuse, 0, 12, 0x40},
                                               {vertex_slot::kTexture0, 0, 16, 0x22}},
                                              blocks));
    StreamSourceTable[0] = {MakeGuestVertexBuffer(vertices.data(), vertices.size() * sizeof(Homogeneous), blocks),
                            sizeof(Homogeneous)};
    // Two triangles share the diagonal from vertex 4 to vertex 6.
    const uint16_t indices[] = {4, 5, 6, 6, 7, 4};
    DrawIndexedVerticesImpl(kTriangleList, 6, indices);

    std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    // Checked before playback, so a draw that was never queued fails here and not as a puzzling
    // wrong pixel.
    ASSERT_EQ(CommandsOfType(commands, RenderCommandType::DrawPrimitive).size(), 1u);
    ASSERT_EQ(CommandsOfType(commands, RenderCommandType::DrawIndexedPrimitive).size(), 1u);
    log += CaptureLog([&] { ProcessRenderCommands(commands.data(), static_cast<uint32_t>(commands.size())); });
    RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
    present.present.wait = 1;
    log += CaptureLog([&] { ProcessRenderCommands(&present, 1); });
    // The readback must not start until the submitted work has finished.
    HostDevice->device->waitIdle();

    const std::vector<uint32_t> pixels = ReadBack(target->image.texture);
    const float sx = float(target->image.width) / 640.0f, sy = float(target->image.height) / 480.0f;
    // The host image may be larger than 640x480, so the centre of the game pixel is scaled. Game x
    // 3 reads host column 3 at scale 1 and column 7 at scale 2.
    auto at = [&](uint32_t gx, uint32_t gy) {
        const auto px = uint32_t((float(gx) + 0.5f) * sx), py = uint32_t((float(gy) + 0.5f) * sy);
        return pixels[size_t(py) * target->image.width + px];
    };
    auto inside = [](const Rect& r, uint32_t x, uint32_t y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    // Picks the pixels on either side of each edge, where scaling and rasterisation may round
    // either way: 63 and 64 at a left edge of 64. Adding 1 to x avoids an unsigned underflow when
    // left is 0.
    auto nearEdge = [](const Rect& r, uint32_t x, uint32_t y) {
        return x + 1 >= r.left && x <= r.right && y + 1 >= r.top && y <= r.bottom &&
               (x <= r.left || x + 1 >= r.right || y <= r.top || y + 1 >= r.bottom);
    };
    // Every third pixel both ways gives 214 x 160 samples, dense enough to hit both rectangles and
    // the background many times.
    for (uint32_t y = 0; y < 480; y += 3) {
        for (uint32_t x = 0; x < 640; x += 3) {
            if (nearEdge(kTwoStream, x, y) || nearEdge(kIndexed, x, y)) continue;
            const uint32_t want = inside(kTwoStream, x, y) ? kTwoStream.colour
                                  : inside(kIndexed, x, y) ? kIndexed.colour
                                                           : kClear;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
    }
}

} // namespace
