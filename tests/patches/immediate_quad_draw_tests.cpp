// The immediate quad draw on the recording device: its set-up routines in
// the game's order, the primitive type from the game's table, and the
// vertices the queued DrawPrimitiveUP carries: squeezed about the screen
// centre inside the immediate-quad routine, as the game laid them outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d/draw_entries.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_command_queue.h"
#include "guest/stand_in.h"
#include "patches/world_stretch.h"
#include "recording_device_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "support/queued_render_commands.h"

using namespace world_stretch;

namespace {

constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kObject = 0x00E00000;
constexpr uint32_t kQuad = 0x00E00100;
// Index into the game's primitive type table. SetUp stores kQuadList in that entry, so a draw that
// passed the index through untranslated would carry 3 instead of 8.
constexpr uint32_t kKind = 3;
constexpr uint32_t kQuadList = 8;

// Records the order in which the two set-up routines run, which call counts alone would not show.
std::vector<std::string> gSetUp;
void ShaderSetUp(X86Context& ctx, uint8_t*) {
    gSetUp.push_back("shader");
    GuestReturnCdecl(ctx);
}
void StatesSetUp(X86Context& ctx, uint8_t*) {
    gSetUp.push_back("states");
    GuestReturnCdecl(ctx);
}

class ImmediateQuadDraw : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        // The program's table goes in first and the two recording routines after it, so that calls
        // to their addresses land in this file's functions. The row with address 0 ends the list.
        FillGuestLookupTable(GuestFunctionTable);
        const GuestFunctionRow setUp[] = {
            {kImmediateShaderRoutine, &ShaderSetUp}, {kImmediateStatesRoutine, &StatesSetUp}, {0, nullptr}};
        FillGuestLookupTable(setUp);
        ResetStandIns();
        gSetUp.clear();
        // The aspect values are globals shared with other tests, so TearDown puts them back.
        saved_[0] = AspectParams::aspectRatio;
        saved_[1] = AspectParams::horizontalFactor;
        saved_[2] = AspectParams::verticalFactor;
        AspectParams::aspectRatio = 16.0f / 9.0f;
        // 0.75 is 4:3 divided by 16:9, (4/3) / (16/9), the horizontal squeeze that keeps a 4:3
        // layout's proportions on a 16:9 screen.
        AspectParams::horizontalFactor = 0.75f;
        AspectParams::verticalFactor = 1.0f;
        GuestStore<uint32_t>(GuestMemoryBase, kImmediatePrimitiveTypes + 4 * kKind, kQuadList);
        // A 200 x 100 quad about the design centre's column.
        const float xs[4] = {220, 420, 420, 220}, ys[4] = {100, 100, 200, 200};
        // Each vertex has x at offset 0 and y at offset 4; the rest of the stride does not matter
        // to these tests.
        for (uint32_t i = 0; i < 4; ++i) {
            GuestStore<float>(GuestMemoryBase, kQuad + i * kQuadVertexStride, xs[i]);
            GuestStore<float>(GuestMemoryBase, kQuad + i * kQuadVertexStride + 4, ys[i]);
        }
        // Empties the queue of whatever bring-up left there, so QueuedQuad sees just the test's
        // own draw.
        TakeQueuedRenderCommands();
    }
    void TearDown() override {
        TakeQueuedRenderCommands();
        AspectParams::aspectRatio = saved_[0];
        AspectParams::horizontalFactor = saved_[1];
        AspectParams::verticalFactor = saved_[2];
        ImmediateQuadScaling = false;
        ResetStandIns();
        RecordingDeviceTest::TearDown();
    }
    float saved_[3] = {};
};

// The one DrawPrimitiveUP queued since the last call, its x and y per vertex.
std::vector<float> QueuedQuad(uint32_t* type) {
    // Stays empty, with *type untouched, when no draw was queued; the caller's comparison with
    // eight coordinates then fails.
    std::vector<float> xy;
    for (const RenderCommand& c : TakeQueuedRenderCommands()) {
        if (c.type != RenderCommandType::DrawPrimitiveUP) continue;
        EXPECT_TRUE(xy.empty()) << "one draw";
        const render_command::DrawPrimitiveUP& d = c.drawPrimitiveUP;
        *type = d.primitiveType;
        EXPECT_EQ(d.vertexCount, 4u);
        EXPECT_EQ(d.stride, kQuadVertexStride);
        EXPECT_EQ(d.byteSize, 4 * kQuadVertexStride);
        for (uint32_t i = 0; i < 4; ++i) {
            float v[2];
            // The queued vertices are raw bytes, so the floats are copied out instead of being
            // read through a cast pointer.
            std::memcpy(v, static_cast<const uint8_t*>(d.vertices) + i * kQuadVertexStride, sizeof v);
            xy.insert(xy.end(), {v[0], v[1]});
        }
    }
    return xy;
}

X86Context Context() {
    X86Context ctx = MakeFreshContext();
    // A known stack top lets each test check that the call put esp back, whichever side removes
    // the arguments.
    ctx.esp = kStackTop;
    return ctx;
}

TEST_F(ImmediateQuadDraw, OutsideTheRoutineTheQuadIsDrawnAsLaid) {
    X86Context ctx = Context();
    const uint32_t eax =
        CallGuestAddressInPlace(ctx, GuestMemoryBase, 0x002ECC80, {kKind, kQuad, 4}, GuestConvention::Cdecl);
    EXPECT_EQ(eax, 1u);
    EXPECT_EQ(ctx.esp, kStackTop);
    // The shader routine must run before the states routine, and each exactly once.
    EXPECT_EQ(gSetUp, (std::vector<std::string> {"shader", "states"}));
    uint32_t type = 0;
    EXPECT_EQ(QueuedQuad(&type), (std::vector<float> {220, 100, 420, 100, 420, 200, 220, 200}));
    EXPECT_EQ(type, kQuadList);
}

// Inside 0x29CB50 the drawer's quad is squeezed about the screen centre (x
// 0.75 about 320 at 16:9); the game's data keeps the squeeze (drawn once).
TEST_F(ImmediateQuadDraw, InsideTheRoutineTheQuadIsSqueezedAboutTheCentre) {
    // With the first field set and the second zero, the test scripts and counts the first routine
    // alone, and the quad is drawn from there.
    GuestStore<uint32_t>(GuestMemoryBase, kObject + kImmediateFirst, 0x00E00800);
    GuestStore<uint32_t>(GuestMemoryBase, kObject + kImmediateSecond, 0);
    // The draw is made from inside the outer routine, while its scaling is in force; the same call
    // made directly, as in the test above, leaves the quad as laid.
    ScriptStandIn(kImmediateFirstRoutine, [](X86Context& ctx, uint8_t* base) {
        CallGuestAddressInPlace(ctx, base, 0x002ECC80, {kKind, kQuad, 4}, GuestConvention::Cdecl);
        return 0u;
    });
    X86Context ctx = Context();
    ctx.ecx = kObject;
    CallGuestAddressInPlace(ctx, GuestMemoryBase, 0x0029CB50, {0}, GuestConvention::Stdcall);
    EXPECT_EQ(ctx.esp, kStackTop);
    EXPECT_EQ(StandInCallCount(kImmediateFirstRoutine), 1u);
    uint32_t type = 0;
    // x moves to 320 + (x - 320) * 0.75: 220 becomes 320 - 75 = 245 and 420 becomes 320 + 75 =
    // 395. The vertical factor is 1, so y stays.
    EXPECT_EQ(QueuedQuad(&type), (std::vector<float> {245, 100, 395, 100, 395, 200, 245, 200}));
    // The squeeze is written into guest memory itself, so drawing the same vertices again inside
    // the routine would start from 245, not 220.
    EXPECT_EQ(GuestLoad<float>(GuestMemoryBase, kQuad), 245.0f);
    // The scaling must end with the routine, or later quads drawn elsewhere would be squeezed too.
    EXPECT_FALSE(ImmediateQuadScaling);
}

} // namespace
