// The stage fixes on guest memory: the side-wall probe against a scripted
// segment test (the stand-in of 0x82AD0 answers per offset), the contact
// debounce on the frame-time mirrors, the collision-mesh repair on synthetic
// meshes with records made for them (and the two real records checked as
// data), the named stage object and the case-insensitive lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <xxhash.h>

#include "base/process_state.h"
#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/stage_fixes.h"

using namespace patch_test;

namespace {

constexpr uint32_t kObjectSlot = kScratch;     // esi: holds the object
constexpr uint32_t kObject = kScratch + 0x100; // the moving object
constexpr uint32_t kData = kScratch + 0x1000;  // meshes, lists

class StageFixes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetStageFixes();
        ResetStandIns();
        Zero(kScratch, 0x20000);
        SetWord(kObjectSlot, kObject);
        SetFloat(kProbeReachAddress, 0.5f);  // reach 0.5 x speed
        SetFloat(kProbeClampAddress, 0.25f); // hit distance at most 0.25 x speed
        SetFloat(kProbeMinFacingAddress, -0.5f);
        GuestFrameTimeTotal = 0.0;
        GuestFrameDeltaTime = 0.0;
    }
    void TearDown() override { ScriptStandIn(kSegmentTestRoutine, {}); }
};

// ------------------------------------------------------------- the probe

class SideProbe : public StageFixes {
protected:
    void SetUp() override {
        StageFixes::SetUp();
        step = ThreadContext(0);
        step.esi = kObjectSlot;
        step.ebp = 0x1234;
        step.esp -= 0x200;
        SetWord(kObject + 168, 0x4);
        SetFloat(kObject + 628, 4.0f); // speed: reach 2, clamp 1
        Velocity(0, 0, 3);             // moving along +z
        SetFloat(step.esp + 20, -1.0f);
        for (int i = 0; i < 3; ++i) {
            SetFloat(step.esp + 116 + 4 * i, i == 2 ? 0.0f : 1.0f);
            SetFloat(step.esp + 128 + 4 * i, i == 2 ? 3.0f : 1.0f);
        }
    }
    void Velocity(float x, float y, float z) {
        SetFloat(kObject + 456, x);
        SetFloat(kObject + 460, y);
        SetFloat(kObject + 464, z);
    }
    // The segment test answers for the call `hitOn` (0-based) with the
    // distance and normal, and records every start point.
    void Answer(int hitOn, float distance, std::array<float, 3> normal) {
        ScriptStandIn(kSegmentTestRoutine, [=, this](X86Context& c, uint8_t* base) {
            const uint32_t start = GuestArg(c, base, 0);
            starts.push_back({Float(start), Float(start + 4), Float(start + 8)});
            EXPECT_EQ(GuestArg(c, base, 2), kSegmentTestKind);
            EXPECT_EQ(GuestArg(c, base, 3), kSegmentTestRadiusBits);
            EXPECT_EQ(GuestArg(c, base, 4), 0x1234u);
            EXPECT_EQ(GuestArg(c, base, 6), kObjectSlot);
            const bool hit = int(starts.size()) - 1 == hitOn;
            const uint32_t result = GuestArg(c, base, 5);
            SetFloat(result, hit ? distance : -1.0f);
            const uint32_t point = result + 4, n = result + 16;
            for (int i = 0; i < 3; ++i) {
                SetFloat(point + 4 * i, Float(start + 4 * i) + (i == 2 ? distance : 0.0f));
                SetFloat(n + 4 * i, normal[i]);
            }
            return 0u;
        });
    }
    X86Context step {};
    std::vector<std::array<float, 3>> starts;
};

TEST_F(SideProbe, NoHitAndNoSideRayWithinReachRecordsNothing) {
    Answer(-1, 0, {0, 0, -1});
    const uint32_t esp = step.esp;
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_EQ(starts.size(), 4u) << "four side tests";
    EXPECT_EQ(ContactHit.object, 0u);
    EXPECT_EQ(Float(esp + 20), -1.0f);
    EXPECT_EQ(step.esp, esp) << "the step's registers are its own";
    // A hit beyond the reach (2) is not taken either.
    starts.clear();
    Answer(0, 2.5f, {0, 0, -1});
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_EQ(ContactHit.object, 0u);
    EXPECT_EQ(starts.size(), 4u);
}

TEST_F(SideProbe, TheFirstSideHitWithinReachBecomesTheContact) {
    // The second side test hits a wall across the motion (cos -1, allowed
    // by a least cosine of -1).
    Answer(1, 1.5f, {0, 0, -2});
    SetFloat(kProbeMinFacingAddress, -1.0f);
    ProbeSideWalls(&step, GuestMemoryBase);
    ASSERT_EQ(starts.size(), 2u) << "no test after the hit";
    // Offsets: n = +z, X = (0,1,0): P = n x X = (-1, 0, 0), Q = n x P = (0, -1, 0).
    EXPECT_NEAR(starts[0][0], 1.0f - 0.05f, 1e-6);
    EXPECT_NEAR(starts[1][1], 1.0f - 0.05f, 1e-6);
    EXPECT_EQ(ContactHit.object, kObject);
    EXPECT_FLOAT_EQ(ContactHit.normal[2], -1.0f) << "the unit normal";
    EXPECT_FLOAT_EQ(Float(step.esp + 20), 1.0f) << "1.5 kept at the clamp, 0.25 x speed";
    // The hit point minus the offset: back on the step's own line.
    EXPECT_NEAR(Float(step.esp + 140), 1.0f, 1e-6);
    EXPECT_NEAR(Float(step.esp + 144), 1.0f, 1e-6);
    EXPECT_NEAR(Float(step.esp + 148), 1.5f, 1e-6);
}

TEST_F(SideProbe, AHitFacingAwayOrWithAShortNormalIsNotTaken) {
    SetFloat(kProbeMinFacingAddress, 0.5f);
    Answer(0, 1.0f, {0, 0, -1}); // cos -1 < 0.5
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_EQ(ContactHit.object, 0u);
    starts.clear();
    Answer(0, 1.0f, {0, 0, 0.4f}); // facing, but shorter than 0.5
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_EQ(ContactHit.object, 0u);
}

TEST_F(SideProbe, TheStepsOwnHitCountsWhenWithinReachAndFacing) {
    Answer(-1, 0, {});
    SetFloat(step.esp + 20, 0.5f);
    SetFloat(step.esp + 104, 0.0f);
    SetFloat(step.esp + 108, 0.0f);
    SetFloat(step.esp + 112, 3.0f);
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_TRUE(starts.empty()) << "no side tests with a hit";
    EXPECT_EQ(ContactHit.object, kObject);
    EXPECT_FLOAT_EQ(ContactHit.normal[2], 1.0f);
    EXPECT_FLOAT_EQ(Float(step.esp + 20), 0.5f) << "below the clamp";
    SetFloat(step.esp + 20, 2.5f); // beyond the reach
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_EQ(ContactHit.object, 0u);
}

TEST_F(SideProbe, SlowOrUnflaggedObjectsAreNotProbed) {
    Answer(0, 1.0f, {0, 0, 1});
    Velocity(0, 0, 0.6f);
    ProbeSideWalls(&step, GuestMemoryBase);
    Velocity(0, 0, 3);
    SetWord(kObject + 168, 0);
    ProbeSideWalls(&step, GuestMemoryBase);
    SetWord(kObject + 168, 4);
    SetFloat(kObject + 628, 0.0f);
    ProbeSideWalls(&step, GuestMemoryBase);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(ContactHit.object, 0u);
    // Moving straight up: the side axes come from X.
    SetFloat(kObject + 628, 4.0f);
    Velocity(0, 3, 0);
    ProbeSideWalls(&step, GuestMemoryBase);
    ASSERT_FALSE(starts.empty());
    EXPECT_NEAR(starts[0][2], -0.05f, 1e-6) << "P = y x X = (0, 0, -1)";
}

// ----------------------------------------------------------- the debounce

TEST_F(StageFixes, AContactIsHeldForAtMostAnEighthOfATenthOfASecondInARow) {
    X86Context step = ThreadContext(0);
    step.esi = kObjectSlot;
    step.eax = 0;
    ContactHit = {kObject, {0, 1, 0}};
    GuestFrameDeltaTime = 0.005;
    GuestFrameTimeTotal = 10.0;
    for (int i = 0; i < 3; ++i) SetWord(step.esp + 24 + 4 * i, 0x100 + i);
    std::vector<bool> kept;
    for (int frame = 0; frame < 5; ++frame) {
        kept.push_back(DebounceContactState(&step, GuestMemoryBase));
        GuestFrameTimeTotal = GuestFrameTimeTotal + 0.005;
    }
    // 0, 0.005, 0.01 held before each frame: three frames kept, then 0.015
    // is past 0.0125.
    EXPECT_EQ(kept, (std::vector<bool> {true, true, true, false, false}));
    EXPECT_EQ(Word(step.esp + 104), 0x100u);
    EXPECT_EQ(Word(step.esp + 112), 0x102u);
    EXPECT_FLOAT_EQ(Float(step.esp + 80), 1.0f);
    // Another object's hit is not this one's.
    ContactHit.object = kObject + 4;
    EXPECT_FALSE(DebounceContactState(&step, GuestMemoryBase));
}

TEST_F(StageFixes, TheHoldIsReArmedOnlyAfterTheGameReportedAContactAndTheGapPassed) {
    X86Context step = ThreadContext(0);
    step.esi = kObjectSlot;
    ContactHit = {kObject, {1, 0, 0}};
    GuestFrameDeltaTime = 0.02; // one frame uses the hold up
    GuestFrameTimeTotal = 5.0;
    step.eax = 0;
    EXPECT_TRUE(DebounceContactState(&step, GuestMemoryBase));
    EXPECT_FALSE(DebounceContactState(&step, GuestMemoryBase));
    // The game's own contact ends the held one (leave time 5.0).
    step.eax = 0x101;
    EXPECT_FALSE(DebounceContactState(&step, GuestMemoryBase));
    step.eax = 0x100; // only the low byte counts
    GuestFrameTimeTotal = 5.01;
    EXPECT_FALSE(DebounceContactState(&step, GuestMemoryBase)) << "0.01 s after: not re-armed";
    step.eax = 1;
    GuestFrameTimeTotal = 5.02;
    DebounceContactState(&step, GuestMemoryBase); // left again at 5.02
    step.eax = 0;
    GuestFrameTimeTotal = 5.05;
    EXPECT_TRUE(DebounceContactState(&step, GuestMemoryBase)) << "0.03 s after: held afresh";
    // The slot's release forgets the object.
    EXPECT_NE(ContactStateMap.Find(kObject), nullptr);
    ForgetContactState(kObject);
    EXPECT_EQ(ContactStateMap.Find(kObject), nullptr);
}

TEST_F(StageFixes, TheContactMapIsEmptiedAbove4096Objects) {
    X86Context step = ThreadContext(0);
    step.esi = kObjectSlot;
    step.eax = 0;
    for (uint32_t o = 1; o <= 4097; ++o) {
        SetWord(kObjectSlot, o * 16);
        DebounceContactState(&step, GuestMemoryBase);
    }
    EXPECT_EQ(ContactStateMap.Size(), 1u);
}

// ----------------------------------------------------------- the meshes

class Meshes : public StageFixes {
protected:
    static constexpr uint32_t kMesh = kData, kMeshData = kData + 0x40, kFaces = kData + 0x200;
    static constexpr uint16_t kVertices = 40, kFaceCount = 20;
    uint32_t VerticesAt() const { return kFaces + 8 * kFaceCount; }
    void SetUp() override {
        StageFixes::SetUp();
        SetWord(kMesh + 28, kMeshData);
        SetWord(kMeshData, 0xFFFFFFFF);
        SetWord(kMeshData + 4, kFaces);
        SetWord(kMeshData + 8, VerticesAt());
        GuestStore<uint16_t>(GuestMemoryBase, kMeshData + 130, kVertices);
        GuestStore<uint16_t>(GuestMemoryBase, kMeshData + 132, kFaceCount);
        std::mt19937 random(5);
        for (uint32_t i = 0; i < kVertices * 3u; ++i) SetFloat(VerticesAt() + 4 * i, float(random() % 1000) / 7.0f);
        for (uint16_t f = 0; f < kFaceCount; ++f) SetFace(f, {uint16_t(f), uint16_t(f + 1), uint16_t(f + 2), 0});
        record = {"test mesh", kVertices, kFaceCount, XXH3_64bits(GuestMemoryBase + VerticesAt(), kVertices * 12u),
                  repairs};
    }
    void SetFace(uint16_t f, std::array<uint16_t, 4> v) { std::memcpy(GuestMemoryBase + kFaces + 8 * f, v.data(), 8); }
    std::array<uint16_t, 4> Face(uint16_t f) {
        std::array<uint16_t, 4> v;
        std::memcpy(v.data(), GuestMemoryBase + kFaces + 8 * f, 8);
        return v;
    }
    // Face 3 is replaced by face 10, face 4 by face 11; the expected sets
    // listed out of order.
    const FaceRepair repairs[2] = {{3, {5, 3, 0, 4}, 10, {12, 11, 10, 0}}, {4, {0, 6, 5, 4}, 11, {0, 13, 12, 11}}};
    KnownCollisionMesh record {};
};

TEST_F(Meshes, AMatchingMeshGetsEveryListedFaceReplaced) {
    ASSERT_TRUE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&record, 1}));
    EXPECT_EQ(Face(3), (std::array<uint16_t, 4> {10, 11, 12, 0}));
    EXPECT_EQ(Face(4), (std::array<uint16_t, 4> {11, 12, 13, 0}));
    EXPECT_EQ(Face(5), (std::array<uint16_t, 4> {5, 6, 7, 0}));
}

TEST_F(Meshes, AnyMismatchLeavesTheMeshAlone) {
    const std::vector<uint8_t> before(GuestMemoryBase + kFaces, GuestMemoryBase + kFaces + 8 * kFaceCount);
    auto unchanged = [&] { return std::equal(before.begin(), before.end(), GuestMemoryBase + kFaces); };
    KnownCollisionMesh other = record;
    other.vertexHash ^= 1;
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&other, 1})) << "hash";
    other = record;
    other.faceCount = kFaceCount + 1;
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&other, 1})) << "counts";
    EXPECT_TRUE(unchanged());
    // The second entry's face B differs: the first entry is not copied either.
    SetFace(11, {11, 12, 14, 0});
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&record, 1}));
    EXPECT_EQ(Face(3), (std::array<uint16_t, 4> {3, 4, 5, 0}));
    SetFace(11, {11, 12, 13, 0});
    // Another format, or no faces.
    SetWord(kMeshData, 0);
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&record, 1}));
    SetWord(kMeshData, 0xFFFFFFFF);
    SetWord(kMeshData + 4, 0);
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&record, 1}));
    SetWord(kMeshData + 4, kFaces);
    EXPECT_FALSE(RepairCollisionMesh(GuestMemoryBase, 0, {&record, 1}));
    EXPECT_TRUE(unchanged());
    // Faces listing their indices in another order still match.
    SetFace(10, {0, 12, 10, 11});
    EXPECT_TRUE(RepairCollisionMesh(GuestMemoryBase, kMesh, {&record, 1}));
    EXPECT_EQ(Face(3), (std::array<uint16_t, 4> {0, 12, 10, 11}));
}

TEST_F(Meshes, TheHookRunsTheRoutinesBodyAfterwards) {
    const uint32_t owner = kData + 0x4000, state = kData + 0x4100;
    SetWord(owner + 0xA8, state);
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&PatchKnownCollisionMeshes, ctx, {kMesh, owner});
    EXPECT_EQ(ctx.esp - slot, 4u);
    EXPECT_EQ(Word(state + 0xB8), kMesh);
    EXPECT_EQ(Word(state), 5u);
    EXPECT_EQ(Word(owner + 0xB4), 12u);
    EXPECT_EQ(ctx.eax, owner);
    EXPECT_EQ(ctx.edx, kMesh);
    EXPECT_EQ(ctx.ecx, state);
    EXPECT_EQ(Face(3), (std::array<uint16_t, 4> {3, 4, 5, 0})) << "not one of the game's two meshes";
}

TEST(KnownMeshes, TheTwoRecordsHoldTheBrokenMeshesCountsHashesAndRepairs) {
    const auto meshes = KnownCollisionMeshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].vertexCount, 592);
    EXPECT_EQ(meshes[0].faceCount, 764);
    EXPECT_EQ(meshes[0].vertexHash, 0x02A16541D0C519C4ull);
    EXPECT_EQ(meshes[1].vertexCount, 624);
    EXPECT_EQ(meshes[1].faceCount, 790);
    EXPECT_EQ(meshes[1].vertexHash, 0xC896D1BFBB3E4CABull);
    struct Row {
        uint16_t a, ea[4], b, eb[4];
    };
    const Row first[] = {{1, {2, 3, 4, 0}, 3, {6, 2, 4, 0}},  {2, {3, 2, 5, 0}, 4, {2, 1, 4, 0}},
                         {5, {2, 4, 5, 0}, 3, {6, 2, 4, 0}},  {6, {3, 5, 4, 0}, 4, {2, 1, 4, 0}},
                         {8, {4, 5, 8, 0}, 7, {7, 6, 4, 0}},  {9, {5, 4, 8, 0}, 12, {9, 7, 4, 0}},
                         {10, {7, 4, 8, 0}, 7, {7, 6, 4, 0}}, {11, {4, 7, 8, 0}, 12, {9, 7, 4, 0}}};
    const Row second[] = {{693, {522, 523, 524, 3}, 696, {523, 527, 524, 3}},
                          {694, {523, 522, 524, 3}, 698, {529, 523, 524, 3}}};
    for (auto [mesh, rows, n] : {std::tuple {0, first, std::size(first)}, std::tuple {1, second, std::size(second)}}) {
        ASSERT_EQ(meshes[mesh].repairs.size(), n);
        for (size_t i = 0; i < n; ++i) {
            const FaceRepair& r = meshes[mesh].repairs[i];
            EXPECT_EQ(r.faceA, rows[i].a);
            EXPECT_EQ(r.faceB, rows[i].b);
            EXPECT_TRUE(std::equal(r.expectedA, r.expectedA + 4, rows[i].ea));
            EXPECT_TRUE(std::equal(r.expectedB, r.expectedB + 4, rows[i].eb));
            EXPECT_LT(r.faceA, meshes[mesh].faceCount);
            EXPECT_LT(r.faceB, meshes[mesh].faceCount);
            for (uint16_t v : r.expectedA) EXPECT_LT(v, meshes[mesh].vertexCount);
        }
    }
}

// ------------------------------------------------------- the stage object

TEST_F(StageFixes, TheNamedStageObjectIsSetOnItsFloorAndItsKindFixed) {
    const uint32_t level = kData, list = kData + 0x40, body = kData + 0x1000, name = kData + 0x100;
    const uint32_t other = kData + 0x200, entry = kData + 0x300, otherName = kData + 0x180;
    std::memcpy(GuestMemoryBase + name, kFixedStageObjectName.data(), kFixedStageObjectName.size());
    std::memcpy(GuestMemoryBase + otherName, "stg_lift_b", 11);
    SetWord(level + 20, list);
    SetWord(list, other);
    SetWord(list + 4, entry);
    SetWord(other, 35);
    SetWord(other + 44, otherName);
    SetWord(entry, 35);
    SetWord(entry + 44, name);
    SetWord(entry + 8, body);
    SetFloat(entry + 4, 10.0f);
    SetFloat(body + 1080, 2.5f);
    SetFloat(body + 1084, 1.0f);
    for (int i = 0; i < 3; ++i) SetFloat(body + 1036 + 4 * i, float(i + 1));
    SetFloat(body + 4, 3.0f);
    SetFloat(body + 36, 4.0f);
    for (int i = 0; i < 32; ++i) SetFloat(body + 68 + 32 * i, 5.0f + i);
    SetFloat(body + 68 + 32 * 17, -2.0f);
    X86Context ctx = ThreadContext(0);
    ctx.eax = level;
    FixNamedStageObject(&ctx, GuestMemoryBase);
    EXPECT_EQ(Word(entry), 34u);
    EXPECT_EQ(Word(other), 35u) << "another name";
    EXPECT_FLOAT_EQ(Float(entry + 4), 7.5f);
    EXPECT_FLOAT_EQ(Float(body + 1072), 2.0f);
    EXPECT_EQ(Float(body + 1080), 0.0f);
    EXPECT_EQ(Float(body + 1084), 0.0f);
    EXPECT_FLOAT_EQ(Float(entry + 36), -2.0f);
    // Done once: the kind is 34 now, so a second call changes nothing.
    FixNamedStageObject(&ctx, GuestMemoryBase);
    EXPECT_FLOAT_EQ(Float(entry + 4), 7.5f);
    ctx.eax = 0;
    FixNamedStageObject(&ctx, GuestMemoryBase);
}

// ------------------------------------------------------------- the lookup

class Lookup : public StageFixes {
protected:
    static constexpr uint32_t kGroupOffset = 0x200; // the group list's head at 0x57E000
    void SetUp() override {
        StageFixes::SetUp();
        SetWord(kNamedGroupOffsetWord, kGroupOffset);
        const uint32_t head = kNamedGroupBase + kGroupOffset;
        SetWord(head, head); // no groups
        next = kData;
    }
    uint32_t Take(uint32_t size) {
        const uint32_t at = next;
        next += (size + 15) & ~15u;
        return at;
    }
    // A circular list at `head` of nodes with these names; the nodes.
    std::vector<uint32_t> List(uint32_t head, const std::vector<std::string>& names) {
        std::vector<uint32_t> nodes;
        uint32_t previous = head;
        for (const std::string& n : names) {
            const uint32_t node = Take(8 + uint32_t(n.size()) + 1);
            std::memcpy(GuestMemoryBase + node + 8, n.c_str(), n.size() + 1);
            SetWord(previous, node);
            previous = node;
            nodes.push_back(node);
        }
        SetWord(previous, head);
        return nodes;
    }
    uint32_t Find(uint32_t owner, const std::string& name) {
        const uint32_t text = Take(uint32_t(name.size()) + 1);
        std::memcpy(GuestMemoryBase + text, name.c_str(), name.size() + 1);
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&FindNamedEntryNoCase, ctx, {owner, text});
        EXPECT_EQ(ctx.esp - slot, 4u);
        return ctx.eax;
    }
    uint32_t next = 0;
};

TEST_F(Lookup, NamesMatchWithoutRegardToAsciiCaseOverSixtyFourCharacters) {
    const uint32_t owner = Take(16);
    const std::string long64(64, 'q');
    const auto nodes = List(owner + 8, {"ABC", "abd", "Ca\xE9", long64 + "TAIL", "x_y-Z"});
    EXPECT_EQ(Find(owner, "abc"), nodes[0] - 8);
    EXPECT_EQ(Find(owner, "ABD"), nodes[1] - 8);
    EXPECT_EQ(Find(owner, "cA\xE9"), nodes[2] - 8) << "non-letters compared as they are";
    EXPECT_EQ(Find(owner, "CA\xC9"), 0u) << "no folding beyond ASCII";
    EXPECT_EQ(Find(owner, long64 + "other"), nodes[3] - 8) << "the first 64 characters decide";
    EXPECT_EQ(Find(owner, std::string(63, 'q')), 0u);
    EXPECT_EQ(Find(owner, "X_Y-z"), nodes[4] - 8);
    EXPECT_EQ(Find(owner, "ab"), 0u) << "a prefix is no match";
    EXPECT_EQ(Find(owner, "abcd"), 0u);
}

TEST_F(Lookup, OnlyAsciiLettersMatchTheirOtherCaseForEveryByte) {
    // Nine characters: the compare's second word holds the last one.
    const uint32_t name = Take(16);
    for (int c = 1; c < 256; ++c) {
        const char other = char(c ^ 0x20);
        if (other == 0) continue;
        std::memset(GuestMemoryBase + name, c, 9);
        GuestStore<uint8_t>(GuestMemoryBase, name + 9, 0);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        EXPECT_EQ(NamesMatchNoCase(GuestMemoryBase, name, std::string(9, other).c_str()), letter) << c;
        EXPECT_TRUE(NamesMatchNoCase(GuestMemoryBase, name, std::string(9, char(c)).c_str())) << c;
        EXPECT_FALSE(NamesMatchNoCase(GuestMemoryBase, name, std::string(8, char(c)).c_str())) << c;
    }
}

TEST_F(Lookup, TheGroupsAreSearchedAfterTheOwnerAndGroupSixteenEndsThem) {
    const uint32_t owner = Take(16);
    List(owner + 8, {"one"});
    // Two groups: each node's entry list is headed 8 below it.
    const uint32_t head = kNamedGroupBase + kGroupOffset;
    const uint32_t g1 = Take(32) + 8, g2 = Take(32) + 8;
    SetWord(head, g1);
    SetWord(g1, g2);
    SetWord(g2, head);
    List(g1 - 8, {"two"});
    const auto inSecond = List(g2 - 8, {"three", "ONE"});
    EXPECT_EQ(Find(owner, "ONE"), Word(owner + 8) - 8) << "the owner's first";
    EXPECT_EQ(Find(owner, "Three"), inSecond[0] - 8);
    EXPECT_EQ(Find(0, "one"), inSecond[1] - 8) << "no owner: the groups";
    EXPECT_EQ(Find(0, "four"), 0u);
    // A group node 16 ends the walk before the second group.
    SetWord(g1, 16);
    EXPECT_EQ(Find(0, "three"), 0u);
}

TEST_F(Lookup, BrokenListsStopAt4096NodesAnd256Groups) {
    // An owner list that never returns to its head: 5000 nodes, the name at
    // the last; a group list of 300 groups.
    const uint32_t owner = Take(16);
    std::vector<std::string> names(5000, "filler");
    names.back() = "deep";
    const auto nodes = List(owner + 8, names);
    SetWord(nodes.back(), nodes.back()); // a self-link: never back to the head
    EXPECT_EQ(Find(owner, "deep"), 0u);
    EXPECT_EQ(Find(owner, "filler"), nodes[0] - 8);
    names.resize(4096);
    names.back() = "last";
    const uint32_t owner2 = Take(16);
    const auto nodes2 = List(owner2 + 8, names);
    EXPECT_EQ(Find(owner2, "last"), nodes2.back() - 8) << "the 4096th node is still searched";

    const uint32_t head = kNamedGroupBase + kGroupOffset;
    uint32_t previous = head;
    std::vector<uint32_t> groups;
    for (int g = 0; g < 300; ++g) {
        const uint32_t node = Take(16) + 8;
        SetWord(node - 8, node - 8); // empty entry list
        SetWord(previous, node);
        previous = node;
        groups.push_back(node);
    }
    SetWord(previous, head);
    List(groups[255] - 8, {"g256"});
    List(groups[256] - 8, {"g257"});
    EXPECT_EQ(Find(0, "g256"), Word(groups[255] - 8) - 8);
    EXPECT_EQ(Find(0, "g257"), 0u);
}

} // namespace
