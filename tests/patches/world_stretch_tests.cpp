// The 3D view on wider and narrower images: the camera's widened projection
// scales, the window widened around one game routine, the view-extent step,
// the menu stretch with its exempt routines and its vertex stretch, the
// immediate-quad scaling flag and the sprite-quad shrink, on guest memory
// with the stand-ins as the wrapped game routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "base/process_state.h"
#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "kernel/guest_critical_section.h"
#include "patches/frame_rate.h"
#include "patches/startup_patches.h"
#include "patches/thread_safety.h"
#include "patches/world_stretch.h"

// The immediate quads' drawers, called by address (stand-ins).
void sub_0x0029DEC0(X86Context& ctx, uint8_t* base);
// Declared before the unnamed namespace opens: inside it the name would have internal linkage and
// would not reach the definition elsewhere. The translated routines further down are declared
// between two namespace blocks for the same reason.
void sub_0x0029E1B0(X86Context& ctx, uint8_t* base);

using namespace patch_test;
using namespace world_stretch;

namespace {

constexpr float k16By9 = 16.0f / 9.0f;
constexpr float k4By3 = 4.0f / 3.0f;
// These records share the scratch area that SetUp clears, far enough apart not to overlap. Some
// serve twice: kWindow is the camera window and also a three-component view extent, kNode is a
// scene frame and also the output vector of the view-extent routines, and kVertices holds stretch
// vertices or sprite quads.
constexpr uint32_t kCamera = kScratch + 0x100;
constexpr uint32_t kWindow = kScratch + 0x200;
constexpr uint32_t kNode = kScratch + 0x300;
constexpr uint32_t kVertices = kScratch + 0x1000;
constexpr uint32_t kBatch = kScratch + 0x800;

float F(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}

// Saves the process-wide aspect values and game mode and puts them back, so that tests do not leak
// into one another. SetUp chooses no aspect itself: a test whose result depends on it must call
// SetAspect first, and the stretch tests must also store the game mode they need.
class WorldStretchTest : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        for (GuestCriticalSection& cs : PatchCriticalSections) InitializeGuestCriticalSection(&cs);
        ResetStandIns();
        Zero(kScratch, 0x20000);
        // The current transform is a 4 x 4 float matrix. Cleared, its m11 and m22 are zero, which
        // makes the vertex stretch leave the vertices alone, so a test that expects movement has
        // to set the scale and translation of its axis.
        Zero(kCurrentTransform, 64);
        // Zeroed memory is not yet a valid empty list, so the head is set up after the clearing.
        // TheCameraNodeIsQueued compares the whole list and needs it to start empty.
        MakeEmptyList(kDirtyFrameListHead);
        // TearDown reads these back by index, so the order here (aspect, horizontal, vertical)
        // must match it.
        saved_ = {AspectParams::aspectRatio, AspectParams::horizontalFactor, AspectParams::verticalFactor};
        savedMode_ = GuestFrameGameMode.load();
        WorldStretch = {};
        AspectExemptA = AspectExemptB = AspectExemptC = false;
        ImmediateQuadScaling = false;
        CutsceneActive = false;
    }
    void TearDown() override {
        AspectParams::aspectRatio = saved_[0];
        AspectParams::horizontalFactor = saved_[1];
        AspectParams::verticalFactor = saved_[2];
        GuestFrameGameMode.store(savedMode_);
        WorldStretch = {};
        CutsceneActive = false;
        ResetStandIns();
    }
    std::vector<float> saved_;
    int32_t savedMode_ = 0;
};

void SetAspect(float aspect) {
    AspectParams::aspectRatio = aspect;
    AspectParams::horizontalFactor = aspect > 0 ? std::min(1.0f, k4By3 / aspect) : 1.0f;
    AspectParams::verticalFactor = aspect > 0 ? std::min(1.0f, aspect / k4By3) : 1.0f;
}

// The replaced routine's steps, then the scale across the longer side: x
// 0.75 at 16:9, y x 0.9375 at 5:4, neither at 4:3 or before the aspect is
// known; the window stays as the game set it.
TEST_F(WorldStretchTest, TheCameraWindowWidensTheScaleAcrossTheLongerSide) {
    struct Case {
        float aspect;
        float scaleX;
        float scaleY;
    };
    // K = 3, window 2 x 1.5: the game's scales are 1.5 and 2.
    const Case cases[] = {{k16By9, 1.125f, 2.0f}, {1.25f, 1.5f, 1.875f}, {k4By3, 1.5f, 2.0f}, {0.0f, 1.5f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        SetAspect(c.aspect);
        SetF(kProjectionConstant, 3.0f);
        SetF(kWindow, 2.0f);
        SetF(kWindow + 4, 1.5f);
        // Without a scene node there is nothing to queue, so this test sees the scales alone;
        // TheCameraNodeIsQueued covers the other path.
        SetWord(kCamera + kCameraNode, 0);
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(&WidenCameraViewWindow, ctx, {kCamera, kWindow});
        EXPECT_EQ(ctx.esp, entry + 4); // cdecl
        EXPECT_EQ(ctx.eax, kCamera);
        // The registers hold float bits, so they are compared as bits. They must carry the window
        // as the game passed it, 2 and 1.5, not a widened one.
        EXPECT_EQ(ctx.ecx, std::bit_cast<uint32_t>(2.0f));
        EXPECT_EQ(ctx.edx, std::bit_cast<uint32_t>(1.5f));
        EXPECT_FLOAT_EQ(F(kCamera + kWindowWidth), 2.0f);
        EXPECT_FLOAT_EQ(F(kCamera + kWindowHeight), 1.5f);
        // Each scale is K over the window side, times the factor of that axis: at 16:9 x is 3 / 2
        // x 0.75 = 1.125 while y stays 3 / 1.5 = 2; at 5:4 y is 2 x 0.9375 = 1.875 and x stays
        // 1.5.
        EXPECT_FLOAT_EQ(F(kCamera + kScaleX), c.scaleX);
        EXPECT_FLOAT_EQ(F(kCamera + kScaleY), c.scaleY);
    }
}

// A camera with a scene node queues it on the dirty-frame list as the game
// routine does; the registers left are still the routine's.
TEST_F(WorldStretchTest, TheCameraNodeIsQueued) {
    SetAspect(k16By9);
    SetF(kProjectionConstant, 1.0f);
    SetF(kWindow, 4.0f);
    SetF(kWindow + 4, 3.0f);
    MakeFrame(kNode, kNode);
    SetWord(kCamera + kCameraNode, kNode);
    X86Context ctx = ThreadContext(0);
    const uint32_t entry = Call(&WidenCameraViewWindow, ctx, {kCamera, kWindow});
    // The list links the node embedded in the frame at kFrameListNodeOffset, not the start of the
    // frame, hence the offset in the expected entry.
    EXPECT_EQ(ListNodes(kDirtyFrameListHead), std::vector<uint32_t> {kNode + kFrameListNodeOffset});
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(ctx.eax, kCamera);
    EXPECT_EQ(ctx.ecx, std::bit_cast<uint32_t>(4.0f));
    EXPECT_EQ(ctx.edx, std::bit_cast<uint32_t>(3.0f));
    EXPECT_FLOAT_EQ(F(kCamera + kScaleX), 0.25f * 0.75f);
}

// During the game routine the window is widened and the scales are its
// inverses; afterwards the window is the game's again, the scales kept.
TEST_F(WorldStretchTest, TheWindowIsWidenedForOneRoutine) {
    struct Case {
        float aspect;
        float widthDuring, heightDuring;
    };
    // The window side is divided by its factor: at 16:9 the width becomes 2 / 0.75 = 2.6667, at
    // 1:1 the height becomes 1.5 / 0.75 = 2. The other side keeps its value.
    const Case cases[] = {{k16By9, 2.6666667f, 1.5f}, {1.0f, 2.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        ResetStandIns();
        SetAspect(c.aspect);
        SetF(kCamera + kWindowWidth, 2.0f);
        SetF(kCamera + kWindowHeight, 1.5f);
        float during[4] = {};
        ScriptStandIn(0x002DB9C0, [&](X86Context& ctx, uint8_t*) {
            EXPECT_EQ(ctx.eax, kCamera);
            during[0] = F(kCamera + kWindowWidth);
            during[1] = F(kCamera + kWindowHeight);
            during[2] = F(kCamera + kScaleX);
            during[3] = F(kCamera + kScaleY);
            return ctx.eax;
        });
        X86Context ctx = ThreadContext(0);
        Call(&CallWithWidenedViewWindow, ctx, {}, 0, kCamera);
        EXPECT_EQ(StandInCallCount(0x002DB9C0), 1u);
        EXPECT_FLOAT_EQ(during[0], c.widthDuring);
        EXPECT_FLOAT_EQ(during[1], c.heightDuring);
        EXPECT_FLOAT_EQ(during[2], 1.0f / c.widthDuring);
        EXPECT_FLOAT_EQ(during[3], 1.0f / c.heightDuring);
        EXPECT_FLOAT_EQ(F(kCamera + kWindowWidth), 2.0f);
        EXPECT_FLOAT_EQ(F(kCamera + kWindowHeight), 1.5f);
        // The scales are deliberately not restored: at 16:9 x stays 1 / 2.6667 = 0.375, although
        // the window read back is 2 wide again.
        EXPECT_FLOAT_EQ(F(kCamera + kScaleX), 1.0f / c.widthDuring);
        EXPECT_FLOAT_EQ(F(kCamera + kScaleY), 1.0f / c.heightDuring);
    }
}

// No camera, or the aspect not known yet: the routine runs on the camera as
// it is.
TEST_F(WorldStretchTest, TheWindowStaysWithoutCameraOrAspect) {
    SetF(kCamera + kWindowWidth, 2.0f);
    SetF(kCamera + kWindowHeight, 1.5f);
    // A marker that neither window gives: a recomputed scale would be 1 / 2 = 0.5 or, widened,
    // 0.375, so a 7 at the end shows that the field was not written.
    SetF(kCamera + kScaleX, 7.0f);
    for (const auto& [aspect, camera] : {std::pair {0.0f, kCamera}, std::pair {k16By9, 0u}}) {
        SetAspect(aspect);
        X86Context ctx = ThreadContext(0);
        Call(&CallWithWidenedViewWindow, ctx, {}, 0, camera);
    }
    EXPECT_EQ(StandInCallCount(0x002DB9C0), 2u);
    EXPECT_FLOAT_EQ(F(kCamera + kWindowWidth), 2.0f);
    EXPECT_FLOAT_EQ(F(kCamera + kScaleX), 7.0f);
}

// The component across the longer side is divided by its factor: 3 / 0.75 = 4 at 16:9 and 3 /
// 0.9375 = 3.2 at 5:4. At 4:3 both factors are 1 and nothing changes; the third component stays 1
// in each case.
TEST_F(WorldStretchTest, TheViewExtentWidensItsFirstOrSecondComponent) {
    struct Case {
        float aspect;
        float x, y;
    };
    const Case cases[] = {{k16By9, 4.0f, 3.0f}, {1.25f, 3.0f, 3.2f}, {k4By3, 3.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        SetAspect(c.aspect);
        SetF(kWindow, 3.0f);
        SetF(kWindow + 4, 3.0f);
        SetF(kWindow + 8, 1.0f);
        WidenViewExtent(GuestMemoryBase, kWindow);
        EXPECT_FLOAT_EQ(F(kWindow), c.x);
        EXPECT_FLOAT_EQ(F(kWindow + 4), c.y);
        EXPECT_FLOAT_EQ(F(kWindow + 8), 1.0f);
    }
}

} // namespace

// The game's routines with the camera steps compiled in (the demo's).
extern "C" void tw_translated_fn_0x0002BF30(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x0002BFC0(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x0002C1C0(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x0002C720(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x002E92C0(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x001C7F10(X86Context& ctx, uint8_t* base);
extern "C" void tw_translated_fn_0x0021B9B0(X86Context& ctx, uint8_t* base);

namespace {

// The five routines that inline the camera window routine widen the scale
// as it does; the two view-extent routines widen the extent they write.
TEST_F(WorldStretchTest, RoutinesWithTheCameraStepsCompiledInWidenToo) {
    SetAspect(k16By9);
    // These routines take the same arguments as WidenCameraViewWindow, a camera and a window, and
    // must give the same 16:9 result: 3 / 2 x 0.75 = 1.125 across and an unchanged 3 / 1.5 = 2
    // down.
    for (GuestFunction* routine :
         {&tw_translated_fn_0x0002BF30, &tw_translated_fn_0x0002BFC0, &tw_translated_fn_0x0002C1C0,
          &tw_translated_fn_0x0002C720, &tw_translated_fn_0x002E92C0}) {
        SetF(kProjectionConstant, 3.0f);
        SetF(kWindow, 2.0f);
        SetF(kWindow + 4, 1.5f);
        SetWord(kCamera + kCameraNode, 0);
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(routine, ctx, {kCamera, kWindow});
        EXPECT_EQ(ctx.esp, entry + 4);
        EXPECT_EQ(ctx.eax, kCamera);
        EXPECT_FLOAT_EQ(F(kCamera + kScaleX), 1.125f);
        EXPECT_FLOAT_EQ(F(kCamera + kScaleY), 2.0f);
    }
    for (GuestFunction* routine : {&tw_translated_fn_0x001C7F10, &tw_translated_fn_0x0021B9B0}) {
        SetF(kCamera + kWindowWidth, 2.0f);
        SetF(kCamera + kWindowHeight, 1.5f);
        // The output vector is cleared before each routine, so the values left by the first cannot
        // satisfy the checks on the second.
        Zero(kNode, 12);
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(routine, ctx, {kCamera, std::bit_cast<uint32_t>(1.5f), kNode});
        EXPECT_EQ(ctx.esp, entry + 4);
        // The extent is the camera window times the distance argument 1.5: 2 x 1.5 = 3 across,
        // widened by 4/3 to 4, and 1.5 x 1.5 = 2.25 down, which 16:9 leaves alone.
        EXPECT_FLOAT_EQ(F(kNode), 3.0f * (k16By9 / k4By3));
        EXPECT_FLOAT_EQ(F(kNode + 4), 2.25f);
        EXPECT_FLOAT_EQ(F(kNode + 8), 1.0f);
    }
}

// ------------------------------------------------------ the menu stretch

struct StretchSeen {
    WorldStretchState state {};
    bool called = false;
};

// Runs the stretch routine at `address` through its hook and returns the
// stretch its game routine saw.
StretchSeen RunStretch(uint32_t address) {
    StretchSeen seen;
    ScriptStandIn(address, [&](X86Context&, uint8_t*) {
        seen.state = WorldStretch;
        seen.called = true;
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    Call(address == 0x003065C0 ? &RunWithWidescreenStretch3065C0 : &RunWithWidescreenStretch304E70, ctx, {});
    ScriptStandIn(address, nullptr);
    return seen;
}

TEST_F(WorldStretchTest, TheStretchIsOnInTheMenusOnly) {
    struct Case {
        const char* what;
        float aspect;
        int32_t mode;
        bool cutscene;
        bool* exempt;
        bool enabled, horizontal;
        float factor;
    };
    // The factor is the inverse of the aspect factor that is below 1: 1 / 0.75 = 1.3333 at 16:9,
    // horizontal, and 1 / 0.9375 = 1.0667 at 5:4, vertical. Each "off" row changes one condition
    // of the first row. Where the stretch is off, its direction and factor are not compared.
    const Case cases[] = {
        {"menus at 16:9", k16By9, -1, false, nullptr, true, true, 1.3333334f},
        {"menus at 5:4", 1.25f, -1, false, nullptr, true, false, 1.0666667f},
        {"in play", k16By9, 3, false, nullptr, false, false, 0},
        {"in a cutscene", k16By9, -1, true, nullptr, false, false, 0},
        {"inside A", k16By9, -1, false, &AspectExemptA, false, false, 0},
        {"inside B", k16By9, -1, false, &AspectExemptB, false, false, 0},
        {"inside C", k16By9, -1, false, &AspectExemptC, false, false, 0},
        {"aspect unknown", 0.0f, -1, false, nullptr, false, false, 0},
    };
    for (uint32_t address : {0x003065C0u, 0x00304E70u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " " << std::hex << address);
            SetAspect(c.aspect);
            GuestFrameGameMode.store(c.mode);
            CutsceneActive = c.cutscene;
            if (c.exempt) *c.exempt = true;
            // Chosen to differ from a default state and from the states the hook sets: with a
            // factor of 9 the check at the end can tell a true restore from a mere reset.
            const WorldStretchState before {false, true, {0, 0}, 9.0f};
            WorldStretch = before;
            const StretchSeen seen = RunStretch(address);
            // Lowered before the ASSERT below, which leaves the test function on failure and would
            // otherwise skip this.
            if (c.exempt) *c.exempt = false;
            ASSERT_TRUE(seen.called);
            EXPECT_EQ(seen.state.enabled, c.enabled);
            if (c.enabled) {
                EXPECT_EQ(seen.state.horizontal, c.horizontal);
                EXPECT_FLOAT_EQ(seen.state.factor, c.factor);
            }
            EXPECT_EQ(std::memcmp(&WorldStretch, &before, sizeof before), 0) << "restored after";
        }
    }
}

// The exempt routines switch the stretch off inside them, through the hooks;
// a nested run of the same routine leaves the outer one exempt.
TEST_F(WorldStretchTest, TheExemptRoutinesHoldTheirFlagThroughNesting) {
    struct Exempt {
        uint32_t address;
        GuestFunction* hook;
        bool* flag;
    };
    const Exempt exempts[] = {{0x0029A850, &RunWithAspectExemptA, &AspectExemptA},
                              {0x0029C830, &RunWithAspectExemptB, &AspectExemptB},
                              {0x002924B0, &RunWithAspectExemptC, &AspectExemptC}};
    SetAspect(k16By9);
    GuestFrameGameMode.store(-1);
    for (const Exempt& e : exempts) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address);
        int depth = 0;
        std::vector<bool> stretchInside;
        std::vector<bool> flagAfterInner;
        ScriptStandIn(e.address, [&](X86Context& ctx, uint8_t*) {
            // The first entry calls the hook once more from inside itself; the nested entry finds
            // depth 1 and does not recurse again. The nested run is first to record its stretch,
            // then the outer run records the flag it finds and its own stretch, which gives two
            // stretch entries and one flag entry.
            if (depth++ == 0) {
                X86Context inner = ctx;
                Call(e.hook, inner, {});
                flagAfterInner.push_back(*e.flag);
            }
            stretchInside.push_back(RunStretch(0x003065C0).state.enabled);
            return 0u;
        });
        X86Context ctx = ThreadContext(0);
        Call(e.hook, ctx, {});
        ScriptStandIn(e.address, nullptr);
        EXPECT_EQ(stretchInside, (std::vector<bool> {false, false}));
        // The flag must still be up after the inner run. A hook that simply cleared it on exit,
        // instead of putting back the value it found, would fail here, and the outer run would
        // then see the stretch switched on.
        EXPECT_EQ(flagAfterInner, std::vector<bool> {true});
        EXPECT_FALSE(*e.flag);
        EXPECT_TRUE(RunStretch(0x003065C0).state.enabled) << "on again after the routine";
    }
}

// Vertices of 36 bytes: the stretched coordinate moves about the point the
// transform maps to the screen centre; the other and the rest stay.
void LayVertices(uint32_t count) {
    // Each vertex gets its own position, so the checks can tell vertices apart: the third starts
    // at x = 12. The third component is a constant that must come through unchanged.
    for (uint32_t i = 0; i < count; ++i) {
        SetF(kVertices + i * kStretchStride, 10.0f + float(i));
        SetF(kVertices + i * kStretchStride + 4, 20.0f + float(i));
        SetF(kVertices + i * kStretchStride + 8, 5.0f);
    }
}

TEST_F(WorldStretchTest, TheVertexStretchIsAboutTheScreenCentre) {
    // m11 = 2, m41 = -8: centre x = 4; m22 = 4, m42 = -12: centre y = 3.
    SetF(kM11, 2.0f);
    // The centre is the x for which m11 * x + m41 is zero: 2 * 4 - 8 = 0. A vertex at x = 10 lies
    // 6 to its right and moves to 4 + 6 x 4/3 = 12; vertically y = 20 lies 17 from the centre 3
    // and moves to 3 + 17 x 16/15 = 21.13.
    SetF(kM41, -8.0f);
    SetF(kM22, 4.0f);
    SetF(kM42, -12.0f);
    struct Case {
        WorldStretchState stretch;
        float x0, y0;
    };
    const Case cases[] = {
        {{true, true, {}, 4.0f / 3.0f}, 4.0f + 6.0f * 4.0f / 3.0f, 20.0f},
        {{true, false, {}, 16.0f / 15.0f}, 10.0f, 3.0f + 17.0f * 16.0f / 15.0f},
        {{false, true, {}, 4.0f / 3.0f}, 10.0f, 20.0f},
    };
    for (const Case& c : cases) {
        LayVertices(3);
        WorldStretch = c.stretch;
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(&StretchVerticesForAspect, ctx, {kVertices, 3});
        EXPECT_EQ(ctx.esp, entry + 4);
        // An ASSERT, because the next lines dereference the recorded call, which must exist.
        ASSERT_EQ(StandInCallCount(0x002E1890), 1u);
        EXPECT_EQ(LastStandInCall(0x002E1890)->args[0], kVertices);
        EXPECT_EQ(LastStandInCall(0x002E1890)->args[1], 3u);
        // Clears the call count, so that the next case again expects exactly one call.
        ResetStandIns();
        EXPECT_FLOAT_EQ(F(kVertices), c.x0);
        EXPECT_FLOAT_EQ(F(kVertices + 4), c.y0);
        EXPECT_FLOAT_EQ(F(kVertices + 8), 5.0f);
        // The third vertex moves the same way.
        const float x2 = c.stretch.enabled && c.stretch.horizontal ? 4.0f + 8.0f * c.stretch.factor : 12.0f;
        EXPECT_FLOAT_EQ(F(kVertices + 2 * kStretchStride), x2);
    }
}

// Counts outside 1..65,536, a null array and a zero scale on the axis leave
// the vertices; the game routine runs in every case.
TEST_F(WorldStretchTest, TheVertexStretchSkipsBadCountsAndZeroScale) {
    SetF(kM11, 2.0f);
    SetF(kM41, -8.0f);
    WorldStretch = {true, true, {}, 4.0f / 3.0f};
    struct Case {
        uint32_t vertices, count;
        float m11;
    };
    // One row for each reason to skip: no vertices, one above the limit, a count with its top bit
    // set, a zero m11, which would give no finite centre, and a null array. In the last row the
    // laid vertices at kVertices serve as a check that nothing was moved there.
    const Case cases[] = {{kVertices, 0, 2.0f},
                          {kVertices, 65537, 2.0f},
                          {kVertices, 0xFFFFFFFF, 2.0f},
                          {kVertices, 2, 0.0f},
                          {0, 2, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        LayVertices(2);
        SetF(kM11, c.m11);
        X86Context ctx = ThreadContext(0);
        Call(&StretchVerticesForAspect, ctx, {c.vertices, c.count});
        EXPECT_FLOAT_EQ(F(kVertices), 10.0f);
        EXPECT_FLOAT_EQ(F(kVertices + kStretchStride), 11.0f);
    }
    EXPECT_EQ(StandInCallCount(0x002E1890), std::size(cases));
    // 65,536 is the largest count stretched: its last vertex moves.
    SetF(kM11, 2.0f);
    // Index 65,535 is the last of 65,536 vertices. It starts at x = 10 and ends at 4 + 6 x 4/3 =
    // 12. The stretch state set at the top of the test still applies, and the array function is
    // called directly, without the game routine.
    SetF(kVertices + 65535 * kStretchStride, 10.0f);
    StretchVertexArray(GuestMemoryBase, kVertices, 65536);
    EXPECT_FLOAT_EQ(F(kVertices + 65535 * kStretchStride), 12.0f);
}

// ------------------------------------------------ immediate quads, sprites

TEST_F(WorldStretchTest, TheImmediateQuadRoutineRunsItsDrawersWithScalingOn) {
    struct Case {
        uint32_t first, second;
        uint64_t firstCalls, secondCalls;
    };
    const Case cases[] = {{0x5A000000, 0x5B000000, 1, 1}, {0, 0x5B000000, 0, 1}, {0x5A000000, 0, 1, 0}, {0, 0, 0, 0}};
    const GuestFunctionRow drawers[] = {
        {kImmediateFirstRoutine, &sub_0x0029DEC0}, {kImmediateSecondRoutine, &sub_0x0029E1B0}, {0, nullptr}};
    // The drawers are reached by guest address, so the lookup table must know both before the hook
    // runs.
    FillGuestLookupTable(drawers);
    for (const Case& c : cases) {
        ResetStandIns();
        SetWord(kBatch + kImmediateFirst, c.first);
        SetWord(kBatch + kImmediateSecond, c.second);
        SetWord(kBatch + kImmediateArgument, 0x77);
        std::vector<bool> scaling;
        for (uint32_t routine : {kImmediateFirstRoutine, kImmediateSecondRoutine})
            ScriptStandIn(routine, [&](X86Context&, uint8_t*) {
                // Both drawers append to the same list, so its length is the number of calls and
                // each entry shows whether the flag was up at that moment.
                scaling.push_back(ImmediateQuadScaling);
                return 0u;
            });
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(&RunWithImmediateQuadScaling, ctx, {0x1234}, kBatch);
        EXPECT_EQ(ctx.esp, entry + 8); // one stack argument removed
        EXPECT_EQ(StandInCallCount(kImmediateFirstRoutine), c.firstCalls);
        EXPECT_EQ(StandInCallCount(kImmediateSecondRoutine), c.secondCalls);
        for (const auto& [routine, object] :
             {std::pair {kImmediateFirstRoutine, c.first}, std::pair {kImmediateSecondRoutine, c.second}}) {
            if (object == 0) continue;
            const std::optional<StandInCall> call = LastStandInCall(routine);
            ASSERT_TRUE(call.has_value());
            EXPECT_EQ(call->ecx, object);
            // The drawer's argument comes from the batch field (0x77), not from the hook's own
            // stack argument 0x1234.
            EXPECT_EQ(call->args[0], 0x77u);
        }
        EXPECT_EQ(scaling, std::vector<bool>(c.firstCalls + c.secondCalls, true));
        EXPECT_FALSE(ImmediateQuadScaling);
    }
}

// A quad of four 28-byte vertices: a 40 x 20 rectangle at (100, 200).
void LayQuad(uint32_t quad) {
    // The corners run around the rectangle: left top, right top, right bottom, left bottom.
    // QuadWidth relies on this order, taking the second x minus the first, and so do the checks
    // that read the bottom edge from the third vertex.
    const float xs[4] = {100, 140, 140, 100}, ys[4] = {200, 200, 220, 220};
    for (int i = 0; i < 4; ++i) {
        SetF(quad + i * kQuadVertexStride, xs[i]);
        SetF(quad + i * kQuadVertexStride + 4, ys[i]);
        SetF(quad + i * kQuadVertexStride + 8, 0.5f);
    }
}
float QuadWidth(uint32_t quad) {
    return F(quad + kQuadVertexStride) - F(quad);
}

TEST_F(WorldStretchTest, SpriteQuadsShrinkAboutTheirCentres) {
    struct Case {
        float aspect;
        int32_t count;
        uint8_t keepFirst, keepOthers;
        float width0, width1; // 40 when kept
    };
    // keepFirst guards quad 0 and keepOthers the quads after it. A shrunk quad is 40 x 0.75 = 30
    // wide, from 105 to 135 about x = 120. With a count of 1 the second quad lies outside the
    // batch and stays 40 wide; a count of 0 or -3 leaves both alone, so the count has to be
    // treated as signed.
    const Case cases[] = {
        {k16By9, 2, 0, 0, 30, 30}, {k16By9, 2, 1, 0, 40, 30}, {k16By9, 2, 0, 1, 30, 40}, {k16By9, 2, 1, 1, 40, 40},
        {k16By9, 1, 0, 0, 30, 40}, {k4By3, 2, 0, 0, 40, 40},  {k16By9, 0, 0, 0, 40, 40}, {k16By9, -3, 0, 0, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aspect << " count " << c.count << " flags " << int(c.keepFirst)
                                        << int(c.keepOthers));
        SetAspect(c.aspect);
        LayQuad(kVertices);
        // Both quads have the same coordinates and differ only in their place in the array, so a
        // difference in width can come only from the count or the keep bytes.
        LayQuad(kVertices + kSpriteQuadSize);
        SetWord(kBatch + kSpriteCount, uint32_t(c.count));
        SetWord(kBatch + kSpriteVertices, kVertices);
        GuestStore<uint8_t>(GuestMemoryBase, kBatch + kSpriteKeepFirst, c.keepFirst);
        GuestStore<uint8_t>(GuestMemoryBase, kBatch + kSpriteKeepOthers, c.keepOthers);
        X86Context ctx = ThreadContext(0);
        Call(&ShrinkSpriteQuads, ctx, {}, kBatch);
        ASSERT_TRUE(LastStandInCall(0x00323990).has_value());
        EXPECT_EQ(LastStandInCall(0x00323990)->ecx, kBatch);
        EXPECT_FLOAT_EQ(QuadWidth(kVertices), c.width0);
        EXPECT_FLOAT_EQ(QuadWidth(kVertices + kSpriteQuadSize), c.width1);
        // About the centre (120, 210): the height and the centre stay.
        EXPECT_FLOAT_EQ(F(kVertices) + QuadWidth(kVertices) / 2, 120.0f);
        EXPECT_FLOAT_EQ(F(kVertices + 2 * kQuadVertexStride + 4), 220.0f);
        EXPECT_FLOAT_EQ(F(kVertices + 8), 0.5f);
    }
}

// A narrow image shrinks the height instead.
TEST_F(WorldStretchTest, SpriteQuadsShrinkInHeightOnANarrowImage) {
    SetAspect(1.0f);
    LayQuad(kVertices);
    // The keep bytes are not written here; they are zero from the clearing in SetUp, so the quad
    // may shrink.
    SetWord(kBatch + kSpriteCount, 1);
    SetWord(kBatch + kSpriteVertices, kVertices);
    X86Context ctx = ThreadContext(0);
    Call(&ShrinkSpriteQuads, ctx, {}, kBatch);
    EXPECT_FLOAT_EQ(QuadWidth(kVertices), 40.0f);
    // At 1:1 the vertical factor is 0.75, so the height goes from 20 to 15 about y = 210: the top
    // edge moves to 202.5 and the bottom edge to 217.5, while the width keeps its 40.
    EXPECT_FLOAT_EQ(F(kVertices + 4), 210.0f - 10.0f * 0.75f);
    EXPECT_FLOAT_EQ(F(kVertices + 2 * kQuadVertexStride + 4), 210.0f + 10.0f * 0.75f);
}

} // namespace
