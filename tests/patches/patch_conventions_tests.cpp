// What every patch shares: the frame-time scale and its 60 Hz test, maps of
// per-object state emptied past their limit, and flags of one guest thread.
#include <gtest/gtest.h>

#include <thread>

#include "patches/patch_conventions.h"
#include "support/guest_heaps.h"

namespace {

TEST(PatchConventions, FrameScaleIsSixtyTimesTheGamesFrameTime) {
    SetUpGuestHeaps();
    struct Case {
        float frameTime;
        float scale;
        bool at60Hz;
    } cases[] = {
        {1.0f / 60, 1.0f, true},
        {1.0f / 120, 0.5f, false},
        {1.0f / 30, 2.0f, false},
        {0.0f, 0.0f, true},
        {-0.01f, -0.6f, true},
        {1.0f / 60 + 1e-6f, 1.00006f, true},
        {1.0f / 60 + 5e-6f, 1.0003f, false},
    };
    for (const Case& c : cases) {
        GuestStore<float>(GuestMemoryBase, kGuestFrameTimeAddress, c.frameTime);
        const float s = GuestFrameScale(GuestMemoryBase);
        EXPECT_NEAR(s, c.scale, 2e-5f) << c.frameTime;
        EXPECT_EQ(RunsAt60Hz(s), c.at60Hz) << c.frameTime;
    }
}

// A map is emptied whole when one more object would pass its limit: the new
// object's entry is then the only one. Entries already there are found
// without emptying, however full the map is.
TEST(PatchConventions, ObjectMapsAreEmptiedWholeAtTheirLimitPlusOne) {
    ObjectStateMap<uint32_t, 64> map;
    for (uint32_t i = 0; i < 64; ++i) map[0x01000000 + 16 * i] = i + 1;
    EXPECT_EQ(map.Size(), 64u);
    EXPECT_EQ(map[0x01000000], 1u); // an existing entry: no emptying
    EXPECT_EQ(map.Size(), 64u);

    map[0x02000000] = 99; // the 65th
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find(0x01000000), nullptr);
    ASSERT_NE(map.Find(0x02000000), nullptr);
    EXPECT_EQ(*map.Find(0x02000000), 99u);
    EXPECT_EQ(map[0x03000000], 0u); // new entries start value-initialised

    map.Erase(0x02000000); // the game ended the object
    EXPECT_EQ(map.Find(0x02000000), nullptr);
    EXPECT_EQ(map.Size(), 1u);

    ObjectStateMap<float, 4096> big;
    for (uint32_t i = 0; i <= 4096; ++i) big[i * 4] = 1.0f;
    EXPECT_EQ(big.Size(), 1u);
    EXPECT_EQ((ObjectStateMap<int, 512>::kLimit), 512u);
}

thread_local bool tInsideRoutine = false;

TEST(PatchConventions, ThreadFlagsFollowOneThreadAndNest) {
    bool seenElsewhere = true;
    {
        ThreadFlagScope outer(tInsideRoutine);
        EXPECT_TRUE(tInsideRoutine);
        std::thread other([&] { seenElsewhere = tInsideRoutine; });
        other.join();
        {
            ThreadFlagScope inner(tInsideRoutine);
            EXPECT_TRUE(tInsideRoutine);
        }
        EXPECT_TRUE(tInsideRoutine); // the outer scope still holds it
    }
    EXPECT_FALSE(tInsideRoutine);
    EXPECT_FALSE(seenElsewhere);
}

} // namespace
