// The draw entries, the index-buffer cache and the geometry buffer cache on
// the recording back end: the commands each draw queues (captured from the
// calling thread's batch), the vertex rewrite's type table, the state
// submission's rules, the cache's sharing, forgetting and releasing, and
// the caches used from several threads at once.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "d3d/buffer_cache.h"
#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/fixed_function_vertex_state.h"
#include "d3d/guest_texture_hooks.h"
#include "d3d/index_buffer_cache.h"
#include "d3d/pixel_shader_state.h"
#include "d3d/vertex_patch.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/pending_release.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/xbox_texture_format.h"
#include "guest/stand_in.h"
#include "guest_vertex_data.h"
#include "recording_device_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/guest_thread.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

// CallEntry puts the guest stack pointer here, so tests measure an entry's pops from this address:
// the return slot plus its arguments, for example 4 + 3 * 4 = 16 for an entry that takes three.
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kQuadList = 8;
// Vertex type words for the descriptions below. Bytes per vertex as the tests lay them out:
// kFloat4 16, kColour 4, kShort2 4, and kFloat2H 12 in the game's buffer (x y w) but 16 once
// rewritten (x y 0 w).
constexpr uint32_t kFloat4 = 0x42, kColour = 0x40, kFloat2 = 0x22, kShort2 = 0x25, kFloat2H = 0x72;

class DrawEntriesTest : public RecordingDeviceTest {
protected:
    // The device must be up before `base` is read and the lookup table filled, since CallEntry
    // needs both. The final Commands() throws away whatever the set-up queued, so a test's first
    // capture holds nothing but its own commands.
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        base = GuestMemoryBase;
        FillGuestLookupTable(GuestFunctionTable);
        ResetStandIns();
        ResetDeviceStateEntries();
        ResetDrawState();
        ResetPixelShaderState();
        VertexShaderMode = kVertexShaderModeFixedFunction;
        ShaderConstantMode = 0;
        Commands();
    }
    // The order matters: queued commands that may name cached buffers are taken first, then both
    // caches let go of their buffers, then the guest blocks are freed, and the device goes last.
    // Zeroing the dynamic-buffer word keeps one test's registered object from reaching the next.
    void TearDown() override {
        Commands();
        ReleaseBufferCache();
        ReleaseIndexBufferCache();
        ResetDeviceStateEntries();
        ResetDrawState();
        GuestStore<uint32_t>(base, kGuestDynamicBufferWord, 0);
        for (void* block : blocks) GuestHeap::Free(block);
        ResetStandIns();
        RecordingDeviceTest::TearDown();
    }

    // What the calling thread queued since the last call.
    std::vector<RenderCommand> Commands() { return TakeQueuedRenderCommands(); }

    // Calls the guest entry at `address` as a translated call site would,
    // with `args` on the stack and `eax` set; the context afterwards.
    X86Context CallEntry(uint32_t address, std::initializer_list<uint32_t> args, uint32_t eax = 0) {
        // The context is returned by value so that a test can check both what the entry popped
        // (esp) and whether it left eax as the caller set it.
        X86Context ctx = MakeFreshContext();
        ctx.esp = kStackTop;
        ctx.eax = eax;
        // The word at esp is the return-address slot, which stays unwritten here; the first
        // argument lies 4 bytes above it, as after a call instruction.
        uint32_t at = kStackTop + 4;
        for (uint32_t value : args) {
            GuestStore<uint32_t>(base, at, value);
            at += 4;
        }
        LookupGuestFunction(address)(ctx, base);
        return ctx;
    }

    // A vertex description made current in the fixed-function form.
    void UseDescription(std::initializer_list<DescribedAttribute> attributes) {
        // In each attribute the second number is the stream, the third the byte offset in that
        // stream's vertex and the fourth the type word: {9, 0, 12, type} lies in stream 0, right
        // behind a 12-byte position.
        CurrentVertexShaderHandle = MakeVertexDescription(attributes, blocks);
    }
    void* VertexBuffer(const void* bytes, size_t size) { return MakeGuestVertexBuffer(bytes, size, blocks); }
    // A buffer of `count` 16-byte vertices whose floats count up from `first`.
    void* CountingBuffer(uint32_t count, float first = 0.0f) {
        // Float c of vertex v is first + 4 * v + c, so a buffer's first float tells which vertex
        // it starts at: with `first` 0, a leading 20 means vertex 5.
        std::vector<float> floats(size_t(count) * 4);
        for (size_t i = 0; i < floats.size(); ++i) floats[i] = first + static_cast<float>(i);
        return VertexBuffer(floats.data(), floats.size() * sizeof(float));
    }

    // Hands a guest-heap block to the fixture, which frees it in TearDown; a test must not free it
    // as well.
    void* Keep(void* block) {
        blocks.push_back(block);
        return block;
    }

    // Host address of guest address 0; null until SetUp has brought the device up.
    uint8_t* base = nullptr;
    // Guest-heap blocks the test owns. They outlive the caches' buffers, because TearDown frees
    // them after both caches are released.
    std::vector<void*> blocks;
};

// `count` is in elements of T, not bytes. Copying with memcpy lets a test read the data as any
// plain type whatever its alignment.
template <typename T>
std::vector<T> Bytes(const void* data, size_t count) {
    std::vector<T> out(count);
    std::memcpy(out.data(), data, count * sizeof(T));
    return out;
}

// ------------------------------------------------------------ indexed draws

TEST_F(DrawEntriesTest, AnIndexedDrawTakesTheRangeOfItsIndicesAsBaseVertexAndVertexCount) {
    UseDescription({{0, 0, 0, kFloat4}});
    void* object = CountingBuffer(12);
    StreamSourceTable[0] = {object, 16};
    // Deliberately out of order: the lowest index is 5 and the highest 9, neither of them first,
    // so the range has to come from a scan of the whole list. It spans 9 - 5 + 1 = 5 vertices, or
    // 80 bytes, although the draw has three indices.
    const uint16_t indices[] = {7, 5, 9};
    DrawIndexedVerticesImpl(kTriangleList, 3, indices);
    const auto commands = Commands();
    const auto streams = CommandsOfType(commands, RenderCommandType::SetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    const GuestBuffer* buffer = streams[0].setStreamSource.buffer;
    EXPECT_EQ(streams[0].setStreamSource.stride, 16u);
    EXPECT_EQ(buffer->byteSize, 5u * 16);
    // Vertices 5 to 9, the first float of vertex 5 being 20.
    EXPECT_EQ(Bytes<float>(buffer->data, 20), [] {
        std::vector<float> v;
        for (int i = 20; i < 40; ++i) v.push_back(float(i));
        return v;
    }());
    const auto draws = CommandsOfType(commands, RenderCommandType::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    // The bound buffer starts at vertex 5 while the indices keep their values, so the base shifts
    // them back: index 7 reads slot 7 - 5 = 2, which holds vertex 7.
    EXPECT_EQ(draws[0].drawIndexedPrimitive.baseVertex, -5);
    EXPECT_EQ(draws[0].drawIndexedPrimitive.indexCount, 3u);
    EXPECT_EQ(draws[0].drawIndexedPrimitive.firstIndex, 0u);
    EXPECT_EQ(draws[0].drawIndexedPrimitive.primitiveType, kTriangleList);
    EXPECT_EQ(draws[0].drawIndexedPrimitive.fixedFunction, 1);
    // Order: indices, streams, then the state and the draw (uploads of new
    // buffers come before the commands that bind them).
    std::vector<RenderCommandType> order;
    for (const RenderCommand& c : commands) {
        if (c.type != RenderCommandType::CopyBufferRange) order.push_back(c.type);
    }
    // State commands may stand between the streams and the draw, in a number that depends on what
    // changed, so the first two places and the last are all that is pinned down.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], RenderCommandType::SetIndices);
    EXPECT_EQ(order[1], RenderCommandType::SetStreamSource);
    EXPECT_EQ(order.back(), RenderCommandType::DrawIndexedPrimitive);
}

// A count of zero is allowed to come with a null pointer, unlike the null list with a count of 3
// that is refused further down. The range 0 to 0 still covers one vertex, hence 16 bytes, and the
// draw itself is still queued.
TEST_F(DrawEntriesTest, AnIndexedDrawWithoutIndicesDrawsTheRangeZeroToZero) {
    UseDescription({{0, 0, 0, kFloat4}});
    StreamSourceTable[0] = {CountingBuffer(4, 100.0f), 16};
    DrawIndexedVerticesImpl(kTriangleList, 0, nullptr);
    const auto commands = Commands();
    const auto streams = CommandsOfType(commands, RenderCommandType::SetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].setStreamSource.buffer->byteSize, 16u);
    EXPECT_EQ(Bytes<float>(streams[0].setStreamSource.buffer->data, 1)[0], 100.0f);
    const auto draws = CommandsOfType(commands, RenderCommandType::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawIndexedPrimitive.baseVertex, 0);
}

// The index cache goes by contents, not by address: `second` holds the same six values in another
// allocation and must find the buffer made for `first`.
TEST_F(DrawEntriesTest, EqualIndexListsShareOneIndexBufferAndTheSecondUploadsNothing) {
    UseDescription({{0, 0, 0, kFloat4}});
    StreamSourceTable[0] = {CountingBuffer(8), 16};
    const uint16_t first[] = {1, 2, 3, 3, 4, 1};
    std::vector<uint16_t> second(std::begin(first), std::end(first)); // equal bytes elsewhere
    // Taken before the first draw, so the check below is for one new entry whatever the cache
    // already held.
    const size_t cached = IndexBufferCacheSize();
    DrawIndexedVerticesImpl(kTriangleList, 6, first);
    const auto one = CommandsOfType(Commands(), RenderCommandType::SetIndices);
    // Read after the first draw, which made both the index buffer and the vertex buffer for
    // vertices 1 to 4. An unchanged count after the second draw therefore covers both caches.
    const uint32_t uploads = BufferUploadCount.load();
    DrawIndexedVerticesImpl(kTriangleList, 6, second.data());
    const auto two = CommandsOfType(Commands(), RenderCommandType::SetIndices);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0].setIndices.indexBuffer, two[0].setIndices.indexBuffer);
    EXPECT_EQ(BufferUploadCount.load(), uploads);
    EXPECT_EQ(IndexBufferCacheSize(), cached + 1);
    const GuestBuffer* indices = one[0].setIndices.indexBuffer;
    EXPECT_EQ(indices->resource.kind, GuestResourceKind::IndexBuffer);
    // Two draws have bound this buffer, yet the count is still 1: a cache hit adds no reference,
    // so a single release is enough to let it go.
    EXPECT_EQ(indices->resource.refCount, 1u);
    EXPECT_EQ(indices->byteSize, 12u);
    EXPECT_EQ(indices->hostIndexFormat, plume::RenderFormat::R16_UINT);
    EXPECT_EQ(indices->guestIndexFormat, kGuestIndexFormat16);
    EXPECT_EQ(indices->dataWritten, 1);
    // The range is kept with the buffer: of 1 2 3 3 4 1 the lowest is 1 and the highest 4.
    // indexRangeKnown tells that the two fields below it hold a real range.
    EXPECT_EQ(indices->indexRangeKnown, 1);
    EXPECT_EQ(indices->minIndex, 1u);
    EXPECT_EQ(indices->maxIndex, 4u);
    EXPECT_EQ(Bytes<uint16_t>(indices->data, 6), second);
}

// Stride 6 is rounded up to 8, so three vertices take 24 bytes, with two zero bytes behind each.
// All six source bytes are carried over, even the last two, which the declared kShort2 at offset 0
// does not cover.
TEST_F(DrawEntriesTest, AStrideNotAMultipleOfFourIsRepackedAtTheRoundedStride) {
    UseDescription({{0, 0, 0, kShort2}});
    const uint8_t vertices[] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    StreamSourceTable[0] = {VertexBuffer(vertices, sizeof vertices), 6};
    const uint16_t indices[] = {0, 1, 2};
    DrawIndexedVerticesImpl(kTriangleList, 3, indices);
    const auto streams = CommandsOfType(Commands(), RenderCommandType::SetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].setStreamSource.stride, 8u);
    const GuestBuffer* buffer = streams[0].setStreamSource.buffer;
    ASSERT_EQ(buffer->byteSize, 24u);
    EXPECT_EQ(Bytes<uint8_t>(buffer->data, 24), (std::vector<uint8_t> {1,  2,  3, 4, 5,  6,  0,  0,  11, 12, 13, 14,
                                                                       15, 16, 0, 0, 21, 22, 23, 24, 25, 26, 0,  0}));
}

TEST_F(DrawEntriesTest, ANullCacheResultAbandonsTheDrawAndLeavesWhatWasQueuedForTheNextFlush) {
    // Stream 1 is the one that fails, so by then the index buffer and stream 0 have already been
    // queued; that partial state is what this test is about.
    UseDescription({{0, 0, 0, kFloat4}, {3, 1, 0, kColour}});
    StreamSourceTable[0] = {CountingBuffer(8), 16};
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // A first draw from stream 0 alone makes the index and vertex buffers,
    // whose uploads may flush the batch.
    DrawIndexedVerticesImpl(kTriangleList, 8, indices);
    Commands();
    // Stream 1's data runs past the end of guest memory.
    auto* outside = static_cast<uint32_t*>(Keep(GuestHeap::Alloc(24)));
    std::memset(outside, 0, 24);
    // The object's second word is the guest address of its data. From 0xFFFFFFF0 there are 16
    // bytes left below 4 GB, while eight vertices of 4 bytes need 32.
    outside[1] = 0xFFFFFFF0u;
    StreamSourceTable[1] = {outside, 4};
    std::string told = CaptureLog([&] { DrawIndexedVerticesImpl(kTriangleList, 8, indices); });
    EXPECT_NE(told.find("Vertices outside guest memory were not drawn"), std::string::npos) << told;
    // Nothing was flushed by the abandoned draw...
    RenderCommand peek[kRenderCommandDequeueMax];
    // The queue shows what a batch flush has delivered, not what still waits in this thread's
    // batch. The zero wait makes an empty queue return at once.
    EXPECT_EQ(DequeueRenderCommandsTimed(peek, 0), 0u);
    // ...the next flush delivers the index buffer and stream 0, and no draw.
    const auto commands = Commands();
    // Exactly two: the first draw left both buffers in the caches, so there are no uploads, and
    // the draw is given up before any state is submitted.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].type, RenderCommandType::SetIndices);
    EXPECT_EQ(commands[1].type, RenderCommandType::SetStreamSource);
    EXPECT_EQ(commands[1].setStreamSource.stream, 0u);
}

// With a count above zero the range cannot be found without reading indices, so a null list is
// refused. The third call has a pointer, but 16 indices of 2 bytes from 0xFFFFFFF0 run 16 bytes
// past the end of guest memory; that case has its own message.
TEST_F(DrawEntriesTest, UnboundedIndexReadsDrawNothingAndAreToldOnce) {
    UseDescription({{0, 0, 0, kFloat4}});
    StreamSourceTable[0] = {CountingBuffer(4), 16};
    std::string told = CaptureLog([&] {
        DrawIndexedVerticesImpl(kTriangleList, 3, nullptr);
        DrawIndexedVerticesImpl(kTriangleList, 3, nullptr);
        DrawIndexedVerticesImpl(kTriangleList, 16, GuestToHost<const uint16_t>(0xFFFFFFF0u));
    });
    EXPECT_TRUE(Commands().empty());
    size_t at = told.find("without index data");
    ASSERT_NE(at, std::string::npos) << told;
    // The search starts one character past the first hit, so it would find a second message from
    // the repeated call.
    EXPECT_EQ(told.find("without index data", at + 1), std::string::npos) << told;
    EXPECT_NE(told.find("Indices outside guest memory were not drawn"), std::string::npos) << told;
}

TEST_F(DrawEntriesTest, ADynamicBufferIsCopiedPerDrawAndNeverCached) {
    UseDescription({{0, 0, 0, kFloat4}});
    void* object = CountingBuffer(6);
    StreamSourceTable[0] = {object, 16};
    // The game's registration routine names the object in its guest word.
    GuestStore<uint32_t>(base, kGuestDynamicBufferWord, HostToGuest(object));
    CallEntry(0x002E67D0, {});
    EXPECT_EQ(StandInCallCount(0x002E67D0), 1u);
    EXPECT_TRUE(IsDynamicBuffer(object));
    const uint16_t indices[] = {2, 3, 4};
    // Two equal draws, because a cached object would turn up as a SetStreamSource at the latest on
    // the second. Each copies vertices 2 to 4: 3 * 16 = 48 bytes, starting at float 2 * 4 = 8.
    for (int draw = 0; draw < 2; ++draw) {
        DrawIndexedVerticesImpl(kTriangleList, 3, indices);
        const auto commands = Commands();
        EXPECT_TRUE(CommandsOfType(commands, RenderCommandType::SetStreamSource).empty());
        const auto up = CommandsOfType(commands, RenderCommandType::SetStreamSourceUP);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].setStreamSourceUP.byteSize, 48u);
        EXPECT_EQ(up[0].setStreamSourceUP.stride, 16u);
        EXPECT_EQ(Bytes<float>(up[0].setStreamSourceUP.vertices, 1)[0], 8.0f);
    }
    // The range map is shared between threads and is read under its lock. Its key is the object's
    // host address, not its guest address.
    std::lock_guard lock(BufferCacheLock);
    EXPECT_FALSE(BufferRangeMap.contains(reinterpret_cast<uint64_t>(object)));
}

// ------------------------------------------------------- non-indexed draws

TEST_F(DrawEntriesTest, TwoStreamsMakeOneDrawWithBothBoundFromTheStartVertex) {
    // Position and colour come from different streams, so the vertices cannot travel inside one
    // inline draw; each stream is copied and bound by a command of its own.
    UseDescription({{0, 0, 0, kFloat4}, {3, 1, 0, kColour}});
    StreamSourceTable[0] = {CountingBuffer(14), 16};
    std::vector<uint32_t> colours(14);
    for (uint32_t i = 0; i < 14; ++i) colours[i] = 0xFF000000u + i;
    StreamSourceTable[1] = {VertexBuffer(colours.data(), colours.size() * 4), 4};
    // The arguments are the primitive type, the start vertex and the vertex count. Vertices 10 to
    // 13 are the last four of the 14 in each buffer, so a copy that ran longer would leave them.
    const X86Context ctx = CallEntry(0x003DC150, {kQuadList, 10, 4}, 0x1234);
    // The entry pops its own arguments: 4 for the return slot and 3 * 4 for the arguments. eax
    // must come back as it went in.
    EXPECT_EQ(ctx.esp, kStackTop + 16);
    EXPECT_EQ(ctx.eax, 0x1234u);
    const auto commands = Commands();
    EXPECT_TRUE(CommandsOfType(commands, RenderCommandType::DrawPrimitiveUP).empty());
    const auto up = CommandsOfType(commands, RenderCommandType::SetStreamSourceUP);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].setStreamSourceUP.stream, 0u);
    EXPECT_EQ(up[0].setStreamSourceUP.byteSize, 64u);
    EXPECT_EQ(Bytes<float>(up[0].setStreamSourceUP.vertices, 1)[0], 40.0f); // vertex 10
    EXPECT_EQ(up[1].setStreamSourceUP.stream, 1u);
    EXPECT_EQ(up[1].setStreamSourceUP.stride, 4u);
    EXPECT_EQ(Bytes<uint32_t>(up[1].setStreamSourceUP.vertices, 4),
              (std::vector<uint32_t> {0xFF00000Au, 0xFF00000Bu, 0xFF00000Cu, 0xFF00000Du}));
    const auto draws = CommandsOfType(commands, RenderCommandType::DrawPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitive.primitiveType, kQuadList);
    // The copies already begin at vertex 10, so the draw starts at 0; adding the start vertex here
    // too would apply it twice.
    EXPECT_EQ(draws[0].drawPrimitive.firstVertex, 0u);
    EXPECT_EQ(draws[0].drawPrimitive.vertexCount, 4u);
    EXPECT_EQ(commands.back().type, RenderCommandType::DrawPrimitive);
}

// Called without the guest entry, the draw has no start vertex to take and copies from the front
// of the buffer: three vertices are 12 floats, the last of them 11.
TEST_F(DrawEntriesTest, OneStreamKeepsTheInlineDrawAndADirectCallStartsAtVertexZero) {
    UseDescription({{0, 0, 0, kFloat4}});
    StreamSourceTable[0] = {CountingBuffer(6), 16};
    DrawVerticesImpl(kTriangleList, 3);
    const auto draws = CommandsOfType(Commands(), RenderCommandType::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.vertexCount, 3u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.byteSize, 48u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.stride, 16u);
    EXPECT_EQ(Bytes<float>(draws[0].drawPrimitiveUP.vertices, 12)[11], 11.0f);
}

TEST_F(DrawEntriesTest, AUserPointerDrawCopiesItsVerticesAndLeavesEaxAlone) {
    const float vertices[] = {1, 2, 3, 4, 5, 6};
    // The entry takes a guest address, so the vertices have to lie in guest memory rather than in
    // the local array.
    auto* guestCopy = static_cast<float*>(Keep(GuestHeap::Alloc(sizeof vertices)));
    std::memcpy(guestCopy, vertices, sizeof vertices);
    const X86Context ctx = CallEntry(0x003DBFE0, {kTriangleList, 3, HostToGuest(guestCopy), 8}, 0x4321);
    // Four arguments and the return slot: 4 + 4 * 4 = 20.
    EXPECT_EQ(ctx.esp, kStackTop + 20);
    EXPECT_EQ(ctx.eax, 0x4321u);
    const auto draws = CommandsOfType(Commands(), RenderCommandType::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.byteSize, 24u);
    EXPECT_NE(draws[0].drawPrimitiveUP.vertices, static_cast<const void*>(guestCopy)); // a staging copy
    EXPECT_EQ(Bytes<float>(draws[0].drawPrimitiveUP.vertices, 6), std::vector<float>(vertices, vertices + 6));
}

// ------------------------------------------------------------ state rules

TEST_F(DrawEntriesTest, ScreenConstantsAreQueuedOnlyWhenTheyChange) {
    // Registers and both banks' sent copies start at zero and the dirty masks are cleared, so a
    // register is queued below because the draw changed it, not because of something an earlier
    // test left. No expected register is all zeros, so each first value counts as a change.
    for (uint32_t reg : {58u, 59u, 212u, 213u}) {
        std::memset(VertexConstantRegisters[reg], 0, 16);
        for (auto& bank : SentVertexConstants) std::memset(bank[reg], 0, 16);
    }
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    VertexShaderMode = kVertexShaderModePreTransformed;
    GuestSurface surface {};
    surface.image.guestWidth = 320;
    surface.image.guestHeight = 240;
    GuestSurface* target = &surface;
    // The global points at a local of this test, so it has to be cleared before the test returns;
    // the last line does that.
    CurrentColorTarget = target;
    // The viewport's centre is 10 + 300 / 2 = 160 and 20 + 200 / 2 = 120, the same figures as half
    // of the 320 by 240 target. Registers 59 and 212 are checked against these numbers, 212 with y
    // negated.
    CurrentViewport = {10, 20, 300, 200, 0.0f, 1.0f};
    // Each call empties the batch, so it covers the draws since the previous call. A command
    // carries a run of consecutive registers; the runs are spread out and cut down to the four
    // under test, as others may be sent with them.
    auto registersSent = [&] {
        std::vector<uint32_t> registers;
        for (const RenderCommand& c : CommandsOfType(Commands(), RenderCommandType::SetVertexShaderConstants)) {
            for (uint32_t i = 0; i < c.setVertexShaderConstants.registerCount; ++i) {
                const uint32_t reg = c.setVertexShaderConstants.firstRegister + i;
                if (reg == 58 || reg == 59 || reg == 212 || reg == 213) registers.push_back(reg);
            }
        }
        return registers;
    };
    // A draw of zero vertices from a null pointer still submits state, which makes it the cheapest
    // way to run the rules under test.
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_EQ(registersSent(), (std::vector<uint32_t> {58, 59, 212, 213}));
    EXPECT_EQ(std::vector<float>(VertexConstantRegisters[212], VertexConstantRegisters[212] + 4),
              (std::vector<float> {160, -120, 1, 1}));
    EXPECT_EQ(std::vector<float>(VertexConstantRegisters[59], VertexConstantRegisters[59] + 4),
              (std::vector<float> {160, 120, 0, 0}));
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_TRUE(registersSent().empty());
    // No colour target: 212 and 213 keep what they hold; with constants not
    // reserved, 58 and 59 are the game's.
    CurrentColorTarget = nullptr;
    ShaderConstantMode = 0x10;
    // A new viewport would change 58 and 59 if the draw still wrote them, so an empty result shows
    // that it leaves them alone.
    CurrentViewport = {0, 0, 64, 64, 0.0f, 1.0f};
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_TRUE(registersSent().empty());
    EXPECT_EQ(VertexConstantRegisters[212][0], 160.0f);
    // Programmable mode takes the depth scale as 212's z.
    ShaderConstantMode = 0;
    CurrentColorTarget = target;
    VertexShaderMode = kVertexShaderModeProgram;
    DepthScale = 65535.0f;
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    // 58 and 59 are written again and now follow the 64 by 64 viewport and the depth scale, and
    // 212 changes in its z. 213 comes out as before and is not sent.
    EXPECT_EQ(registersSent(), (std::vector<uint32_t> {58, 59, 212}));
    EXPECT_EQ(VertexConstantRegisters[212][2], 65535.0f);
    EXPECT_EQ(VertexConstantRegisters[58][2], 65535.0f);
    // `surface` is about to go out of scope, and no later draw may find its address here.
    CurrentColorTarget = nullptr;
}

// The texture scales (214-217) follow the stage textures SetTextureImpl
// recorded into the shared registers and both dirty masks: the drawing
// mode's bank gets them with the draw, the other bank with its next draw.
// Fixed-function draws put a stage's scale at its texture-coordinate index;
// programs read each stage's own. Without a texture (or for a swizzled one)
// a scale is 1, never 0.
TEST_F(DrawEntriesTest, TextureScalesFollowTheRecordedStageTexturesIntoBothBanks) {
    // Four stages of 32 words of 4 bytes: 512 bytes. Word 28 of a stage is its texture-coordinate
    // index.
    auto* stages = static_cast<uint32_t*>(Keep(GuestHeap::Alloc(512)));
    std::memset(stages, 0, 512);
    GuestTextureStageStates = stages;
    // Three kinds of texture: a linear one, whose size becomes the scale in x and y; a swizzled
    // one, whose size of 16 must not show up; and a 16-bit depth one, which gives 65535 in z and
    // keeps 1 in x and y.
    GuestTexture linear {}, swizzled {}, depth {};
    linear.image.resource.format = MakeXboxFormatWord(0x12, 1, 2, false);
    linear.image.width = 64;
    linear.image.height = 32;
    swizzled.image.resource.format = MakeXboxFormatWord(0x06, 1, 2, false);
    swizzled.image.width = swizzled.image.height = 16;
    depth.image.resource.format = MakeXboxFormatWord(0x2C, 1, 2, false); // D16
    depth.image.width = depth.image.height = 16;
    using Scale = std::array<float, 4>;
    constexpr Scale kOne = {1, 1, 1, 1};
    struct Case {
        uint32_t mode;
        GuestTexture* textures[4];
        uint32_t texCoordIndices[4];
        Scale scales[4]; // registers 214-217
    };
    // With programs the index plays no part: in the second case stage 1 has index 0, yet its 64 by
    // 32 goes to its own register, 215. In the third case, fixed function, the same stage with
    // index 3 goes to 214 + 3 = 217, while stage 2's 0x10000 leaves its texture without effect.
    const Case cases[] = {
        {kVertexShaderModeProgram,
         {&linear, &swizzled, &depth, nullptr},
         {0, 0, 0, 0},
         {Scale {64, 32, 1, 1}, kOne, Scale {1, 1, 65535, 1}, kOne}},
        {kVertexShaderModeProgram,
         {nullptr, &linear, nullptr, nullptr},
         {0, 0, 0, 0},
         {kOne, Scale {64, 32, 1, 1}, kOne, kOne}},
        // Fixed function: stage 1's scale at its index 3; an index above
        // 0xFFFF (generated coordinates) sets none.
        {kVertexShaderModeFixedFunction,
         {nullptr, &linear, &linear, nullptr},
         {0, 3, 0x10000, 0},
         {kOne, kOne, kOne, Scale {64, 32, 1, 1}}},
        {kVertexShaderModeFixedFunction, {nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
    };
    // Each mask is an array of 64-bit words, one bit per register: 214 is bit 214 - 192 = 22 of
    // word 3.
    auto bitSet = [](uint32_t mask, uint32_t reg) {
        return (VertexConstantDirtyMasks[mask][reg / 64] >> (reg % 64)) & 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", stage 1 index " << c.texCoordIndices[1]);
        VertexShaderMode = c.mode;
        for (uint32_t stage = 0; stage < 4; ++stage) {
            SetTextureImpl(stage, c.textures[stage]);
            stages[stage * 32 + 28] = c.texCoordIndices[stage];
        }
        // Setting the textures may queue commands of its own; they are dropped, and the masks
        // cleared, so that what follows shows the draw's work alone.
        Commands();
        std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
        for (uint32_t reg = 214; reg < 218; ++reg) {
            std::memset(VertexConstantRegisters[reg], 0, 16); // a change either way
            for (auto& bank : SentVertexConstants) std::memset(bank[reg], 0, 16);
        }
        const bool fixedFunction = c.mode == kVertexShaderModeFixedFunction;
        // The drawing mode picks the mask whose bits the draw uses up. The other mask has to keep
        // its bits, or that bank would go on using old scales after a change of mode.
        const uint32_t drawn = fixedFunction ? kFixedFunctionConstantMask : kProgramConstantMask;
        DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
        std::array<bool, 4> queued {};
        for (const RenderCommand& command : CommandsOfType(Commands(), RenderCommandType::SetVertexShaderConstants)) {
            // A run may start before 214 or end after 217, so every register in it is looked at.
            // Register i of the run has its four floats at constants + 4 * i.
            const auto& run = command.setVertexShaderConstants;
            EXPECT_EQ(run.fixedFunctionBank != 0, fixedFunction);
            for (uint32_t i = 0; i < run.registerCount; ++i) {
                const uint32_t reg = run.firstRegister + i;
                if (reg < 214 || reg > 217) continue;
                queued[reg - 214] = true;
                EXPECT_EQ(std::memcmp(run.constants + 4 * i, c.scales[reg - 214].data(), 16), 0) << reg;
            }
        }
        for (uint32_t reg = 214; reg < 218; ++reg) {
            EXPECT_EQ(Scale(std::to_array(VertexConstantRegisters[reg])), c.scales[reg - 214]) << reg;
            EXPECT_TRUE(queued[reg - 214]) << reg;
            EXPECT_FALSE(bitSet(drawn, reg)) << reg;    // sent with the draw
            // The two masks are numbered 0 and 1, so 1 - drawn is the one not drawn with.
            EXPECT_TRUE(bitSet(1 - drawn, reg)) << reg; // waiting for the other bank
        }
    }
    // The textures are locals, so the stages must let go of them before the test returns, and the
    // commands naming them are taken out of the batch.
    for (uint32_t stage = 0; stage < 4; ++stage) SetTextureImpl(stage, nullptr);
    Commands();
}

TEST_F(DrawEntriesTest, TextureStagesAreSentWhenTheArrayChangesWithTheirWordsInPlace) {
    auto* stages = static_cast<uint32_t*>(Keep(GuestHeap::Alloc(512)));
    // Every word gets a value of its own, so a field filled from the wrong word or the wrong stage
    // shows up: stage 3's colorOp, for instance, must be 1000 + 96 + 12 = 1108.
    for (uint32_t i = 0; i < 128; ++i) stages[i] = 1000 + i;
    GuestTextureStageStates = stages;
    FixedFunctionVariantValid = 1;
    FixedFunctionConstantsValid = 1;
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    const auto sent = CommandsOfType(Commands(), RenderCommandType::SetTextureStageState);
    ASSERT_EQ(sent.size(), 4u);
    // The stand-in set-up marks the state valid again; the change cleared it first.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        const render_command::SetTextureStageState& s = sent[stage].setTextureStageState;
        const uint32_t w = 1000 + 32 * stage;
        EXPECT_EQ(s.stage, stage);
        EXPECT_EQ(s.addressU, w + 0);
        EXPECT_EQ(s.mipFilter, w + 5);
        EXPECT_EQ(s.borderColor, w + 29);
        EXPECT_EQ(s.colorOp, w + 12);
        EXPECT_EQ(s.resultArg, w + 20);
        EXPECT_EQ(s.textureTransformFlags, w + 21);
        EXPECT_EQ(s.alphaKill, w + 11);
        EXPECT_EQ(s.texCoordIndex, w + 28);
        // The matrix words do not run in row order: 00, 01, 10 and 11 come from words 22, 23, 25
        // and 24.
        EXPECT_EQ(s.bumpEnvMat00, w + 22);
        EXPECT_EQ(s.bumpEnvMat01, w + 23);
        EXPECT_EQ(s.bumpEnvMat10, w + 25);
        EXPECT_EQ(s.bumpEnvMat11, w + 24);
    }
    // Unchanged: nothing. A combiner word: all four again, the key kept.
    VertexShaderMode = kVertexShaderModeProgram;
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_TRUE(CommandsOfType(Commands(), RenderCommandType::SetTextureStageState).empty());
    FixedFunctionVariantValid = 1;
    // Word 13 of stage 1. One changed word is enough to send all four stages again, but this one
    // has no part in the fixed-function key, so the flag set just above survives.
    stages[32 + 13] = 7;
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_EQ(CommandsOfType(Commands(), RenderCommandType::SetTextureStageState).size(), 4u);
    EXPECT_EQ(FixedFunctionVariantValid, 1);
    // Word 21 or 28 of any stage: the fixed-function key and set-up are stale.
    for (uint32_t word : {21u, 28u}) {
        // Both flags are set again in each round, so that a zero afterwards is due to this word
        // alone.
        FixedFunctionVariantValid = 1;
        FixedFunctionConstantsValid = 1;
        // Stage 3, the last one, starts at word 96: a check that stopped at an earlier stage would
        // miss the change.
        stages[96 + word] += 1;
        DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
        Commands();
        EXPECT_EQ(FixedFunctionVariantValid, 0) << word;
        EXPECT_EQ(FixedFunctionConstantsValid, 0) << word;
    }
}

// The first draw may send the shader or find it already current, so one command at most is
// accepted; the second, with nothing changed, must send none.
TEST_F(DrawEntriesTest, TheFixedFunctionShaderIsSentOnlyWhenItChanges) {
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_LE(CommandsOfType(Commands(), RenderCommandType::SetFixedFunctionVertexShader).size(), 1u);
    DrawVerticesUPImpl(kTriangleList, 0, nullptr, 16);
    EXPECT_TRUE(CommandsOfType(Commands(), RenderCommandType::SetFixedFunctionVertexShader).empty());
}

// ------------------------------------------------------------ vertex rewrite

struct PatchCase {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be unique there and made of characters GoogleTest accepts.
    const char* name;
    uint32_t type;
    // The attribute's bytes as the game stores them, without the position that the test puts in
    // front.
    std::vector<uint8_t> source;
    // The bytes expected after the rewrite; their number also fixes the host stride.
    std::vector<uint8_t> written;
};

// T is named by the caller, so that plain literals such as {1, 2, 3, 4} become floats or shorts of
// the wanted size before their bytes are taken.
template <typename T>
std::vector<uint8_t> AsBytes(std::initializer_list<T> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

class VertexPatchTest : public DrawEntriesTest, public testing::WithParamInterface<PatchCase> {};

// Every row of the type table, behind a homogeneous position (which makes
// the stream one to rewrite): x y w -> x y 0 w.
TEST_P(VertexPatchTest, EachTypeIsWrittenAsTheTableSays) {
    const PatchCase& c = GetParam();
    // The position takes 12 bytes in the source, so the attribute under test sits at offset 12;
    // after the rewrite it moves to 16, behind the four floats.
    UseDescription({{0, 0, 0, kFloat2H}, {9, 0, 12, c.type}});
    std::vector<uint8_t> source = AsBytes<float>({1.5f, -2.0f, 4.0f});
    source.insert(source.end(), c.source.begin(), c.source.end());
    std::vector<uint8_t> expected = AsBytes<float>({1.5f, -2.0f, 0.0f, 4.0f});
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    // Both strides follow from the row's data and are not rounded here: NormShort1 gives 12 + 2 =
    // 14 in the source and 16 + 4 = 20 on the host.
    const auto sourceStride = static_cast<uint32_t>(source.size());
    const auto hostStride = static_cast<uint32_t>(expected.size());
    const VertexStreamLayout* record = FindVertexStreamLayout(CurrentVertexLayout(), 0);
    ASSERT_NE(record, nullptr);
    // The layout's own sum of the rewritten sizes must agree with the table; a type whose size is
    // wrong there fails here, before any bytes are compared.
    EXPECT_EQ(record->hostOffset, hostStride);
    // Two vertices, the second equal to the first.
    std::vector<uint8_t> two = source;
    // With a single vertex, a wrong step between vertices would go unseen.
    two.insert(two.end(), source.begin(), source.end());
    void* out = ApplyVertexPatch(two.data(), 0, 2, sourceStride, hostStride, false);
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(Bytes<uint8_t>(out, both.size()), both);
    // The rewritten copy is a guest-heap block that belongs to the caller.
    GuestHeap::Free(out);
}

// Shorts and bytes are filled up with 0, and a missing fourth component becomes one in the type's
// own terms: 0x7FFF, 1 or 255. The packed type holds signed fields of 11, 11 and 10 bits from the
// lowest bit up and becomes three floats: 0x3FF (1023) gives 1.0, and 0x400 (-1024) gives exactly
// -1.0, not -1024 / 1023. In z the ends are 0x1FF and 0x200.
INSTANTIATE_TEST_SUITE_P(
    TypeTable, VertexPatchTest,
    testing::Values(
        PatchCase {"NormShort1", 0x11, AsBytes<int16_t>({-300}), AsBytes<int16_t>({-300, 0})},
        PatchCase {"Short1", 0x15, AsBytes<int16_t>({77}), AsBytes<int16_t>({77, 0})},
        PatchCase {"NormShort2", 0x21, AsBytes<int16_t>({1, -2}), AsBytes<int16_t>({1, -2})},
        PatchCase {"NormShort3", 0x31, AsBytes<int16_t>({1, -2, 3}), AsBytes<int16_t>({1, -2, 3, 0x7FFF})},
        PatchCase {"Short3", 0x35, AsBytes<int16_t>({1, -2, 3}), AsBytes<int16_t>({1, -2, 3, 1})},
        PatchCase {"NormShort4", 0x41, AsBytes<int16_t>({1, -2, 3, -4}), AsBytes<int16_t>({1, -2, 3, -4})},
        PatchCase {"PackedByte1", 0x14, {9}, {9, 0, 0, 255}}, PatchCase {"PackedByte2", 0x24, {9, 8}, {9, 8, 0, 255}},
        PatchCase {"PackedByte3", 0x34, {9, 8, 7}, {9, 8, 7, 255}},
        PatchCase {"PackedByte4", 0x44, {9, 8, 7, 6}, {9, 8, 7, 6}},
        PatchCase {"NormPacked3XMax", 0x16, AsBytes<uint32_t>({0x3FF}), AsBytes<float>({1.0f, 0.0f, 0.0f})},
        PatchCase {"NormPacked3XMin", 0x16, AsBytes<uint32_t>({0x400}), AsBytes<float>({-1.0f, 0.0f, 0.0f})},
        PatchCase {"NormPacked3Y", 0x16, AsBytes<uint32_t>({0x3FFu << 11}), AsBytes<float>({0.0f, 1.0f, 0.0f})},
        PatchCase {"NormPacked3Z", 0x16, AsBytes<uint32_t>({0x1FFu << 22 | 0x400u << 11}),
                   AsBytes<float>({0.0f, -1.0f, 1.0f})},
        PatchCase {"NormPacked3ZMin", 0x16, AsBytes<uint32_t>({0x200u << 22}), AsBytes<float>({0.0f, 0.0f, -1.0f})},
        PatchCase {"Float2H", 0x72, AsBytes<float>({3.0f, 5.0f, 0.5f}), AsBytes<float>({3.0f, 5.0f, 0.0f, 0.5f})},
        PatchCase {"Float4Copied", 0x42, AsBytes<float>({1, 2, 3, 4}), AsBytes<float>({1, 2, 3, 4})},
        PatchCase {"ColourCopied", 0x40, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

// Null here means that nothing needs rewriting and the source bytes can be used as they are, so a
// caller must not take it for a failure.
TEST_F(DrawEntriesTest, AStreamWithoutRewriteGivesNoPatch) {
    UseDescription({{0, 0, 0, kFloat4}});
    const float v[4] = {};
    EXPECT_EQ(ApplyVertexPatch(v, 0, 1, 16, 16, true), nullptr);
    EXPECT_EQ(ApplyVertexPatch(v, 3, 1, 16, 16, true), nullptr); // a stream the declaration lacks
}

// The position grows from 12 to 16 bytes and pushes the colour from offset 12 to 16, so the game's
// stride of 16 becomes 20 on the host.
TEST_F(DrawEntriesTest, APatchedStreamIsCachedRewrittenAtTheDeclaredStride) {
    UseDescription({{0, 0, 0, kFloat2H}, {3, 0, 12, kColour}});
    std::vector<uint8_t> vertices;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> one = AsBytes<float>({float(i), 2.0f, 4.0f});
        one.insert(one.end(), {1, 2, 3, 4});
        vertices.insert(vertices.end(), one.begin(), one.end());
    }
    StreamSourceTable[0] = {VertexBuffer(vertices.data(), vertices.size()), 16};
    // The range 1 to 2 leaves vertex 0 out, so the rewrite has to begin one source stride in; the
    // expected bytes start with x = 1 and come to 2 * 20 = 40.
    const uint16_t indices[] = {1, 2};
    DrawIndexedVerticesImpl(kTriangleList, 2, indices);
    const auto streams = CommandsOfType(Commands(), RenderCommandType::SetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].setStreamSource.stride, 20u);
    std::vector<uint8_t> expected;
    for (int i = 1; i < 3; ++i) {
        std::vector<uint8_t> one = AsBytes<float>({float(i), 2.0f, 0.0f, 4.0f});
        one.insert(one.end(), {1, 2, 3, 4});
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(Bytes<uint8_t>(streams[0].setStreamSource.buffer->data, expected.size()), expected);
}

// ------------------------------------------------------------ buffer cache

class BufferCacheTest : public DrawEntriesTest {
protected:
    void SetUp() override {
        DrawEntriesTest::SetUp();
        UseDescription({{0, 0, 0, kFloat4}});
    }
    // The buffer an indexed draw of vertices lowest..highest of `object` binds.
    GuestBuffer* Draw(void* object, uint16_t lowest, uint16_t highest) {
        // Two indices are enough to set the range. The call empties the batch, so a test that
        // wants to see queued releases must take them before it draws again. Null stands for any
        // number of bound streams other than one.
        StreamSourceTable[0] = {object, 16};
        const uint16_t indices[] = {lowest, highest};
        DrawIndexedVerticesImpl(kTriangleList, 2, indices);
        const auto streams = CommandsOfType(Commands(), RenderCommandType::SetStreamSource);
        return streams.size() == 1 ? streams[0].setStreamSource.buffer : nullptr;
    }
    // How many vertex ranges the cache remembers for the object; 0 also when it has no entry. The
    // map is read under the lock, keyed by the object's host address.
    size_t Ranges(void* object) {
        std::lock_guard lock(BufferCacheLock);
        auto it = BufferRangeMap.find(reinterpret_cast<uint64_t>(object));
        return it == BufferRangeMap.end() ? 0 : it->second.size();
    }
    // Gives the bytes popped, return slot included: 8 for a routine with one argument, 12 for one
    // with two. The extra 0 is there for the latter and stays on the stack for the former.
    uint32_t CallHook(uint32_t address, uint32_t object) { return CallEntry(address, {object, 0}).esp - kStackTop; }
};

// The first draw records the range 0 to 99 under the object; the second finds it there, so it gets
// the same buffer, uploads nothing and adds no second range.
TEST_F(BufferCacheTest, ASecondDrawOfTheSameRangeNeitherHashesNorUploads) {
    void* object = CountingBuffer(100);
    GuestBuffer* first = Draw(object, 0, 99);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->byteSize, 1600u);
    EXPECT_EQ(first->resource.kind, GuestResourceKind::VertexBuffer);
    const uint32_t uploads = BufferUploadCount.load();
    EXPECT_EQ(Draw(object, 0, 99), first);
    EXPECT_EQ(BufferUploadCount.load(), uploads);
    EXPECT_EQ(Ranges(object), 1u);
}

// `a` and `b` are separate objects with the same 160 bytes. The lookup by object misses for `b`,
// but the one by contents finds the buffer made for `a`, hence no upload.
TEST_F(BufferCacheTest, EqualBytesInTwoObjectsShareABufferUntilTheFirstIsDestroyed) {
    void* a = CountingBuffer(10);
    void* b = CountingBuffer(10);
    GuestBuffer* shared = Draw(a, 0, 9);
    const uint32_t uploads = BufferUploadCount.load();
    EXPECT_EQ(Draw(b, 0, 9), shared);
    EXPECT_EQ(BufferUploadCount.load(), uploads);
    // The game destroys a: its buffer is released; b's next draw builds anew.
    EXPECT_EQ(CallHook(0x002E6140, HostToGuest(a)), 8u); // the game routine's own pops
    EXPECT_EQ(StandInCallCount(0x002E6140), 1u);
    // Taken before `b` is drawn again, because Draw empties the batch. One buffer served two
    // objects and must be released once.
    const auto released = CommandsOfType(Commands(), RenderCommandType::ReleaseResource);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].releaseResource.record, &shared->resource);
    GuestBuffer* rebuilt = Draw(b, 0, 9);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, shared);
    // One upload, for the vertices: the index list 0, 9 is still in the index cache, which the
    // destruction did not touch.
    EXPECT_EQ(BufferUploadCount.load(), uploads + 1);
    EXPECT_EQ(Bytes<float>(rebuilt->data, 40)[39], 39.0f);
    // Destroying b releases only what the content map still names for it.
    CallHook(0x002E6140, HostToGuest(b));
    const auto second = CommandsOfType(Commands(), RenderCommandType::ReleaseResource);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].releaseResource.record, &rebuilt->resource);
}

// Forgetting drops the object's ranges but not the buffers filed by contents. The next draw has to
// look at the bytes again, and as they are the same it gets the same buffer back.
TEST_F(BufferCacheTest, ForgettingUnchangedBytesHashesAgainAndUploadsNothing) {
    void* object = CountingBuffer(20);
    GuestBuffer* first = Draw(object, 2, 8);
    const uint32_t uploads = BufferUploadCount.load();
    EXPECT_EQ(CallHook(0x003D5FE0, HostToGuest(object)), 12u);
    EXPECT_EQ(StandInCallCount(0x003D5FE0), 1u);
    EXPECT_EQ(Ranges(object), 0u);
    EXPECT_EQ(Draw(object, 2, 8), first);
    EXPECT_EQ(Ranges(object), 1u);
    EXPECT_EQ(BufferUploadCount.load(), uploads);
    // BufferRangeErase as translated code calls it.
    const uint64_t key = reinterpret_cast<uint64_t>(object);
    EXPECT_EQ(BufferRangeErase(&BufferRangeMap, &key), 1u);
    EXPECT_EQ(BufferRangeErase(&BufferRangeMap, &key), 0u);
}

// Vertices 10 to 19 lie inside 0 to 19, but ranges are matched whole: the smaller one is neither
// cut out of the larger nor replaced by it.
TEST_F(BufferCacheTest, TwoRangesOfOneObjectAreTwoEntriesAndTwoBuffers) {
    void* object = CountingBuffer(20);
    GuestBuffer* tail = Draw(object, 10, 19);
    GuestBuffer* whole = Draw(object, 0, 19);
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(tail, whole);
    EXPECT_EQ(Ranges(object), 2u);
    EXPECT_EQ(tail->byteSize, 160u);
    EXPECT_EQ(whole->byteSize, 320u);
}

TEST_F(BufferCacheTest, PendingReleasesAreResubmittedInListOrderAfterTheObjectsOwn) {
    void* object = CountingBuffer(4);
    GuestBuffer* own = Draw(object, 0, 3);
    // Buffers the test makes itself, outside the cache; no object names them, so their releases
    // can come from the pending list alone.
    GuestBuffer* first = CreateGuestBuffer(16);
    GuestBuffer* second = CreateGuestBuffer(16);
    AddPendingRelease(first);
    AddPendingRelease(second);
    CallHook(0x002E6140, HostToGuest(object));
    const auto released = CommandsOfType(Commands(), RenderCommandType::ReleaseResource);
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[0].releaseResource.record, &own->resource);
    EXPECT_EQ(released[1].releaseResource.record, &first->resource);
    EXPECT_EQ(released[2].releaseResource.record, &second->resource);
    // Submitting the releases must also empty the list, or the next destruction would release the
    // same buffers a second time.
    EXPECT_TRUE(TakePendingReleases().empty());
    // A null object: only the game's routine runs.
    AddPendingRelease(first);
    CallHook(0x002E6140, 0);
    EXPECT_TRUE(CommandsOfType(Commands(), RenderCommandType::ReleaseResource).empty());
    EXPECT_EQ(TakePendingReleases().size(), 1u);
    // The release commands were taken out of the batch by the test and not carried out, so the
    // buffers still exist and the test has to free them.
    for (GuestBuffer* b : {first, second}) {
        DestroyGuestBufferContents(b);
        GuestHeap::Free(b);
    }
}

// Two threads drawing (both caches) while a third destroys and forgets the
// objects they draw: every lookup gives a buffer with the right bytes.
TEST_F(BufferCacheTest, TwoDrawingThreadsAndADestroyingOneShareTheCachesSafely) {
    void* objects[4];
    // Objects 0 and 2 hold the same bytes, as do 1 and 3, whose floats start at 1000. Buffers are
    // thus shared by contents across objects while one of the sharers is being destroyed.
    for (int i = 0; i < 4; ++i) objects[i] = CountingBuffer(64, float(i % 2) * 1000.0f);
    // Filled before the threads start; from then on they read these entries and do not write them.
    for (int i = 0; i < 4; ++i) StreamSourceTable[i] = {objects[i], 16};
    std::atomic<bool> stop {false};
    // Failures are counted in an atomic and checked by the main thread after the joins, so the
    // workers need no assertions of their own.
    std::atomic<int> wrong {0};
    auto draw = [&](uint32_t first) {
        for (int round = 0; round < 300; ++round) {
            const uint32_t stream = (first + round) % 4;
            // The highest vertex is at most 7 + 16 = 23, well inside the 64 of each buffer.
            const uint32_t lowest = round % 8, highest = lowest + 16;
            GuestBuffer* buffer = BufferCache::Lookup(stream, lowest, highest, 16);
            // In round 5 the thread started with 0 looks at stream 1 from vertex 5, so the first
            // float must be 1000 + 5 * 4 = 1020. Bytes from the wrong object or the wrong range
            // would differ.
            const float expected = float(stream % 2) * 1000.0f + float(lowest * 4);
            if (!buffer || Bytes<float>(buffer->data, 1)[0] != expected) ++wrong;
            // Remainders by 5 and 7 give 35 different lists, so over 300 rounds both threads keep
            // meeting lists that are already cached as well as creating new ones.
            const uint16_t indices[] = {uint16_t(round % 5), uint16_t(round % 7)};
            IndexRange range;
            if (!FindOrCreateIndexBuffer(indices, 2, &range)) ++wrong;
        }
        // Each thread collects commands in a batch of its own; this hands over what is left in it
        // before the thread ends.
        FlushRenderCommandBatch();
    };
    std::thread destroyer([&] {
        while (!stop.load()) {
            for (void* object : objects) {
                // Both ways out of the cache are used: destroying takes the guest address and also
                // releases buffers, forgetting takes the host address as key and drops the ranges.
                FreeBufferCacheEntries(HostToGuest(object));
                const uint64_t key = reinterpret_cast<uint64_t>(object);
                BufferRangeErase(&BufferRangeMap, &key);
            }
            FlushRenderCommandBatch();
            std::this_thread::yield();
        }
    });
    std::thread a(draw, 0), b(draw, 1);
    a.join();
    b.join();
    // Set after both drawing threads are done, so destruction goes on for as long as they draw.
    stop = true;
    destroyer.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
