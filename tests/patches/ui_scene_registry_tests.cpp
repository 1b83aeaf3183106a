// The UI scene registry on laid-out scene trees in guest memory, through the
// program's own function table (the hooks wrap the demo's project routines
// and free through the game's heap routine): the names and order of a tree,
// the path rules, the load, creation and free hooks, two threads creating
// projects at once, and trees from a mod that loop, point out of range or
// nest too deep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game_records.h"
#include "guest/demo_ui_scenes.h"
#include "patches/ui_scene_flags.h"
#include "patches/ui_scene_registry.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "ui_scene_records.h"

using namespace scene_test;

namespace {

constexpr uint32_t kTreeArea = patch_test::kScratch;
constexpr uint32_t kTreeAreaSize = 0x80000;
constexpr uint32_t kProjectLoad = 0x0001A6D0, kCreateByKey = 0x002B4AC0, kCreateByPath = 0x002B47C0;
constexpr uint32_t kFreeProjectFile = 0x000184E0;

class SceneRegistry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override { ResetSceneRegistry(); }
    void TearDown() override { ResetSceneRegistry(); }

    static GuestFunction* Entry(uint32_t address) {
        GuestFunction* entry = LookupGuestFunction(address);
        EXPECT_NE(entry, nullptr);
        return entry;
    }
    // The hash registered for `address` equals that of `path`.
    static void ExpectPath(uint32_t address, const std::string& path) {
        const std::optional<uint64_t> hash = FindScenePathHash(address);
        ASSERT_TRUE(hash.has_value()) << path;
        EXPECT_EQ(*hash, ScenePathHash(path)) << path;
    }
    // A project file buffer in the regular heap (the free hook frees it).
    static uint32_t HeapBuffer(bool valid = true) {
        auto* block = static_cast<uint8_t*>(GuestHeap::Alloc(64));
        std::memset(block, 0, 64);
        const uint32_t buffer = HostToGuest(block);
        SetWord(buffer, valid ? kProjectFileMagic : 0x46495849);
        SetWord(buffer + kProjectMarkerOffset, kProjectMarker);
        return buffer;
    }

    SceneTreeBuilder tree {kTreeArea, kTreeAreaSize};
};

} // namespace

TEST_F(SceneRegistry, ATreeIsNamedByPathsAndRegisteredInTheGamesOrder) {
    // title: root cast "root" with children a (then its sibling b; a's child
    // c) and one cast without a name entry; the child node "sub" holds
    // "menu" with a second layer.
    const SceneRecord title = tree.Scene({{{"root", 1, -1}, {"a", 3, 2}, {"b"}, {"c", -1, 4}, {"x", -1, -1, false}}});
    const SceneRecord menu = tree.Scene({{{"bg"}}, {{"list", 1}, {"row"}}});
    const uint32_t root = tree.Node({{{"title", title.scene}}, {{"sub", NodeEntry {{{"menu", menu.scene}}, {}}}}});
    const uint32_t buffer = tree.Buffer();
    RegisterProjectScenes(GuestMemoryBase, tree.Project(root, buffer), "D:\\GAME\\csdFiles\\Sample.xncp");

    const std::string p = "csdFiles/Sample.xncp";
    const uint32_t child = Word(root + 16);
    const auto& t = title.casts[0];
    const auto& m = menu.casts;
    // The root cast (and its layer record), then later siblings before
    // earlier ones, each followed by its children.
    const std::vector<uint32_t> order = {root,    title.scene,    t[0],    title.layers[0], t[2],
                                         t[1],    t[4],           t[3],    child,           menu.scene,
                                         m[0][0], menu.layers[0], m[1][0], menu.layers[1],  m[1][1]};
    EXPECT_EQ(ProjectAddresses(buffer), order);
    ExpectPath(root, p);
    ExpectPath(title.scene, p + "/title");
    ExpectPath(t[0], p + "/title/root");
    ExpectPath(title.layers[0], p + "/title/root");
    ExpectPath(t[1], p + "/title/root/a");
    ExpectPath(t[2], p + "/title/root/b");
    ExpectPath(t[3], p + "/title/root/a/c");
    ExpectPath(t[4], p + "/title/root/a/"); // no cast-name entry: the prefix
    ExpectPath(child, p + "/sub");
    ExpectPath(menu.scene, p + "/sub/menu");
    ExpectPath(m[1][1], p + "/sub/menu/list/row");
    EXPECT_EQ(RegisteredSceneAddressCount(), order.size());
}

TEST_F(SceneRegistry, ThePathRules) {
    struct Case {
        const char* in;
        const char* normalised;
    };
    const Case cases[] = {
        {"D:\\GAME\\csdFiles\\Sample.xncp", "csdFiles/Sample.xncp"},
        {"D:\\GAME\\CSDFILES\\Sample.xncp", "D:/GAME/CSDFILES/Sample.xncp"}, // case-sensitive here
        {"csdFiles", "csdFiles"},                                            // not longer than 7: as it is
        {"a/csdFiles/x/csdFiles/y", "csdFiles/x/csdFiles/y"},                // the first occurrence
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseScenePath(c.in), c.normalised) << c.in;
    EXPECT_EQ(SanitiseSceneName("caf\xE9/\x80x\x7F"), "caf_/_x\x7F");
}

TEST_F(SceneRegistry, ANameByteWithTheTopBitSetBecomesAnUnderscore) {
    const SceneRecord scene = tree.Scene({{{"caf\xE9"}}});
    const uint32_t root = tree.Node({{{"m\xE9nu", scene.scene}}, {}});
    RegisterProjectScenes(GuestMemoryBase, tree.Project(root, tree.Buffer()), "csdFiles/Sample.xncp");
    ExpectPath(scene.scene, "csdFiles/Sample.xncp/m_nu");
    ExpectPath(scene.casts[0][0], "csdFiles/Sample.xncp/m_nu/caf_");
}

TEST_F(SceneRegistry, TheLoadHookRecordsCutsOrForgetsTheKeysPathThenRunsTheGameRoutine) {
    struct Case {
        const char* path;
        uint32_t key;
        const char* recorded; // null: the key has no path afterwards
    };
    const Case cases[] = {
        {"D:\\GAME\\csdFiles\\Sample.xncp", 7, "csdFiles/Sample.xncp"},
        {"D:\\GAME\\CSDFILES\\Sample.XNCP", 8, "CSDFILES/Sample.XNCP"}, // cut where the lower case matches
        {"D:\\GAME\\other\\Sample.xncp", 9, "D:/GAME/other/Sample.xncp"},
        {"D:\\GAME\\csdFiles\\Sample.bin", 7, nullptr}, // no ".xncp": the key is forgotten
    };
    for (const Case& c : cases) {
        const uint32_t record = tree.Alloc(8);
        SetWord(record, tree.String(c.path));
        SetWord(record + 4, c.key);
        uint32_t slot = 0;
        const X86Context ctx = CallGuestEntry(Entry(kProjectLoad), {record}, patch_test::kStackTop, 0, 0, 0, &slot);
        EXPECT_EQ(ctx.esp, slot + 4) << c.path;
        EXPECT_EQ(DemoUiLastLoadKey(GuestMemoryBase), c.key) << "the game routine ran for " << c.path;
        EXPECT_EQ(ProjectPathFor(c.key), c.recorded ? std::optional<std::string>(c.recorded) : std::nullopt) << c.path;
    }
    // A record without a path or key only runs the game routine.
    const uint32_t record = tree.Alloc(8);
    SetWord(record + 4, 11);
    CallGuestEntry(Entry(kProjectLoad), {record}, patch_test::kStackTop);
    EXPECT_EQ(ProjectPathFor(11), std::nullopt);
}

TEST_F(SceneRegistry, ThePointHookKeepsThePathAsGivenAndCreationTakesIt) {
    const SceneRecord scene = tree.Scene({{{"cast"}}});
    const uint32_t root = tree.Node({{{"hud", scene.scene}}, {}});
    const uint32_t buffer = tree.Buffer();
    const uint32_t project = tree.Project(root, buffer);
    X86Context ctx = MakeFreshContext();
    ctx.eax = 0x1234;
    ctx.ebp = tree.String("D:\\csdFiles\\Hud.XNCP");
    TrackCsdProjectPath(ctx, GuestMemoryBase);
    EXPECT_EQ(ProjectPathFor(0x1234), "D:\\csdFiles\\Hud.XNCP");
    ctx.ebp = tree.String("D:\\csdFiles\\Hud.bin"); // not a project: nothing changes
    TrackCsdProjectPath(ctx, GuestMemoryBase);
    EXPECT_EQ(ProjectPathFor(0x1234), "D:\\csdFiles\\Hud.XNCP");

    uint32_t slot = 0;
    ctx = CallGuestEntry(Entry(kCreateByKey), {0x1234}, patch_test::kStackTop, project, 0, 0, &slot);
    EXPECT_EQ(ctx.esp, slot + 8);
    EXPECT_EQ(ProjectPathFor(0x1234), std::nullopt) << "the creation moves the path out";
    ExpectPath(scene.casts[0][0], "csdFiles/Hud.XNCP/hud/cast"); // normalised when registered
    EXPECT_EQ(ProjectAddresses(buffer).size(), 4u);
}

TEST_F(SceneRegistry, ACreationHookWithoutProjectOrPathRunsTheGameRoutineAndRegistersNothing) {
    const SceneRecord scene = tree.Scene({{{"cast"}}});
    const uint32_t project = tree.Project(tree.Node({{{"s", scene.scene}}, {}}), tree.Buffer());
    const uint32_t path = tree.String("csdFiles/Sample.xncp");
    struct Case {
        uint32_t entry, ecx, argument;
    };
    for (const Case& c : {Case {kCreateByPath, 0, path}, Case {kCreateByPath, project, 0}, Case {kCreateByKey, 0, 5},
                          Case {kCreateByKey, project, 6}}) {
        uint32_t slot = 0;
        const X86Context ctx =
            CallGuestEntry(Entry(c.entry), {c.argument}, patch_test::kStackTop, c.ecx, 0, 0xEAEAEAEA, &slot);
        EXPECT_EQ(ctx.esp, slot + 8);
        EXPECT_EQ(ctx.eax, 0u) << "the game routine ran (and made nothing)";
        EXPECT_EQ(RegisteredSceneAddressCount(), 0u);
    }
    // With both, the path given is registered.
    CallGuestEntry(Entry(kCreateByPath), {path}, patch_test::kStackTop, project);
    ExpectPath(scene.casts[0][0], "csdFiles/Sample.xncp/s/cast");
}

TEST_F(SceneRegistry, AFirstRegistrationWinsAndFreeingRemovesEachAddressOnce) {
    const SceneRecord scene = tree.Scene({{{"cast"}}});
    const uint32_t root = tree.Node({{{"s", scene.scene}}, {}});
    const uint32_t buffer = HeapBuffer();
    const uint32_t project = tree.Project(root, buffer);
    RegisterProjectScenes(GuestMemoryBase, project, "csdFiles/First.xncp");
    RegisterProjectScenes(GuestMemoryBase, project, "csdFiles/Second.xncp");
    ExpectPath(scene.casts[0][0], "csdFiles/First.xncp/s/cast");
    EXPECT_EQ(ProjectAddresses(buffer).size(), 8u) << "every address listed twice";
    RecordScenePathHash(0x00AB0000, "outside any project");
    EXPECT_EQ(ProjectAddresses(0).size(), 0u);

    const uint64_t allocated = GuestHeap::RegularAllocatedBytes();
    uint32_t slot = 0;
    const X86Context ctx = CallGuestEntry(Entry(kFreeProjectFile), {buffer}, patch_test::kStackTop, 0, 0, 0, &slot);
    EXPECT_EQ(ctx.esp, slot + 8);
    EXPECT_EQ(ctx.ecx, buffer);
    EXPECT_LT(GuestHeap::RegularAllocatedBytes(), allocated) << "freed through the game's heap routine";
    EXPECT_EQ(RegisteredSceneAddressCount(), 1u);
    EXPECT_FALSE(FindScenePathHash(scene.scene).has_value());
    EXPECT_TRUE(ProjectAddresses(buffer).empty());
}

TEST_F(SceneRegistry, FreeingAnotherBlockChangesNoEntryButStillFreesIt) {
    const SceneRecord scene = tree.Scene({{{"cast"}}});
    const uint32_t root = tree.Node({{{"s", scene.scene}}, {}});
    for (bool magic : {false, true}) {
        ResetSceneRegistry();
        const uint32_t buffer = HeapBuffer(magic);
        if (magic) SetWord(buffer + kProjectMarkerOffset, 0); // "NXIF" without "nCPJ"
        RegisterProjectScenes(GuestMemoryBase, tree.Project(root, buffer), "csdFiles/Sample.xncp");
        const size_t registered = RegisteredSceneAddressCount();
        const uint64_t allocated = GuestHeap::RegularAllocatedBytes();
        uint32_t slot = 0;
        const X86Context ctx = CallGuestEntry(Entry(kFreeProjectFile), {buffer}, patch_test::kStackTop, 0, 0, 0, &slot);
        EXPECT_EQ(ctx.esp, slot + 8);
        EXPECT_LT(GuestHeap::RegularAllocatedBytes(), allocated);
        EXPECT_EQ(RegisteredSceneAddressCount(), registered);
    }
}

TEST_F(SceneRegistry, TheSynopsisSkipButtonIsSwitchedOffWhenRegistered) {
    const SceneRecord skip = tree.Scene({{{"button", 1}, {"captions"}}, {{"other"}}});
    const uint32_t enable = tree.Alloc(12);
    for (uint32_t i = 0; i < 3; ++i) SetWord(enable + 4 * i, 1);
    SetWord(skip.casts[0][0] + kSynopsisSkipWordOffset, enable);
    SetWord(skip.casts[0][1] + kSynopsisSkipWordOffset, enable + 4);
    SetWord(skip.casts[1][0] + kSynopsisSkipWordOffset, enable + 8);
    const uint32_t root = tree.Node({{{"SKIP", skip.scene}}, {}});
    RegisterProjectScenes(GuestMemoryBase, tree.Project(root, tree.Buffer()), "csdFiles/DemoSynopsis.xncp");
    EXPECT_EQ(Word(enable), 0u) << "csdfiles/demosynopsis.xncp/skip/button";
    EXPECT_EQ(Word(enable + 4), 0u) << "csdfiles/demosynopsis.xncp/skip/button/captions";
    EXPECT_EQ(Word(enable + 8), 1u) << "another cast keeps its word";
}

TEST_F(SceneRegistry, TreesThatLoopPointOutOfRangeOrNestTooDeepEnd) {
    // Casts: siblings in a loop, a cast its own child, indices past the end
    // and below -1, a chain of 70 nested casts, null arrays.
    std::vector<CastEntry> deep;
    for (int32_t i = 0; i < 70; ++i) deep.push_back({"d" + std::to_string(i), i + 1 < 70 ? i + 1 : -1, -1});
    const SceneRecord loops =
        tree.Scene({{{"r", 1, -1}, {"a", -1, 2}, {"b", 2, 1}}, {{"self", 0, 0}}, {{"far", 99, -5}}, deep});
    const SceneRecord empty = tree.Scene({{{"gone"}}});
    SetWord(empty.layers[0] + 4, 0); // no cast array
    const SceneRecord noTree = tree.Scene({{{"alone", 1, 1}, {"never"}}});
    SetWord(noTree.layers[0] + 12, 0); // no tree entries: the root alone
    // A node whose child array is the node itself, and a scene name of 0.
    const uint32_t root = tree.Node(
        {{{"loops", loops.scene}, {"empty", empty.scene}, {"notree", noTree.scene}}, {{"again", NodeEntry {}}}});
    SetWord(root + 16, root);
    SetWord(Word(root + 8) + 8, 0); // "empty" loses its name entry
    const uint32_t buffer = tree.Buffer();
    RegisterProjectScenes(GuestMemoryBase, tree.Project(root, buffer), "csdFiles/Mod.xncp");

    const std::string p = "csdFiles/Mod.xncp/loops/";
    ExpectPath(loops.casts[0][1], p + "r/a");
    ExpectPath(loops.casts[0][2], p + "r/b");
    ExpectPath(loops.casts[1][0], p + "self");
    ExpectPath(loops.casts[2][0], p + "far");
    std::string nested = p;
    for (int i = 0; i < 64; ++i) nested += "d" + std::to_string(i) + (i < 63 ? "/" : "");
    ExpectPath(loops.casts[3][63], nested);
    EXPECT_FALSE(FindScenePathHash(loops.casts[3][64]).has_value()) << "deeper than 64 is not walked";
    EXPECT_FALSE(FindScenePathHash(empty.scene).has_value());
    ExpectPath(noTree.casts[0][0], "csdFiles/Mod.xncp/notree/alone");
    EXPECT_FALSE(FindScenePathHash(noTree.casts[0][1]).has_value());
    // Each cast once per layer, each node once.
    const std::vector<uint32_t> listed = ProjectAddresses(buffer);
    // The root node, two named scenes; loops: three casts, one, one and 64,
    // each layer's record; notree: one cast and its layer record.
    EXPECT_EQ(listed.size(), 1u + 2 + (4 + 2 + 2 + 65) + 2);
}

TEST_F(SceneRegistry, TwoThreadsCreateAndFreeProjectsAtOnce) {
    constexpr int kRounds = 100;
    struct ThreadTrees {
        std::vector<uint32_t> projects, buffers, casts;
    };
    ThreadTrees trees[2];
    for (int t = 0; t < 2; ++t) {
        for (int r = 0; r < kRounds; ++r) {
            const SceneRecord scene = tree.Scene({{{"c" + std::to_string(r), 1}, {"k"}}});
            const uint32_t buffer = HeapBuffer();
            trees[t].projects.push_back(tree.Project(tree.Node({{{"s", scene.scene}}, {}}), buffer));
            trees[t].buffers.push_back(buffer);
            trees[t].casts.push_back(scene.casts[0][1]);
        }
    }
    const uint32_t path[2] = {tree.String("D:\\csdFiles\\Left.xncp"), tree.String("D:\\csdFiles\\Right.xncp")};
    std::atomic<int> wrong {0};
    auto run = [&](int t) {
        for (int r = 0; r < kRounds; ++r) {
            // The path recorded for a key of its own, then the creation by key.
            X86Context ctx = patch_test::ThreadContext(static_cast<uint32_t>(t + 1));
            const uint32_t key = 0x10000u * static_cast<uint32_t>(t + 1) + static_cast<uint32_t>(r);
            ctx.eax = key;
            ctx.ebp = path[t];
            TrackCsdProjectPath(ctx, GuestMemoryBase);
            patch_test::Call(LookupGuestFunction(kCreateByKey), ctx, {key}, trees[t].projects[r]);
            const std::string name = t == 0 ? "Left" : "Right";
            const auto hash = FindScenePathHash(trees[t].casts[r]);
            if (!hash || *hash != ScenePathHash("csdFiles/" + name + ".xncp/s/c" + std::to_string(r) + "/k")) ++wrong;
            if (ProjectAddresses(trees[t].buffers[r]).size() != 5) ++wrong;
            if (r % 2) patch_test::Call(LookupGuestFunction(kFreeProjectFile), ctx, {trees[t].buffers[r]});
        }
    };
    std::thread left(run, 0), right(run, 1);
    left.join();
    right.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(RegisteredSceneAddressCount(), 2u * (kRounds / 2) * 5);
}
