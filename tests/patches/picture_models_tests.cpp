// Picture models: the table's pair selected for a known model and part
// around the object draw, and the four-vertex mesh widened by it for the
// image's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <xxhash.h>

#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "patches/picture_models.h"

using namespace patch_test;
using namespace picture_model;

namespace {

// Checks the picture-model patch on records laid by hand in guest scratch memory. One half runs
// the object-draw hook and reads PictureModelScale from inside the scripted draw, since the pair
// is set only while that draw runs. The other half points PictureModelScale at a pair itself,
// calls the mesh hooks and reads the vertices and radius back from guest memory. Both depend on
// globals, the pair pointer and the aspect ratio, so the fixture resets or restores them around
// each test. Scaling rewrites the mesh in place, so a fresh mesh is laid before each run.
constexpr uint32_t kObject = kScratch + 0x100;
constexpr uint32_t kModelRecord = kScratch + 0x200;
constexpr uint32_t kNames = kScratch + 0x400;
constexpr uint32_t kPart = kScratch + 0x300;
constexpr uint32_t kDrawArg = kScratch + 0x800;
constexpr uint32_t kMeshRecord = kScratch + 0x900;
constexpr uint32_t kMeshDataRecord = kScratch + 0xA00;
constexpr uint32_t kPositionData = kScratch + 0xB00;

float F(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
void SetText(uint32_t address, const std::string& text) {
    // The extra byte copies the terminating zero, so a shorter text laid over a longer one still
    // ends correctly.
    std::memcpy(GuestMemoryBase + address, text.c_str(), text.size() + 1);
}

// Each test starts with zeroed scratch memory and no selected pair. The aspect ratio is
// process-wide, so the value found at the start is put back for later tests.
class PictureModels : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetStandIns();
        Zero(kScratch, 0x2000);
        savedAspect_ = AspectParams::aspectRatio;
        PictureModelScale = nullptr;
    }
    void TearDown() override {
        AspectParams::aspectRatio = savedAspect_;
        PictureModelScale = nullptr;
        ResetStandIns();
    }
    float savedAspect_ = 0;
};

// A picture-model object: kind 4, model with `count` names, name `index`
// set to `name`, part `part`.
void LayObject(int32_t kind, uint32_t count, int32_t index, const std::string& name, const std::string& part) {
    SetWord(kObject + kKind, uint32_t(kind));
    SetWord(kObject + kModel, kModelRecord);
    SetWord(kObject + kNameIndex, uint32_t(index));
    SetWord(kModelRecord + kModelWord, 1);
    SetWord(kModelRecord + kNameList, kNames);
    SetWord(kNames + kNameCount, count);
    // The name is written at whatever index the case asks for, even one the list's count does not
    // cover. With count 1 and index 3 a matching name therefore does sit in memory, and only the
    // range check can refuse it. The bound of 8 keeps a stray index from writing elsewhere.
    if (index >= 0 && index < 8) SetText(kNames + kNameEntrySize * uint32_t(index) + kNameText, name);
    SetText(kPart, part);
    SetWord(kObject + kPartName, kPart);
    SetWord(kObject + kPartNameLength, uint32_t(part.size()));
}

// The pair the object draw saw (0, 0 for none).
std::pair<float, float> SelectedDuringDraw() {
    std::pair<float, float> seen {0, 0};
    ScriptStandIn(0x0001FE00, [&](X86Context&, uint8_t*) {
        // The pointer is read during the draw because it is null again once the hook returns. If
        // nothing was selected, seen keeps its 0, 0.
        if (PictureModelScale) seen = {PictureModelScale[0], PictureModelScale[1]};
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    Call(&SelectPictureModelScale, ctx, {}, kObject);
    EXPECT_EQ(StandInCallCount(0x0001FE00), 1u);
    // Must follow the call count check and precede the next case, which again expects exactly one
    // call.
    ResetStandIns();
    EXPECT_EQ(PictureModelScale, nullptr) << "cleared after";
    return seen;
}

TEST_F(PictureModels, TheTableRowIsSelectedForAKnownModelAndPart) {
    // The table's hashes are XXH3-64 of the part names.
    EXPECT_EQ(PictureModelScaleTable()[0].partHash, XXH3_64bits("picture", 7));
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t count;
        int32_t index;
        const char* name;
        const char* part;
        std::pair<float, float> pair;
    };
    // Valid indexes run from 2 to count + 1: a list of one name accepts only 2, a list of two
    // accepts 2 and 3. Each refused row differs from an accepted one in the kind, index, model or
    // part, so it shows which condition turned it away.
    const Case cases[] = {
        {"picture", 4, 1, 2, "demo_picture.xno", "picture", {1.6f, 1.1f}},
        {"second part", 4, 1, 2, "demo_picture.xno", "board", {1.3f, 1.2f}},
        {"another model, first name of two", 4, 2, 2, "demo_gallery.xno", "banner", {2.2f, 1.2f}},
        {"another model, second name of two", 4, 2, 3, "demo_gallery.xno", "plaque", {1.2f, 1.1f}},
        {"a part of the other model", 4, 1, 2, "demo_picture.xno", "banner", {0, 0}},
        {"unknown part", 4, 1, 2, "demo_picture.xno", "frame", {0, 0}},
        {"unknown model", 4, 1, 2, "other.xno", "picture", {0, 0}},
        {"index below 2", 4, 1, 1, "demo_picture.xno", "picture", {0, 0}},
        {"index past the list", 4, 1, 3, "demo_picture.xno", "picture", {0, 0}},
        {"another kind", 3, 1, 2, "demo_picture.xno", "picture", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears everything below kDrawArg, so a name left at another index by an earlier case
        // cannot match.
        Zero(kScratch, 0x800);
        LayObject(c.kind, c.count, c.index, c.name, c.part);
        const auto seen = SelectedDuringDraw();
        EXPECT_FLOAT_EQ(seen.first, c.pair.first);
        EXPECT_FLOAT_EQ(seen.second, c.pair.second);
    }
}

// A flat quad 2 wide, 1 high in y (z flat), radius 1.
void LayMesh(int32_t count = 4) {
    SetWord(kDrawArg + kMesh, kMeshRecord);
    SetWord(kMeshRecord + kMeshVertexCount, uint32_t(count));
    SetWord(kMeshRecord + kMeshKind, 1);
    SetWord(kMeshRecord + kMeshData, kMeshDataRecord);
    SetF(kMeshDataRecord + kRadius, 1.0f);
    SetWord(kMeshDataRecord + kPositions, kPositionData);
    const float xs[4] = {-1, 1, -1, 1}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    // All four vertices are laid whatever the count says, three floats or 12 bytes each, so vertex
    // 1 can be read back even for a mesh that claims three.
    for (uint32_t i = 0; i < 4; ++i) {
        SetF(kPositionData + 12 * i, xs[i]);
        SetF(kPositionData + 12 * i + 4, ys[i]);
        SetF(kPositionData + 12 * i + 8, 3.0f);
    }
}

TEST_F(PictureModels, TheMeshIsWidenedForTheImagesShape) {
    struct Case {
        float aspect;
        float pairX, pairY;
        float sx;
    };
    // The x factor is the pair's, scaled by the aspect over 16:9 and never below 1. At 4:3, 1.6 *
    // 0.75 = 1.2; at 21:9, 1.6 * 1.3125 = 2.1; at 4:3, 1.3 * 0.75 = 0.975 is raised to 1. An
    // aspect of 0 leaves the pair's 1.3 as it is.
    const Case cases[] = {{4.0f / 3.0f, 1.6f, 1.1f, 1.2f},
                          {16.0f / 9.0f, 1.6f, 1.1f, 1.6f},
                          {21.0f / 9.0f, 1.6f, 1.1f, 2.1f},
                          {4.0f / 3.0f, 1.3f, 1.1f, 1.0f},
                          {0.0f, 1.3f, 1.1f, 1.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aspect << " " << c.pairX);
        AspectParams::aspectRatio = c.aspect;
        LayMesh();
        const float pair[2] = {c.pairX, c.pairY};
        PictureModelScale = pair;
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(&ScalePictureModelThenDraw, ctx, {kDrawArg});
        // The pointer refers to the loop's local array, so it is cleared before that array goes
        // out of scope.
        PictureModelScale = nullptr;
        // Only the return address is popped; the argument stays for the caller to remove.
        EXPECT_EQ(ctx.esp, entry + 4);
        EXPECT_EQ(StandInCallCount(0x0029EB20), 1u);
        ResetStandIns();
        // Vertex 1 starts at x = 1, so its new x is the factor itself.
        EXPECT_FLOAT_EQ(F(kPositionData + 12), c.sx);          // x of vertex 1
        EXPECT_FLOAT_EQ(F(kPositionData + 4), 0.5f * c.pairY); // y, the flatter axis
        EXPECT_FLOAT_EQ(F(kPositionData + 8), 3.0f);           // z stays
        // The radius starts at 1 and grows by the larger factor: in the fourth case x stays at 1,
        // so the y factor 1.1 decides it.
        EXPECT_FLOAT_EQ(F(kMeshDataRecord + kRadius), std::max(c.sx, c.pairY));
    }
}

// The two model passes scale the mesh once, then draw it through the model
// draw's own routine, which sees the scaled mesh; its result stays in eax.
TEST_F(PictureModels, TheModelPassesScaleOnceThenDraw) {
    AspectParams::aspectRatio = 16.0f / 9.0f;
    for (GuestFunction* pass : {&ScalePictureModelThenDrawFirstPass, &ScalePictureModelThenDrawSecondPass}) {
        LayMesh();
        const float pair[2] = {1.6f, 1.1f};
        PictureModelScale = pair;
        float drawnX = 0;
        uint32_t drawnObject = 0;
        // Reading x inside the draw proves the scaling came first; reading it afterwards alone
        // would not show the order.
        ScriptStandIn(0x0029EB20, [&](X86Context& c, uint8_t* base) {
            drawnX = GuestLoad<float>(base, kPositionData + 12);
            drawnObject = GuestArg(c, base, 0);
            return 7u;
        });
        X86Context ctx = ThreadContext(0);
        const uint32_t entry = Call(pass, ctx, {kDrawArg});
        PictureModelScale = nullptr;
        EXPECT_EQ(ctx.esp, entry + 4); // cdecl
        EXPECT_EQ(ctx.eax, 7u);
        EXPECT_EQ(StandInCallCount(0x0029EB20), 1u);
        EXPECT_EQ(drawnObject, kDrawArg);
        EXPECT_FLOAT_EQ(drawnX, 1.6f);
        // A second scaling would give 1.6 * 1.6 = 2.56 here.
        EXPECT_FLOAT_EQ(F(kPositionData + 12), 1.6f) << "scaled once";
        ResetStandIns();
    }
}

TEST_F(PictureModels, OtherMeshesOrNoPairStayAsTheyAre) {
    AspectParams::aspectRatio = 16.0f / 9.0f;
    const float pair[2] = {1.6f, 1.1f};
    // Each case lacks one condition: four vertices without a pair, then a pair with three
    // vertices. The aspect is 16:9, so a wrongly applied pair would show as x = 1.6.
    for (const auto& [count, selected] : {std::pair {4, false}, std::pair {3, true}}) {
        LayMesh(count);
        PictureModelScale = selected ? pair : nullptr;
        ScalePictureModel(kDrawArg, GuestMemoryBase);
        EXPECT_FLOAT_EQ(F(kPositionData + 12), 1.0f);
        EXPECT_FLOAT_EQ(F(kMeshDataRecord + kRadius), 1.0f);
    }
}

} // namespace
