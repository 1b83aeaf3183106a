// The render thread and its draw-state flush on the recording back end: the
// commands are processed as the thread processes them and the recorded
// command-list calls are checked. Deferral, pipeline installation, copy runs,
// render-state rows, clears, draws, targets, pipelines, quads, releases,
// the frame's end and the UI draw; and producers on four threads with the
// render thread running.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <thread>

#include <imgui.h>

#include "d3d/vertex_declaration.h"
#include "gpu/device_pipelines.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/guest_shader.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/movie_frame_size.h"
#include "gpu/pending_release.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "gpu/value_conversions.h"
#include "os/os.h"
#include "recording_device_fixture.h"
#include "support/count_occurrences.h"
#include "ui/imgui_effect_ids.h"
#include "window/render_size_flags.h"

using namespace plume;
using namespace recording;

namespace {

constexpr uint32_t kA8R8G8B8 = 0x06;
constexpr uint32_t kLinD24S8 = 0x2E;
// Render-state rows the tests send.
constexpr uint32_t kRowZFunc = 57, kRowColorWriteEnable = 67, kRowFogStart = 94, kRowZEnable = 143,
                   kRowStencilEnable = 144, kRowZBias = 149;

// This and the following builders fill just the member that belongs to the type given to
// RenderCommand::Of, because the members share the command's parameter bytes.
RenderCommand StateRow(uint32_t row, uint32_t value) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::SetRenderState);
    c.setRenderState = {row, value};
    return c;
}
RenderCommand Target(GuestSurface* surface) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::SetRenderTarget);
    c.setRenderTarget.surface = surface;
    return c;
}
RenderCommand Depth(GuestSurface* surface) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::SetDepthStencil);
    c.setDepthStencil.surface = surface;
    return c;
}
RenderCommand Texture(uint32_t stage, GuestTexture* texture, uint8_t fixedFunction = 0) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::SetTexture);
    c.setTexture.stage = stage;
    c.setTexture.texture = texture;
    c.setTexture.fixedFunction = fixedFunction;
    return c;
}
RenderCommand Present(uint8_t wait = 1) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::Present);
    c.present.wait = wait;
    return c;
}
// The cast from void* does not adjust the address, so the record passed in has to begin with its
// GuestResource.
RenderCommand Release(void* record) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::ReleaseResource);
    c.releaseResource.record = static_cast<GuestResource*>(record);
    return c;
}
// 0.25 and 0.75 are distinct so that the clear test can tell colour and depth apart in the
// recorded calls.
RenderCommand ClearCommand(uint32_t flags) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::Clear);
    c.clear.flags = flags;
    c.clear.color[0] = 0.25f;
    c.clear.depth = 0.75f;
    return c;
}

// 12 vertices of the fixed-function layout (28 bytes each).
const uint8_t kVertexBytes[12 * 28] = {};

// The command carries a pointer to kVertexBytes, not the data, so vertices must not exceed 12.
// Seven vertices, for example, give a size of 7 * 28 = 196 of the 336 bytes.
RenderCommand UpDraw(uint32_t primitive, uint32_t vertices, uint8_t fixedFunction = 1) {
    RenderCommand c = RenderCommand::Of(RenderCommandType::DrawPrimitiveUP);
    c.drawPrimitiveUP = {primitive, vertices, kVertexBytes, vertices * 28, 28, fixedFunction, 0};
    return c;
}

} // namespace

class RenderThreadTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        // The set outlives a single test, and the declaration test expects it to be empty at its
        // start.
        ClearPersistentPipelineSet();
        // Fixed-function drawing with the combiner, as the demo draws.
        RenderCommand pixelShader = RenderCommand::Of(RenderCommandType::SetPixelShader);
        pixelShader.setPixelShader = {nullptr, 1};
        Run({pixelShader});
    }

    // Processes the commands on the test's own thread without going through the queue, so their
    // effects can be checked on return. The captured text is appended to log, which lets a test
    // count a message over several runs.
    void Run(std::vector<RenderCommand> commands) {
        log += CaptureLog([&] { ProcessRenderCommands(commands.data(), static_cast<uint32_t>(commands.size())); });
    }

    // This is the list of the current frame. A Present switches to another list, so an index taken
    // before it does not apply afterwards.
    const std::vector<RecordedCall>& Calls() { return FrameList().Calls(); }

    // Calls of a type recorded since `from` calls into the current list.
    template <typename Call>
    std::vector<const Call*> CallsSince(size_t from) {
        // The start is clamped because the current list may be shorter than `from` if a Present
        // came in between; the result is then empty.
        std::vector<RecordedCall> tail(Calls().begin() + std::min(from, Calls().size()), Calls().end());
        // The returned pointers point into this copy, so it is kept in a member. When tail_ grows,
        // the inner vectors are moved and their elements stay at the same addresses, so earlier
        // results remain valid.
        tail_.push_back(std::move(tail));
        return CallsOf<Call>(tail_.back());
    }

    GuestSurface* Surface(uint32_t width, uint32_t height, uint32_t format = kA8R8G8B8) {
        GuestSurface* surface = CreateSurface(width, height, format);
        EXPECT_NE(surface, nullptr);
        return surface;
    }

    static RenderThreadState& State() { return RenderState(); }

    std::vector<std::vector<RecordedCall>> tail_;
};

TEST_F(RenderThreadTest, CommandsOfAClosedListAreDeferredWithOneWarningAndReplayedInOrderAfterTheFrameBegin) {
    GuestTexture* a = CreateTextureResource(8, 8, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* b = CreateTextureResource(8, 8, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* c = CreateTextureResource(8, 8, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    // Cleared by hand to put the thread between two frames, where state commands have no list to
    // go to.
    CommandListOpen = 0;
    Run({Texture(0, a), StateRow(kRowZFunc, 0x203)});
    Run({Texture(0, b), Texture(1, a)});
    // Deferred commands leave the state untouched until they are replayed.
    EXPECT_EQ(State().stageTextures[0], nullptr);
    EXPECT_EQ(State().deferred.size(), 4u);
    EXPECT_EQ(CountOccurrences(log, "[*] RenderThread: Deferring stale command. Command list is closed (type=12)\n"),
              1u)
        << log;
    EXPECT_EQ(CountOccurrences(log, "Deferring"), 1u);
    // The frame begin replays them in arrival order, before what follows the Present.
    Run({Present(), Texture(1, c)});
    EXPECT_TRUE(CommandListOpen.load());
    EXPECT_TRUE(State().deferred.empty());
    // Both textures for stage 0 were deferred, a and then b, so a replay in arrival order ends
    // with b.
    EXPECT_EQ(State().stageTextures[0], b);
    // The deferred command put a on stage 1, and the command after the Present replaced it with c.
    // A replay that came too late would leave a here.
    EXPECT_EQ(State().stageTextures[1], c);
    const RenderComparisonFunction compare = State().pipelineState.depthFunc; // by value: the field is unaligned
    EXPECT_EQ(compare, RenderComparisonFunction::LESS_EQUAL);
    // Deferral is told once per process.
    CommandListOpen = 0;
    Run({Texture(2, a)});
    EXPECT_EQ(CountOccurrences(log, "Deferring"), 1u);
}

TEST_F(RenderThreadTest, InstallPipelineRunsAtOnceAndKeepsTheFirstPipelineOfAHash) {
    RenderGraphicsPipelineDesc desc;
    // Gives up ownership on purpose: the raw pointer travels in the command, and the render thread
    // becomes the owner.
    auto make = [&] { return Gpu().device->createGraphicsPipeline(desc).release(); };
    RenderPipeline* first = make();
    RenderPipeline* second = make();
    // Counted after both pipelines exist, so a drop of one below means that exactly the duplicate
    // was destroyed.
    const int64_t live = state->Live(ObjectKind::GraphicsPipeline);
    CommandListOpen = 0; // installed even while the list is closed
    RenderCommand install = RenderCommand::Of(RenderCommandType::InstallPipeline);
    install.installPipeline = {0x1234, first};
    Run({install});
    // The same hash with another pipeline. The map keeps the first, which draws may already be
    // using, and the newcomer is destroyed instead of leaking.
    install.installPipeline = {0x1234, second};
    Run({install});
    EXPECT_EQ(State().pipelines.at(0x1234).get(), first);
    EXPECT_EQ(state->Live(ObjectKind::GraphicsPipeline), live - 1);
    EXPECT_TRUE(State().deferred.empty());
}

TEST_F(RenderThreadTest, ARunOf17CopiesTakesTwoBarrierCallsBeforeAndTwoAfter) {
    std::vector<GuestBuffer*> buffers;
    // One upload buffer of 17 * 64 = 1088 bytes serves all the copies, each reading its own
    // 64-byte slice.
    auto source = Gpu().device->createBuffer(RenderBufferDesc::UploadBuffer(17 * 64));
    std::vector<RenderCommand> copies;
    // Seventeen is one more than the sixteen buffers a barrier call takes here, so each side of
    // the run splits into 16 and 1.
    for (uint32_t i = 0; i < 17; ++i) {
        buffers.push_back(CreateGuestBuffer(64));
        RenderCommand c = RenderCommand::Of(RenderCommandType::CopyBufferRange);
        c.copyBufferRange = {buffers.back(), source.get(), i * 64ull, 64};
        copies.push_back(c);
    }
    const size_t from = Calls().size();
    // Clears out the pixel-shader command that SetUp ran, which would otherwise be part of both
    // totals.
    State().counters = {};
    Run(copies);
    const auto barriers = CallsSince<call::Barriers>(from);
    // The run is treated as a whole: all destinations are made writable first, and all are made
    // readable after the copies. Barriers around each copy on its own would give 34 calls.
    ASSERT_EQ(barriers.size(), 4u);
    EXPECT_EQ(barriers[0]->stages, RenderBarrierStage::COPY);
    EXPECT_EQ(barriers[0]->buffers.size(), 16u);
    EXPECT_EQ(barriers[1]->buffers.size(), 1u);
    EXPECT_EQ(barriers[1]->buffers[0].accessBits, RenderBufferAccess::WRITE);
    EXPECT_EQ(barriers[2]->stages, RenderBarrierStage::GRAPHICS);
    EXPECT_EQ(barriers[2]->buffers.size(), 16u);
    EXPECT_EQ(barriers[3]->buffers[0].accessBits, RenderBufferAccess::READ);
    const auto copiesMade = CallsSince<call::CopyBufferRegion>(from);
    ASSERT_EQ(copiesMade.size(), 17u);
    // The last copy reads at 16 * 64 = 1024, which shows that the offsets are kept per copy.
    EXPECT_EQ(copiesMade[16]->source.offset, 16 * 64u);
    EXPECT_EQ(copiesMade[16]->destination.ref, buffers[16]->buffer);
    EXPECT_EQ(State().counters.commands, 17u);
    EXPECT_EQ(State().counters.stateChanges, 17u);

    // With the list closed each copy goes through the copy queue at once.
    CommandListOpen = 0;
    const size_t submissions = state->Submissions().size();
    Run(std::vector<RenderCommand>(copies.begin(), copies.begin() + 3));
    const auto all = state->Submissions();
    // Three copies make three submissions: without an open list nothing is gathered into a run.
    ASSERT_EQ(all.size(), submissions + 3);
    EXPECT_EQ(all.back().queue, Gpu().copyQueue.get());
    EXPECT_EQ(CallsOf<call::CopyBufferRegion>(all.back().calls[0]).size(), 1u);
    CommandListOpen = 1;
}

TEST_F(RenderThreadTest, RenderStateRowsTranslateTheirValues) {
    struct Case {
        uint32_t row, value;
        // Evaluated after the command has run. The lambdas refer to the live state, so they see
        // the result and not the state at the time the table was built.
        std::function<bool()> check;
    };
    RenderThreadState& s = State();
    // Reads a component of a shared register as a float. The checks that use Word read the same
    // storage as an integer.
    auto shared = [&](uint32_t reg, uint32_t c) { return s.shared.Float(reg, c); };
    // In the write mask each byte of the value is one channel: 0x00010000 gives bit 1, and the
    // other three bytes together give 2 + 4 + 8 = 14. Colours are unpacked to fractions of 255, so
    // 0x80FF4000 yields 1, 64/255 and, in the fourth component, 128/255. The fog start is stored
    // negated. The source blend case checks where the value lands, as it uses the same conversion
    // for its expectation.
    const Case cases[] = {
        {kRowZFunc, 0x203, [&] { return s.pipelineState.depthFunc == RenderComparisonFunction::LESS_EQUAL; }},
        {kRowZFunc, 0x300, [&] { return s.pipelineState.depthFunc == RenderComparisonFunction::NEVER; }},
        {58, 0x206, [&] { return s.shared.Word(87, 2) == 7 && s.fixedFunctionKeyDirty; }},
        {60, 5, [&] { return s.shared.Word(87, 1) == 1; }},
        {61, 255, [&] { return shared(87, 3) == 1.0f; }},
        {62, 0x0302, [&] { return s.pipelineState.srcBlend == ConvertBlendFactor(0x302); }},
        {kRowColorWriteEnable, 0x00010000, [&] { return s.pipelineState.colorWriteMask == 1 && s.dirty.framebuffer; }},
        {kRowColorWriteEnable, 0x01000101, [&] { return s.pipelineState.colorWriteMask == 14; }},
        {74, 0x8007, [&] { return s.pipelineState.blendOp == RenderBlendOperation::MIN; }},
        {74, 0x800A, [&] { return s.pipelineState.blendOp == RenderBlendOperation::SUBTRACT; }},
        {74, 0x8006, [&] { return s.pipelineState.blendOp == RenderBlendOperation::ADD; }},
        {kRowFogStart, std::bit_cast<uint32_t>(-3.0f), [&] { return shared(86, 0) == 3.0f; }},
        {96, std::bit_cast<uint32_t>(0.5f), [&] { return shared(85, 3) == 0.5f; }},
        {138, 0x00FF8000, [&] { return shared(86, 2) == 1.0f && shared(86, 3) == 128 / 255.0f && shared(87, 0) == 0; }},
        {kRowZEnable, 1, [&] { return s.pipelineState.depthEnable == 1 && s.dirty.framebuffer; }},
        {kRowStencilEnable, 1, [&] { return s.pipelineState.stencilEnable == 1; }},
        {147, 0x901, [&] { return s.pipelineState.cullMode == RenderCullMode::BACK; }},
        {147, 0x900, [&] { return s.pipelineState.cullMode == RenderCullMode::FRONT; }},
        {147, 7, [&] { return s.pipelineState.cullMode == RenderCullMode::NONE; }},
        {148, 0x80FF4000,
         [&] { return shared(84, 0) == 1.0f && shared(84, 1) == 64 / 255.0f && shared(84, 3) == 128 / 255.0f; }},
        {kRowZBias, 400000, [&] { return s.pipelineState.depthBias == -2; }},
    };
    // The cases share one state and run in table order, so rows that appear twice also show that a
    // later value replaces the earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value 0x" << std::hex << c.value);
        Run({StateRow(c.row, c.value)});
        EXPECT_TRUE(c.check());
    }
}

TEST_F(RenderThreadTest, InertRowsChangeNothingAndANaNAlwaysCountsAsAChange) {
    RenderThreadState& s = State();
    // Copies, not references, so they hold the state from before the rows are sent.
    const PipelineState pipeline = s.pipelineState;
    const SharedConstants shared = s.shared;
    // Starts with every flag down and an empty stream range, so that a flag found set below was
    // set by one of these rows.
    s.dirty = {
        false, false, false, false, false, false, false, false, false, false, kNoDirtyStreamLow, kNoDirtyStreamHigh};
    // All bits are set in the value so that a row which stored it anywhere would be likely to
    // change something.
    for (uint32_t row : {0u, 56u, 65u, 66u, 71u, 72u, 73u, 150u, 166u, 1000u}) Run({StateRow(row, 0xFFFFFFFF)});
    EXPECT_TRUE(SamePipelineState(s.pipelineState, pipeline));
    // Comparing the bytes covers every shared word, not just those the other tests know about.
    EXPECT_EQ(std::memcmp(&s.shared, &shared, sizeof shared), 0);
    EXPECT_FALSE(s.dirty.pipeline || s.dirty.sharedConstants || s.dirty.framebuffer);
    // The same float again is no change; a NaN is one every time.
    Run({StateRow(kRowFogStart, std::bit_cast<uint32_t>(2.0f))});
    // The first send raised the flag. It is lowered by hand so that the check shows the effect of
    // the second send alone.
    s.dirty.sharedConstants = false;
    Run({StateRow(kRowFogStart, std::bit_cast<uint32_t>(2.0f))});
    EXPECT_FALSE(s.dirty.sharedConstants);
    const uint32_t nan = 0x7FC00000;
    Run({StateRow(kRowFogStart, nan)});
    s.dirty.sharedConstants = false;
    Run({StateRow(kRowFogStart, nan)});
    // A NaN compares unequal even to itself, so comparing the old and new float reports a change
    // although the bits are the same. The cost is a repeated upload, not a wrong value.
    EXPECT_TRUE(s.dirty.sharedConstants);
}

TEST_F(RenderThreadTest, ClearsBindWhatTheyClear) {
    GuestSurface* color = Surface(640, 480);
    GuestSurface* depth = Surface(640, 480, kLinD24S8);
    GuestSurface* smallDepth = Surface(320, 240, kLinD24S8);
    struct Case {
        const char* name;
        GuestSurface *color, *depth;
        uint32_t flags;
        size_t framebuffers, colorClears, depthClears;
    };
    // The counts follow from what can share a framebuffer. Targets of one size are cleared under
    // one binding, while 640x480 colour with 320x240 depth needs two: the colour first and then
    // the depth alone. A depth flag without a depth target still binds but clears nothing.
    const Case cases[] = {
        {"colour", color, nullptr, 0xF0, 1, 1, 0},
        {"depth flag without a depth target", color, nullptr, 0x01, 1, 0, 0},
        {"both of one size", color, depth, 0xF1, 1, 1, 1},
        {"sizes differ", color, smallDepth, 0xF1, 2, 1, 1},
        {"depth only", color, depth, 0x01, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run({Target(c.color), Depth(c.depth)});
        State().boundFramebuffer = nullptr; // as at a frame begin
        const size_t from = Calls().size();
        // The clear is run separately from the target commands, so the calls counted after `from`
        // belong to it alone.
        Run({ClearCommand(c.flags)});
        const auto framebuffers = CallsSince<call::SetFramebuffer>(from);
        EXPECT_EQ(framebuffers.size(), c.framebuffers);
        const auto colorClears = CallsSince<call::ClearColor>(from);
        const auto depthClears = CallsSince<call::ClearDepthStencil>(from);
        EXPECT_EQ(colorClears.size(), c.colorClears);
        EXPECT_EQ(depthClears.size(), c.depthClears);
        if (!colorClears.empty()) {
            EXPECT_EQ(colorClears[0]->color.r, 0.25f);
        }
        if (!depthClears.empty()) {
            EXPECT_EQ(depthClears[0]->depthValue, 0.75f);
            // None of the flag values in the table asks for stencil, so a depth clear must leave
            // the stencil contents alone.
            EXPECT_FALSE(depthClears[0]->clearStencil);
        }
        if (c.framebuffers == 2) {
            auto& second = static_cast<const RecordingFramebuffer&>(*framebuffers[1]->framebuffer);
            // The second binding must not carry the colour target, whose size does not match the
            // depth target.
            EXPECT_TRUE(second.colorAttachments().empty());
            EXPECT_EQ(second.depthAttachment(), c.depth->image.texture);
        }
        // A forced bind leaves the framebuffer dirty for the next draw.
        EXPECT_TRUE(State().dirty.framebuffer);
    }
}

TEST_F(RenderThreadTest, DrawsBindTheTargetsTheirStateUses) {
    GuestSurface* color = Surface(640, 480);
    GuestSurface* depth = Surface(640, 480, kLinD24S8);
    Run({Target(color), Depth(depth)});
    struct Case {
        const char* name;
        uint32_t writeMask, zEnable, stencilEnable;
        bool drawn, withColor, withDepth;
    };
    const Case cases[] = {
        {"colour writes only", 0x01010101, 0, 0, true, true, false},
        {"depth only", 0, 1, 0, true, false, true},
        {"stencil only", 0, 0, 1, true, false, true},
        {"both", 0x01010101, 1, 0, true, true, true},
        {"neither", 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run({ClearCommand(0xF1)}); // a forced bind of both, so every draw binds its own
        const size_t from = Calls().size();
        // Every case sends all three rows, so nothing carries over from the case before it.
        Run({StateRow(kRowColorWriteEnable, c.writeMask), StateRow(kRowZEnable, c.zEnable),
             StateRow(kRowStencilEnable, c.stencilEnable), UpDraw(xbox_primitive::kTriangleList, 3)});
        EXPECT_EQ(CallsSince<call::DrawInstanced>(from).size(), c.drawn ? 1u : 0u);
        // With nothing to write the draw is dropped before it binds, so the bound framebuffer
        // would still be the one from the clear and says nothing about this case.
        if (!c.drawn) continue;
        ASSERT_NE(State().boundFramebuffer, nullptr);
        // The downcast is valid because the fixture's device is the recording back end, which
        // creates the framebuffers.
        auto& bound = static_cast<const RecordingFramebuffer&>(*State().boundFramebuffer);
        EXPECT_EQ(!bound.colorAttachments().empty(), c.withColor);
        EXPECT_EQ(bound.depthAttachment() != nullptr, c.withDepth);
    }
}

TEST_F(RenderThreadTest, ADrawWithoutColourTargetTakesTheViewportFromTheDepthTarget) {
    GuestSurface* depth = Surface(320, 240, kLinD24S8);
    RenderCommand viewport = RenderCommand::Of(RenderCommandType::SetViewport);
    viewport.setViewport = {0, 0, 320, 240, 0, 1, 1};
    const size_t from = Calls().size();
    // Depth has to be enabled here: with no colour target and no depth use the draw would be
    // skipped.
    Run({Target(nullptr), Depth(depth), StateRow(kRowZEnable, 1), viewport, UpDraw(xbox_primitive::kTriangleList, 3)});
    const auto viewports = CallsSince<call::SetViewports>(from);
    ASSERT_EQ(viewports.size(), 1u);
    // Compared with the image's own width and not with 320, because the host image of a surface
    // may be larger than the size the game asked for.
    EXPECT_EQ(viewports[0]->viewports[0].width, float(depth->image.width));
    EXPECT_EQ(CallsSince<call::DrawInstanced>(from).size(), 1u);
    // A depth range given backwards is swapped.
    viewport.setViewport = {0, 0, 320, 240, 0.9f, 0.1f, 1};
    const size_t swapped = Calls().size();
    // The range runs from 0.9 to 0.1, and the viewport call must receive it in ascending order.
    Run({viewport, UpDraw(xbox_primitive::kTriangleList, 3)});
    const auto ranges = CallsSince<call::SetViewports>(swapped);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_FLOAT_EQ(ranges[0]->viewports[0].minDepth, 0.1f);
    EXPECT_FLOAT_EQ(ranges[0]->viewports[0].maxDepth, 0.9f);
    // A viewport without area draws nothing.
    viewport.setViewport = {320, 0, 100, 240, 0, 1, 1};
    const size_t later = Calls().size();
    Run({viewport, UpDraw(xbox_primitive::kTriangleList, 3)});
    EXPECT_TRUE(CallsSince<call::DrawInstanced>(later).empty());
}

TEST_F(RenderThreadTest, AnUpDrawDuringAResolutionChangeDrawsNothingButCounts) {
    State().counters = {};
    ResolutionChangedFlag = 1;
    const size_t from = Calls().size();
    Run({UpDraw(xbox_primitive::kTriangleList, 3)});
    // Lowered before the checks because the flag is global and would suppress the second draw too.
    ResolutionChangedFlag = 0;
    EXPECT_TRUE(CallsSince<call::DrawInstanced>(from).empty());
    EXPECT_EQ(State().counters.drawCalls, 1u);
    Run({UpDraw(xbox_primitive::kTriangleList, 3)});
    // Still counted from the first `from`, so the total of one confirms that the flag alone held
    // the earlier draw back.
    EXPECT_EQ(CallsSince<call::DrawInstanced>(from).size(), 1u);
}

TEST_F(RenderThreadTest, AStateChangedAndChangedBackIsAFastHit) {
    State().counters = {};
    const size_t from = Calls().size();
    // The two rows between the draws change the depth function and restore it, so the state is
    // marked as changed although it equals the one drawn with last.
    Run({UpDraw(xbox_primitive::kTriangleList, 3), StateRow(kRowZFunc, 0x207), StateRow(kRowZFunc, 0x201),
         UpDraw(xbox_primitive::kTriangleList, 3)});
    // Only the first draw searches for its pipeline. The second recognises the state it has just
    // used and skips the lookup.
    EXPECT_EQ(State().counters.pipelineLookups, 1u);
    EXPECT_EQ(State().counters.fastPipelineHits, 1u);
    const auto pipelines = CallsSince<call::SetPipeline>(from);
    // The pipeline is bound again even on a fast hit: the rows marked it dirty, and what is saved
    // is the search, not the bind.
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0]->pipeline, pipelines[1]->pipeline);
    EXPECT_EQ(CountOccurrences(log, "PIPELINE MISS"), 1u);
}

TEST_F(RenderThreadTest, AStateWithoutADeclarationIsHashedOverItsBytesAndNotKeptForTheCache) {
    Run({UpDraw(xbox_primitive::kTriangleList, 3)});
    // Normalising changes its argument, so it works on a copy and the render thread's own state
    // stays as the draw left it.
    PipelineState normalised = State().pipelineState;
    NormalisePipelineState(normalised);
    // The hash is printed as sixteen upper-case hex digits with leading zeros, so the text built
    // here has to use the same format to be found in the log.
    const std::string miss =
        fmt::format("[*] CreateGraphicsPipeline: PIPELINE MISS hash={:016X} -> ", HashPipelineState(normalised));
    EXPECT_NE(log.find(miss), std::string::npos) << log;
    EXPECT_EQ(PersistentPipelineSetSize(), 0u);
    // A declaration (and the fixed-function variant's hash) make the state
    // keyed: the key's hash names the pipeline and the key is kept.
    static VertexElement elements[2] = {{0, 0, 3, 0, 0, 0}, kVertexElementEnd};
    static plume::RenderInputElement input {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0};
    static VertexDeclaration declaration {};
    declaration.hash = 0x1234;
    declaration.elements = elements;
    // The count includes the end marker, so one real element makes two.
    declaration.elementCount = 2;
    declaration.inputElements = &input;
    declaration.inputElementCount = 1;
    declaration.streamUsed[0] = 1;
    RenderCommand setRow = RenderCommand::Of(RenderCommandType::SetFixedFunctionVertexShader);
    setRow.setFixedFunctionVertexShader.shaderHash = 0xABCDEF;
    RenderCommand setDeclaration = RenderCommand::Of(RenderCommandType::SetVertexDeclaration);
    setDeclaration.setVertexDeclaration.declaration = &declaration;
    Run({setRow, setDeclaration, UpDraw(xbox_primitive::kTriangleList, 3)});
    normalised = State().pipelineState;
    NormalisePipelineState(normalised);
    PipelineCacheKey key;
    ASSERT_TRUE(BuildPipelineCacheKey(normalised, key));
    // The unary plus makes a temporary, so EXPECT_EQ does not have to bind a reference to the
    // key's member.
    EXPECT_EQ(+key.vertexShaderHash, 0xABCDEFu);
    // The persistent set is looked up by the key's hash, the same number that the miss message
    // prints for a keyed state.
    EXPECT_TRUE(PersistentPipelineSetContains(HashPipelineCacheKey(key)));
    EXPECT_NE(log.find(fmt::format("hash={:016X}", HashPipelineCacheKey(key))), std::string::npos);
    // Unbinds the local declaration so that the state is not left pointing at it.
    setDeclaration.setVertexDeclaration.declaration = nullptr;
    Run({setDeclaration});
}

TEST_F(RenderThreadTest, APipelineThatCannotBeBuiltSkipsItsDrawsAndIsToldOnce) {
    static GuestShader shader {}; // programmable, no compiled code
    RenderCommand vertexShader = RenderCommand::Of(RenderCommandType::SetVertexShader);
    vertexShader.setVertexShader = {&shader, 0, kVertexPathProgrammable};
    const size_t from = Calls().size();
    // The last argument 0 turns off the fixed-function path, so the draws need the shader that has
    // no code. Two draws show that the failure is remembered: the message counted below appears
    // once.
    Run({vertexShader, UpDraw(xbox_primitive::kTriangleList, 3, 0), UpDraw(xbox_primitive::kTriangleList, 3, 0)});
    EXPECT_TRUE(CallsSince<call::DrawInstanced>(from).empty());
    EXPECT_EQ(
        CountOccurrences(log, "could not be built (the vertex shader has no compiled code); its draws are skipped"), 1u)
        << log;
}

TEST_F(RenderThreadTest, QuadListsDrawWholeQuadsFromIndicesUploadedOncePerFrame) {
    const size_t from = Calls().size();
    // Seven vertices hold one whole quad (7 / 4 = 1) and the other three are dropped. One quad is
    // two triangles, so 6 indices, and at two bytes each that is the 12-byte view checked below.
    Run({UpDraw(xbox_primitive::kQuadList, 7)});
    auto draws = CallsSince<call::DrawIndexedInstanced>(from);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->indexCount, 6u);
    auto indexBuffers = CallsSince<call::SetIndexBuffer>(from);
    ASSERT_EQ(indexBuffers.size(), 1u);
    const RenderBufferReference first = indexBuffers[0]->view->buffer;
    EXPECT_EQ(indexBuffers[0]->view->size, 12u);
    // Fewer quads reuse the frame's upload; more upload again.
    const size_t later = Calls().size();
    // The first draw needs one quad, which the bound indices already cover. The second needs
    // three, so 18 indices or 36 bytes, and forces a larger upload.
    Run({UpDraw(xbox_primitive::kQuadList, 4), UpDraw(xbox_primitive::kQuadList, 12)});
    indexBuffers = CallsSince<call::SetIndexBuffer>(later);
    ASSERT_EQ(indexBuffers.size(), 1u); // the 4-vertex draw kept the binding
    EXPECT_EQ(indexBuffers[0]->view->size, 36u);
    // Reads the indices back from the recorded buffer's memory at the view's offset, since the
    // upload shares its buffer with other data.
    const auto* indices = reinterpret_cast<const uint16_t*>(
        Recorded(const_cast<RenderBuffer&>(*indexBuffers[0]->view->buffer.ref)).bytes() +
        indexBuffers[0]->view->buffer.offset);
    // Quad q uses its vertices as 4q + 0, 1, 2 and 4q + 2, 3, 0. Quad 1 therefore gives 4, 5, 6,
    // 6, 7, 4.
    const uint16_t expected[18] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8};
    EXPECT_EQ(std::memcmp(indices, expected, sizeof expected), 0);
    // The larger upload takes new space. Writing over the first one would change indices that a
    // draw already recorded in this frame still refers to.
    EXPECT_NE(indexBuffers[0]->view->buffer.offset, first.offset);
    // Fewer than four vertices make no quad.
    const size_t last = Calls().size();
    Run({UpDraw(xbox_primitive::kQuadList, 3)});
    EXPECT_TRUE(CallsSince<call::DrawIndexedInstanced>(last).empty());
    EXPECT_TRUE(CallsSince<call::DrawInstanced>(last).empty());
}

TEST_F(RenderThreadTest, ReleasedRecordsGoWhenTheirSlotComesRoundAndBoundBuffersOneCycleLater) {
    Run({Present(), Present()}); // both slots in use, the frame's targets settled
    GuestTexture* texture = CreateTextureResource(8, 8, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    // Saved now because the texture record is gone by the time the descriptor is checked.
    const uint32_t index = texture->image.descriptorIndex;
    GuestBuffer* bound = CreateGuestBuffer(64);
    RenderCommand stream = RenderCommand::Of(RenderCommandType::SetStreamSource);
    stream.setStreamSource = {0, 0, bound, 28};
    // Counted after both resources were created, so the expected drops below are relative to a
    // total that includes them.
    const int64_t textures = state->Live(ObjectKind::Texture), buffers = state->Live(ObjectKind::Buffer);
    // Both are bound and released in the same frame. The texture can go although it is bound,
    // because its release clears the stage; the buffer cannot, because the stream still uses it.
    Run({Texture(0, texture), stream, Release(texture), Release(bound)});
    Run({Present()});
    // One Present only switches to the other slot, and the slot that recorded the release may
    // still be in use by the GPU.
    EXPECT_EQ(state->Live(ObjectKind::Texture), textures);
    Run({Present()});
    EXPECT_EQ(state->Live(ObjectKind::Texture), textures - 1);
    // The descriptor has to be emptied with the texture, or the set would keep pointing at a
    // destroyed object.
    EXPECT_EQ(TextureSet().Texture(index).texture, nullptr);
    EXPECT_EQ(State().stageTextures[0], nullptr);
    // The buffer is still bound: it waits for the destroy hook to queue it again.
    EXPECT_EQ(state->Live(ObjectKind::Buffer), buffers);
    const std::vector<GuestBuffer*> pending = TakePendingReleases();
    // The buffer whose turn came while it was bound is handed back through the pending releases
    // and not destroyed.
    ASSERT_EQ(pending, std::vector<GuestBuffer*> {bound});
    stream.setStreamSource = {0, 0, nullptr, 0};
    // The stream is cleared before the release is sent again, and the buffer then waits a full
    // cycle like any other: this Present keeps it and the next one destroys it.
    Run({stream, Release(bound), Present()});
    EXPECT_EQ(state->Live(ObjectKind::Buffer), buffers);
    Run({Present()});
    EXPECT_EQ(state->Live(ObjectKind::Buffer), buffers - 1);
}

TEST_F(RenderThreadTest, PresentEndsSubmitsPresentsSwitchesAndOpensTheNextFrame) {
    GraphicsDevice& gpu = Gpu();
    // The slot and everything picked by it are read before the Present, which moves frameSlot on
    // to the other one.
    const uint32_t slot = gpu.frameSlot;
    const uint32_t completed = TheFrameCounters.completed.load();
    const size_t submissions = state->Submissions().size();
    RenderCommandList* ending = gpu.frameCommandLists[slot].get();
    Run({Present()});
    const auto all = state->Submissions();
    ASSERT_EQ(all.size(), submissions + 1);
    const Submission& frame = all.back();
    EXPECT_EQ(frame.queue, gpu.graphicsQueue.get());
    EXPECT_EQ(frame.lists[0], ending);
    EXPECT_EQ(frame.fence, gpu.frameFences[slot].get());
    // The frame waits for the image acquired for its slot and signals that slot's own semaphore.
    // Mixing up the slots would tie the frame to the wrong image or fence.
    EXPECT_EQ(frame.waitSemaphores, std::vector<RenderCommandSemaphore*> {gpu.acquireSemaphores[slot].get()});
    EXPECT_EQ(frame.signalSemaphores, std::vector<RenderCommandSemaphore*> {gpu.renderCompleteSemaphores[slot].get()});
    const std::vector<RecordedCall>& ended = frame.calls[0];
    ASSERT_GE(ended.size(), 3u);
    // ... the back buffer to present layout, the second timestamp, the end.
    const auto* toPresent = std::get_if<call::Barriers>(&ended[ended.size() - 3]);
    ASSERT_NE(toPresent, nullptr);
    EXPECT_EQ(toPresent->textures[0].layout, RenderTextureLayout::PRESENT);
    const auto* timestamp = std::get_if<call::WriteTimestamp>(&ended[ended.size() - 2]);
    ASSERT_NE(timestamp, nullptr);
    EXPECT_EQ(timestamp->index, 1u);
    EXPECT_TRUE(std::holds_alternative<call::End>(ended.back()));
    EXPECT_EQ(state->PresentedImages().size(), 1u);
    // There are two slots, 0 and 1, so 1 - slot is the other one.
    EXPECT_EQ(gpu.frameSlot, 1 - slot);
    // Calls() now reads the new frame's list, which has to start with its own Begin.
    EXPECT_TRUE(std::holds_alternative<call::Begin>(Calls().front()));
    EXPECT_TRUE(CommandListOpen.load());
    EXPECT_EQ(TheFrameCounters.completed.load(), completed + 1);
    EXPECT_EQ(State().colorTarget, gpu.backBuffer);
}

TEST_F(RenderThreadTest, ThePostPassCarriesTheBrightnessExponentAndTheCentredPlacement) {
    EXPECT_FLOAT_EQ(BrightnessExponent(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(BrightnessExponent(0.0f), 2.5f);
    // Brightness outside the normal range still gives a usable exponent: -1 yields 10 and 4 yields
    // 0.25.
    EXPECT_FLOAT_EQ(BrightnessExponent(-1.0f), 10.0f);
    EXPECT_FLOAT_EQ(BrightnessExponent(4.0f), 0.25f);
    struct Case {
        float brightness;
        EAspectRatio aspect;
        float exponent;
        int32_t offsetX;
        uint32_t width;
    };
    // 1280x720: 4:3 gives a 960x720 picture 160 pixels in.
    const Case cases[] = {{0.0f, EAspectRatio::Auto, 2.5f, 0, 1280}, {0.5f, EAspectRatio::Ratio4x3, 1.0f, 160, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        Config::Brightness.Value = c.brightness;
        Config::AspectRatio.Value = c.aspect;
        // The placement is recalculated by this call, so it has to follow the new settings and
        // come before the frames that are meant to show them.
        FitBackBufferToAspect();
        Run({Present(), Present()}); // the next frame draws into the intermediate texture
        ASSERT_EQ(Gpu().backBuffer->image.texture, Gpu().intermediateTexture.get());
        const size_t submissions = state->Submissions().size();
        Run({Present()});
        // Taken by index because the submission made by this Present is the first one after the
        // count. The copy must stay alive while the pointers returned by CallsOf are in use.
        const Submission frame = state->Submissions()[submissions];
        const auto pipelines = CallsOf<call::SetPipeline>(frame.calls[0]);
        ASSERT_FALSE(pipelines.empty());
        // The post pass is the last thing drawn in the frame, so its pipeline, constants and draw
        // are each the last of their kind.
        EXPECT_EQ(pipelines.back()->pipeline, Gpu().postPassPipeline.get());
        const auto roots = CallsOf<call::SetGraphicsRootDescriptor>(frame.calls[0]);
        ASSERT_FALSE(roots.empty());
        EXPECT_EQ(roots.back()->rootDescriptorIndex, kSharedConstantsRoot);
        const uint8_t* block =
            Recorded(const_cast<RenderBuffer&>(*roots.back()->buffer.ref)).bytes() + roots.back()->buffer.offset;
        float exponent[3];
        uint32_t words[5];
        // The block starts with three floats in bytes 0 to 11, followed by 32-bit words from byte
        // 12. Word 0 is the source descriptor, word 1 the signed x offset and word 3 the width.
        std::memcpy(exponent, block, 12);
        std::memcpy(words, block + 12, 20);
        EXPECT_FLOAT_EQ(exponent[0], c.exponent);
        EXPECT_FLOAT_EQ(exponent[2], c.exponent);
        EXPECT_EQ(words[0], Gpu().intermediateDescriptorIndex);
        EXPECT_EQ(int32_t(words[1]), c.offsetX);
        EXPECT_EQ(words[3], c.width);
        const auto draws = CallsOf<call::DrawInstanced>(frame.calls[0]);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.back()->vertexCount, 6u);
    }
}

TEST_F(RenderThreadTest, SetTextureFillsTheStageConstants) {
    RenderThreadState& s = State();
    GuestTexture* plain = CreateTextureResource(16, 16, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* volume = CreateTextureResource(16, 16, 4, 1, 0, kA8R8G8B8, kXboxResourceVolumeTexture);
    GuestTexture* target =
        CreateTextureResource(640, 480, 1, 1, kXboxUsageRenderTarget, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* movie = CreateTextureResource(512, 512, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* withReplacement = CreateTextureResource(16, 16, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    movie->movieCandidate = 1;
    // The guest width is 640, so 320 marks the left half as drawn and limits sampling to that half
    // below.
    target->renderedRight = 320; // half the width drawn, height not tracked
    withReplacement->replacement = CreateTextureResource(32, 32, 1, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    Run({Texture(0, plain), Texture(1, volume), Texture(2, target), Texture(3, movie)});
    using namespace shared_register;
    EXPECT_EQ(s.shared.Stage(kTexture2DIndex, 0), plain->image.descriptorIndex);
    EXPECT_EQ(s.shared.Stage(kTextureTypeMinus1, 0), 1u);
    // Setting a volume texture fills the 3D index and puts the 2D and cube indices back to their
    // values for no texture, so a shader does not read an earlier texture through the wrong kind.
    EXPECT_EQ(s.shared.Stage(kTexture2DIndex, 1), 0u);
    EXPECT_EQ(s.shared.Stage(kTexture3DIndex, 1), volume->image.descriptorIndex);
    EXPECT_EQ(s.shared.Stage(kTextureCubeIndex, 1), kNoTextureCubeIndex);
    EXPECT_EQ(s.shared.Stage(kTextureTypeMinus1, 1), 2u);
    // The 1280x720 render size makes the 640x480 target 1280x720: 2 and 1.5 host texels a game texel.
    const float offsetX = s.shared.words[kHalfTexelOffsets * 4 + 4],
                offsetY = s.shared.words[kHalfTexelOffsets * 4 + 5];
    // Each stage has two consecutive words, x and y, so stage 2 is found at + 4 and + 5 and stage
    // 3 at + 6 and + 7.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kHalfTexelOffsets * 4 + 4]), 1.5f / 1280.0f) << offsetX;
    EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kHalfTexelOffsets * 4 + 5]), 1.5f / 720.0f) << offsetY;
    // Half of the 1280 host texels were drawn, which is 640. The limit sits half a texel inside
    // that edge, at 639.5, so that filtering does not reach undrawn texels.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kClampLimits * 4 + 4]), 639.5f / 1280.0f);
    // The drawn height is not tracked, and FLT_MAX stands for no limit on that axis.
    EXPECT_EQ(std::bit_cast<float>(s.shared.words[kClampLimits * 4 + 5]), FLT_MAX);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kHalfTexelOffsets * 4 + 6]), 0.5f / 512.0f);
    EXPECT_EQ(std::bit_cast<float>(s.shared.words[kClampLimits * 4 + 6]), 0.0f); // no movie frame published
    // The published movie frame limits the sampling when it fits the texture.
    struct FrameCase {
        uint32_t width, height;
        float clampX, clampY;
    };
    // The movie texture is 512 by 512. A 400x300 frame fits and is limited to 399.5 and 299.5
    // texels; 600 is wider than the texture and a height of 0 is no frame, so both give no limit.
    const FrameCase frames[] = {{400, 300, 399.5f / 512, 299.5f / 512}, {600, 300, 0, 0}, {400, 0, 0, 0}};
    for (const FrameCase& f : frames) {
        PublishMovieFrameSize(f.width, f.height);
        // The texture is set again because the limits are worked out when SetTexture is processed,
        // not when a frame size is published.
        Run({Texture(3, movie)});
        EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kClampLimits * 4 + 6]), f.clampX) << f.width;
        EXPECT_FLOAT_EQ(std::bit_cast<float>(s.shared.words[kClampLimits * 4 + 7]), f.clampY) << f.height;
    }
    // The published size is shared by the process and would otherwise carry over into later tests.
    PublishMovieFrameSize(0, 0);
    // An ordinary texture, neither a render target nor a movie candidate, gets no half-texel
    // offset.
    EXPECT_EQ(s.shared.words[kHalfTexelOffsets * 4 + 0], 0u);
    // A replacement is bound in the texture's place; the other constants stay.
    Run({Texture(0, withReplacement)});
    EXPECT_EQ(s.shared.Stage(kTexture2DIndex, 0), withReplacement->replacement->image.descriptorIndex);
    EXPECT_EQ(s.shared.Stage(kTextureTypeMinus1, 0), 1u);
    // A stage past the arrays is ignored and told once.
    Run({Texture(16, plain), Texture(40, plain)});
    EXPECT_EQ(CountOccurrences(log, "A texture stage past the last one was ignored (16)"), 1u) << log;
    // Stages run from 0 to 15. Stage 16 was reported above, and stage 40 is ignored without a
    // second message.
    EXPECT_EQ(CountOccurrences(log, "texture stage past"), 1u);
}

TEST_F(RenderThreadTest, StageStatesMakeEachSamplerOnceAndCopyTheStageWords) {
    RenderThreadState& s = State();
    // Between calls just the stage, the minification filter and the border colour vary, so those
    // decide whether two stages describe the same sampler.
    auto stageState = [](uint32_t stage, uint32_t minFilter, uint32_t border) {
        RenderCommand c = RenderCommand::Of(RenderCommandType::SetTextureStageState);
        render_command::SetTextureStageState& t = c.setTextureStageState;
        t.addressU = 3, t.addressV = 4, t.addressW = 9;
        t.magFilter = 1, t.minFilter = minFilter, t.mipFilter = 2;
        t.borderColor = border;
        t.colorOp = 4, t.resultArg = 7, t.texCoordIndex = 0x10001, t.bumpEnvMat11 = 0x3F800000;
        t.stage = stage;
        return c;
    };
    // The map may already hold samplers, so the expected indices are counted from its present
    // size.
    const size_t samplers = Gpu().samplerMap.size();
    // Stages 0 and 1 have the same description and share one sampler. Stage 2 differs in filter
    // and border, so three commands add two entries.
    Run({stageState(0, 1, 0x00FFFFFF), stageState(1, 1, 0x00FFFFFF), stageState(2, 2, 0xFFFFFFFF)});
    EXPECT_EQ(Gpu().samplerMap.size(), samplers + 2);
    using namespace shared_register;
    EXPECT_EQ(s.shared.Stage(kSamplerIndex, 0), samplers);
    EXPECT_EQ(s.shared.Stage(kSamplerIndex, 1), samplers);
    EXPECT_EQ(s.shared.Stage(kSamplerIndex, 2), samplers + 1);
    const RenderSamplerDesc& desc = s.samplerDescs[0];
    EXPECT_EQ(desc.minFilter, RenderFilter::NEAREST);
    EXPECT_EQ(desc.addressU, RenderTextureAddressMode::CLAMP);
    EXPECT_EQ(desc.addressV, RenderTextureAddressMode::BORDER);
    // The address mode 9 has no counterpart and becomes UNKNOWN, while 3 and 4 become CLAMP and
    // BORDER.
    EXPECT_EQ(desc.addressW, RenderTextureAddressMode::UNKNOWN);
    EXPECT_EQ(desc.mipmapMode, RenderMipmapMode::LINEAR);
    // The border 0x00FFFFFF has alpha 0 and becomes transparent black in spite of its white
    // colour; 0xFFFFFFFF is opaque white.
    EXPECT_EQ(desc.borderColor, RenderBorderColor::TRANSPARENT_BLACK);
    EXPECT_EQ(desc.maxLOD, FLT_MAX);
    EXPECT_EQ(s.samplerDescs[2].borderColor, RenderBorderColor::OPAQUE_WHITE);
    EXPECT_NE(Recorded(*Gpu().samplerSet).Sampler(samplers + 1), nullptr);
    EXPECT_EQ(s.shared.Stage(kCombinerWords, 2), 4u);
    // A word for all 16 stages fills four registers of four components, so word n of a group
    // starts at n * 4. The result argument is word 8, which gives the 8 * 4 here.
    EXPECT_EQ(s.shared.Stage(kCombinerWords + 8 * 4, 2), 7u);
    EXPECT_EQ(s.shared.Stage(kStageWords + 2 * 4, 2), 0x10001u);
    EXPECT_EQ(s.shared.Stage(kStageWords + 6 * 4, 2), 0x3F800000u);
    // A full sampler table hands out sampler 0 and says so once.
    for (uint64_t key = 1; Gpu().samplerMap.size() < kSamplerDescriptorCount; ++key) Gpu().samplerMap[key * 977];
    // Both border colours are new, so neither description is in the map and each would need a
    // sampler of its own. Two such requests also show that the message is not repeated.
    Run({stageState(3, 0, 0xFF123456), stageState(4, 0, 0xFF654321)});
    EXPECT_EQ(s.shared.Stage(kSamplerIndex, 3), 0u);
    EXPECT_EQ(s.shared.Stage(kSamplerIndex, 4), 0u);
    EXPECT_EQ(CountOccurrences(log, "All 1024 samplers are in use"), 1u) << log;
}

TEST_F(RenderThreadTest, TheUiDrawPushesItsBlockAndAppliesEffects) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui reads the display size and the frame time in NewFrame, so both have to be set before
    // it.
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    // The draw list stores just the address of the callback data, which is read when the commands
    // are replayed. Static storage keeps it valid until then.
    static uint8_t additive[32] = {1};
    static uint32_t modifier[8] = {7};
    draw->AddRectFilled({10, 10}, {20, 20}, 0xFF0000FF);
    draw->AddCallback(ImGuiEffectCallback(ImGuiEffect::Pipeline), additive);
    draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    draw->AddCallback(ImGuiEffectCallback(ImGuiEffect::ShaderModifier), modifier);
    draw->PushClipRect({100, 100}, {200, 150});
    draw->AddRectFilled({90, 90}, {300, 300}, 0xFF00FF00);
    draw->PopClipRect();
    draw->AddCallback(ImGuiEffectCallback(ImGuiEffect::ShaderModifier), modifier); // changes nothing
    draw->AddRectFilled({0, 0}, {1, 1}, 0xFFFFFFFF);
    ImGui::Render();
    const size_t from = Calls().size();
    Run({RenderCommand::Of(RenderCommandType::DrawImGui)});
    const auto pushes = CallsSince<call::SetGraphicsPushConstants>(from);
    ASSERT_EQ(pushes.size(), 3u); // the whole block, the first draw's texture, the shader modifier
    EXPECT_EQ(pushes[0]->offset, 0u);
    ASSERT_EQ(pushes[0]->data.size(), 84u);
    float display[4];
    std::memcpy(display, pushes[0]->data.data() + 40, 16);
    // The display size is at byte 40 of the block as four floats, width and height followed by
    // their reciprocals.
    EXPECT_EQ(display[0], 1280.0f);
    EXPECT_FLOAT_EQ(display[3], 1.0f / 720);
    float scale[2];
    std::memcpy(scale, pushes[0]->data.data() + 64, 8);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(pushes[1]->offset, 36u);
    ASSERT_EQ(pushes[1]->data.size(), 4u);
    uint32_t fontIndex;
    std::memcpy(&fontIndex, pushes[1]->data.data(), 4);
    // The font's TexID is a GuestTexture pointer. The pushed value is its descriptor index with
    // the top bit set.
    EXPECT_EQ(fontIndex, static_cast<GuestTexture*>(io.Fonts->TexID)->image.descriptorIndex | 0x80000000u);
    EXPECT_EQ(pushes[2]->offset, 32u);
    ASSERT_EQ(pushes[2]->data.size(), 4u);
    EXPECT_EQ(pushes[2]->data[0], 7u);
    const auto pipelines = CallsSince<call::SetPipeline>(from);
    // The first draw's pipeline and the one chosen by the effect. The reset callback after it
    // causes no further bind.
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0]->pipeline, Gpu().uiPipelines[0].get());
    EXPECT_EQ(pipelines[1]->pipeline, Gpu().uiPipelines[1].get());
    const auto scissors = CallsSince<call::SetScissors>(from);
    ASSERT_EQ(scissors.size(), 3u);
    // The scissor comes from the clip rectangle, not from the larger shape drawn inside it. After
    // PopClipRect the full area is set again, which makes the third call.
    EXPECT_EQ(scissors[1]->rects[0].left, 100);
    EXPECT_EQ(scissors[1]->rects[0].bottom, 150);
    // The callbacks and the clip change keep ImGui from merging the three rectangles into fewer
    // draws.
    EXPECT_EQ(CallsSince<call::DrawIndexedInstanced>(from).size(), 3u);
    // Game drawing binds everything anew afterwards.
    EXPECT_TRUE(State().dirty.pipeline && State().dirty.sharedConstants);
}

TEST_F(RenderThreadTest, ProducersOnFourThreadsWithTheRenderThreadRunning) {
    std::atomic<bool> stop {false};
    // The loop reads stop through a pointer, so the thread is joined before this function returns.
    std::thread renderThread([&] { RunRenderLoop(&stop); });
    constexpr uint32_t kPerThread = 500;
    {
        std::vector<std::thread> producers;
        for (uint32_t t = 0; t < 4; ++t) {
            producers.emplace_back([t] {
                // The values cycle through eight settings, 0x200 to 0x207, and t shifts the start
                // so that the threads are not all sending the same one.
                for (uint32_t i = 0; i < kPerThread; ++i) EnqueueRenderState(kRowZFunc, 0x200 + (i + t) % 8);
                FlushRenderCommandBatch();
            });
        }
        for (std::thread& producer : producers) producer.join();
    }
    // Commands of different threads may arrive in any order: frames are
    // presented until every command has been counted in one of them.
    uint32_t stateChanges = 0, commands = 0, frames = 0;
    // The goal is 4 * 500 + 1 = 2001 state changes. The limit of 100 frames turns a lost command
    // into a failed check instead of an endless loop.
    for (; stateChanges < 4 * kPerThread + 1 && frames < 100; ++frames) {
        // Read before the Present is submitted. If it were read afterwards, the frame might
        // already be complete and the wait below would be for one that never comes.
        const uint32_t before = TheFrameCounters.completed.load();
        SubmitRenderCommand(Present());
        // A wait may end by its timeout or without a change, so the counter is read again each
        // time and the loop goes on until it has moved.
        for (uint32_t seen = before; seen == before; seen = TheFrameCounters.completed.load()) {
            os::WaitOnAddress(&TheFrameCounters.completed, &seen, sizeof seen, 100);
        }
        // Read once the frame is complete. The next Present is not sent until the following round,
        // so these totals are not replaced before both have been added.
        stateChanges += LastFrameRenderCounters.stateChanges.load();
        commands += LastFrameRenderCounters.commands.load();
    }
    stop = true;
    renderThread.join();
    // Every render state, and the fixture's pixel-shader command; each Present counts as a command.
    EXPECT_EQ(stateChanges, 4 * kPerThread + 1);
    // The Presents are not state changes but do count as commands, which is why the number of
    // frames is added here and not above.
    EXPECT_EQ(commands, 4 * kPerThread + 1 + frames);
}
