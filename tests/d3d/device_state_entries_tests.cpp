// The guest device-state entries through their guest addresses, on the
// recording back end with the stand-in game routines (and the demo's own
// CreateDevice and loading-screen routines): what each does to esp and eax,
// the commands it queues and the host state it keeps; the edge cases and
// the mended faults as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/transform_matrices.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/aspect_ratio.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/present.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/translate/render_state_array.h"
#include "guest/demo_device.h"
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "os/os.h"
#include "recording_device_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "support/guest_entry_call.h"
#include "support/queued_render_commands.h"
#include "window/render_size_flags.h"

namespace {

// Call lays the return address and arguments out from here and measures pops against it, so a
// routine that cleans up its own arguments leaves esp above this value.
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kScratch = 0x00F10000; // records the tests write in otherwise unused guest memory
constexpr uint32_t kXboxA8R8G8B8 = 0x06, kXboxD16 = 0x2C, kXboxLinD24S8 = 0x2E;

// pops is the rise in esp over the call: 4 bytes for the return address plus 4 for each argument
// the entry removes. CreateDevice takes six arguments, so 4 + 6 x 4 = 28.
struct EntryResult {
    X86Context ctx;
    uint32_t pops;
    std::vector<RenderCommand> commands; // batched and submitted, in order
};

class DeviceStateEntriesTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        base = GuestMemoryBase;
        FillGuestLookupTable(GuestFunctionTable);
        ResetStandIns();
        ResetDeviceStateEntries();
        // No device is published at the start, so a non-zero word here later proves that
        // CreateDevice wrote it.
        GuestStore<uint32_t>(base, kGuestDevicePointer, 0);
        // Throws away whatever the bring-up queued; otherwise the first Call of a test would
        // report those commands as the entry's own.
        Commands();
        savedVsync = Config::VSync.Value;
        savedFps = Config::FPS.Value;
        // Makes the two counters equal, so that a test starts with no submitted frame still
        // counted as unfinished.
        TheFrameCounters.completed = TheFrameCounters.submitted.load();
    }
    void TearDown() override {
        Config::VSync.Value = savedVsync;
        Config::FPS.Value = savedFps;
        ResetStandIns();
        // The surfaces go before the fixture's own TearDown. A surface a test gets from an entry,
        // and not from Surface(), has to be added to this list by hand.
        for (GuestSurface* surface : surfaces) DestroySurfaceContents(surface);
        ResetDeviceStateEntries();
        RecordingDeviceTest::TearDown();
    }

    // What the calling thread queued since the last call.
    std::vector<RenderCommand> Commands() { return TakeQueuedRenderCommands(0); }

    // Calls the entry at guest `address` as a translated call site would.
    EntryResult Call(uint32_t address, std::initializer_list<uint32_t> args, uint32_t ecx = 0, uint32_t eax = 0x7777) {
        // The context is passed by reference, so esp and eax are read back after the entry has
        // changed them. The default eax of 0x7777 is a marker: an entry that leaves eax alone
        // hands it back. An address with no entry fails the test but does not crash it.
        X86Context ctx = ContextWithStackArgs(base, kStackTop, args, ecx, eax);
        GuestFunction* entry = LookupGuestFunction(address);
        EXPECT_NE(entry, nullptr) << std::hex << address;
        if (entry) entry(ctx, base);
        // Takes the queue after the entry has run. It holds whatever this thread queued since the
        // last take, so commands queued outside Call turn up in the next result.
        return {ctx, ctx.esp - kStackTop, Commands()};
    }

    GuestSurface* Surface(uint32_t width, uint32_t height, uint32_t format) {
        GuestSurface* surface = CreateSurface(width, height, format);
        surfaces.push_back(surface);
        return surface;
    }

    // A game object of six header words in the regular heap.
    uint32_t GameObject(uint32_t formatWord) {
        // Six words of 4 bytes make the 24 allocated. The values are distinct so that a test can
        // tell which header word was carried over: 0x11 comes back as common, 0x66 as parent and
        // the fourth word as format. TearDown does not free this object.
        auto* object = static_cast<uint32_t*>(GuestHeap::Alloc(24));
        const uint32_t words[6] = {0x11, 0x22, 0x33, formatWord, 0x55, 0x66};
        std::memcpy(object, words, sizeof words);
        return HostToGuest(object);
    }

    uint8_t* base = nullptr;
    std::vector<GuestSurface*> surfaces;
    bool savedVsync = true;
    int savedFps = 60;
};

// Whether `record` lies in the physical heap's part of guest memory (a host
// pointer outside guest memory never does, whatever its low 32 bits).
bool IsGuestPhysical(const void* record) {
    // The range is half open: its first byte counts as inside and the end of guest memory does
    // not.
    const auto* at = static_cast<const uint8_t*>(record);
    return at >= GuestMemoryBase + kGuestPhysicalHeapBegin && at < GuestMemoryBase + kGuestMemorySize;
}

} // namespace

// Starts from a back buffer in host memory that is bound as colour target and listed as an
// attachment user, then checks that CreateDevice carried each of those references over to the new
// record. A reference left behind would still name the old surface.
TEST_F(DeviceStateEntriesTest, CreateDeviceMovesTheBackBufferIntoGuestMemoryAndReplacesTheDefaultSurfaces) {
    GuestSurface* old = HostDevice->backBuffer;
    ASSERT_FALSE(IsGuestPhysical(old));
    const plume::RenderTexture* texture = old->image.texture;
    // An invented address that serves purely as a map key. The test never reads through it and
    // erases the entry before it ends.
    const plume::RenderTexture* attachment = reinterpret_cast<const plume::RenderTexture*>(0x1234);
    {
        // The inner block releases the lock before the entry is called, and the map is locked
        // again afterwards for the check.
        std::lock_guard lock(ResourceMapLock);
        AttachmentUsers[attachment] = {old};
    }
    RenderState().colorTarget = old;
    RenderState().depthTarget = nullptr;

    // The last argument is the guest address that receives the device pointer, which is compared
    // below with the published one.
    const EntryResult r = Call(demo::kCreateDeviceRoutine, {0, 1, 0, 0, 0, kScratch});
    EXPECT_EQ(r.pops, 28u);
    EXPECT_EQ(r.ctx.eax, 0u);

    GuestSurface* moved = HostDevice->backBuffer;
    EXPECT_NE(moved, old);
    EXPECT_TRUE(IsGuestPhysical(moved));
    EXPECT_EQ(BackBufferSurface, moved);
    // The record has moved but the texture has not: the new surface carries the same texture
    // pointer as the old one.
    EXPECT_EQ(moved->image.texture, texture);
    EXPECT_EQ(moved->image.guestWidth, 640u);
    EXPECT_EQ(RenderState().colorTarget, moved);
    {
        std::lock_guard lock(ResourceMapLock);
        EXPECT_EQ(AttachmentUsers[attachment], (absl::flat_hash_set<GuestSurface*> {moved}));
        AttachmentUsers.erase(attachment);
    }
    // The device object: published, with its Z scale and default surfaces
    // replaced by the host's records (header words taken over).
    const uint32_t device = GuestLoad<uint32_t>(base, kGuestDevicePointer);
    ASSERT_NE(device, 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kScratch), device);
    EXPECT_EQ(GuestLoad<float>(base, device + kDeviceZScaleOffset), demo::kDeviceZScale);
    EXPECT_EQ(GuestLoad<uint32_t>(base, device + kDeviceColorSurfaceOffset), HostToGuest(moved));
    EXPECT_EQ(moved->image.resource.format, demo::kColourSurfaceFormatWord);
    ASSERT_NE(DefaultDepthSurface, nullptr);
    // The entry made this surface, so it is handed to TearDown explicitly. The assertion above
    // keeps a null pointer out of the list.
    surfaces.push_back(DefaultDepthSurface);
    EXPECT_EQ(GuestLoad<uint32_t>(base, device + kDeviceSecondSurfaceOffset), HostToGuest(DefaultDepthSurface));
    EXPECT_EQ(DefaultDepthSurface->image.resource.format, demo::kDepthSurfaceFormatWord);
    EXPECT_EQ(DefaultDepthSurface->image.guestWidth, 512u);
    EXPECT_EQ(DefaultDepthSurface->image.resource.kind, GuestResourceKind::DepthSurface);
    EXPECT_EQ(GuestTextureStageStates, reinterpret_cast<uint32_t*>(base + kGuestTextureStageStateArray));
    // The render-state array is the translation's from now on: its slot map
    // is built by the library version (a row the game lacks has no slot).
    EXPECT_EQ(GuestRenderStates, reinterpret_cast<uint32_t*>(base + kGuestRenderStateArray));
    EXPECT_EQ(RenderStateSlotCount, 166u);
    EXPECT_FALSE(RenderStateSnapshot.valid);
    // Written straight into the guest array through the slot map and read back through
    // ReadRenderState, which shows that both reach the same slot.
    GuestRenderStates[RenderStateSlotMap[render_state_row::kCullMode]] = 0x405;
    EXPECT_EQ(ReadRenderState(render_state_row::kCullMode), 0x405u);
    // The default-surfaces routine ran once, as part of CreateDevice, and was given the device in
    // ecx, not on the stack.
    EXPECT_EQ(StandInCallCount(demo::kDefaultSurfacesRoutine), 1u);
    EXPECT_EQ(LastStandInCall(demo::kDefaultSurfacesRoutine)->ecx, device);
}

// Runs the default-surfaces routine again on a finished device. Its result and the two surface
// words in the device decide whether the host's surfaces are put in. The replacing case comes
// last, so the first two can compare against an unchanged DefaultDepthSurface.
TEST_F(DeviceStateEntriesTest, DefaultSurfacesAreLeftAloneWhenTheRoutineFailsOrTheWordIsZero) {
    Call(demo::kCreateDeviceRoutine, {0, 1, 0, 0, 0, 0});
    // CreateDevice has made one depth surface already and the last case makes another, so each is
    // added to the list when it appears.
    surfaces.push_back(DefaultDepthSurface);
    const uint32_t device = GuestLoad<uint32_t>(base, kGuestDevicePointer);
    struct Case {
        const char* name;
        uint32_t result, colour, second;
        bool replaced;
    };
    const Case cases[] = {
        {"a negative result", 0x80004005, GameObject(0x0600), GameObject(0x2E00), false},
        {"zero surface words", 0, 0, 0, false},
        {"both words set", 0, GameObject(0x0600), GameObject(0x2E00), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x80004005 has its top bit set, so it is negative as a signed 32-bit result. The script
        // is replaced in each round because it captures the current case by reference.
        ScriptStandIn(demo::kDefaultSurfacesRoutine, [&](X86Context&, uint8_t*) { return c.result; });
        GuestStore<uint32_t>(base, device + kDeviceColorSurfaceOffset, c.colour);
        GuestStore<uint32_t>(base, device + kDeviceSecondSurfaceOffset, c.second);
        GuestSurface* before = DefaultDepthSurface;
        // The device travels in ecx and there are no stack arguments, so the return address alone
        // is popped, which is 4 bytes.
        const EntryResult r = Call(demo::kDefaultSurfacesRoutine, {}, device);
        EXPECT_EQ(r.pops, 4u);
        EXPECT_EQ(r.ctx.eax, c.result);
        const uint32_t colour = GuestLoad<uint32_t>(base, device + kDeviceColorSurfaceOffset);
        const uint32_t second = GuestLoad<uint32_t>(base, device + kDeviceSecondSurfaceOffset);
        if (c.replaced) {
            EXPECT_EQ(colour, HostToGuest(BackBufferSurface));
            EXPECT_NE(DefaultDepthSurface, before);
            EXPECT_EQ(second, HostToGuest(DefaultDepthSurface));
            surfaces.push_back(DefaultDepthSurface);
        } else {
            // The game's own words must survive untouched, including the zeros, and no new depth
            // surface may have been made.
            EXPECT_EQ(colour, c.colour);
            EXPECT_EQ(second, c.second);
            EXPECT_EQ(DefaultDepthSurface, before);
        }
    }
}

TEST_F(DeviceStateEntriesTest, EnumAdapterModesAlwaysAnswers640x480At60Hz) {
    // The four formats repeat, so index 5 gives the same as index 1, 0x11. Neighbouring entries
    // differ, so a record left over from the previous index would fail the check.
    const uint32_t formats[8] = {0x1E, 0x11, 0x1C, 0x12, 0x1E, 0x11, 0x1C, 0x12};
    for (uint32_t index = 0; index < 8; ++index) {
        // eax goes in as 0x4242 and must come out the same: the answer is the five-word record at
        // kScratch, not a return value.
        const EntryResult r = Call(0x003DD950, {0, index, kScratch}, 0, 0x4242);
        EXPECT_EQ(r.pops, 16u);
        EXPECT_EQ(r.ctx.eax, 0x4242u);
        uint32_t mode[5];
        std::memcpy(mode, base + kScratch, sizeof mode);
        EXPECT_EQ(mode[0], 640u);
        EXPECT_EQ(mode[1], 480u);
        EXPECT_EQ(mode[2], 60u);
        EXPECT_EQ(mode[3], 0x120u);
        EXPECT_EQ(mode[4], formats[index]) << "mode index " << index;
    }
}

TEST_F(DeviceStateEntriesTest, SurfaceHooksReplaceTheGamesObjectAndReturnZeroWhenItMadeNone) {
    // The game's routines failed: 0, nothing made, nothing read at guest 0.
    EntryResult r = Call(0x003DA0A0, {64, 32, 0, kXboxA8R8G8B8});
    EXPECT_EQ(r.pops, 20u);
    EXPECT_EQ(r.ctx.eax, 0u);
    r = Call(0x003DA010, {0x0600, 0, 0, 0});
    EXPECT_EQ(r.pops, 20u);
    EXPECT_EQ(r.ctx.eax, 0u);

    // A surface of its own: the game's object is freed, its header words kept.
    const uint32_t object = GameObject(0x0600);
    ScriptStandIn(0x003DA0A0, [&](X86Context&, uint8_t*) { return object; });
    // Taken after the game's object has been allocated, so freeing that object shows as a drop
    // below this figure.
    const uint64_t regularBefore = GuestHeap::RegularAllocatedBytes();
    r = Call(0x003DA0A0, {64, 32, 0, kXboxA8R8G8B8});
    EXPECT_EQ(r.pops, 20u);
    auto* surface = GuestToHost<GuestSurface>(static_cast<uint32_t>(r.ctx.eax));
    ASSERT_NE(surface, nullptr);
    // The caller must get the new surface's address. Getting the game's object back would mean a
    // pointer to freed memory.
    ASSERT_NE(static_cast<uint32_t>(r.ctx.eax), object);
    surfaces.push_back(surface);
    EXPECT_EQ(surface->image.guestWidth, 64u);
    EXPECT_EQ(surface->image.guestHeight, 32u);
    EXPECT_EQ(surface->image.resource.common, 0x11u);
    EXPECT_EQ(surface->image.resource.parent, 0x66u);
    EXPECT_LT(GuestHeap::RegularAllocatedBytes(), regularBefore);

    // A texture level's surface shares its parent's texture.
    GuestTexture* parent = CreateTextureResource(32, 32, 1, 1, 0, kXboxA8R8G8B8, kXboxResourceTexture);
    const uint32_t level = GameObject(0x0600);
    ScriptStandIn(0x003DA010, [&](X86Context&, uint8_t*) { return level; });
    // The third argument is the parent texture. The surface made for it records that parent and
    // borrows its texture.
    r = Call(0x003DA010, {kXboxA8R8G8B8, 0, HostToGuest(parent), 0});
    auto* levelSurface = GuestToHost<GuestSurface>(static_cast<uint32_t>(r.ctx.eax));
    ASSERT_NE(levelSurface, nullptr);
    EXPECT_EQ(levelSurface->parentTexture, parent);
    EXPECT_EQ(levelSurface->image.texture, parent->image.texture);
    // The links are cut before the parent is destroyed. The level surface lives on until TearDown,
    // by which time the shared texture is gone, so it must not still point at it.
    parent->surfaces.Free();
    levelSurface->image.texture = nullptr;
    surfaces.push_back(levelSurface);
    DestroyGuestTexture(parent);
}

TEST_F(DeviceStateEntriesTest, SetRenderTargetTable) {
    GuestSurface* colour = Surface(640, 480, kXboxA8R8G8B8);
    GuestSurface* d16 = Surface(640, 480, kXboxD16);
    // The format code sits in the second byte of the header word: 0x2C becomes 0x2C00.
    d16->image.resource.format = kXboxD16 << 8;
    // A bare block stands in for the device, since CreateDevice is not run here. The test owns it
    // and frees it at the end.
    const uint32_t device = HostToGuest(GuestHeap::Alloc(demo::kDeviceObjectSize));
    GuestStore<uint32_t>(base, kGuestDevicePointer, device);
    struct Case {
        const char* name;
        GuestSurface* colour;
        GuestSurface* depth;
        float zScale;
        float depthScale;
    };
    // A non-zero Z scale in the device wins over the format. With a scale of 0 the depth surface
    // decides: D16 gives 2^16 - 1 = 65535, and no depth surface gives 1.
    const Case cases[] = {
        {"D16 with a device Z scale of 0", colour, d16, 0.0f, 65535.0f},
        {"a device Z scale of 2.5 whatever the format", colour, d16, 2.5f, 2.5f},
        {"no depth surface", colour, nullptr, 0.0f, 1.0f},
        {"no colour target: no viewport", nullptr, d16, 0.0f, 65535.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuestStore<float>(base, device + kDeviceZScaleOffset, c.zScale);
        // Set to valid beforehand, so that the 0 expected after the call can only come from the
        // call.
        FixedFunctionConstantsValid = 1;
        // -1 means that the game's routine never ran, 0 that the mutex was free and 1 that it was
        // held, so a skipped routine fails the check too.
        std::atomic<int> heldElsewhere {-1};
        ScriptStandIn(0x003D0040, [&](X86Context&, uint8_t*) {
            // The question has to come from another thread. The mutex is recursive, so try_lock on
            // the calling thread would succeed even while the entry holds it.
            std::thread([&] {
                const bool free = RenderTargetMutex.try_lock();
                if (free) RenderTargetMutex.unlock();
                heldElsewhere = free ? 0 : 1;
            }).join();
            return 0x55u;
        });
        const EntryResult r = Call(0x003D0040, {HostToGuest(c.colour), HostToGuest(c.depth)});
        EXPECT_EQ(heldElsewhere.load(), 1) << "the game's routine runs under RenderTargetMutex";
        EXPECT_EQ(r.pops, 12u);
        EXPECT_EQ(r.ctx.eax, 0x55u);
        EXPECT_EQ(DepthScale, c.depthScale);
        EXPECT_EQ(CurrentColorTarget, c.colour);
        EXPECT_EQ(FixedFunctionConstantsValid, 0);
        std::vector<RenderCommandType> types;
        for (const RenderCommand& command : r.commands) types.push_back(command.type);
        if (c.colour) {
            // The order is part of the check: target, then viewport, then depth. The viewport
            // covers the whole 640 x 480 target with a depth range of 0 to 1.
            ASSERT_EQ(types, (std::vector {RenderCommandType::SetRenderTarget, RenderCommandType::SetViewport,
                                           RenderCommandType::SetDepthStencil}));
            const auto& v = r.commands[1].setViewport;
            EXPECT_EQ(std::tuple(v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth),
                      std::tuple(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f));
            EXPECT_EQ(v.fixedFunction, 1);
        } else {
            ASSERT_EQ(types, (std::vector {RenderCommandType::SetRenderTarget, RenderCommandType::SetDepthStencil}));
        }
        EXPECT_EQ(r.commands.front().setRenderTarget.surface, c.colour);
        EXPECT_EQ(r.commands.back().setDepthStencil.surface, c.depth);
    }
    GuestHeap::Free(GuestToHost(device));
}

TEST_F(DeviceStateEntriesTest, SetViewportClampsToTheTargetAndNeverWraps) {
    GuestSurface* colour = Surface(640, 480, kXboxA8R8G8B8);
    // Binds the target the viewports are clamped to. Call also takes the commands this queues, so
    // each viewport call below yields exactly one.
    Call(0x003D0040, {HostToGuest(colour), 0});
    struct Case {
        GuestViewport viewport;
        float width, height;
    };
    // The size is cut to what is left of the target past the origin: x = 600 leaves 640 - 600 =
    // 40, and y = 400 leaves 80. In the last row y + height wraps in 32 bits to 464, which is
    // below 480, so a test on the sum alone would wrongly let the full height through.
    const Case cases[] = {
        {{0, 0, 640, 480, 0.0f, 1.0f}, 640, 480},
        {{600, 0, 100, 480, 0.0f, 1.0f}, 40, 480},
        {{0, 400, 640, 200, 0.25f, 0.75f}, 640, 80},
        {{700, 0, 100, 480, 0.0f, 1.0f}, 0, 480}, // past the edge: nothing left, not the full width
        {{0, 0xFFFFFFF0, 640, 480, 0.0f, 1.0f}, 640, 0},
    };
    for (const Case& c : cases) {
        std::memcpy(base + kScratch, &c.viewport, sizeof c.viewport);
        const EntryResult r = Call(0x003D0680, {kScratch});
        EXPECT_EQ(r.pops, 8u);
        ASSERT_EQ(r.commands.size(), 1u);
        const auto& v = r.commands[0].setViewport;
        // The origin is passed on unclamped. For 0xFFFFFFF0 both sides round to the same float,
        // 2^32.
        EXPECT_EQ(v.x, float(c.viewport.x));
        EXPECT_EQ(v.y, float(c.viewport.y));
        EXPECT_EQ(v.width, c.width) << c.viewport.x;
        EXPECT_EQ(v.height, c.height) << c.viewport.y;
        EXPECT_EQ(v.minDepth, c.viewport.minDepth);
        // The host's own copy must hold the clamped width as well, not the one the game asked for.
        EXPECT_EQ(CurrentViewport.width, c.width);
    }
    EXPECT_TRUE(Call(0x003D0680, {0}).commands.empty()); // a null viewport: the game's routine only
    // One call for each row plus the null one: the game's routine runs whether or not a viewport
    // is queued.
    EXPECT_EQ(StandInCallCount(0x003D0680), std::size(cases) + 1);
}

// The viewport's fixed-function flag follows the vertex-shader mode the
// game (or translated code, which writes the mode itself) left.
TEST_F(DeviceStateEntriesTest, SetViewportCarriesTheVertexProcessingModesFlag) {
    GuestSurface* colour = Surface(640, 480, kXboxA8R8G8B8);
    Call(0x003D0040, {HostToGuest(colour), 0});
    const GuestViewport viewport {0, 0, 640, 480, 0.0f, 1.0f};
    std::memcpy(base + kScratch, &viewport, sizeof viewport);
    // The mode is a global that the loop overwrites, so it is put back at the end.
    const uint32_t savedMode = VertexShaderMode;
    struct Case {
        uint32_t mode;
        uint8_t flag;
    };
    // Fixed function comes first and again last, which shows that the flag is worked out afresh
    // for each viewport and does not stick at 0.
    for (const Case c : {Case {kVertexShaderModeFixedFunction, 1}, Case {kVertexShaderModePreTransformed, 0},
                         Case {kVertexShaderModeProgram, 0}, Case {kVertexShaderModeFixedFunction, 1}}) {
        VertexShaderMode = c.mode;
        const EntryResult r = Call(0x003D0680, {kScratch});
        ASSERT_EQ(r.commands.size(), 1u);
        EXPECT_EQ(r.commands[0].setViewport.fixedFunction, c.flag) << "mode " << c.mode;
    }
    VertexShaderMode = savedMode;
}

// Each of the four flag columns gives the value expected after the call, so false means the call
// cleared it. Transform 0 drops the set-up and the lights and marks all four world entries.
// Transform 1 drops the set-up and the variant key. The rows from 2 up drop the matrices alone,
// and 6 and 9 also mark world entry index - 6.
TEST_F(DeviceStateEntriesTest, SetTransformFlagsTable) {
    struct Case {
        uint32_t index;
        bool setup, matrices, key, lights;
        std::array<uint8_t, 4> world;
    };
    const Case cases[] = {
        {0, false, true, true, false, {1, 1, 1, 1}}, {1, false, true, false, true, {0, 0, 0, 0}},
        {2, true, false, true, true, {0, 0, 0, 0}},  {5, true, false, true, true, {0, 0, 0, 0}},
        {6, true, false, true, true, {1, 0, 0, 0}},  {9, true, false, true, true, {0, 0, 0, 1}},
    };
    float matrix[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each index gets its own numbers, for example 32.5 to 47.5 for transform 2, so a matrix
        // stored under the wrong index cannot match.
        for (int i = 0; i < 16; ++i) matrix[i] = float(c.index * 16 + i) + 0.5f;
        std::memcpy(base + kScratch, matrix, sizeof matrix);
        // Everything starts out valid and no world entry is marked, so any change seen afterwards
        // was made by this one call.
        FixedFunctionConstantsValid = FixedFunctionTransformsSynced = FixedFunctionVariantValid =
            FixedFunctionLightsValid = 1;
        WorldViewDirty = {};
        const EntryResult r = Call(0x003CFCD0, {c.index, kScratch}, 0, 0x31);
        EXPECT_EQ(r.pops, 12u);
        EXPECT_EQ(r.ctx.eax, 0u); // the stand-in's
        EXPECT_EQ(std::memcmp(TransformMatrices[c.index].data(), matrix, sizeof matrix), 0);
        EXPECT_EQ(FixedFunctionConstantsValid, c.setup);
        EXPECT_EQ(FixedFunctionTransformsSynced, c.matrices);
        EXPECT_EQ(FixedFunctionVariantValid, c.key);
        EXPECT_EQ(FixedFunctionLightsValid, c.lights);
        EXPECT_EQ(WorldViewDirty, c.world);
        // The same matrix again changes no flag.
        FixedFunctionConstantsValid = FixedFunctionTransformsSynced = FixedFunctionVariantValid =
            FixedFunctionLightsValid = 1;
        WorldViewDirty = {};
        // The bytes at kScratch are unchanged, so this call passes the matrix already stored.
        Call(0x003CFCD0, {c.index, kScratch});
        EXPECT_TRUE(FixedFunctionConstantsValid && FixedFunctionTransformsSynced && FixedFunctionVariantValid &&
                    FixedFunctionLightsValid);
        EXPECT_EQ(WorldViewDirty, (std::array<uint8_t, 4> {}));
    }
    // Past the tenth transform only the game's routine runs; the set-up is
    // still redone, and it is told once.
    const auto copies = TransformMatrices;
    FixedFunctionConstantsValid = FixedFunctionTransformsSynced = 1;
    // The low byte of 256 is 0, so an index cut to 8 bits would overwrite transform 0; comparing
    // the whole table catches that. The message names 10, the first bad index, and 256 adds no
    // second line.
    std::string told = CaptureLog([&] {
        EXPECT_EQ(Call(0x003CFCD0, {10, kScratch}).pops, 12u);
        Call(0x003CFCD0, {256, kScratch});
    });
    EXPECT_EQ(TransformMatrices, copies);
    EXPECT_EQ(FixedFunctionConstantsValid, 0);
    EXPECT_EQ(FixedFunctionTransformsSynced, 1);
    EXPECT_EQ(told, "[D3DDevice_SetTransform] A transform index past the last one was ignored (10)\n");
}

TEST_F(DeviceStateEntriesTest, ClearSendsTheWholeTargetsClearAtOnce) {
    for (float depth : {0.5f, 1.0f}) {
        // A rectangle count of 8 and a pointer are passed, yet one clear command is expected. The
        // depth travels as the raw bits of a float in an integer argument.
        const EntryResult r =
            Call(0x003D6BF0, {8, kScratch, 0xF1, 0x80FF4020, std::bit_cast<uint32_t>(depth), 7}, 0, 0x99);
        EXPECT_EQ(r.pops, 28u);
        EXPECT_EQ(r.ctx.eax, 0x99u);
        ASSERT_EQ(r.commands.size(), 1u);
        const auto& c = r.commands[0].clear;
        EXPECT_EQ(c.flags, 0xF1u);
        // The colour word is alpha, red, green, blue from the top byte down, while the command
        // holds red first: 0x80FF4020 gives 255/255, 64/255, 32/255 and an alpha of 128/255.
        EXPECT_EQ(c.color[0], 1.0f);
        EXPECT_EQ(c.color[1], 0x40 / 255.0f);
        EXPECT_EQ(c.color[2], 0x20 / 255.0f);
        EXPECT_EQ(c.color[3], 0x80 / 255.0f);
        EXPECT_EQ(c.depth, depth);
        EXPECT_EQ(c.stencil, 7u);
    }
}

TEST_F(DeviceStateEntriesTest, LockedGuestCallRunsTheReleaseUnderTheRenderTargetMutex) {
    // A null object returns early: eax stays as it was, the argument is still popped and the
    // game's routine is not called.
    EntryResult r = Call(0x003D5F10, {0}, 0, 0x1234);
    EXPECT_EQ(r.pops, 8u);
    EXPECT_EQ(r.ctx.eax, 0x1234u);
    EXPECT_EQ(StandInCallCount(0x003D5F10), 0u);
    bool held = false;
    ScriptStandIn(0x003D5F10, [&](X86Context&, uint8_t*) {
        // The helper thread is joined before held is read, so a plain bool is enough. If it did
        // get the mutex, it must give it back itself.
        std::thread([&] {
            held = !RenderTargetMutex.try_lock();
            if (!held) RenderTargetMutex.unlock();
        }).join();
        // The release routine releases a surface's parent through the same entry.
        RenderTargetMutex.lock(); // recursive: the same thread takes it again
        RenderTargetMutex.unlock();
        return 2u;
    });
    r = Call(0x003D5F10, {kScratch});
    EXPECT_EQ(r.pops, 8u);
    EXPECT_EQ(r.ctx.eax, 2u);
    EXPECT_TRUE(held);
}

TEST_F(DeviceStateEntriesTest, StreamSourcesUpToFifteenAreKept) {
    EntryResult r = Call(0x003D1E10, {3, kScratch, 28});
    EXPECT_EQ(r.pops, 16u);
    EXPECT_EQ(StreamSourceTable[3].vertexBuffer, base + kScratch);
    EXPECT_EQ(StreamSourceTable[3].stride, 28u);
    Call(0x003D1E10, {3, 0, 0});
    // Guest address 0 has to become a null host pointer, not the start of guest memory.
    EXPECT_EQ(StreamSourceTable[3].vertexBuffer, nullptr);
    // Stream 15 is the last slot of the table, and the two calls further down try 16 and
    // 0xFFFFFFFF, which would be -1 if read as signed.
    Call(0x003D1E10, {15, kScratch, 12});
    EXPECT_EQ(StreamSourceTable[15].stride, 12u);
    const auto before = StreamSourceTable;
    std::string told = CaptureLog([&] {
        EXPECT_EQ(Call(0x003D1E10, {16, kScratch, 40}).pops, 16u);
        Call(0x003D1E10, {0xFFFFFFFF, kScratch, 40});
    });
    // Five calls in all: two for stream 3, one for 15 and the two that are out of range.
    EXPECT_EQ(StandInCallCount(0x003D1E10), 5u); // the game's routine always runs
    for (uint32_t i = 0; i < kStreamSourceCount; ++i) EXPECT_EQ(StreamSourceTable[i].stride, before[i].stride);
    EXPECT_EQ(told, "[D3DDevice_SetStreamSource] A stream past the last one was ignored (16)\n");
}

TEST_F(DeviceStateEntriesTest, PresentStubsAndFrameWaits) {
    Config::VSync.Value = false;
    GetProfilerTimer(ProfilerRow::FrameFence).value = 0.0;
    // These globals are cleared so that a resize or wait request left pending does not affect the
    // present, which is expected to be the single command queued, with wait 0.
    ResolutionChangedFlag = 0;
    SwapChainResizePending = 0;
    PresentWaitRequest = 0;
    const uint32_t submitted = TheFrameCounters.submitted.load();
    EntryResult r = Call(0x003DD560, {0}, 0, 0x77);
    EXPECT_EQ(r.pops, 8u);
    EXPECT_EQ(r.ctx.eax, 0u);
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].type, RenderCommandType::Present);
    EXPECT_EQ(r.commands[0].present.wait, 0);
    EXPECT_EQ(TheFrameCounters.submitted.load(), submitted + 1);
    // No render thread runs in this test to finish the frame, so it is marked completed by hand
    // before the next calls.
    TheFrameCounters.completed = TheFrameCounters.submitted.load();

    // Both entries take one argument and answer 4 in place of the 0x77 passed in.
    for (uint32_t address : {0x0005C6E0u, 0x003DD8B0u}) {
        r = Call(address, {1}, 0, 0x77);
        EXPECT_EQ(r.pops, 8u);
        EXPECT_EQ(r.ctx.eax, 4u);
    }
    // These three take no arguments and leave eax alone. Here they merely have to return; the
    // length of the wait is covered by the period table.
    for (uint32_t address : {0x00328F40u, 0x00342960u, 0x003CFE70u}) {
        const int64_t start = os::MonotonicNs();
        r = Call(address, {}, 0, 0x77);
        EXPECT_EQ(r.pops, 4u);
        EXPECT_EQ(r.ctx.eax, 0x77u);
        EXPECT_GT(os::MonotonicNs() - start, 0);
    }
}

TEST_F(DeviceStateEntriesTest, FrameWaitPeriodTable) {
    struct Case {
        int refresh, fps;
        bool vsync;
        uint32_t entry;
        int64_t period;
    };
    // The period is 10^9 divided by the rate, to the nearest nanosecond: 10^9 / 241 = 4'149'378.
    // Without VSync, a 1000 FPS setting is capped at 241 on a 144 Hz display and at 361 on a 360
    // Hz one; with VSync the display's 144 holds. A refresh of 0 sets no lower cap, so 120 stands.
    // The two middleware entries stay at 60 Hz whatever the settings.
    const Case cases[] = {
        {144, 1000, false, 0, 4'149'378}, // 241 Hz
        {144, 1000, true, 0, 6'944'444},  // 144 Hz
        {144, 30, false, 0, 16'666'667},  // never below 60 Hz
        {0, 120, false, 0, 8'333'333},
        {144, 1000, false, kMiddlewareThreadEntryA, 16'666'667},
        {144, 1000, false, kMiddlewareThreadEntryB, 16'666'667},
        {360, 1000, false, 0, 2'770'083}, // cap 361
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameWaitPeriodNs(c.refresh, c.fps, c.vsync, c.entry), c.period)
            << c.refresh << " Hz, FPS " << c.fps << (c.vsync ? ", VSync" : "") << ", entry " << c.entry;
}

TEST_F(DeviceStateEntriesTest, VideoSettingChangesRefitTheRenderSize) {
    RenderSizeRefitFlag = 0;
    ResolutionChangedFlag = 0;
    // With no refit pending, a setting that does not affect the render size must leave both flags
    // alone.
    OnVideoSettingChanged(&Config::Brightness);
    EXPECT_EQ(RenderSizeRefitFlag.load(), 0);
    EXPECT_EQ(ResolutionChangedFlag.load(), 0);
    for (const IConfigDef* definition :
         std::initializer_list<const IConfigDef*> {&Config::ResolutionScale, &Config::AspectRatio}) {
        RenderSizeRefitFlag = 0;
        ResolutionChangedFlag = 0;
        OnVideoSettingChanged(definition);
        EXPECT_EQ(RenderSizeRefitFlag.load() & 1, 1);
        EXPECT_EQ(ResolutionChangedFlag.load(), 1);
    }
    // A refit already pending: any video setting joins it.
    RenderSizeRefitFlag = 2;
    ResolutionChangedFlag = 0;
    OnVideoSettingChanged(&Config::Brightness);
    EXPECT_EQ(RenderSizeRefitFlag.load(), 3);
    EXPECT_EQ(ResolutionChangedFlag.load(), 1);
    // The flags are globals, so they are cleared to keep this test's refit from reaching later
    // ones.
    RenderSizeRefitFlag = 0;
    ResolutionChangedFlag = 0;
}

TEST_F(DeviceStateEntriesTest, TheLoadingScreenRunsInPresentModeZeroWithTheRenderThreadRunning) {
    Call(demo::kCreateDeviceRoutine, {0, 1, 0, 0, 0, 0});
    surfaces.push_back(DefaultDepthSurface);
    Config::VSync.Value = false;
    std::atomic<bool> stop {false};
    // The loading frames wait for their presents to be carried out, so a second thread has to work
    // through the queue while the routine runs.
    std::thread renderThread([&] { RunRenderLoop(&stop); });
    const uint32_t completed = TheFrameCounters.completed.load();
    std::vector<uint8_t> waits;
    // The hook below captures nothing, so it reaches the local vector through this static pointer,
    // which is set again on each run.
    static std::vector<uint8_t>* seen;
    seen = &waits;
    SetRenderCommandEnqueueHook([](uint32_t count, const RenderCommand* commands) {
        for (uint32_t i = 0; i < count; ++i)
            if (commands[i].type == RenderCommandType::Present) seen->push_back(commands[i].present.wait);
        return true;
    });
    const int64_t start = os::MonotonicNs();
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    // The return address is at +0 and the arguments at +4, +8 and +12, so this is the third one.
    // Three arguments and the return address also explain the final esp of +16.
    GuestStore<uint32_t>(base, kStackTop + 12, 0x100); // low bit 0: mode 0
    LookupGuestFunction(demo::kLoadingFramesRoutine)(ctx, base);
    const int64_t elapsed = os::MonotonicNs() - start;
    // The hook is taken out first, because it writes to a vector local to this test. Then the
    // render loop is told to stop and joined; destroying a thread that was not joined would end
    // the program.
    SetRenderCommandEnqueueHook(nullptr);
    stop = true;
    renderThread.join();
    EXPECT_EQ(ctx.esp, kStackTop + 16);
    // Mode 0 lasted for the loading screen alone: by the time the routine returns the mode is 1.
    EXPECT_EQ(CurrentPresentMode(), 1);
    // Every loading frame waited for the render thread and was paced.
    EXPECT_EQ(waits, std::vector<uint8_t>(demo::kLoadingFrameCount, 1));
    EXPECT_EQ(TheFrameCounters.completed.load(), completed + demo::kLoadingFrameCount);
    // N paced frames have N - 1 gaps between them, each at least a sixtieth of a second, or
    // 16'666'667 ns. The first frame may pass without a wait.
    EXPECT_GE(elapsed, int64_t(demo::kLoadingFrameCount - 1) * 16'666'667);
}

namespace {

// The aspect values that must be current after a refit to `width` x
// `height` (of the 1280x720 swap chain).
void ExpectAspectValuesOf(float width, float height) {
    // The 4:3 ratio is the turning point: at or above it the height sets the scale, below it the
    // width does. 1280 x 720 gives 720 / 480 = 1.5 and a horizontal factor of 0.75. 900 x 720 has
    // a ratio of 1.25, so it gives 900 / 640 = 1.40625 and a vertical factor of 0.9375.
    const float ratio = width / height;
    const float scale = ratio >= 1.3333334f ? height / 480.0f : width / 640.0f;
    EXPECT_FLOAT_EQ(AspectParams::aspectRatio, ratio);
    EXPECT_FLOAT_EQ(AspectParams::horizontalFactor, std::min(1.3333334f / ratio, 1.0f));
    EXPECT_FLOAT_EQ(AspectParams::verticalFactor, std::min(ratio / 1.3333334f, 1.0f));
    EXPECT_FLOAT_EQ(UiScale, scale);
    EXPECT_FLOAT_EQ(UiFontSize, UiFontSizeFor(Config::Language.Value, scale));
}

// Values no refit leaves.
void PoisonAspectValues() {
    // Set before a refit, so that values left over from an earlier one cannot pass for fresh
    // results.
    AspectParams::aspectRatio = AspectParams::horizontalFactor = AspectParams::verticalFactor = -1;
    AspectParams::offsetX = AspectParams::offsetY = AspectParams::insetScale = AspectParams::insetOffsetY = -1;
    UiScale = UiFontSize = -1;
}

} // namespace

TEST_F(DeviceStateEntriesTest, TheDeviceBringUpLeavesTheAspectValuesOfTheFittedSize) {
    // Checks what the bring-up in SetUp left behind. The device is then destroyed and brought up
    // again, so that the new ratio is applied by the bring-up itself: 720 x 4/3 = 960 wide.
    ExpectAspectValuesOf(1280, 720);
    EXPECT_FLOAT_EQ(AspectParams::offsetX, 0.0f);
    DestroyHostDevice();
    Config::AspectRatio.Value = EAspectRatio::Ratio4x3;
    PoisonAspectValues();
    ASSERT_TRUE(BringUp()) << log;
    ExpectAspectValuesOf(960, 720);
    EXPECT_FLOAT_EQ(AspectParams::offsetX, -160.0f); // (960 - 720 x 16/9) / 2
    EXPECT_FLOAT_EQ(AspectParams::offsetY, 0.0f);
    EXPECT_FLOAT_EQ(AspectParams::insetScale, 1.0f);
}

TEST_F(DeviceStateEntriesTest, TheDisplayModeEntryRefitsAndLeavesTheAspectValues) {
    Config::AspectRatio.Value = EAspectRatio::Ratio5x4;
    PoisonAspectValues();
    // No setting callback is sent. Asking for the display mode is enough to refit the size to 720
    // x 5/4 = 900.
    Call(0x003DD950, {0, 0, kScratch});
    EXPECT_EQ(GetRenderSize().width, 900u);
    ExpectAspectValuesOf(900, 720);
    EXPECT_FLOAT_EQ(AspectParams::offsetY, 22.5f); // (720 - 900 x 3/4) / 2
    EXPECT_FLOAT_EQ(AspectParams::insetOffsetY, 22.5f);
}

TEST_F(DeviceStateEntriesTest, TheAspectRatioSettingLeavesTheAspectValuesOfTheNewSize) {
    Config::AspectRatio.Value = EAspectRatio::Ratio16x10;
    PoisonAspectValues();
    // The new size and values are expected as soon as the callback returns, with no present or
    // display-mode call in between: 720 x 1.6 = 1152.
    OnVideoSettingChanged(&Config::AspectRatio);
    EXPECT_EQ(GetRenderSize().width, 1152u);
    ExpectAspectValuesOf(1152, 720);
    // 0.9 is 1.6 / (16/9). In the offset below, 1.5 is the interface scale 720 / 480, 0.1 is what
    // the inset scale lacks to 1, and 360 is half the height.
    EXPECT_NEAR(AspectParams::insetScale, 0.9f, 1e-6);
    EXPECT_NEAR(AspectParams::insetOffsetY, 54.0f, 1e-3); // 1.5 x 0.1 x 360
    RenderSizeRefitFlag = 0;
    ResolutionChangedFlag = 0;
}
