// The unlock notification and the achievement menu frame by frame on the
// headless UI library with the program's font atlas: a clock the test sets,
// the game's controller records in guest memory of the test's own, the cues
// recorded with their times, stand-in textures that the draw lists carry by
// address.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "achievements/achievement_manager.h"
#include "achievements/achievement_ui.h"
#include "achievements/achievement_ui_state.h"
#include "config/config.h"
#include "gpu/guest_resource.h"
#include "locale/achievement_texts.h"
#include "locale/locale.h"
#include "overlay_test_context.h"
#include "patches/pause_menu.h"
#include "runtime/guest_memory.h"
#include "support/scoped_setting.h"
#include "ui/button_guide.h"
#include "ui/game_controller_record.h"
#include "ui_component_frames.h"

namespace {

using achievement_ui::Menu;
using achievement_ui::MenuPhase;
using achievement_ui::Overlay;
using overlay_test::ListItem;

// Animations advance in whole frames of this length, so the tests write their time tolerances as
// fractions or small multiples of it.
constexpr float kDt = 1.0f / 60;
constexpr double kStart = 100.0;
// The address a fifth record would have, so the buffer ends after the records of players 0 to 3.
constexpr uint32_t kGuestBytes = GameControllerRecordAddress(4);

struct Cue {
    std::string name;
    double time;
};
// A global because the cue player is a plain function pointer, which cannot carry the fixture
// along. SetUp empties it, so a test counts its own cues.
std::vector<Cue> gCues;
void RecordCue(X86Context*, const char* name) {
    gCues.push_back({name, ImGui::GetTime()});
}

// The memory is zeroed and no constructor runs. Tests use the object's address as the texture id
// by which they recognise a drawn quad, so nothing may rely on its contents.
HostTexturePtr FakeTexture() {
    void* memory = ::operator new(sizeof(GuestTexture));
    std::memset(memory, 0, sizeof(GuestTexture));
    return HostTexturePtr(static_cast<GuestTexture*>(memory));
}

// Reads back what the last frame drew, in drawing order. An item with `effect` set is a command
// placed between quads, which is why the callers test it before they count or measure.
std::vector<ListItem> Items() {
    return overlay_test::ReadList(*ImGui::GetBackgroundDrawList());
}

// Drives the overlay and the menu one frame at a time. A test sets the clock, the language and the
// controller record, runs a frame through OverlayFrame or MenuStep, then inspects the state
// objects, the recorded cues and the quads from Items. The state objects are globals, so SetUp
// rebuilds them and TearDown undoes the bindings to this fixture's members.
class AchievementUiFrames : public UiComponentFrames {
protected:
    // The base class goes first because the font lookup below needs its ImGui context. The guest
    // buffer is sized before its address is taken, since a later resize could move it.
    void SetUp() override {
        UiComponentFrames::SetUp();
        guest_.assign(kGuestBytes, 0);
        savedBase_ = GuestMemoryBase;
        GuestMemoryBase = guest_.data();
        language_ = ELanguage::English;
        // Bound by address, so a test that assigns language_ changes the current language without
        // binding again.
        BindLanguageSource(&language_);
        AchievementManager::ResetForTests();
        {
            std::lock_guard lock(AchievementIconLock);
            AchievementIconMap.clear();
            for (uint16_t id = 1; id <= kAchievementCount; ++id) AchievementIconMap[id] = FakeTexture();
        }
        // The whole state is replaced first and the font set afterwards, because the assignment
        // would wipe it.
        Overlay = {};
        Overlay.font = FindUiFont(ImGui::GetIO().Fonts, kUiFontFile);
        ASSERT_NE(Overlay.font, nullptr);
        Menu = {};
        achievement_ui::Art.background = FakeTexture();
        achievement_ui::Art.framePieces = FakeTexture();
        achievement_ui::Art.titles = FakeTexture();
        achievement_ui::Art.font = Overlay.font;
        AchievementMenuVisible = false;
        ButtonGuide::IsVisible = false;
        ButtonGuide::Font = Overlay.font;
        SetAchievementUiCuePlayer(&RecordCue);
        gCues.clear();
        SetClock(kStart);
    }

    // The language source and the guest memory base point into this fixture, so both are put back
    // before its members are destroyed. The base class is torn down last, in the reverse of SetUp.
    void TearDown() override {
        SetAchievementUiCuePlayer(nullptr);
        ReleaseAchievementUiTextures();
        AchievementManager::ResetForTests();
        AchievementMenuVisible = false;
        ButtonGuide::IsVisible = false;
        ButtonGuide::IconTexture.reset();
        BindLanguageSource(nullptr);
        GuestMemoryBase = savedBase_;
        UiComponentFrames::TearDown();
    }

    // Pass ids 1 to 17: operator[] would add an empty entry for an id the map lacks.
    static GuestTexture* Icon(uint16_t id) { return AchievementIconMap[id].get(); }

    // The id whose icon `texture` is, or 0.
    static uint16_t IconId(ImTextureID texture) {
        for (uint16_t id = 1; id <= kAchievementCount; ++id)
            if (static_cast<ImTextureID>(Icon(id)) == texture) return id;
        return 0;
    }

    void OverlayFrame() {
        Frame(kDt, [] { AchievementOverlay::Draw(nullptr); });
    }

    // One menu frame with player `player`'s record holding `held` and
    // reporting `pressed` as new.
    void MenuStep(uint32_t pressed = 0, uint32_t held = 0, float stickY = 0, int player = 0) {
        const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(player));
        // A newly pressed button is also down, so its bit goes into the held word as well. All
        // three fields are rewritten on every step, which makes a MenuStep() without arguments a
        // release of everything.
        GuestStore<uint32_t>(guest_.data(), record + kRecordButtonsHeld, held | pressed);
        GuestStore<uint32_t>(guest_.data(), record + kRecordButtonsPressed, pressed);
        GuestStore<float>(guest_.data(), record + kRecordStickY, stickY);
        Frame(kDt, [] {
            AchievementMenu::Draw(nullptr);
            ButtonGuide::Draw();
        });
    }

    void OpenShown(int player = 0) {
        AchievementMenu::Open(player);
        ASSERT_TRUE(AchievementMenuVisible);
        // Bounded at 40 frames, two thirds of a second, so a menu that never finishes opening
        // fails the assertion below instead of hanging.
        for (int i = 0; i < 40 && Menu.phase != MenuPhase::Shown; ++i) MenuStep();
        ASSERT_EQ(Menu.phase, MenuPhase::Shown);
        // One frame that starts in the Shown phase, so that Items() no longer describes the frame
        // in which the opening ended.
        MenuStep();
    }

    // The icons drawn in the last frame, top to bottom, as ids.
    std::vector<uint16_t> DrawnIcons() const {
        std::vector<uint16_t> ids;
        for (const ListItem& item : Items())
            if (!item.effect)
                if (uint16_t id = IconId(item.texture)) ids.push_back(id);
        return ids;
    }

    std::vector<uint8_t> guest_;
    // The base that was in place before the test, for TearDown to restore.
    uint8_t* savedBase_ = nullptr;
    ELanguage language_ = ELanguage::English;
};

// ------------------------------------------------------------ notification

// The box quad is the first drawn item; it spans the whole drawn box.
ListItem BoxQuad() {
    for (const ListItem& item : Items())
        if (!item.effect) return item;
    return {};
}

TEST_F(AchievementUiFrames, TwoUnlocksInOneFrameShowFiveSecondsEachAndTheLastCloses) {
    AchievementOverlay::Open(3);
    AchievementOverlay::Open(5);
    std::map<uint16_t, std::pair<double, double>> shown; // id -> first and last frame drawn
    double endedAt = 0;
    // 12 s leaves room for both notifications and the closing animation, 5 + 5 + 2/15 s.
    for (int i = 0; i < 60 * 12; ++i) {
        OverlayFrame();
        // A frame counts if the state says so or if something was drawn. try_emplace keeps the
        // first time seen for an id, while the second time is overwritten on each later frame.
        if (Overlay.showing || !Items().empty()) {
            auto [it, fresh] = shown.try_emplace(Overlay.entry.id, Clock(), Clock());
            it->second.second = Clock();
        } else if (endedAt == 0 && shown.count(5)) {
            // Requiring that 5 has been seen keeps an empty frame before it from being taken for
            // the end.
            endedAt = Clock();
        }
    }
    ASSERT_EQ(gCues.size(), 2u);
    EXPECT_EQ(gCues[0].name, "decide");
    EXPECT_EQ(gCues[1].name, "decide");
    // Changes fall on frame boundaries, so 5 s can be off by about a frame.
    EXPECT_NEAR(gCues[1].time - gCues[0].time, 5.0, 1.5 * kDt);
    ASSERT_EQ(shown.size(), 2u);
    // The first is replaced at 5 s without a closing animation.
    EXPECT_NEAR(shown[3].second - shown[3].first, 5.0, 1.5 * kDt);
    // Half a frame of tolerance pins the two to adjacent frames: neither an overlap nor an empty
    // frame between them would pass.
    EXPECT_NEAR(shown[5].first - shown[3].second, kDt, 0.5 * kDt);
    // The second shows 5 s and then shrinks for 2/15 s.
    EXPECT_NEAR(shown[5].second - shown[5].first, 5.0 + 2.0 / 15.0, 1.5 * kDt);
    EXPECT_FALSE(Overlay.showing);
    EXPECT_GT(endedAt, 0.0);
}

TEST_F(AchievementUiFrames, OnlyTheBoxIsDrawnWhileItOpensAndCloses) {
    const float s = UiScale;
    AchievementOverlay::Open(2);
    int openingFrames = 0;
    for (;;) {
        OverlayFrame();
        const std::vector<ListItem> items = Items();
        // Leaves on the first frame at full size, whose draw list then serves the checks after the
        // loop. The opening takes 2/15 s, eight frames at 60 a second; the cap of 20 stops the
        // loop if that moment never comes.
        if (Clock() - Overlay.origin >= 2.0 / 15.0) break;
        ++openingFrames;
        int quads = 0;
        for (const ListItem& item : items) quads += !item.effect;
        EXPECT_EQ(quads, 5) << "at " << Clock() - kStart; // the fill and four bars
        ASSERT_LT(openingFrames, 20);
    }
    EXPECT_GE(openingFrames, 7);
    // Fully open: the icon at its place, and the texts.
    std::vector<ListItem> icons;
    int quads = 0;
    for (const ListItem& item : Items()) {
        quads += !item.effect;
        if (!item.effect && item.texture == static_cast<ImTextureID>(Icon(2))) icons.push_back(item);
    }
    ASSERT_EQ(icons.size(), 1u);
    const ListItem box = BoxQuad();
    EXPECT_NEAR(icons[0].min.x, box.min.x + 12 * s, 0.01f);
    EXPECT_NEAR(icons[0].min.y, 48 * s, 0.01f);
    EXPECT_NEAR(icons[0].max.x, box.min.x + 54 * s, 0.01f);
    EXPECT_NEAR(icons[0].max.y, 90 * s, 0.01f);
    // The box's five quads and the icon make 6, so passing 11 takes at least six more quads, which
    // the texts supply.
    EXPECT_GT(quads, 6 + 5);
    EXPECT_NEAR(box.min.y, 40 * s, 0.01f);
    EXPECT_NEAR(box.max.y, 112 * s, 0.01f);

    // Closing: the first closing frame is still whole, then only the box.
    SetClock(Overlay.origin + 5.0);
    // The clock was moved straight to 5 s after the origin, so this frame is the one that starts
    // the closing.
    OverlayFrame();
    ASSERT_TRUE(Overlay.closing);
    OverlayFrame();
    int closingQuads = 0;
    for (const ListItem& item : Items()) closingQuads += !item.effect;
    EXPECT_EQ(closingQuads, 5);
    // Compared with the fully open box measured earlier: the shrinking has already begun in this
    // frame.
    EXPECT_LT(BoxQuad().max.x - BoxQuad().min.x, box.max.x - box.min.x);
}

TEST_F(AchievementUiFrames, TheWiderLineSetsTheBoxAndBothLinesAreCentred) {
    const float s = UiScale;
    const float size = 19 * s;
    ImFont* font = Overlay.font;
    // A name narrower than the label and one wider, in any language but
    // Japanese (all at 19).
    struct Pick {
        ELanguage language;
        uint16_t id;
    };
    // Both cases are searched for in the texts, so rewording a name does not break the test as
    // long as some name still fits. The margin of 10 pixels keeps out names about as wide as the
    // label, which would not show which line set the width.
    std::optional<Pick> shorter, longer;
    for (ELanguage language : kAllLanguages) {
        if (language == ELanguage::Japanese) continue;
        // FLT_MAX as the maximum width and 0 as the wrap width give the natural width of a single
        // line.
        const float w1 = font->CalcTextSizeA(size, FLT_MAX, 0, Localise("Achievements_Unlock", language).c_str()).x;
        for (uint16_t id = 1; id <= kAchievementCount; ++id) {
            const float w2 = font->CalcTextSizeA(size, FLT_MAX, 0, GetAchievementText(id, language).name.c_str()).x;
            if (w2 < w1 - 10 && !shorter) shorter = Pick {language, id};
            if (w2 > w1 + 10 && !longer) longer = Pick {language, id};
        }
    }
    ASSERT_TRUE(shorter) << "no name narrower than the label";
    ASSERT_TRUE(longer) << "no name wider than the label";
    for (const Pick& pick : {*shorter, *longer}) {
        const uint16_t id = pick.id;
        language_ = pick.language;
        const std::string& label = Localise("Achievements_Unlock");
        const float w1 = font->CalcTextSizeA(size, FLT_MAX, 0, label.c_str()).x;
        SCOPED_TRACE(id);
        Overlay = {};
        Overlay.font = font;
        AchievementOverlay::Open(id);
        // Twelve frames are 0.2 s, past the 2/15 s opening, so the box has its full width.
        for (int i = 0; i < 12; ++i) OverlayFrame();
        const float w2 = font->CalcTextSizeA(size, FLT_MAX, 0, GetAchievementText(id).name.c_str()).x;
        const ListItem box = BoxQuad();
        // The 78 units are the 62 left of the text column, the 4 the column has beyond the wider
        // line, and 12 on the right.
        EXPECT_NEAR(box.max.x - box.min.x, std::max(w1, w2) + 78 * s, 0.05f);
        EXPECT_NEAR((box.min.x + box.max.x) / 2, 640.0f, 0.05f);
        // Each line's ink is centred on the text column.
        const float columnCentre = box.min.x + 62 * s + (std::max(w1, w2) + 4 * s) / 2;
        // The label is told from the white name by its colour, which changes with time, so it has
        // to be worked out for the very frame that was drawn.
        const ImU32 labelColour = achievement_ui::NotificationPulseColour(Clock() - Overlay.origin);
        // The limits start inverted: a line without a matching glyph leaves its minimum above its
        // maximum and fails the assertions below.
        float labelMin = 1e9f, labelMax = -1e9f, nameMin = 1e9f, nameMax = -1e9f;
        for (const ListItem& item : Items()) {
            // ImGui fills solid rectangles from the font atlas too, so the texture alone does not
            // single out glyphs. The next test drops quads outside the text's height and those
            // wider than 60 units, such as the box itself.
            if (item.effect || item.texture != ImGui::GetIO().Fonts->TexID) continue;
            if (item.max.y < 48 * s || item.min.y > 104 * s || item.max.x - item.min.x > 60 * s) continue;
            if (item.colour == labelColour) {
                labelMin = std::min(labelMin, item.min.x);
                labelMax = std::max(labelMax, item.max.x);
            } else if (item.colour == IM_COL32_WHITE) {
                nameMin = std::min(nameMin, item.min.x);
                nameMax = std::max(nameMax, item.max.x);
            }
        }
        ASSERT_LT(labelMin, labelMax);
        ASSERT_LT(nameMin, nameMax);
        // The ink of the first and last glyph does not fill their advance widths exactly, hence 3
        // units of tolerance.
        EXPECT_NEAR((labelMin + labelMax) / 2, columnCentre, 3 * s);
        EXPECT_NEAR((nameMin + nameMax) / 2, columnCentre, 3 * s);
        Frame(kDt, [] {});
    }
}

TEST_F(AchievementUiFrames, JapaneseTextsAreDrawnAtTwentyOthersAtNineteen) {
    const float s = UiScale;
    for (ELanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        language_ = language;
        const float size = (language == ELanguage::Japanese ? 20.0f : 19.0f) * s;
        EXPECT_FLOAT_EQ(achievement_ui::NotificationFontSize(language, s), size);
        Overlay = {};
        Overlay.font = FindUiFont(ImGui::GetIO().Fonts, kUiFontFile);
        AchievementOverlay::Open(1);
        for (int i = 0; i < 12; ++i) OverlayFrame();
        const float w1 = Overlay.font->CalcTextSizeA(size, FLT_MAX, 0, Localise("Achievements_Unlock").c_str()).x;
        const float w2 = Overlay.font->CalcTextSizeA(size, FLT_MAX, 0, GetAchievementText(1).name.c_str()).x;
        const ListItem box = BoxQuad();
        // The box width depends on the measured text, so this shows that the drawing uses the size
        // checked above and not just that the helper returns it.
        EXPECT_NEAR(box.max.x - box.min.x, std::max(w1, w2) + 78 * s, 0.05f);
    }
}

TEST_F(AchievementUiFrames, TheLabelPulsesBetweenItsTwoColours) {
    // A quarter of the sine's cycle, about 0.225 s. There the sine is 1, so p = 1 - (1 + 1) / 2 =
    // 0; at three quarters it is -1 and p is 1.
    const double quarter = std::numbers::pi / 2 / 6.981317192919065;
    struct Case {
        double elapsed;
        double p;
    };
    const Case cases[] = {
        {0, 0.5}, {quarter, 0}, {3 * quarter, 1}, {0.1, 1 - (std::sin(0.1 * 6.981317192919065) + 1) / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const ImU32 colour = achievement_ui::NotificationPulseColour(c.elapsed);
        const double expected[3] = {0.9215687 - 0.07843137 * c.p, 0.9019608 - 0.7843138 * c.p,
                                    0.9019608 - 0.7607844 * c.p};
        // Red is the lowest byte of the packed colour, then green and blue, with alpha on top. One
        // step of 1/255 is allowed for rounding to a byte.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(((colour >> (8 * k)) & 0xFF) / 255.0, expected[k], 1.0 / 255) << "channel " << k;
        EXPECT_EQ(colour >> 24, 0xFFu);
    }
    // The ends in bytes: 0.9215687 * 255 = 235 for red at p = 0, and (0.9215687 - 0.07843137) *
    // 255 = 215 at p = 1.
    EXPECT_EQ(achievement_ui::NotificationPulseColour(quarter), IM_COL32(235, 230, 230, 255));
    EXPECT_EQ(achievement_ui::NotificationPulseColour(3 * quarter), IM_COL32(215, 30, 36, 255));

    // The drawn label takes the colour of its frame's time.
    AchievementOverlay::Open(1);
    // Half a second: the opening is over and the label is drawn.
    for (int i = 0; i < 30; ++i) OverlayFrame();
    const ImU32 now = achievement_ui::NotificationPulseColour(Clock() - Overlay.origin);
    int labelGlyphs = 0;
    for (const ListItem& item : Items()) labelGlyphs += !item.effect && item.colour == now;
    EXPECT_GT(labelGlyphs, 3);
}

TEST_F(AchievementUiFrames, WithNotificationsOffNothingIsShown) {
    // The setting withholds the display and its sound, while the unlock itself still has to be
    // recorded.
    ScopedSetting off(Config::AchievementNotifications, false);
    AchievementManager::Unlock(4);
    ASSERT_TRUE(AchievementManager::IsUnlocked(4));
    for (int i = 0; i < 30; ++i) {
        OverlayFrame();
        EXPECT_TRUE(Items().empty());
    }
    EXPECT_TRUE(gCues.empty());
    EXPECT_FALSE(Overlay.showing);
}

TEST_F(AchievementUiFrames, AnUnlockWithNotificationsOnIsShown) {
    ScopedSetting on(Config::AchievementNotifications, true);
    // Goes through the manager and not through AchievementOverlay::Open, so it covers the path
    // from an unlock to the notification.
    AchievementManager::Unlock(4);
    OverlayFrame();
    EXPECT_TRUE(Overlay.showing);
    EXPECT_EQ(Overlay.entry.id, 4);
    ASSERT_EQ(gCues.size(), 1u);
}

// -------------------------------------------------------------------- menu

TEST_F(AchievementUiFrames, WithNothingUnlockedRowsAreInIdOrderAllGrey) {
    OpenShown();
    ASSERT_EQ(Menu.rows.size(), 17u);
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(Menu.rows[i].entry.id, i + 1);
    // Four of the seventeen rows fit in view, and rows outside it draw no icon.
    EXPECT_EQ(DrawnIcons(), (std::vector<uint16_t> {1, 2, 3, 4}));
    // Every icon lies between a greyscale modifier and its reset.
    const std::vector<ListItem> items = Items();
    int icons = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].effect || !IconId(items[i].texture)) continue;
        ++icons;
        ASSERT_GE(i, 1u);
        ASSERT_TRUE(items[i - 1].effect);
        EXPECT_EQ(*items[i - 1].effect, ImGuiEffect::ShaderModifier);
        // The modifier's argument is compared as raw bits: 7 ahead of the icon, 0 at the reset.
        EXPECT_EQ(items[i - 1].bits, 7u);
        // The border's four edges, then the reset.
        size_t j = i + 1;
        while (j < items.size() && !items[j].effect) ++j;
        // Running off the end would mean that the modifier is never reset and stays in force for
        // whatever is drawn next.
        ASSERT_LT(j, items.size());
        EXPECT_EQ(*items[j].effect, ImGuiEffect::ShaderModifier);
        EXPECT_EQ(items[j].bits, 0u);
    }
    EXPECT_EQ(icons, 4);
    int grey = 0, white = 0;
    for (const ListItem& item : items) {
        grey += !item.effect && item.texture == ImGui::GetIO().Fonts->TexID && item.colour == 0xFF898989;
        white += !item.effect && item.texture == ImGui::GetIO().Fonts->TexID && item.colour == IM_COL32_WHITE;
    }
    // Grey is the text colour of a locked row and white that of an unlocked one, so with nothing
    // unlocked no white glyph may appear.
    EXPECT_GT(grey, 40);
    EXPECT_EQ(white, 0);
}

TEST_F(AchievementUiFrames, UnlocksOfTheSameSecondKeepIdOrderAheadOfLockedRows) {
    const int64_t t = 1'700'000'000;
    // 9 is unlocked before 4 on purpose: if ties followed the order of the calls, 9 would come
    // first. 12 is 100 s older and belongs after both, since the newest come first.
    AchievementManager::SetUnlockedForTests(9, t);
    AchievementManager::SetUnlockedForTests(4, t);
    AchievementManager::SetUnlockedForTests(12, t - 100);
    OpenShown();
    std::vector<uint16_t> order;
    for (const auto& row : Menu.rows) order.push_back(row.entry.id);
    EXPECT_EQ(order, (std::vector<uint16_t> {4, 9, 12, 1, 2, 3, 5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17}));
    EXPECT_EQ(DrawnIcons(), (std::vector<uint16_t> {4, 9, 12, 1}));
    // Unlocked rows are drawn white without the greyscale modifier.
    const std::vector<ListItem> items = Items();
    for (size_t i = 1; i < items.size(); ++i) {
        const uint16_t id = IconId(items[i].texture);
        if (items[i].effect || !id) continue;
        const bool greyed = items[i - 1].effect && *items[i - 1].effect == ImGuiEffect::ShaderModifier;
        // Of the four rows in view, 4, 9 and 12 are unlocked, so the modifier must precede the
        // icon of id 1 and no other.
        EXPECT_EQ(greyed, id == 1) << id;
    }
}

TEST_F(AchievementUiFrames, UpAndDownWrapAroundTheList) {
    OpenShown();
    // The bit goes into the held word alone, so moving the selection does not depend on the
    // pressed word. Up from row 0 lands on the last index, 16.
    MenuStep(0, kRecordUp);
    EXPECT_EQ(Menu.selection, 16);
    // Releases the button, so the next hold counts as a new one, and draws the list at its new
    // offset.
    MenuStep();
    EXPECT_EQ(DrawnIcons(), (std::vector<uint16_t> {14, 15, 16, 17}));
    ASSERT_EQ(gCues.size(), 1u);
    EXPECT_EQ(gCues[0].name, "cursor");
    MenuStep(0, kRecordDown);
    EXPECT_EQ(Menu.selection, 0);
    MenuStep();
    EXPECT_EQ(DrawnIcons(), (std::vector<uint16_t> {1, 2, 3, 4}));
    // The stick counts as the D-pad beyond half its travel.
    MenuStep(0, 0, 0.6f);
    EXPECT_EQ(Menu.selection, 1);
    // A negative value would move up, but 0.4 is short of half the travel, so the selection stays.
    MenuStep(0, 0, -0.4f);
    EXPECT_EQ(Menu.selection, 1);
}

TEST_F(AchievementUiFrames, TheScrollOffsetKeepsTheSelectionSecondExceptAtTheEnds) {
    struct Case {
        int32_t count, k, b;
    };
    // The offset b is added to a row's index to give its place on screen. Selection 2 gives 2 - 1
    // = 1, the second place. The offset stops at -13 because 17 - 4 = 13 rows can be scrolled
    // away, so selection 16 ends in the last place, 16 - 13 = 3. Four rows fit without scrolling.
    const Case cases[] = {{4, 3, 0}, {17, 0, 0}, {17, 1, 0}, {17, 2, -1}, {17, 13, -12}, {17, 14, -13}, {17, 16, -13}};
    for (const Case& c : cases) EXPECT_EQ(achievement_ui::MenuRowOffset(c.count, c.k), c.b) << c.count << " " << c.k;
    OpenShown();
    for (int i = 0; i < 5; ++i) {
        // The release after each press makes five separate moves, with no repeat delay between
        // them.
        MenuStep(0, kRecordDown);
        MenuStep();
    }
    EXPECT_EQ(Menu.selection, 5);
    // Selection 5 has offset -4, so the top row is index 4, which is id 5, and the selected id 6
    // comes second.
    EXPECT_EQ(DrawnIcons(), (std::vector<uint16_t> {5, 6, 7, 8}));
}

TEST_F(AchievementUiFrames, HeldDownMovesOnceThenRepeatsAfterAPause) {
    OpenShown();
    // The time of the first frame with the button down, in which the first move is due.
    const double start = Clock() + kDt;
    for (int i = 0; i < 120; ++i) MenuStep(0, kRecordDown);
    std::vector<double> moves;
    for (const Cue& cue : gCues)
        if (cue.name == "cursor") moves.push_back(cue.time - start);
    // The checks below index into the list, so too few moves must end the test here.
    ASSERT_GE(moves.size(), 3u);
    EXPECT_NEAR(moves[0], 0, 1e-6);
    EXPECT_GT(moves[1], 0.3);
    EXPECT_LE(moves[1], 0.3 + kDt + 1e-6);
    for (size_t i = 2; i < moves.size(); ++i) {
        // 2/13 s is about 9.2 frames, and a move waits for the next whole frame, so repeats come
        // 10 frames apart.
        EXPECT_GE(moves[i] - moves[i - 1], 2.0 / 13 - 1e-6);
        EXPECT_LE(moves[i] - moves[i - 1], 2.0 / 13 + kDt + 1e-6);
    }
    // 2 s at 60 frames: 1 + 1 + as many 10-frame repeats as fit.
    EXPECT_EQ(moves.size(), 12u);
    // The first move falls on frame 0 and the second on frame 19 at the latest; ten repeats reach
    // frame 119, the last of the 120. Twelve moves from row 0 end at 12 without wrapping.
    EXPECT_EQ(Menu.selection, 12);
}

// The id of a row whose locked text is wider than `textWidth`, or 0.
uint16_t LongRow(float textWidth, float size, ImFont* font) {
    for (uint16_t id = 1; id <= kAchievementCount; ++id)
        if (font->CalcTextSizeA(size, FLT_MAX, 0, GetAchievementText(id).lockedText.c_str()).x >= textWidth) return id;
    return 0;
}

// The glyph quads ImGui makes of `text` at each of `xs` (top `y`) within the
// clip rectangle: what the menu's line should hold.
std::vector<ListItem> ExpectedGlyphs(ImFont* font, float size, std::initializer_list<float> xs, float y,
                                     const std::string& text, ImVec2 clipMin, ImVec2 clipMax) {
    // Uses the context's shared data so that glyphs are laid out as in the menu's own list. The
    // reset gives the list its first draw command, which the pushes below need.
    ImDrawList scratch(ImGui::GetDrawListSharedData());
    scratch._ResetForNewFrame();
    // ImGui leaves out glyphs that lie wholly outside the clip rectangle, so the same rectangle is
    // needed here for the quad counts to agree.
    scratch.PushClipRect(clipMin, clipMax);
    scratch.PushTextureID(ImGui::GetIO().Fonts->TexID);
    for (float x : xs) scratch.AddText(font, size, ImVec2(x, y), IM_COL32_WHITE, text.c_str());
    std::vector<ListItem> out;
    for (const ListItem& item : overlay_test::ReadList(scratch))
        if (!item.effect) out.push_back(item);
    return out;
}

// The glyph quads of colour `colour` within the description line of the row
// whose top is `rowTop`.
std::vector<ListItem> DescriptionGlyphs(float rowTop, ImU32 colour) {
    // Rows are 84 units high, and the lower part from 40 on holds the description. The caller
    // passes the colour that fits the row, grey for locked and white for unlocked.
    const float s = UiScale;
    std::vector<ListItem> out;
    for (const ListItem& item : Items())
        if (!item.effect && item.texture == ImGui::GetIO().Fonts->TexID && item.colour == colour &&
            item.min.y >= rowTop + 40 * s && item.max.y <= rowTop + 84 * s)
            out.push_back(item);
    return out;
}

void ExpectSameGlyphs(const std::vector<ListItem>& actual, const std::vector<ListItem>& expected) {
    // Equal counts come first, both to keep the indexing in range and because a glyph clipped away
    // differently shows up here. After that the horizontal extents are compared, not height or
    // colour.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].min.x, expected[i].min.x, 0.05f) << i;
        EXPECT_NEAR(actual[i].max.x, expected[i].max.x, 0.05f) << i;
    }
}

TEST_F(AchievementUiFrames, OnlyTheSelectedLongTextScrollsAfterItsDelay) {
    SetDisplay(640, 480);
    const float s = UiScale;
    // The panel runs from 10% to 90% of the width, 64 to 576 of 640, and starts 15% down. The text
    // column lies 152 units in from its left and 48 from its right.
    const float x1 = 64, x2 = 576, y1 = 0.15f * 480, h = 84 * s, textX = x1 + 152 * s, textRight = x2 - 48 * s;
    const float size = achievement_ui::MenuDescriptionFontSize(ELanguage::English, s);
    ImFont* font = Overlay.font;
    const uint16_t id = LongRow(textRight - textX, size, font);
    ASSERT_NE(id, 0) << "no locked text is wider than its column";
    OpenShown();
    // LongRow gave an id from 1 to 17 and the list holds them all, so stepping down reaches it.
    while (Menu.rows[static_cast<size_t>(Menu.selection)].entry.id != id) {
        MenuStep(0, kRecordDown);
        MenuStep();
    }
    const int32_t row = Menu.selection;
    // A lambda because the offset follows the selection, which moves later in the test while `row`
    // stays the same.
    auto rowTop = [&] { return y1 + h * static_cast<float>(row + achievement_ui::MenuRowOffset(17, Menu.selection)); };
    const std::string text = GetAchievementText(id).lockedText;
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
    const double selected = Menu.selectionTime;

    // With the frame that follows this is about 1.417 s, still inside the 1.5 s delay, so the text
    // stands at its column's left edge.
    SetClock(selected + 1.4);
    MenuStep();
    const float top = rowTop();
    ExpectSameGlyphs(
        DescriptionGlyphs(top, 0xFF898989),
        ExpectedGlyphs(font, size, {textX}, top + 45 * s, text, ImVec2(textX, top), ImVec2(textRight, top + h)));

    SetClock(selected + 1.5 + 0.5);
    MenuStep();
    // The text moves 100 units a second and repeats after its own width plus 80 units. Half a
    // second and one frame past the delay the shift is about 51.7 units. A second copy starts one
    // period behind the first, so it comes in from the right as the first leaves.
    const auto shift = static_cast<float>(std::fmod((Clock() - selected - 1.5) * 100 * s, width + 80 * s));
    ASSERT_GT(shift, 10.0f);
    ExpectSameGlyphs(DescriptionGlyphs(top, 0xFF898989),
                     ExpectedGlyphs(font, size, {textX - shift, textX - shift + width + 80 * s}, top + 45 * s, text,
                                    ImVec2(textX + s, top), ImVec2(textRight - s, top + h)));
    // Past one whole period it has wrapped round.
    SetClock(selected + 1.5 + (width + 80 * s) / (100 * s) + 0.25);
    MenuStep();
    const auto wrapped = static_cast<float>(std::fmod((Clock() - selected - 1.5) * 100 * s, width + 80 * s));
    // One period and 0.25 s plus a frame leave a shift of about 26.7 units. A shift that did not
    // wrap would be larger by the whole period.
    ASSERT_LT(wrapped, 40.0f);
    ExpectSameGlyphs(DescriptionGlyphs(top, 0xFF898989),
                     ExpectedGlyphs(font, size, {textX - wrapped, textX - wrapped + width + 80 * s}, top + 45 * s, text,
                                    ImVec2(textX + s, top), ImVec2(textRight - s, top + h)));

    // Not selected, it stays still however long it waits.
    MenuStep(0, kRecordUp);
    MenuStep();
    // Well past the delay, so a text that scrolled without being selected would have moved by now.
    SetClock(Clock() + 5);
    MenuStep();
    // Taken again because the move up may have changed the scroll offset.
    const float unselectedTop = rowTop();
    ExpectSameGlyphs(DescriptionGlyphs(unselectedTop, 0xFF898989),
                     ExpectedGlyphs(font, size, {textX}, unselectedTop + 45 * s, text, ImVec2(textX, unselectedTop),
                                    ImVec2(textRight, unselectedTop + h)));
}

TEST_F(AchievementUiFrames, BackIsIgnoredWhileOpeningAndClosesOnceShown) {
    AchievementMenu::Open(1);
    ASSERT_TRUE(ButtonGuide::IsVisible);
    // The button is reported as newly pressed in all five frames, so none of them may be kept and
    // acted on once the menu is shown.
    for (int i = 0; i < 5; ++i) MenuStep(kRecordCancel, 0, 0, 1);
    EXPECT_EQ(Menu.phase, MenuPhase::Opening);
    EXPECT_TRUE(gCues.empty());
    for (int i = 0; i < 40 && Menu.phase != MenuPhase::Shown; ++i) MenuStep(0, 0, 0, 1);
    ASSERT_EQ(Menu.phase, MenuPhase::Shown);
    MenuStep(0, 0, 0, 1);
    EXPECT_TRUE(Menu.quitVisible);
    // Player 0's record is not this menu's.
    MenuStep(kRecordCancel, 0, 0, 0);
    EXPECT_EQ(Menu.phase, MenuPhase::Shown);
    MenuStep(kRecordClose, 0, 0, 1); // Y closes as B does
    EXPECT_EQ(Menu.phase, MenuPhase::Closing);
    EXPECT_FALSE(ButtonGuide::IsVisible);
    EXPECT_FALSE(Menu.quitVisible);
    // A single cue: neither the presses during the opening nor the one in player 0's record made a
    // sound.
    ASSERT_EQ(gCues.size(), 1u);
    EXPECT_EQ(gCues[0].name, "cancel");
    const double closing = Clock();
    while (AchievementMenuVisible && Clock() < closing + 2) MenuStep(0, 0, 0, 1);
    // The closing lasts 1/3 s, 20 frames. The loop's limit of 2 s turns a menu that never closes
    // into a failure here.
    EXPECT_NEAR(Clock() - closing, 1.0 / 3, 1.5 * kDt);
}

TEST_F(AchievementUiFrames, OpenWhileOpenChangesNothingAndBadPlayersAreIgnored) {
    AchievementMenu::Open(7);
    EXPECT_FALSE(AchievementMenuVisible);
    AchievementMenu::Open(-1);
    EXPECT_FALSE(AchievementMenuVisible);
    EXPECT_FALSE(ButtonGuide::IsVisible);
    OpenShown(2);
    // Moves off row 0, so that a restart by the second Open would show in the selection.
    MenuStep(0, kRecordDown, 0, 2);
    const double origin = Menu.phaseOrigin;
    // Player 0 would be accepted with the menu closed, so the refusal comes from its being open
    // already.
    AchievementMenu::Open(0);
    EXPECT_EQ(Menu.player, 2);
    EXPECT_EQ(Menu.selection, 1);
    EXPECT_EQ(Menu.phase, MenuPhase::Shown);
    EXPECT_EQ(Menu.phaseOrigin, origin);
}

TEST_F(AchievementUiFrames, TheTitleRegionFollowsTheLanguage) {
    struct Case {
        ELanguage language;
        float u, v, w, h;
    };
    // Regions in pixels of the 350 by 350 titles image. English and Japanese share one.
    const Case cases[] = {
        {ELanguage::English, 79, 0, 187, 58},   {ELanguage::Japanese, 79, 0, 187, 58},
        {ELanguage::German, 123, 119, 104, 57}, {ELanguage::French, 129, 186, 95, 41},
        {ELanguage::Spanish, 127, 242, 96, 55}, {ELanguage::Italian, 121, 300, 114, 50},
    };
    OpenShown();
    const float s = UiScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        // The menu stays open across the cases, so the region has to be chosen anew in each frame
        // and not once at opening.
        language_ = c.language;
        MenuStep();
        std::vector<ListItem> titles;
        for (const ListItem& item : Items())
            if (!item.effect && item.texture == static_cast<ImTextureID>(achievement_ui::Art.titles.get()))
                titles.push_back(item);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_NEAR(titles[0].uvMin.x * 350, c.u, 1e-3);
        EXPECT_NEAR(titles[0].uvMin.y * 350, c.v, 1e-3);
        EXPECT_NEAR(titles[0].uvMax.x * 350, c.u + c.w, 1e-3);
        EXPECT_NEAR(titles[0].uvMax.y * 350, c.v + c.h, 1e-3);
        EXPECT_NEAR(titles[0].min.x, 128 + 40 * s, 0.01f);
        // The title is drawn at 0.8 of its pixel size in UI units and centred on y = 67, so its
        // top is 0.4 of its height above that: 23.2 units for the English title, 58 high.
        EXPECT_NEAR(titles[0].min.y, 72 - 5 - 0.4f * c.h * s, 0.01f);
        EXPECT_NEAR(titles[0].max.x - titles[0].min.x, 0.8f * c.w * s, 0.01f);
    }
}

// Switches the process's time zone for a scope. Objects may nest, as the destructor puts back the
// zone found at construction.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied into a string at once, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own time zone data, and tzset makes it read the changed
        // variable.
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_.empty()) unsetenv("TZ");
        else setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

TEST_F(AchievementUiFrames, DatesAreLocalTimeAndAnUnconvertibleTimeHasNone) {
    ScopedTimeZone utc("UTC");
    EXPECT_EQ(achievement_ui::FormatUnlockDate(1'700'000'000), "2023/11/14 22:13");
    // 946684800 is midnight on 1 January 2000 in UTC, and 9 h 5 min are added. Month and day are
    // written without a leading zero, hour and minute with two digits.
    EXPECT_EQ(achievement_ui::FormatUnlockDate(946'684'800 + 3600 * 9 + 60 * 5), "2000/1/1 09:05");
    // The year would not fit in the C library's int, so the conversion fails and the text is
    // empty.
    EXPECT_EQ(achievement_ui::FormatUnlockDate(std::numeric_limits<int64_t>::max()), "");
    {
        // POSIX writes zones ahead of UTC with a minus sign, so this is nine hours ahead and 22:13
        // becomes 07:13 on the next day. The end of the block restores UTC, which the menu checks
        // below rely on.
        ScopedTimeZone tokyo("JST-9");
        EXPECT_EQ(achievement_ui::FormatUnlockDate(1'700'000'000), "2023/11/15 07:13");
    }

    // In the menu: the unlocked text with its date, or alone.
    AchievementManager::SetUnlockedForTests(2, 1'700'000'000);
    // The largest time sorts as the newest, so id 3 takes the first row.
    AchievementManager::SetUnlockedForTests(3, std::numeric_limits<int64_t>::max());
    OpenShown();
    ASSERT_EQ(Menu.rows[0].entry.id, 3);
    ASSERT_EQ(Menu.rows[1].entry.id, 2);
    const float s = UiScale;
    const float size = achievement_ui::MenuDescriptionFontSize(ELanguage::English, s);
    const float textX = 128 + 152 * s, textRight = 1152 - 48 * s;
    // The row number serves as the place on screen because the selection is 0 and the list is not
    // scrolled.
    auto expectRow = [&](int row, const std::string& text) {
        const float top = 0.15f * 720 + 84 * s * static_cast<float>(row);
        ExpectSameGlyphs(DescriptionGlyphs(top, IM_COL32_WHITE),
                         ExpectedGlyphs(Overlay.font, size, {textX}, top + 45 * s, text, ImVec2(textX, top),
                                        ImVec2(textRight, top + 84 * s)));
    };
    // Without a date the separator is left out as well, not just the date.
    expectRow(0, GetAchievementText(3).unlockedText);
    expectRow(1, GetAchievementText(2).unlockedText + " - 2023/11/14 22:13");
}

TEST_F(AchievementUiFrames, TheGuideSitsAHundredUnitsInFromTheRightAtBothShapes) {
    ButtonGuide::IconTexture = FakeTexture();
    struct Case {
        float width, height;
    };
    for (const Case& c : {Case {1280, 720}, Case {1024, 768}}) {
        SCOPED_TRACE(c.width);
        SetDisplay(c.width, c.height);
        AchievementMenuVisible = false;
        OpenShown();
        // The anchor is measured from the screen's centre: 320 units is half of a 640-unit layout,
        // and 100 less gives 220 units to the right at both screen shapes.
        const float s = UiScale;
        std::vector<ListItem> icons;
        for (const ListItem& item : Items())
            if (!item.effect && item.texture == static_cast<ImTextureID>(ButtonGuide::IconTexture.get()))
                icons.push_back(item);
        ASSERT_EQ(icons.size(), 1u);
        // The word starts at the anchor; the icon ends its gap before it.
        EXPECT_NEAR(icons[0].max.x, c.width / 2 + (320 - 100) * s - 10.5f * s, 0.05f);
        EXPECT_NEAR(icons[0].min.y, 2 * AspectParams::offsetY + 415 * s, 0.05f);
        // Closing hides it.
        MenuStep(kRecordCancel);
        // A further frame after the one that took the press, so the check looks at drawing done
        // with the closing under way.
        MenuStep();
        bool iconDrawn = false;
        for (const ListItem& item : Items())
            iconDrawn |= !item.effect && item.texture == static_cast<ImTextureID>(ButtonGuide::IconTexture.get());
        EXPECT_FALSE(iconDrawn);
        while (AchievementMenuVisible) MenuStep();
    }
}

} // namespace
