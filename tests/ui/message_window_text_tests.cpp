// Every message-window text of the UI text table, in the six languages, at
// 1280x720 and 640x480, laid out by the window with the program's own font
// atlas: the text scale stays in 0.5..1 and every glyph of the text lies in
// the panel; Japanese blocks of an odd and an even number of lines sit 8
// and 1.5 design units lower than the default place. Texts that need the
// 0.5 floor are listed in the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <iostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "locale/locale.h"
#include "locale/locale_table.h"
#include "support/scoped_setting.h"
#include "ui/annotated_text.h"
#include "ui/message_window.h"
#include "ui_component_frames.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

std::vector<std::string> MessageKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, texts] : GetLocaleTable())
        if (key.find("_Message_") != std::string_view::npos) keys.emplace_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

class MessageWindowTextTest : public UiComponentFrames {
protected:
    void SetUp() override {
        UiComponentFrames::SetUp();
        MessageWindow::Close();
        MessageWindow::State.Active = false;
        MessageWindow::Init();
        SetMessageWindowCuePlayer([](X86Context*, const char*) {});
    }
    void TearDown() override {
        MessageWindow::Close();
        SetMessageWindowCuePlayer(nullptr);
        UiComponentFrames::TearDown();
    }

    // Opens `text` and draws until it is fully open; the smallest and
    // largest corners of the white glyphs drawn in the last frame.
    void Show(const std::string& text, ImVec2& min, ImVec2& max) {
        int result = -1;
        const std::vector<std::string> buttons {Localise("Common_Yes"), Localise("Common_No")};
        Frame(kDt, [&] { MessageWindow::Open(text, &result, buttons, 0, 1, false, false, 0); });
        for (int i = 0; i < 25; ++i) Frame(kDt, [] { MessageWindow::Draw(nullptr); });
        ASSERT_EQ(MessageWindow::State.OpenFactor, 1.0f);
        min = ImVec2(FLT_MAX, FLT_MAX);
        max = ImVec2(-FLT_MAX, -FLT_MAX);
        // The text is drawn before the buttons; stop at the first label,
        // whose top lies on the slot row.
        const float labelsTop = display_.y - 200 * UiScale;
        for (const ImDrawVert& v : Vertices()) {
            if (v.col != kWhite || v.pos.y >= labelsTop) continue;
            min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
            max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
        }
        MessageWindow::Close();
    }

    // The top of the white glyphs of `text` drawn as the window's default
    // layout would draw it without the Japanese extra offset.
    float ReferenceTop(const std::string& text, float scale, float spacing) {
        const float s = UiScale;
        float top = FLT_MAX;
        Frame(kDt, [&] {
            DrawAnnotatedText(
                MessageWindow::State.Font, 22 * s * scale, 820 * s * scale,
                ImVec2(display_.x * 0.5f, display_.y * 0.4f + 3 * s), spacing, text.c_str(),
                [&](const char* line, ImVec2 at) {
                    ImGui::GetBackgroundDrawList()->AddText(MessageWindow::State.Font, 22 * s * scale, at, kWhite,
                                                            line);
                },
                [](const char*, float, ImVec2) {}, true);
        });
        for (const ImDrawVert& v : Vertices()) top = std::min(top, v.pos.y);
        return top;
    }
};

TEST_F(MessageWindowTextTest, EveryMessageFitsItsPanelInEveryLanguageAtBothSizes) {
    const std::vector<std::string> keys = MessageKeys();
    ASSERT_GE(keys.size(), 10u);
    int japaneseOdd = 0, japaneseEven = 0;
    for (ImVec2 size : {ImVec2(1280, 720), ImVec2(640, 480)}) {
        SetDisplay(size.x, size.y);
        const ImVec2 panelMin(size.x * 0.05f, size.y * 0.15f), panelMax(size.x * 0.95f, size.y * 0.85f);
        for (ELanguage language : kAllLanguages) {
            ScopedSetting setLanguage(Config::Language, language);
            for (const std::string& key : keys) {
                SCOPED_TRACE(key + " in language " + std::to_string(int(language)) + " at " +
                             std::to_string(int(size.x)));
                const std::string& text = Localise(key);
                ImVec2 min, max;
                Show(text, min, max);
                const float scale = MessageWindow::State.TextScale;
                EXPECT_GE(scale, 0.5f);
                EXPECT_LE(scale, 1.0f);
                if (scale == 0.5f)
                    std::cout << "At the 0.5 floor: " << key << ", language " << int(language) << ", " << size.x << "x"
                              << size.y << "\n";
                ASSERT_LT(min.x, max.x) << "no text drawn";
                EXPECT_GE(min.x, panelMin.x);
                EXPECT_LE(max.x, panelMax.x);
                EXPECT_GE(min.y, panelMin.y);
                EXPECT_LE(max.y, panelMax.y);
                if (language != ELanguage::Japanese) continue;
                const size_t lines = SplitTextIntoLines(ParseAnnotatedText(text.c_str()).text.c_str(),
                                                        MessageWindow::State.Font, 22 * UiScale, 820 * UiScale)
                                         .size();
                const float extra = (lines % 2 ? 8.0f : 1.5f) * UiScale;
                (lines % 2 ? japaneseOdd : japaneseEven) += lines > 1;
                // Glyphs are placed on whole pixels.
                EXPECT_NEAR(min.y - ReferenceTop(text, scale, 5.5f), extra, 1.0f) << lines << " lines";
            }
        }
    }
    EXPECT_GT(japaneseOdd, 0) << "a Japanese message of three or more lines";
    EXPECT_GT(japaneseEven, 0) << "a Japanese message of two lines";
}

} // namespace
