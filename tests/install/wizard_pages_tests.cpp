// The wizard's pages on a headless UI library with the program's font
// atlas: the layout read back from the registered buttons and the drawn
// quads, the page flow through the mouse and the requests, the texts and
// their sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "locale/locale.h"
#include "support/temp_dir.h"
#include "ui/annotated_text.h"
#include "wizard_test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace wizard_test;

class WizardPagesTest : public WizardFrameTest {
protected:
    void SetUp() override {
        WizardFrameTest::SetUp();
        Wizard().running = true;
    }

    // Design units to pixels on the current display.
    ImVec2 At(float x, float y) const {
        const float s = std::min(display.x / 640, display.y / 480);
        return ImVec2((display.x - 640 * s) / 2 + x * s, (display.y - 480 * s) / 2 + y * s);
    }
    float S() const { return std::min(display.x / 640, display.y / 480); }

    static bool Utf8Valid(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (length == 0 || i + length > text.size()) return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
            i += length;
        }
        return true;
    }
};

TEST_F(WizardPagesTest, TheFirstSecondIsBlackThenTheBackgroundFadesInAndThePanelOpens) {
    for (double t : {0.0, 0.5, 0.98}) {
        SetClock(t);
        Frame();
        const std::vector<Quad> quads = Quads();
        ASSERT_EQ(quads.size(), 1u) << t;
        EXPECT_EQ(quads[0].colour, 0xFF000000u);
        EXPECT_EQ(quads[0].min.x, 0.0f);
        EXPECT_EQ(quads[0].max.x, 640.0f);
        EXPECT_EQ(Wizard().openFactor, 0.0f);
    }
    SetClock(1.0);
    Frame(0.1f);
    EXPECT_NEAR(Wizard().openFactor, 0.33333f, 1e-4);
    EXPECT_TRUE(WizardFocus().buttons.empty()); // no page until the panel is open
    Frame(0.25f);
    EXPECT_EQ(Wizard().openFactor, 1.0f);
    EXPECT_EQ(WizardFocus().buttons.size(), 8u); // six languages, next, quit
}

TEST_F(WizardPagesTest, TheLanguageButtonsStandInTwoColumnsOfThreeRows) {
    for (ImVec2 size : {ImVec2(640, 480), ImVec2(1280, 960), ImVec2(1920, 1080)}) {
        SetDisplay(size.x, size.y);
        ResetWizardState();
        Wizard().running = true;
        SetClock(0);
        OpenPanel();
        const std::vector<WizardButtonRect>& b = WizardFocus().buttons;
        ASSERT_EQ(b.size(), 8u);
        const float columns[2][2] = {{202.1f, 277.1f}, {361.9f, 436.9f}};
        const float bottoms[3] = {278.375f, 246.375f, 214.375f}; // row 0 is the lowest
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " button " << i);
            const ImVec2 min = At(columns[i / 3][0], bottoms[i % 3] - 22);
            const ImVec2 max = At(columns[i / 3][1], bottoms[i % 3]);
            EXPECT_NEAR(b[i].minX, min.x, 1e-3 * S());
            EXPECT_NEAR(b[i].maxX, max.x, 1e-3 * S());
            EXPECT_NEAR(b[i].minY, min.y, 1e-3 * S());
            EXPECT_NEAR(b[i].maxY, max.y, 1e-3 * S());
        }
        // Next (y 320-340) and quit (355-375), 45 wide in the middle.
        EXPECT_NEAR(b[6].minX, At(297, 0).x, 1e-3);
        EXPECT_NEAR(b[6].minY, At(0, 320).y, 1e-3);
        EXPECT_NEAR(b[7].maxY, At(0, 375).y, 1e-3);
        // English is selected, the default, and set every frame.
        EXPECT_EQ(WizardFocus().defaultButton, 2);
        EXPECT_EQ(WizardFocus().focusedButton, 2);
        EXPECT_EQ(Config::Language.Value, ELanguage::English);
    }
}

TEST_F(WizardPagesTest, ChoosingJapaneseSwitchesTheTextsInThatFrameAndStaysChosen) {
    OpenPanel();
    const float englishNext = InkIn(ImVec2(At(297, 320)), ImVec2(At(342, 340)), 0x7FFFFFFF).Width();
    ASSERT_GT(englishNext, 0.0f);
    // Clicking English while nothing is chosen does nothing: it is selected.
    Click(2);
    EXPECT_EQ(Wizard().selectedLanguage, -1);
    EXPECT_TRUE(std::find(Cues().begin(), Cues().end(), "decide") == Cues().end());

    SetMouse(ButtonCentre(5));
    Frame();
    SetMouse(mouse, true);
    Frame(); // the press: chosen in this frame
    EXPECT_EQ(Wizard().selectedLanguage, 5);
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);
    // Next's label, drawn after the buttons, is the Japanese one already.
    // (Glyph quads carry the distance field's margin: widths are compared
    // by their difference.)
    const float size = Wizard().buttonFontSize;
    const auto measure = [&](ELanguage language) {
        return Wizard()
            .wizardFont->CalcTextSizeA(size, FLT_MAX, 0, Localise("Installer_Button_Next", language).c_str())
            .x;
    };
    const Ink ink = InkIn(ImVec2(At(297, 320)), ImVec2(At(342, 340)), 0x7FFFFFFF);
    ASSERT_GT(std::abs(measure(ELanguage::Japanese) - measure(ELanguage::English)), 4.0f);
    EXPECT_NEAR(ink.Width() - englishNext, measure(ELanguage::Japanese) - measure(ELanguage::English), 1.0f);
    // The chosen label is yellow, English no longer.
    EXPECT_GT(InkIn(ImVec2(At(361.9f, 192.375f)), ImVec2(At(436.9f, 214.375f)), 0xFF00FFFF).count, 0u);

    // Next, back: still Japanese, still chosen.
    SetMouse(mouse, false);
    Frame();
    Wizard().page = kPageIntroduction;
    Frame();
    Wizard().page = kPageSelectLanguage;
    Frame();
    Frame();
    EXPECT_EQ(Wizard().selectedLanguage, 5);
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);
    EXPECT_EQ(WizardFocus().defaultButton, 5);
}

TEST_F(WizardPagesTest, ABackRequestWhileThePanelOpensIsDropped) {
    Wizard().page = kPageIntroduction;
    SetClock(1.0);
    WizardFocus().backRequested = true;
    Frame(0.1f);
    EXPECT_LT(Wizard().openFactor, 1.0f);
    OpenPanel();
    Frame();
    EXPECT_EQ(Wizard().page, kPageIntroduction);
    EXPECT_FALSE(WizardFocus().backRequested);
    // Once open, it goes back.
    WizardFocus().backRequested = true;
    Frame();
    EXPECT_EQ(Wizard().page, kPageSelectLanguage);
    EXPECT_EQ(Cues().back(), "cancel");
}

TEST_F(WizardPagesTest, LongAndMultibytePathsAreShortenedFromTheFrontAtWholeCharacters) {
    ImFont* font = Wizard().wizardFont;
    const float size = 12.0f, width = 334.0f;
    std::string longPath = "/";
    for (int i = 0; i < 40; ++i) longPath += "folder" + std::to_string(i) + "/";
    longPath += "default.xbe";
    longPath = longPath.substr(longPath.size() - 300);
    ASSERT_EQ(longPath.size(), 300u);
    std::string shown = ShortenPathFromFront(longPath, font, size, width);
    EXPECT_EQ(shown.rfind("...", 0), 0u);
    EXPECT_EQ(longPath.substr(longPath.size() - (shown.size() - 3)), shown.substr(3));
    EXPECT_LE(font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str()).x, width);
    // One more character would not fit.
    const std::string longer = "..." + longPath.substr(longPath.size() - (shown.size() - 3) - 1);
    EXPECT_GT(font->CalcTextSizeA(size, FLT_MAX, 0, longer.c_str()).x, width);

    std::string kana;
    for (int i = 0; i < 60; ++i) kana += "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF/"; // ディスク/
    shown = ShortenPathFromFront(kana + "game.iso", font, size, width);
    EXPECT_EQ(shown.rfind("...", 0), 0u);
    EXPECT_TRUE(Utf8Valid(shown)) << shown;
    EXPECT_LE(font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str()).x, width);
    EXPECT_EQ(shown.substr(shown.size() - 8), "game.iso");

    // Too narrow for "..." and two bytes: "..." alone; a short path as it is.
    EXPECT_EQ(ShortenPathFromFront(longPath, font, size, 20.0f), "...");
    EXPECT_EQ(ShortenPathFromFront("/g.iso", font, size, width), "/g.iso");

    // On the page: the box's text stays inside the box.
    Wizard().page = kPageSelectGame;
    Wizard().sourcePath = longPath;
    OpenPanel();
    const Ink ink = InkIn(At(100, 200), At(450, 232), 0x7FFFFFFF);
    ASSERT_GT(ink.count, 10u);
    // (Distance-field glyph quads reach a few pixels past the pen.)
    EXPECT_GE(ink.min.x, At(110, 0).x - 4);
    EXPECT_LE(ink.max.x, At(110 + 334, 0).x + 4);
}

TEST_F(WizardPagesTest, SelectGameOffersBrowseAndBackUntilASourceIsChosen) {
    Wizard().page = kPageSelectGame;
    OpenPanel();
    ASSERT_EQ(WizardFocus().buttons.size(), 2u); // browse, back
    EXPECT_EQ(WizardFocus().focusedButton, 0);
    Wizard().sourcePath = "/discs/game.iso";
    Frame();
    ASSERT_EQ(WizardFocus().buttons.size(), 3u); // browse, back, next
    EXPECT_EQ(WizardFocus().defaultButton, 2);
    // While a check runs, nothing can be pressed.
    Wizard().sourceCheckDone = false;
    Wizard().sourceCheckThread = std::make_unique<std::thread>([] {});
    Frame();
    EXPECT_TRUE(WizardFocus().buttons.empty());
    WizardFocus().backRequested = true;
    Frame();
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    // Its failed result: the message, still on page 2.
    Wizard().sourceValid = false;
    Wizard().sourceCheckDone = true;
    Frame();
    EXPECT_EQ(Wizard().sourceCheckThread, nullptr);
    EXPECT_EQ(Wizard().selectError, Localise("Installer_Message_InvalidFileSelected"));
    EXPECT_GT(InkIn(At(32, 65), At(607, 120), 0xFF6464FF).count, 10u);
    EXPECT_EQ(Wizard().page, kPageSelectGame);
}

TEST_F(WizardPagesTest, TheBrowseLabelAndTheMessageShrinkToTheirRoom) {
    ImFont* font = Wizard().wizardFont;
    // The rule: a text wider than its room is drawn at floor(size x room /
    // width); one that fits keeps its size.
    const char* wide = "Durchsuchen und ausw\xC3\xA4hlen...";
    const float full = font->CalcTextSizeA(16, FLT_MAX, 0, wide).x;
    ASSERT_GT(full, 128.0f);
    const float fitted = FitTextSize(font, 16, wide, 128);
    EXPECT_EQ(fitted, std::floor(16 * 128 / full));
    EXPECT_LE(font->CalcTextSizeA(fitted, FLT_MAX, 0, wide).x, 128.0f);
    EXPECT_EQ(FitTextSize(font, 16, "Browse...", 128), 16.0f);

    // German on the page: the browse button starts at x 465 and is at least
    // 80 units wide, its label within the 128 units right of the box.
    Config::Language.Value = ELanguage::German;
    Wizard().selectedLanguage = 1;
    Wizard().page = kPageSelectGame;
    OpenPanel();
    const char* label = Localise("Installer_Header_Browse").c_str();
    const float size = FitTextSize(font, Wizard().buttonFontSize, label, 128);
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0, label).x;
    const WizardButtonRect& browse = WizardFocus().buttons.at(0);
    EXPECT_NEAR(browse.minX, 465.0f, 1e-3);
    EXPECT_NEAR(browse.maxX - browse.minX, std::max(width, 80.0f), 1e-3);
    EXPECT_LE(width, 128.0f);
    // Focused (the default), drawn in yellow.
    EXPECT_GT(InkIn(ImVec2(browse.minX, browse.minY), ImVec2(browse.maxX, browse.maxY), 0xFF00FFFF).count, 5u);

    // A message too wide for its line is drawn smaller, not cut.
    Wizard().selectError = std::string(120, 'W');
    Frame();
    const Ink message = InkIn(At(20, 60), At(640, 120), 0xFF6464FF);
    ASSERT_EQ(message.count, 120u);
    EXPECT_LE(message.max.x, At(32 + 575, 0).x + 4);
}

TEST_F(WizardPagesTest, TheDropOutlineFadesOverHalfASecond) {
    Wizard().page = kPageSelectGame;
    Wizard().sourcePath = "/discs/game.iso";
    OpenPanel();
    Wizard().dropTime = Clock();
    std::vector<int> alphas;
    for (int i = 0; i < 40 && Wizard().dropTime >= 0; ++i) {
        Frame(0.05f);
        int alpha = 0;
        for (const Quad& q : Quads())
            if ((q.colour & 0x00FFFFFF) == 0x00FFFF && q.min.x <= 101 && q.max.y >= 230 && q.min.y <= 201)
                alpha = std::max(alpha, int(q.colour >> 24));
        alphas.push_back(alpha);
    }
    EXPECT_EQ(Wizard().dropTime, -1.0);
    ASSERT_GE(alphas.size(), 9u);
    EXPECT_NEAR(alphas[0], 229, 2); // 1 - 2 x 0.05
    for (size_t i = 1; i + 1 < alphas.size(); ++i) EXPECT_LT(alphas[i], alphas[i - 1]);
    EXPECT_EQ(alphas.back(), 0);
}

TEST_F(WizardPagesTest, CheckSpaceShowsGiBAndLeavesTheSecondLineEmptyWhenTheSpaceIsUnknown) {
    Wizard().requiredBytes = 3ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024;
    Wizard().availableBytes = 10ull * 1024 * 1024 * 1024;
    EXPECT_EQ(CheckSpaceText(), "Required space: 3.50 GiB\nAvailable space: 10.00 GiB");
    Wizard().availableBytes = 0;
    EXPECT_EQ(CheckSpaceText(), "Required space: 3.50 GiB\n");
    Config::Language.Value = ELanguage::German;
    EXPECT_EQ(CheckSpaceText().find("3,50"), std::string::npos); // printf's own C locale
    EXPECT_NE(CheckSpaceText().find("3.50"), std::string::npos);

    // The free space of a folder not made yet is its nearest existing
    // ancestor's; a path with no readable ancestor has none.
    TempDir dir;
    const uint64_t here = AvailableBytesFor(dir.path());
    ASSERT_GT(here, 0u);
    const uint64_t below = AvailableBytesFor(dir.path() / "not" / "made" / "game");
    EXPECT_NEAR(double(below), double(here), 256.0 * 1024 * 1024);
    EXPECT_EQ(AvailableBytesFor("no-such-folder-here/game"), 0u);

    Config::Language.Value = ELanguage::English;
    Wizard().page = kPageCheckSpace;
    OpenPanel();
    ASSERT_EQ(WizardFocus().buttons.size(), 2u); // back, install
    EXPECT_EQ(WizardFocus().focusedButton, 1);
}

TEST_F(WizardPagesTest, InstallingShowsTheBarThePercentAndTheFileOnlyWhileCopying) {
    Wizard().page = kPageInstalling;
    Wizard().installProgress = 0.8f;
    Wizard().currentFile = "data/demo.bin";
    OpenPanel();
    EXPECT_TRUE(WizardFocus().buttons.empty());
    const Ink bar = InkIn(At(46, 222.5f), At(593, 246.5f), 0xFF00FFFF);
    ASSERT_EQ(bar.count, 1u);
    EXPECT_NEAR(bar.Width(), 547 * 0.8f, 1e-3);
    // "80.0%" centred 24 units below the bar's centre.
    const Ink percent = InkIn(At(200, 248), At(440, 270), 0xFFFFFFFF);
    const float expected = Wizard().wizardFont->CalcTextSizeA(Wizard().buttonFontSize, FLT_MAX, 0, "80.0%").x;
    // Its width, give or take the glyphs' distance-field margin.
    EXPECT_GE(percent.Width(), expected - 1.0f);
    EXPECT_LE(percent.Width(), expected + 10.0f);
    // 100.0% is wider by one digit's advance.
    Wizard().installProgress = 1.0f;
    Frame();
    const float hundred = InkIn(At(200, 248), At(440, 270), 0xFFFFFFFF).Width();
    EXPECT_NEAR(hundred - percent.Width(),
                Wizard().wizardFont->CalcTextSizeA(Wizard().buttonFontSize, FLT_MAX, 0, "100.0%").x - expected, 1.0f);
    Wizard().installProgress = 0.8f;
    Frame();
    EXPECT_NEAR((percent.min.x + percent.max.x) / 2, At(319.5f, 0).x, 2.0f);
    // The file line at (46, 69).
    EXPECT_GT(InkIn(At(40, 66), At(600, 84), 0x7FFFFFFF).count, 5u);
    Wizard().compiling = true;
    Frame();
    EXPECT_EQ(InkIn(At(40, 66), At(600, 84), 0x7FFFFFFF).count, 0u);
    Wizard().compiling = false;
    Wizard().currentFile = "";
    Frame();
    EXPECT_EQ(InkIn(At(40, 66), At(600, 84), 0x7FFFFFFF).count, 0u);
    // The close request and back do nothing here; the end does.
    WizardFocus().backRequested = true;
    Frame();
    EXPECT_EQ(Wizard().page, kPageInstalling);
    Wizard().installFailed = true;
    Wizard().installFinished = true;
    Frame();
    EXPECT_EQ(Wizard().page, kPageInstallFailed);
}

TEST_F(WizardPagesTest, RetryJoinsTheWorkerAndReturnsToTheSourceWithItKept) {
    Wizard().page = kPageInstallFailed;
    Wizard().sourcePath = "/discs/broken.iso";
    Wizard().failureMessage = Localise("Installer_Message_InvalidFileSelected");
    Wizard().installFailed = true;
    Wizard().installFinished = true;
    Wizard().installerThread = std::make_unique<std::thread>([] {});
    OpenPanel();
    ASSERT_EQ(WizardFocus().buttons.size(), 2u); // retry, quit
    EXPECT_EQ(WizardFocus().focusedButton, 0);
    RequestWizardAccept();
    Frame();
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    EXPECT_EQ(Wizard().installerThread, nullptr);
    EXPECT_EQ(Wizard().sourcePath, "/discs/broken.iso");
    EXPECT_FALSE(Wizard().installFailed.load());
    EXPECT_FALSE(Wizard().installFinished.load());
    EXPECT_EQ(Cues().back(), "decide");
}

TEST_F(WizardPagesTest, TheCreditsNameSixteenLibrariesAndScrollAfterASecond) {
    ASSERT_EQ(kCreditsNameCount, 16u);
    std::string expected = Localise("Installer_Credits_Message");
    for (size_t i = 0; i < kCreditsNameCount; ++i) {
        const std::string name = CreditsNames()[i];
        EXPECT_GE(name.size(), 4u) << name;
        EXPECT_LE(name.size(), 17u) << name;
        expected += (i ? ",  " : "") + name;
    }
    BuildCreditsText();
    EXPECT_EQ(Wizard().creditsText, expected);

    Wizard().page = kPageInstallSucceeded;
    OpenPanel();
    ASSERT_EQ(WizardFocus().buttons.size(), 2u); // quit, play
    EXPECT_EQ(WizardFocus().focusedButton, 1);
    // The strip: 40 units in from the content's sides, 10 below the logo.
    ImFont* font = Wizard().wizardFont;
    const float title = Wizard().titleFontSize, small = Wizard().smallFontSize;
    const ImVec2 titleSize =
        MeasureAnnotatedText(font, title, 457 - title / 2, 5, Localise("Installer_Page_InstallSucceeded").c_str());
    const float nameHeight = font->CalcTextSizeA(title, FLT_MAX, 0, "Quillfen").y;
    const float nameTop = 124 + titleSize.y + 25;
    const float stripTop = nameTop + (nameHeight - 1.6f * nameHeight) / 2 + 1.6f * nameHeight + 10;
    const auto glyphs = [&] {
        std::vector<Quad> inside;
        for (const Quad& q : Quads())
            if (q.colour == 0xFFFFFFFF && q.min.y >= stripTop - 1 && q.max.y <= stripTop + 1.5f * small + 1)
                inside.push_back(q);
        return inside;
    };
    // Too long for the strip: it starts at the strip's left edge and waits.
    std::vector<Quad> before = glyphs();
    ASSERT_GT(before.size(), 20u);
    float left = FLT_MAX;
    for (const Quad& q : before) left = std::min(left, q.min.x);
    EXPECT_NEAR(left, 66.0f, 4.0f); // distance-field quads reach past the pen
    Frame(0.5f);
    EXPECT_EQ(glyphs().size(), before.size());
    // 0.5 s of movement (and a frame) at 50 units a second: a glyph from
    // the middle of the strip is found that far to the left, same size.
    Frame(1.0f);
    const Quad& probe = before[before.size() / 2];
    const float moved = 50.0f * (0.5f + 1.0f / 60);
    bool found = false;
    for (const Quad& q : glyphs())
        found |= std::abs(q.min.x - (probe.min.x - moved)) < 0.5f && std::abs(q.min.y - probe.min.y) < 0.01f &&
                 std::abs((q.max.x - q.min.x) - (probe.max.x - probe.min.x)) < 0.01f;
    EXPECT_TRUE(found);

    // A language change rebuilds the line.
    Config::Language.Value = ELanguage::French;
    Frame();
    EXPECT_EQ(Wizard().creditsLanguage, ELanguage::French);
    EXPECT_EQ(Wizard().creditsText.rfind(Localise("Installer_Credits_Message"), 0), 0u);
}

TEST_F(WizardPagesTest, TheVersionLabelAndTheBackRequestsOfEachPage) {
    OpenPanel();
    EXPECT_GT(InkIn(At(560, 455), At(640, 480), 0x46FFFFFF).count, 3u);
    struct Case {
        WizardPage page;
        WizardPage after;
        bool cue;
    };
    const Case cases[] = {
        {kPageIntroduction, kPageSelectLanguage, true},  {kPageSelectGame, kPageIntroduction, true},
        {kPageCheckSpace, kPageSelectGame, true},        {kPageInstallSucceeded, kPageInstallSucceeded, false},
        {kPageInstallFailed, kPageInstallFailed, false},
    };
    for (const Case& c : cases) {
        Wizard().page = c.page;
        Frame();
        Cues().clear();
        WizardFocus().backRequested = true;
        Frame();
        EXPECT_EQ(Wizard().page, c.after) << c.page;
        EXPECT_EQ(!Cues().empty() && Cues().front() == "cancel", c.cue) << c.page;
    }
    // Page 0: the quit.
    Wizard().page = kPageSelectLanguage;
    Frame();
    WizardFocus().backRequested = true;
    Frame();
    EXPECT_TRUE(Wizard().quitRequested);
    EXPECT_TRUE(Wizard().closing);
}

} // namespace
