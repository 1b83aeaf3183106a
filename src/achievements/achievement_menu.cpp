/*
 * Draws the full-screen achievement list and handles its controller input, one frame per Draw
 * call. Open takes a snapshot of the entries, sorts it and starts the Opening phase. Draw then
 * paints the background and either advances the opening or closing animation or, once Shown, draws
 * the rows and reads the controller. That input moves the selection or starts Closing, whose last
 * frame clears AchievementMenuVisible. Phase, selection and timers live in Menu, images and font
 * in Art, which Init fills; drawing skips an image that is null. Times come from ImGui::GetTime,
 * so Open and Draw need a live ImGui context.
 */
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "achievements/achievement_manager.h"
#include "achievements/achievement_ui.h"
#include "achievements/achievement_ui_state.h"
#include "base/error.h"
#include "base/log.h"
#include "gpu/aspect_ratio.h"
#include "locale/achievement_texts.h"
#include "locale/locale.h"
#include "patches/pause_menu.h"
#include "res/ui_images.h"
#include "runtime/guest_memory.h"
#include "ui/button_guide.h"
#include "ui/embedded_texture.h"
#include "ui/game_controller_record.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_utils.h"

namespace {

using achievement_ui::Art;
using achievement_ui::Menu;
using achievement_ui::MenuPhase;

// Opening and closing take 20 frames at 60 frames a second.
constexpr double kPhaseFrames = 20.0;
constexpr double kFramesPerSecond = 60.0;
// The selected row's outline pulse and its fade-in after opening.
constexpr double kPulseRate = 6.981317192919065;
constexpr double kOutlineFadeDelay = 1.0 / 6.0;
// With the delay of 1/6 s this takes the fade from 0 at 1/6 s to 1 at 1/3 s after fadeOrigin; at
// 0.25 s it is (0.25 - 0.1667) * 6 = 0.5.
constexpr double kOutlineFadeRate = 6.0;
// A held move repeats 0.3 s after its press, then every 2/13 s.
constexpr double kRepeatDelay = 0.3;
constexpr double kRepeatInterval = 0.15384615384615385;
// The stick counts as a move beyond half its travel.
constexpr float kStickThreshold = 0.5f;
// A long description scrolls after 1.5 s on the row, 100 design units a
// second, with a gap of 80 between its copies.
constexpr double kMarqueeDelay = 1.5;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kMarqueeGap = 80.0f;
// MenuRowOffset and the row filter in DrawRows both rely on this count. The literal 3 in
// MenuRowOffset is this value minus 1, so the two have to change together.
constexpr int32_t kVisibleRows = 4;

// The guide's Quit sits 100 design units left of the design box's right
// edge: 320 - 100 from the screen's centre.
constexpr float kGuideLeftAnchor = 220.0f;
constexpr float kGuideRowY = 415.0f;

// Layout in design units (x UiScale) unless said otherwise.
constexpr float kRowHeight = 84.0f;
constexpr float kRowInset = 18.0f;
constexpr float kRowPad = 4.0f;
constexpr float kIconLeft = 52.0f;
constexpr float kIconTop = 10.0f;
constexpr float kIconSize = 64.0f;
constexpr float kTextLeft = 152.0f;
constexpr float kNameTop = 13.0f;
constexpr float kDescriptionTop = 45.0f;
constexpr float kTextRightMargin = 48.0f;
constexpr float kArrowSize = 15.0f;
// Window units (not scaled): the bars' width, the strip's height and the
// title's lift.
constexpr float kBarWidth = 6.0f;
constexpr float kStripHeight = 10.0f;
constexpr float kTitleLift = 5.0f;

constexpr ImU32 kRowColour = 0x14FFFFFF;
constexpr ImU32 kIconBorderColour = 0x64FFFFFF;
constexpr ImU32 kLineColour = 0x64FFFFFF;
constexpr ImU32 kUnlockedTextColour = IM_COL32_WHITE;
constexpr ImU32 kLockedTextColour = 0xFF898989;
constexpr ImU32 kNameOutlineColour = 0x7C000000;
constexpr float kNameOutlineWidth = 2.0f;

// Texel corners of the 512 x 370 frame-pieces image.
constexpr float kFrameWidth = 512.0f, kFrameHeight = 370.0f;
const ImVec2 kBarUv0(505.0f / kFrameWidth, 0.0f / kFrameHeight);
const ImVec2 kBarUv1(511.0f / kFrameWidth, 325.0f / kFrameHeight);
const ImVec2 kStripUv0(0.0f / kFrameWidth, 329.0f / kFrameHeight);
const ImVec2 kStripUv1(512.0f / kFrameWidth, 339.0f / kFrameHeight);
constexpr float kTitlesSize = 350.0f;

// The relaxed atomic load gives a whole value even while another thread stores a new scale
// atomically. The drawing functions load it once and use that copy throughout, so one pass never
// mixes two scales.
float CurrentUiScale() {
    return std::atomic_ref<float>(UiScale).load(std::memory_order_relaxed);
}

// Runs from 0 to 1 over a third of a second after phaseOrigin and stays at 1 from then on: 0.1 s
// in, it is 0.1 * 60 / 20 = 0.3. Opening and closing share it, so whoever changes the phase must
// also reset phaseOrigin.
double PhaseProgress(double now) {
    return std::clamp((now - Menu.phaseOrigin) * kFramesPerSecond / kPhaseFrames, 0.0, 1.0);
}

// The horizontal extent the menu lays out in: the 16:9 band, or the whole
// width on a narrower image.
struct Band {
    float x, u;
};
// A negative offset is clamped to 0, which gives the whole width. With an offset of 320 on a
// display 2560 wide, the band starts at 320 and is 1920 wide.
Band MenuBand() {
    const float width = ImGui::GetIO().DisplaySize.x;
    const float x = std::max(std::atomic_ref<float>(AspectParams::offsetX).load(std::memory_order_relaxed), 0.0f);
    return {x, width - 2.0f * x};
}

// The modifier applies to what is drawn after it, so a caller has to set None again when done. The
// integer's bits are copied into the float block unchanged; assigning it as a float would store a
// different bit pattern.
void SetModifier(UiShaderModifier modifier) {
    float* block = AddImGuiEffectCallback(ImGuiEffect::ShaderModifier);
    const auto value = static_cast<uint32_t>(modifier);
    std::memcpy(block, &value, sizeof value);
}

void DrawBackground(double now) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float w = display.x, h = display.y;
    // While opening or closing only the background is drawn, growing from 20% to full size about
    // the screen's centre as it fades in; closing plays the same thing backwards. Halfway, d is
    // 0.5, so the scale is 0.6 and the alpha 127.
    if (Menu.phase != MenuPhase::Shown) {
        const double c = PhaseProgress(now);
        const auto d = static_cast<float>(Menu.phase == MenuPhase::Opening ? c : 1.0 - c);
        const float g = 0.2f + 0.8f * d;
        if (Art.background) {
            list->AddImage(Art.background.get(), ImVec2(w / 2 - w / 2 * g, h / 2 - h / 2 * g),
                           ImVec2(w / 2 + w / 2 * g, h / 2 + h / 2 * g), ImVec2(0, 0), ImVec2(1, 1),
                           IM_COL32(255, 255, 255, static_cast<int>(d * 255.0f)));
        }
        return;
    }
    if (Art.background) list->AddImage(Art.background.get(), ImVec2(0, 0), display);

    const float s = CurrentUiScale();
    const Band band = MenuBand();
    // The frame covers the middle 80% of the band. DrawRows works out the same two edges for
    // itself, so a change here has to be made there too.
    const float left = band.x + 0.1f * band.u, right = band.x + 0.9f * band.u;
    if (Art.framePieces) {
        GuestTexture* frame = Art.framePieces.get();
        list->AddImage(frame, ImVec2(left, 0.1f * h), ImVec2(left + kBarWidth, 0.9f * h), kBarUv0, kBarUv1);
        list->AddImage(frame, ImVec2(right - kBarWidth, 0.1f * h), ImVec2(right, 0.9f * h), kBarUv0, kBarUv1);
        list->AddImage(frame, ImVec2(left, 0.1f * h - kStripHeight), ImVec2(right - kBarWidth, 0.1f * h), kStripUv0,
                       kStripUv1);
    }
    list->AddLine(ImVec2(left, 0.1f * h), ImVec2(right - kBarWidth, 0.1f * h), kLineColour, 2.0f);
    if (Art.titles) {
        const achievement_ui::TitleRegion r = achievement_ui::MenuTitleRegion(CurrentLanguage());
        // The title is drawn at 0.8 of its texel size, and taking off 0.4 of the height centres it
        // vertically on a point kTitleLift above the top line. A region 58 high at scale 1 is 46.4
        // tall and starts 28.2 above the line.
        const ImVec2 pos(left + 40.0f * s, 0.1f * h - kTitleLift - 0.4f * r.height * s);
        list->AddImage(Art.titles.get(), pos, ImVec2(pos.x + 0.8f * r.width * s, pos.y + 0.8f * r.height * s),
                       ImVec2(r.u / kTitlesSize, r.v / kTitlesSize),
                       ImVec2((r.u + r.width) / kTitlesSize, (r.v + r.height) / kTitlesSize));
    }
}

std::string Description(const achievement_ui::MenuRow& row, bool unlocked) {
    const AchievementText& text = GetAchievementText(row.entry.id);
    if (!unlocked) return text.lockedText;
    std::string out = text.unlockedText;
    // The time is asked of the manager again on each call rather than taken from the row, whose
    // unlockTime is the value Open sorted by. Without a time, or with one that cannot be
    // formatted, the text stands without a date.
    const int64_t time = AchievementManager::GetUnlockTime(row.entry.id);
    if (time != 0) {
        const std::string date = achievement_ui::FormatUnlockDate(time);
        if (!date.empty()) out += " - " + date;
    }
    return out;
}

void DrawRows(double now) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float s = CurrentUiScale();
    const float h = ImGui::GetIO().DisplaySize.y;
    const Band band = MenuBand();
    const float x1 = band.x + 0.1f * band.u, y1 = 0.15f * h, x2 = band.x + 0.9f * band.u;
    // Cuts the rows to the list area. The matching pop comes after the loop, and each row pushes
    // and pops one more rectangle of its own inside it.
    list->PushClipRect(ImVec2(x1, y1), ImVec2(x2, 0.9f * h), true);

    const float rowHeight = kRowHeight * s;
    const auto n = static_cast<int32_t>(Menu.rows.size());
    const int32_t k = Menu.selection;
    // The offset is zero or negative and counts whole rows; adding it to a row's index gives the
    // slot the row is drawn in, with slot 0 at the top.
    const int32_t b = achievement_ui::MenuRowOffset(n, k);
    const ELanguage language = CurrentLanguage();
    ImFont* font = Art.font ? Art.font : ImGui::GetFont();
    const float nameSize = achievement_ui::MenuNameFontSize(language, s);
    const float descriptionSize = achievement_ui::MenuDescriptionFontSize(language, s);
    const auto fade =
        static_cast<float>(std::clamp((now - Menu.fadeOrigin - kOutlineFadeDelay) * kOutlineFadeRate, 0.0, 1.0));

    for (int32_t i = 0; i < n; ++i) {
        // Keeps the rows whose slot i + b is 0 to 3. Adding n first keeps the dividend positive,
        // because % on a negative number gives a negative result that would pass the test. With n
        // = 17 and b = -4, row 3 gives 16 and is skipped, while rows 4 to 7 give 0 to 3 and are
        // drawn.
        if ((n + b + i) % n > kVisibleRows - 1) continue;
        const achievement_ui::MenuRow& row = Menu.rows[static_cast<size_t>(i)];
        const float y = y1 + rowHeight * static_cast<float>(i) + rowHeight * static_cast<float>(b);
        // Asked every frame, so an achievement unlocked while the menu is open changes its look at
        // once but keeps its place in the list until the next Open.
        const bool unlocked = AchievementManager::IsUnlocked(row.entry.id);
        const ImVec2 boxMin(x1 + kRowInset * s, y + kRowPad * s),
            boxMax(x2 - kRowInset * s, y + rowHeight - kRowPad * s);
        list->AddRectFilled(boxMin, boxMax, kRowColour);
        if (i == k) {
            const double pulse = (1.0 + std::sin((now - Menu.selectionTime) * kPulseRate)) / 2.0;
            // Only the blue channel moves, so the half-transparent outline swings between yellow
            // (blue 0) and white (blue 255). The sine starts at 0 at selectionTime, so a newly
            // selected row begins midway, at 127 with the fade complete.
            const auto blue = static_cast<uint32_t>(fade * 255.0f * static_cast<float>(pulse));
            list->AddRect(boxMin, boxMax, IM_COL32(0xFF, 0xFF, blue, 0x80), 0.0f, 0, 1.0f);
        }

        const ImVec2 iconMin(x1 + kIconLeft * s, y + kIconTop * s);
        const ImVec2 iconMax(iconMin.x + kIconSize * s, iconMin.y + kIconSize * s);
        // Set and cleared on the same condition, with no exit between the two, so the greyscale
        // cannot reach the row's text or the next row, even when there is no icon to draw.
        if (!unlocked) SetModifier(UiShaderModifier::Greyscale);
        if (GuestTexture* icon = achievement_ui::CurrentIcon(row.entry.id)) list->AddImage(icon, iconMin, iconMax);
        list->AddRect(iconMin, iconMax, kIconBorderColour, 0.0f, 0, 2.0f);
        if (!unlocked) SetModifier(UiShaderModifier::None);

        const ImU32 colour = unlocked ? kUnlockedTextColour : kLockedTextColour;
        const float textX = x1 + kTextLeft * s;
        const AchievementText& text = GetAchievementText(row.entry.id);
        DrawTextWithOutline(font, nameSize, ImVec2(textX, y + kNameTop * s), colour, text.name.c_str(),
                            kNameOutlineWidth, kNameOutlineColour);

        const std::string description = Description(row, unlocked);
        const float textRight = x2 - kTextRightMargin * s;
        const float width = font->CalcTextSizeA(descriptionSize, FLT_MAX, 0.0f, description.c_str()).x;
        const float top = y + kDescriptionTop * s;
        // Only the selected row scrolls, and only when its text reaches the right limit. Moving
        // the selection resets selectionTime, so the row left behind goes back to its start and
        // the new one waits the full delay.
        const bool scrolls = i == k && textX + width >= textRight && now - Menu.selectionTime >= kMarqueeDelay;
        if (scrolls) {
            list->PushClipRect(ImVec2(textX + s, y), ImVec2(textRight - s, y + rowHeight), true);
            const float period = width + kMarqueeGap * s;
            // The offset wraps after one text width plus the gap. At that moment the second copy
            // stands exactly where the first one started, so the jump back cannot be seen. At
            // scale 1 a text 900 wide has a period of 980; 10 s into the scroll the offset is 1000
            // - 980 = 20.
            const auto offset =
                static_cast<float>(std::fmod((now - Menu.selectionTime - kMarqueeDelay) * kMarqueeSpeed * s, period));
            list->AddText(font, descriptionSize, ImVec2(textX - offset, top), colour, description.c_str());
            list->AddText(font, descriptionSize, ImVec2(textX - offset + period, top), colour, description.c_str());
        } else {
            list->PushClipRect(ImVec2(textX, y), ImVec2(textRight, y + rowHeight), true);
            list->AddText(font, descriptionSize, ImVec2(textX, top), colour, description.c_str());
        }
        list->PopClipRect();
    }
    list->PopClipRect();

    const float anchor = std::atomic_ref<float>(AspectParams::insetOffsetY).load(std::memory_order_relaxed);
    DrawScrollArrows(ImVec2(x2 + 40.0f * s, anchor + 0.15f * h + 40.0f * s),
                     ImVec2(x2 + 80.0f * s, anchor + 0.9f * h - 70.0f * s), kArrowSize * s, Menu.arrows, k >= 3,
                     k < n - 2);
}

// Moves one row and wraps at both ends: with 17 rows, up from row 0 goes to 16 and down from 16
// goes to 0. An empty list returns before anything is indexed. The new selectionTime restarts the
// outline pulse and the scroll delay.
void Move(X86Context* context, double now, bool up) {
    const auto n = static_cast<int32_t>(Menu.rows.size());
    if (n == 0) return;
    Menu.selection =
        up ? (Menu.selection <= 0 ? n - 1 : Menu.selection - 1) : (Menu.selection >= n - 1 ? 0 : Menu.selection + 1);
    Menu.selectionTime = now;
    LogInfo("AchievementMenu", "Selected row {} (achievement {})", Menu.selection,
            Menu.rows[static_cast<size_t>(Menu.selection)].entry.id);
    achievement_ui::PlayCue(context, "cursor", false);
}

void ReadInput(X86Context* context, double now) {
    // Menu.player has to be 0 to 3 here because the address is computed from it; Open turns other
    // values away.
    const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(Menu.player));
    const auto held = GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsHeld);
    const auto pressed = GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsPressed);
    const auto stickY = GuestLoad<float>(GuestMemoryBase, record + kRecordStickY);

    // Negative stick values mean up. The stick and the direction buttons are merged into one held
    // state, so changing from one to the other without a gap is not a new press.
    const bool upHeld = (held & kRecordUp) || stickY < -kStickThreshold;
    const bool downHeld = (held & kRecordDown) || stickY > kStickThreshold;
    // A press is the change from not held in the previous frame to held in this one, which is why
    // the held flags are stored only at the end of the function.
    if (upHeld && !Menu.upHeld) Menu.upPressed = true;
    if (downHeld && !Menu.downHeld) Menu.downPressed = true;
    if (pressed & (kRecordCancel | kRecordClose)) Menu.backPressed = true;

    if (Menu.backPressed) {
        Menu.backPressed = false;
        if (Menu.phase != MenuPhase::Closing) {
            Menu.quitVisible = false;
            Menu.phase = MenuPhase::Closing;
            ButtonGuide::IsVisible = false;
            Menu.phaseOrigin = now;
            Menu.fadeOrigin = now;
            LogInfo("AchievementMenu", "Closing");
        }
        achievement_ui::PlayCue(context, "cancel", false);
    }

    // A new press moves at once and restarts the repeat delay. While the direction stays held, the
    // flags stored by the previous frame cause a move just after 0.3 s and then at least 2/13 s
    // apart: roughly at 0, 0.30 and 0.45 s.
    if (Menu.upPressed || Menu.downPressed) Menu.pressTime = now;
    bool up = Menu.upPressed, down = Menu.downPressed;
    if (now - Menu.pressTime > kRepeatDelay && now - Menu.repeatTime >= kRepeatInterval) {
        up = Menu.upHeld;
        down = Menu.downHeld;
        if (up || down) Menu.repeatTime = now;
    }
    if (up) {
        Move(context, now, true);
        // With both latched the up move bounces the down arrow.
        (down ? Menu.arrows.downTime : Menu.arrows.upTime) = now;
    } else if (down) {
        Move(context, now, false);
        Menu.arrows.downTime = now;
    }

    Menu.upPressed = Menu.downPressed = false;
    Menu.upHeld = upHeld;
    Menu.downHeld = downHeld;
}

} // namespace

namespace achievement_ui {

MenuState Menu;
MenuArt Art;

// The 2 units taken off are not scaled: a language other than Japanese gets 15 at scale 1 and 32
// at scale 2. The description size below works the same way with 6, giving 11 and 28.
float MenuNameFontSize(ELanguage language, float scale) {
    return (language == ELanguage::Japanese ? 18.0f : 17.0f) * scale - 2.0f;
}

float MenuDescriptionFontSize(ELanguage language, float scale) {
    return (language == ELanguage::Japanese ? 18.0f : 17.0f) * scale - 6.0f;
}

std::string FormatUnlockDate(int64_t unlockTime) {
    const auto time = static_cast<std::time_t>(unlockTime);
    // Where time_t is narrower than 64 bits, a time that does not survive the conversion gives an
    // empty string instead of a wrong date.
    if (static_cast<int64_t>(time) != unlockTime) return {};
    std::tm local {};
    if (!localtime_r(&time, &local)) return {};
    // The result is in the machine's local time zone, with only hours and minutes padded: 60 gives
    // "1970/1/1 00:01" where local time is UTC. The year is widened before 1900 is added so that
    // the sum cannot overflow an int.
    return fmt::format("{}/{}/{} {:02}:{:02}", static_cast<int64_t>(local.tm_year) + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min);
}

TitleRegion MenuTitleRegion(ELanguage language) {
    switch (language) {
    case ELanguage::English:
    case ELanguage::Japanese: return {79, 0, 187, 58};
    case ELanguage::German: return {123, 119, 104, 57};
    case ELanguage::French: return {129, 186, 95, 41};
    case ELanguage::Spanish: return {127, 242, 96, 55};
    case ELanguage::Italian: return {121, 300, 114, 50};
    }
    return {79, 0, 187, 58};
}

// Up to four rows never scroll. In a longer list the selection sits in the second slot, except on
// the first row and on the last two. With 17 rows, k = 5 gives -4, so rows 4 to 7 show; from k =
// 14 on the offset stays at -13 and rows 13 to 16 show.
int32_t MenuRowOffset(int32_t count, int32_t k) {
    if (count < kVisibleRows + 1) return 0;
    if (k >= count - 3) return kVisibleRows - count;
    if (k <= 0) return 0;
    return 1 - k;
}

} // namespace achievement_ui

namespace {

// A failed load is logged and gives null; the menu still works without that image because
// DrawBackground tests each one before use.
HostTexturePtr LoadMenuImage(const EmbeddedBlob& blob, const char* name) {
    Error error;
    HostTexturePtr texture = LoadEmbeddedTexture(blob, &error);
    if (!texture) LogError("AchievementMenu", "The {} image is not shown: {}", name, error.Message());
    return texture;
}

} // namespace

// The font is searched for in ImGui's current atlas, so the fonts have to be added before this
// runs. If it is not found, DrawRows uses ImGui's current font.
void AchievementMenu::Init() {
    Art.background = LoadMenuImage(AchievementBackgroundImage, "background");
    Art.framePieces = LoadMenuImage(AchievementFrameImage, "frame pieces");
    Art.titles = LoadMenuImage(AchievementTitlesImage, "titles");
    Art.font = achievement_ui::FindAchievementFont("AchievementMenu");
}

void AchievementMenu::Open(int32_t player) {
    if (AchievementMenuVisible) return;
    // The record address is worked out from the index.
    if (player < 0 || player > 3) {
        LogWarning("AchievementMenu", "Not opened for player {}: players are 0 to 3", player);
        return;
    }
    const double now = ImGui::GetTime();
    Menu.player = player;
    Menu.rows.clear();
    for (AchievementEntry& entry : GetAllAchievementEntries(CurrentLanguage())) {
        // The id is read before the entry is moved into its row.
        const int64_t time = AchievementManager::GetUnlockTime(entry.id);
        Menu.rows.push_back({time, std::move(entry)});
    }
    // Newest unlock first. Locked rows have time 0 and end up last, and the stable sort leaves
    // equal times in the order the entries came: 300, 0, 500, 0 becomes 500, 300, 0, 0.
    std::stable_sort(
        Menu.rows.begin(), Menu.rows.end(),
        [](const achievement_ui::MenuRow& a, const achievement_ui::MenuRow& b) { return a.unlockTime > b.unlockTime; });
    AchievementMenuVisible = true;
    Menu.phase = MenuPhase::Opening;
    Menu.selection = 0;
    Menu.arrows = {};
    Menu.phaseOrigin = now;
    Menu.fadeOrigin = now;

    // The guide gets a pointer to quitVisible, not its value, so Draw and ReadInput can show and
    // hide the button just by writing the flag. Menu has static storage, so the pointer stays
    // valid.
    ButtonGuide::Open(Button {"Common_Quit", 115, EButtonIcon::Y, EButtonAlignment::Left, &Menu.quitVisible});
    ButtonGuide::UseCentreAnchors = true;
    ButtonGuide::LeftAnchorX = kGuideLeftAnchor;
    ButtonGuide::RowY = kGuideRowY;
    LogInfo("AchievementMenu", "Opened for player {}: {} unlocked", player,
            std::count_if(Menu.rows.begin(), Menu.rows.end(),
                          [](const achievement_ui::MenuRow& row) { return row.unlockTime != 0; }));
}

void AchievementMenu::Draw(X86Context* context) {
    if (!AchievementMenuVisible) return;
    const double now = ImGui::GetTime();
    DrawBackground(now);
    switch (Menu.phase) {
    case MenuPhase::Closing:
        // The background was drawn just above with this same time, so it has already faded to
        // alpha 0 when the menu is taken down.
        if (PhaseProgress(now) >= 1.0) {
            AchievementMenuVisible = false;
            LogInfo("AchievementMenu", "Closed");
        }
        // Input is not read while closing, so stale flags are dropped here. A direction still held
        // when the menu is next Shown therefore counts as a new press.
        Menu.upHeld = Menu.downHeld = Menu.upPressed = Menu.downPressed = false;
        return;
    case MenuPhase::Opening:
        if (PhaseProgress(now) >= 1.0) {
            Menu.phase = MenuPhase::Shown;
            LogInfo("AchievementMenu", "Shown");
        }
        return;
    case MenuPhase::Shown: break;
    }
    // Has to come before ReadInput, which clears the flag again in the frame that starts the
    // closing.
    Menu.quitVisible = true;
    DrawRows(now);
    ReadInput(context, now);
}

void ReleaseAchievementUiTextures() {
    Art.background.reset();
    Art.framePieces.reset();
    Art.titles.reset();
    // The icon map is shared with CurrentIcon, which looks icons up under the same lock. Once the
    // map is empty that lookup returns null and no icon is drawn.
    std::lock_guard lock(AchievementIconLock);
    AchievementIconMap.clear();
}
