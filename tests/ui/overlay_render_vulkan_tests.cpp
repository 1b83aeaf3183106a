// The overlay helpers drawn through the UI pipelines and shaders on lavapipe
// (validation on, an X server of its own), as the render thread's DrawImGui
// draws them, and compared with golden images checked in beside this file.
// Set TW_UPDATE_GOLDEN_IMAGES=1 to write the images anew (then look at them
// before committing).
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gpu/aspect_ratio.h"
#include "gpu/texture_loader.h"
#include "support/golden_image.h"
#include "ui/imgui_utils.h"
#include "ui/ui_font_atlas.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

namespace fs = std::filesystem;

namespace {

// Draws two scenes of overlay helpers into offscreen frames, reads the texels back and compares
// each whole picture with a stored PNG. The fixture first brings up the device and UI through the
// harness, then readies the arrow texture and looks up the font. A test sets UiScale, begins a UI
// frame, queues its draw calls and ends with Render, which returns the texels to check. UiScale is
// shared by the whole process, so the fixture puts it back after each test.
const fs::path kGoldenFolder = fs::path(TW_TEST_SOURCE_DIR) / "tests/ui/golden";

void ExpectMatchesGolden(const std::vector<uint32_t>& texels, int width, int height, const std::string& name) {
    ExpectMatchesGoldenIn(kGoldenFolder, texels, width, height, name);
}

class OverlayRenderTest : public ui_draw_harness::Harness<VulkanDeviceTest> {
protected:
    void SetUp() override {
        Harness::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the texture and font are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        oldScale = UiScale;
        // The arrow texture as DrawImGui leaves it before its first draw.
        ASSERT_NE(ArrowTexture, nullptr);
        // The barrier goes straight onto the command list, so the layout stored in the texture
        // object has to be set by hand afterwards; otherwise the two would disagree at the first
        // draw.
        Run([&](plume::RenderCommandList* l) {
            l->barriers(plume::RenderBarrierStage::GRAPHICS,
                        {ArrowTexture->image.ownedTexture, plume::RenderTextureLayout::SHADER_READ});
        });
        ArrowTexture->image.layout = plume::RenderTextureLayout::SHADER_READ;
        font = FindUiFont(ImGui::GetIO().Fonts, kUiFontFile);
        ASSERT_NE(font, nullptr);
    }

    void TearDown() override {
        UiScale = oldScale;
        Harness::TearDown();
    }

    std::vector<uint32_t> Render(const plume::RenderColor& clear) {
        // Closes the frame begun by BeginUiFrame and builds the draw data, which stays valid only
        // until the next frame starts. Each call therefore needs its own BeginUiFrame.
        ImGui::Render();
        return DrawUi(*ImGui::GetDrawData(), clear);
    }

    // TearDown runs even when SetUp returns early, and then writes this initial value to UiScale.
    float oldScale = 1.0f;
    ImFont* font = nullptr;
};

// One pixel of a B8G8R8A8 read-back as RGB bytes.
struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint32_t>& texels, int width, int x, int y) {
    // Rows are tightly packed, width texels each, and x and y are not range-checked.
    const uint32_t t = texels[size_t(y) * width + x];
    // Blue is the lowest byte of the word: 0xFF102030 gives r 0x10, g 0x20, b 0x30.
    return {int(t >> 16 & 0xFF), int(t >> 8 & 0xFF), int(t & 0xFF)};
}

TEST_F(OverlayRenderTest, InitLoadsTheArrowImageIntoATexture) {
    EXPECT_EQ(ArrowTexture->image.width, 48u);
    EXPECT_EQ(ArrowTexture->image.height, 48u);
    EXPECT_NE(ArrowTexture->image.ownedTexture, nullptr);
    // A second start-up replaces it.
    const GuestTexture* first = ArrowTexture.get();
    log += CaptureLog([] { ImGuiUtils::Init(); });
    ASSERT_NE(ArrowTexture, nullptr);
    EXPECT_NE(ArrowTexture.get(), first);
}

TEST_F(OverlayRenderTest, PanelsTextArrowsAndVersionLabelAt1280x720) {
    constexpr int kWidth = 1280, kHeight = 720;
    UiScale = 1.5f;
    BeginUiFrame(kWidth, kHeight);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float s = UiScale;
    // A half-open panel and an open one, with text of both styles.
    DrawContainer(list, ImVec2(60, 120), ImVec2(600, 600), s, 0.5f);
    DrawContainer(list, ImVec2(680, 120), ImVec2(1220, 600), s, 1.0f);
    DrawTextWithUnderlay(font, 27, ImVec2(720, 160), IM_COL32(255, 255, 255, 255), "Underlay: Options", 2, 1,
                         IM_COL32(0, 0, 0, 255));
    DrawTextWithUnderlay(font, 27, ImVec2(720, 210), IM_COL32(255, 220, 120, 255), "Translucent underlay", 1.5f, 1,
                         IM_COL32(0, 0, 0, 127));
    DrawTextWithOutline(font, 27, ImVec2(720, 260), IM_COL32(204, 204, 204, 255), "Outline: Select", 4,
                        IM_COL32(0, 0, 0, 255));
    DrawTextWithOffsetOutline(list, font, 27, ImVec2(720, 310), IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255),
                              "Offset outline", 2, 0, 0);
    DrawTextWithUnderlay(font, 27, ImVec2(720, 360), IM_COL32(255, 255, 255, 255), "\u30AA\u30D7\u30B7\u30E7\u30F3", 3,
                         0.5f, IM_COL32(0, 0, 0, 255));
    ScrollArrowState arrows;
    // Only one frame is drawn, so both alphas are preset to full for the brightness checks below.
    arrows.upAlpha = arrows.downAlpha = 1.0f;
    DrawScrollArrows(ImVec2(1180, 140), ImVec2(1180, 580), 15 * s, arrows, true, true);
    DrawVersionString(font, IM_COL32(255, 255, 255, 70));
    const std::vector<uint32_t> got = Render({0.25f, 0.3f, 0.2f, 1.0f});

    // The open panel's fill: (0, 0, 80, 220) over the clear colour.
    const Rgb fill = At(got, kWidth, 950, 500);
    // a is about 0.863, so red should be near 63.75 x 0.137 = 8.7 and blue near 69 + 7 = 76; the
    // tolerance of 2 absorbs rounding.
    const float a = 220 / 255.0f;
    EXPECT_NEAR(fill.r, 0.25f * 255 * (1 - a), 2);
    EXPECT_NEAR(fill.b, 80 * a + 0.2f * 255 * (1 - a), 2);
    // The half-open panel covers only its middle half.
    EXPECT_EQ(At(got, kWidth, 150, 400).g, At(got, kWidth, 5, 5).g);
    // The panel spans x 60 to 600, so its middle half is 195 to 465: x 150 is still clear colour,
    // while 330 is the centre.
    EXPECT_NEAR(At(got, kWidth, 330, 400).b, fill.b, 2);
    // The arrows' middles are bright.
    EXPECT_GT(At(got, kWidth, int(1180 + 7.5f * s), int(140 + 9 * s)).r, 200);
    EXPECT_GT(At(got, kWidth, int(1180 + 7.5f * s), int(580 - 9 * s)).r, 200);
    // The pixel checks above do not depend on the stored image, so they still hold a newly written
    // one to account.
    ExpectMatchesGolden(got, kWidth, kHeight, "overlay_panels_1280x720.png");
}

TEST_F(OverlayRenderTest, AJapaneseAnnotatedParagraph) {
    constexpr int kWidth = 640, kHeight = 240;
    UiScale = 1.0f;
    BeginUiFrame(kWidth, kHeight);
    DrawContainer(ImGui::GetBackgroundDrawList(), ImVec2(10, 10), ImVec2(630, 230), 1.0f, 1.0f);
    // This callback is given no size, so its 22 has to match the size passed to DrawAnnotatedText;
    // the annotation callback receives its own.
    const auto line = [&](const char* text, ImVec2 pos) {
        DrawTextWithUnderlay(font, 22, pos, IM_COL32(255, 255, 255, 255), text, 3, 0.5f, IM_COL32(0, 0, 0, 255));
    };
    const auto annotation = [&](const char* text, float size, ImVec2 pos) {
        DrawTextWithUnderlay(font, size, pos, IM_COL32(255, 255, 255, 255), text, 3, 0.5f, IM_COL32(0, 0, 0, 255));
    };
    // Brackets in the string pair a piece of text with its reading, as [text:reading]. The
    // position (320, 120) is the centre of the 640x240 picture.
    DrawAnnotatedText(font, 22, 560, ImVec2(320, 120), 5,
                      "[\u8A2D\u5B9A:\u305B\u3063\u3066\u3044]\u3092\u4FDD\u5B58\u3057\u307E\u3057\u305F\u3002"
                      "\u3000\u6B21\u56DE\u306E[\u8D77\u52D5:\u304D\u3069\u3046]\u304B\u3089\u65B0\u3057\u3044"
                      "\u8A2D\u5B9A\u304C\u4F7F\u308F\u308C\u307E\u3059\u3002\u3000\u30B2\u30FC\u30E0\u3092"
                      "\u7D42\u4E86\u3057\u3066\u3082\u3088\u308D\u3057\u3044\u3067\u3059\u304B\uFF1F",
                      line, annotation, true);
    const std::vector<uint32_t> got = Render({0.1f, 0.1f, 0.1f, 1.0f});
    ExpectMatchesGolden(got, kWidth, kHeight, "overlay_annotated_japanese.png");
}

} // namespace
