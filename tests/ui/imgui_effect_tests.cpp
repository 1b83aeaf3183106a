// The draw effects' block pool and how a draw list's effects become the UI
// push-constant bytes: blocks handed out in order, again from the first each
// frame without being cleared, never moved by growth; every effect's bytes
// at their offsets, ImGui's reset ignored, and only changed bytes pushed.
#include "ui/imgui_effect_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "support/recording_render_backend.h"
#include "ui/ui_push_constants.h"

using namespace recording;

namespace {

void RealCallback(const ImDrawList*, const ImDrawCmd*) {
}

// An ImGui context with a 640x480 display, inside a frame.
class ImGuiFrame : public testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGuiIO& io = ImGui::GetIO();
        // NewFrame needs the display size, the time step and built fonts beforehand, as no
        // platform or renderer backend supplies them here.
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60;
        io.Fonts->Build();
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    // Starts a frame with an empty background list and the pool back at its first block. Commands
    // found by Callbacks() before this are gone, while block pointers stay readable and can be
    // handed out a second time.
    void NextFrame() {
        ImGui::EndFrame();
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
    }

    // The callbacks on the background draw list, in order.
    static std::vector<const ImDrawCmd*> Callbacks() {
        // These point into the list's own buffer, which can move when a command is added, so call
        // this again after further callbacks.
        std::vector<const ImDrawCmd*> found;
        for (const ImDrawCmd& command : ImGui::GetBackgroundDrawList()->CmdBuffer) {
            // ImGui puts ordinary commands without a callback between them; those are skipped.
            if (command.UserCallback) found.push_back(&command);
        }
        return found;
    }
};

TEST_F(ImGuiFrame, BlocksAreHandedOutInOrderAndAgainFromTheFirstEachFrame) {
    // A braced list is evaluated left to right, so blocks[0] is the first block handed out.
    float* blocks[3] = {AddImGuiEffectCallback(ImGuiEffect::Gradient), AddImGuiEffectCallback(ImGuiEffect::Origin),
                        AddImGuiEffectCallback(ImGuiEffect::Pipeline)};
    EXPECT_EQ(std::set<float*>(blocks, blocks + 3).size(), 3u);
    // Each effect's callback value, with its block as the user data itself.
    const std::vector<const ImDrawCmd*> callbacks = Callbacks();
    ASSERT_EQ(callbacks.size(), 3u);
    const ImGuiEffect effects[3] = {ImGuiEffect::Gradient, ImGuiEffect::Origin, ImGuiEffect::Pipeline};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(callbacks[i]->UserCallback, ImGuiEffectCallback(effects[i]));
        EXPECT_EQ(callbacks[i]->UserCallbackData, blocks[i]);
    }
    for (int i = 0; i < 8; ++i) blocks[0][i] = float(i + 1);

    NextFrame();
    float* again = AddImGuiEffectCallback(ImGuiEffect::Scale);
    EXPECT_EQ(again, blocks[0]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(again[i], float(i + 1)) << "blocks are not cleared between frames";
    // The effect has no say in the choice: this Scale gets the block that Origin had in the frame
    // before.
    EXPECT_EQ(AddImGuiEffectCallback(ImGuiEffect::Scale), blocks[1]);
}

TEST_F(ImGuiFrame, GrowthLeavesHandedOutBlocksInPlace) {
    std::vector<float*> early;
    for (int i = 0; i < 3; ++i) {
        early.push_back(AddImGuiEffectCallback(ImGuiEffect::Outline));
        // The marks 100, 101 and 102 are read back through these same pointers after the growth.
        early.back()[0] = float(100 + i);
    }
    std::set<uintptr_t> starts;
    // Addresses are kept as integers in a sorted set, because the distance between pointers into
    // separate allocations is undefined.
    for (float* block : early) starts.insert(reinterpret_cast<uintptr_t>(block));
    const float zero[8] = {};
    for (int i = 0; i < 5000; ++i) {
        float* block = AddImGuiEffectCallback(ImGuiEffect::Outline);
        ASSERT_EQ(std::memcmp(block, zero, kImGuiEffectBlockBytes), 0) << "a new block is zero-filled";
        // Marks the last float: a later block sharing these bytes would fail the zero check.
        block[7] = 1.0f;
        starts.insert(reinterpret_cast<uintptr_t>(block));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(early[i][0], float(100 + i));
    // 5,003 blocks, none overlapping another.
    ASSERT_EQ(starts.size(), 5003u);
    // In sorted order, a gap of at least one block size between neighbours rules out overlap for
    // every pair.
    for (auto it = starts.begin(), next = std::next(it); next != starts.end(); ++it, ++next) {
        ASSERT_GE(*next - *it, kImGuiEffectBlockBytes);
    }
    const std::vector<const ImDrawCmd*> callbacks = Callbacks();
    ASSERT_EQ(callbacks.size(), 5003u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(callbacks[i]->UserCallbackData, early[i]);
}

// Little-endian bytes of floats and words written at an offset.
template <typename T, size_t N>
void Put(uint8_t* bytes, size_t offset, const T (&values)[N]) {
    // The array's length comes from the braces, so {5.0f, 6.0f} at offset 56 fills bytes 56 to 63.
    // The caller must keep offset plus size within the buffer.
    std::memcpy(bytes + offset, values, sizeof values);
}

TEST_F(ImGuiFrame, ADrawListOfEveryEffectAndImGuisResetGivesThePushConstantBytes) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    const float gradient[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    const uint32_t colours[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    float* block = AddImGuiEffectCallback(ImGuiEffect::Gradient);
    // The block holds four floats of bounds in bytes 0 to 15 and four colour words in bytes 16 to
    // 31, the same places they take in the constants.
    std::memcpy(block, gradient, 16);
    std::memcpy(block + 4, colours, 16);
    const uint32_t modifier = 7;
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ShaderModifier), &modifier, 4);
    // This second reset follows two effects: had it cleared the state, the colours and the
    // modifier would be missing from the bytes compared below.
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    block = AddImGuiEffectCallback(ImGuiEffect::Origin);
    block[0] = 5, block[1] = 6;
    block = AddImGuiEffectCallback(ImGuiEffect::Scale);
    block[0] = 7, block[1] = 8;
    // Bounds shares bytes 0 to 15 with Gradient and the later one wins; in the other order they
    // would read 1, 2, 3, 4.
    block = AddImGuiEffectCallback(ImGuiEffect::Bounds);
    block[0] = 9, block[1] = 10, block[2] = 11, block[3] = 12;
    AddImGuiEffectCallback(ImGuiEffect::Outline)[0] = 13.5f;
    block = AddImGuiEffectCallback(ImGuiEffect::ProceduralOrigin);
    block[0] = 14, block[1] = 15;
    reinterpret_cast<uint8_t*>(AddImGuiEffectCallback(ImGuiEffect::Pipeline))[0] = 1;

    UiDrawState state = StartUiDrawState(640, 480);
    // Applied in list order, since later effects overwrite earlier ones. ImGui's reset also
    // returns true, which leaves the caller nothing to run.
    for (const ImDrawCmd* command : Callbacks()) EXPECT_TRUE(ApplyImGuiDrawCallback(*command, state));

    // The block as laid out for the shaders, written here offset by offset.
    uint8_t want[84] = {};
    Put(want, 0, {9.0f, 10.0f, 11.0f, 12.0f}); // −5 replaced −1's bounds
    Put(want, 16, colours);                    // −1's colours stay
    Put(want, 32, {modifier});
    // Bytes 36 to 39 stay zero: they hold the texture word, which SetUiDrawTexture writes and no
    // effect here touches.
    Put(want, 40, {640.0f, 480.0f});
    Put(want, 48, {1.0f / 640, 1.0f / 480});
    Put(want, 56, {5.0f, 6.0f});
    Put(want, 64, {7.0f, 8.0f});
    Put(want, 72, {14.0f, 15.0f});
    Put(want, 80, {13.5f});
    EXPECT_EQ(std::memcmp(&state.constants, want, sizeof want), 0);
    EXPECT_TRUE(state.additive);

    // A callback of real code is the caller's to run.
    list->AddCallback(&RealCallback, nullptr);
    EXPECT_FALSE(ApplyImGuiDrawCallback(*Callbacks().back(), state));
    EXPECT_EQ(std::memcmp(&state.constants, want, sizeof want), 0);
}

TEST(UiDrawState, StartsWithTheDisplayAndUnitScaleAndPushesOnlyChangedBytes) {
    std::shared_ptr<RecordingState> recording = MakeRecordingState();
    auto renderInterface = CreateRecordingInterface(recording);
    auto device = renderInterface->createDevice();
    auto queue = device->createCommandQueue(plume::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    plume::RenderPushConstantRange range {0, 2, 0, kUiPushConstantBytes, plume::RenderShaderStageFlag::VERTEX};
    plume::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    list->begin();
    list->setGraphicsPipelineLayout(layout.get());

    UiDrawState state = StartUiDrawState(800, 600);
    uint8_t start[84] = {};
    Put(start, 40, {800.0f, 600.0f, 1.0f / 800, 1.0f / 600});
    Put(start, 64, {1.0f, 1.0f});
    EXPECT_EQ(std::memcmp(&state.constants, start, sizeof start), 0);
    EXPECT_FALSE(state.additive);
    PushPendingUiConstants(list.get(), state); // the whole block, once

    const float same[2] = {0, 0};
    // The origin is already 0, 0 in the start state, so the bytes compare equal and the next push
    // call records nothing.
    ApplyImGuiEffect(ImGuiEffect::Origin, same, state); // changes nothing
    SetUiDrawTexture(0, false, state);                  // nor does this
    PushPendingUiConstants(list.get(), state);
    const float origin[2] = {3, 4};
    ApplyImGuiEffect(ImGuiEffect::Origin, origin, state);
    PushPendingUiConstants(list.get(), state);
    SetUiDrawTexture(9, true, state);
    PushPendingUiConstants(list.get(), state);
    const float outline = 2;
    const uint8_t additive[4] = {1, 0, 0, 0};
    ApplyImGuiEffect(ImGuiEffect::Outline, &outline, state);
    ApplyImGuiEffect(ImGuiEffect::Pipeline, additive, state); // not a push-constant change
    // The reset needs no data, and it leaves additive set, as the last check shows.
    ApplyImGuiEffect(ImGuiEffect::ResetRenderState, nullptr, state);
    PushPendingUiConstants(list.get(), state);
    list->end();

    const auto pushes = CallsOf<call::SetGraphicsPushConstants>(Recorded(*list).Calls());
    // Five calls of PushPendingUiConstants give four pushes, because the second call found nothing
    // changed.
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_EQ(pushes[0]->offset, 0u);
    EXPECT_EQ(pushes[0]->data, std::vector<uint8_t>(start, start + 84));
    EXPECT_EQ(pushes[1]->offset, 56u);
    EXPECT_EQ(pushes[1]->data.size(), 8u);
    EXPECT_EQ(std::memcmp(pushes[1]->data.data(), origin, 8), 0);
    EXPECT_EQ(pushes[2]->offset, 36u);
    // The texture word is the index with the flag in its top bit: 9 and true give 0x80000009.
    const uint32_t index = 9 | 0x80000000u;
    EXPECT_EQ(pushes[2]->data, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&index),
                                                    reinterpret_cast<const uint8_t*>(&index) + 4));
    // Of the three effects before this push, Outline alone changed the constants, so its 4 bytes
    // are the whole push.
    EXPECT_EQ(pushes[3]->offset, 80u);
    EXPECT_EQ(pushes[3]->data.size(), 4u);
    EXPECT_TRUE(state.additive);
}

} // namespace
