/*
 * Draws three parts of the options menu through ImGui: the strip of categories or binding pages,
 * the one-line description that scrolls when it is too long, and the preview of a setting's value.
 * Positions are worked out anew on each call from the current frame's scale and the shared State,
 * so a resize or a change of selection needs no notification. Two things carry over between
 * frames: the description's text with its scroll start, and the eased gauge value kept in State.
 * StripDescription supplies the text for the selected strip entry, and the definition tests decide
 * whether a preview gets a gauge or a plain value.
 */
#include "ui/options_menu_boxes.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "config/config.h"
#include "locale/locale.h"
#include "locale/locale_format.h"
#include "ui/annotated_text.h"
#include "ui/imgui_utils.h"
#include "ui/option_rows.h"
#include "ui/options_menu_state.h"

namespace {

using OptionsMenu::Art;
using OptionsMenu::State;

// One entry of the strip, built every frame.
struct CategoryEntry {
    std::string label;
    // Row of the icon image, counted from 0; DrawCategories turns it into texture coordinates, so
    // it must name a row the image has.
    int32_t icon;
    bool selected;
};

// Icon rows of the category icons.
constexpr int32_t kKeyboardIconRow = 5;
// The same row as the second category, Input, whose icon row is its index in the list.
constexpr int32_t kGamepadIconRow = 1;
// The icon image: 165 x 494 texels, 81-texel cells, rows 83 apart.
constexpr float kIconsWidth = 165, kIconsHeight = 494;
constexpr float kIconCell = 81, kIconPitch = 83, kIconRowHeight = 82;
constexpr float kNormalIconX = 0.5f, kSelectedIconX = 83.5f, kIconFirstY = 0.5f;

// The strip, in design units.
constexpr float kStripMargin = 12;
constexpr float kStripCentre = 171;
constexpr float kStripIcon = 36;
constexpr float kCaptionGap = 10;
constexpr float kStripTop = 137.5f;
constexpr float kStripPitch = 48;
constexpr float kCaptionSpacing = 5;
constexpr float kPanelStart = 0.45f; // the panel's left edge, as a share of the UI band

constexpr ImU32 kSelectedColour = IM_COL32(255, 255, 98, 255);
constexpr ImU32 kSelectedUnderlay = IM_COL32(0, 0, 93, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);

// The description box: shares of the UI band and of the display height, and
// design units.
constexpr float kBoxLeftShare = 0.14453125f;
constexpr float kBoxTopShare = 0.07421875f;
constexpr float kBoxHeightShare = 0.09375f;
constexpr float kBoxClipIndent = 30;
constexpr float kBoxTextRoom = 55;
constexpr float kBoxScrollStart = 45;
constexpr float kBoxScrollGap = 80;
constexpr float kBoxScrollSpeed = 80;
constexpr float kBoxCentreShift = 15;
constexpr float kBoxTextDrop = 0.6f;
constexpr double kBoxScrollDelay = 0.5;
constexpr float kBoxOutline = 2;

// The preview box, in design units (the gauge in units of 0.8 of them).
constexpr float kPreviewCentreY = 344;
constexpr float kGaugeUnit = 0.8f;
constexpr float kGaugeHalf = 128, kGaugeTile = 128;
constexpr float kGaugeInsetLeft = 10, kGaugeInsetRight = 11;
constexpr float kGaugeAbove = 9, kGaugeTop = 4, kGaugeHeight = 10;
constexpr float kStripsInsetLeft = 48, kStripsInsetRight = 49;
constexpr float kLowerStripTop = 14, kLowerStripBottom = 20;
constexpr float kLeftCapHeight = 34, kRightCapHeight = 33;
constexpr ImU32 kGaugeBack = IM_COL32(0, 0, 0, 170);
constexpr float kGaugeFollowRate = 15;
constexpr float kGaugeValueSize = 0.6f;
constexpr float kPlainValueBox = 160;
constexpr float kValueTextShrink = 5.33f;
constexpr float kNameAbove = 46;
constexpr float kArrowsBeyond = 45, kArrowsHalfHeight = 17;
// The gauge's pieces: v ranges of the image's rows (the band and strips are
// tiled across), and the two caps' rectangles.
constexpr float kFillV0 = 0.76953125f, kFillV1 = 0.83984375f;
constexpr float kTopStripV0 = 0.01171875f, kTopStripV1 = 0.03515625f;
constexpr float kLowerStripV0 = 0.12109375f, kLowerStripV1 = 0.16015625f;
const ImVec2 kLeftCapUv0 {0.0390625f, 0.171875f}, kLeftCapUv1 {0.4140625f, 0.4375f};
const ImVec2 kRightCapUv0 {0.6171875f, 0.4375f}, kRightCapUv1 {1.0f, 0.6953125f};

// What the description box showed last and when it starts to scroll.
struct DescriptionBox {
    // Holds the text after its newlines became spaces, the form the next frame's text is compared
    // in.
    std::string shown;
    double scrollStart = 0;
};
DescriptionBox gDescription;

// Measures only the text that parsing leaves, so annotation markup in a label does not widen the
// strip.
float PlainTextWidth(ImFont* font, float size, const std::string& text) {
    const AnnotatedText plain = ParseAnnotatedText(text.c_str());
    return font->CalcTextSizeA(size, FLT_MAX, 0, plain.text.c_str()).x;
}

// With the binding pages open, page 0 is the keyboard and page i is gamepad i: two gamepads
// normally, four with ExtendedMultiplayer. Otherwise the entries are the categories.
std::vector<CategoryEntry> StripEntries() {
    std::vector<CategoryEntry> entries;
    if (State.BindingPagesOpen) {
        const int pages = Config::ExtendedMultiplayer.Value ? 5 : 3;
        entries.push_back({Localise("Options_Category_Keyboard"), kKeyboardIconRow, State.BindingPage == 0});
        for (int i = 1; i < pages; ++i)
            entries.push_back(
                {FormatLocalised("Options_Category_Gamepad", i), kGamepadIconRow, State.BindingPage == i});
        return entries;
    }
    // The order matters: a key's index is compared with State.OptionsCategory and also serves as
    // the icon row. A new category needs a key here, since the loop runs to kCategoryCount.
    const char* keys[] = {"Options_Category_System", "Options_Category_Input", "Options_Category_Audio",
                          "Options_Category_Video"};
    for (int i = 0; i < kCategoryCount; ++i) entries.push_back({Localise(keys[i]), i, State.OptionsCategory == i});
    return entries;
}

// Tiles `v0`..`v1` of the gauge image across from x0 to x1 at y0..y1: one
// tile covers kGaugeTile units and a shorter one the matching share of u.
void TileGaugeRows(float x0, float x1, float y0, float y1, float v0, float v1, float unit) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float tile = kGaugeTile * unit;
    // Needs a unit above zero, or x would not advance. A span of 300 at unit 1 gives tiles of 128,
    // 128 and 44, the last showing 44/128 of the image's width so that it is cut off and not
    // squeezed. An empty span draws nothing.
    for (float x = x0; x < x1; x += tile) {
        const float w = std::min(x1 - x, tile);
        list->AddImage(Art.Gauge.get(), ImVec2(x, y0), ImVec2(x + w, y1), ImVec2(0, v0), ImVec2(w / tile, v1), kWhite);
    }
}

// The gauge of a Brightness or BloomIntensity preview around (cx, cy);
// gives the box width the arrows keep to.
float DrawGauge(float cx, float cy, float s) {
    const float value = GaugeValueOf(State.PreviewDefinition);
    const float dt = ImGui::GetIO().DeltaTime;
    // Moves the bar a share of the remaining distance that depends on elapsed time, so the speed
    // is the same at any frame rate. At 60 frames a second the share is 1 - exp(-0.25), about
    // 0.22: from 0.5 towards 1.0 the first step reaches about 0.61. A second call in the same
    // frame would advance it twice.
    State.PreviewGaugeValue += (1 - std::exp(-kGaugeFollowRate * dt)) * (value - State.PreviewGaugeValue);

    const float u = kGaugeUnit * s;
    const float boxLeft = cx - kGaugeHalf * u, boxRight = cx + kGaugeHalf * u;
    // Nine units up, then four down to the bar's top and ten for its height, puts the bar from 5
    // units above cy to 5 below, centred on the value text.
    const float yA = cy - kGaugeAbove * u;
    const float gaugeLeft = boxLeft + kGaugeInsetLeft * u, gaugeRight = boxRight - kGaugeInsetRight * u;
    const float gaugeTop = yA + kGaugeTop * u, gaugeBottom = gaugeTop + kGaugeHeight * u;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(gaugeLeft, gaugeTop), ImVec2(gaugeRight, gaugeBottom), kGaugeBack);
    // Without the image the dark backing is still drawn and the width still returned, so the value
    // and arrows keep their places.
    if (Art.Gauge) {
        // The clamp keeps the fill within the backing for a setting outside 0 to 1; at 0 the span
        // is empty and no tile is drawn.
        const float fillRight = gaugeLeft + (gaugeRight - gaugeLeft) * std::clamp(State.PreviewGaugeValue, 0.0f, 1.0f);
        TileGaugeRows(gaugeLeft, fillRight, gaugeTop, gaugeBottom, kFillV0, kFillV1, u);
        // The strips fill the gap between the caps, which reuse xa and xb as their inner edges.
        // The caps' u ranges, 0.375 and 0.3828125, are 48 and 49 of the tile's 128 units, so these
        // insets and the cap rectangles must change together.
        const float xa = boxLeft + kStripsInsetLeft * u, xb = boxRight - kStripsInsetRight * u;
        if (xb > xa) {
            TileGaugeRows(xa, xb, yA, yA + kGaugeTop * u, kTopStripV0, kTopStripV1, u);
            TileGaugeRows(xa, xb, yA + kLowerStripTop * u, yA + kLowerStripBottom * u, kLowerStripV0, kLowerStripV1, u);
        }
        list->AddImage(Art.Gauge.get(), ImVec2(boxLeft, yA), ImVec2(xa, yA + kLeftCapHeight * u), kLeftCapUv0,
                       kLeftCapUv1, kWhite);
        list->AddImage(Art.Gauge.get(), ImVec2(xb, yA), ImVec2(boxRight, yA + kRightCapHeight * u), kRightCapUv0,
                       kRightCapUv1, kWhite);
    }
    // 256 less the insets of 10 and 11 is 235 gauge units, or 188 design units, against 160 for a
    // plain value.
    return gaugeRight - gaugeLeft;
}

} // namespace

// The names are fixed English literals, not localised like the strip's labels, and the pointers
// stay valid for the whole run.
const char* OptionsCategoryName(int category) {
    switch (category) {
    case kCategorySystem: return "System";
    case kCategoryInput: return "Input";
    case kCategoryAudio: return "Audio";
    case kCategoryVideo: return "Video";
    default: return "none";
    }
}

void DrawCategories(ImVec2 min, ImVec2 max) {
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    ImFont* font = OptionsMenu::Font();
    const float baseSize = UiFontSize;
    const std::vector<CategoryEntry> entries = StripEntries();

    float maxW = 0;
    for (const CategoryEntry& e : entries) maxW = std::max(maxW, PlainTextWidth(font, baseSize, e.label));
    const float leftLimit = min.x + kStripMargin * f.s;
    const float rightLimit = f.x0 + kPanelStart * f.innerW - kStripMargin * f.s;
    const float centre = min.x + kStripCentre * f.s;
    const float total = maxW + kStripIcon * f.s + kCaptionGap * f.s;
    const float room = rightLimit - leftLimit;
    // One factor shrinks icon, gap and text together, taken from the widest label so that all
    // entries stay the same size. A total of 300 in a room of 240 gives 0.8; a strip that fits is
    // not enlarged.
    const float k = total > 0 && room < total ? room / total : 1.0f;

    const float fontSize = k * baseSize;
    const float iconSize = kStripIcon * f.s * k;
    const float width = total * k;
    float x = centre - width / 2;
    // The right limit is applied first and the left one last, so the left margin wins if both
    // cannot hold. A shrunk strip fills the room exactly and starts at the left limit.
    if (x + width > rightLimit) x = rightLimit - width;
    x = std::max(x, leftLimit);

    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CategoryEntry& e = entries[i];
        // The pitch is not multiplied by k, so rows keep their heights on screen when the strip
        // shrinks.
        const float top = f.offY + (kStripTop + kStripPitch * static_cast<float>(i)) * f.s;
        if (Art.CategoryIcons) {
            const float cellX = e.selected ? kSelectedIconX : kNormalIconX;
            const float cellY = kIconFirstY + kIconPitch * static_cast<float>(e.icon);
            // The last row is cut short by the image's edge: row 5 starts at 415.5 and has 494 -
            // 415 = 79 texels instead of 82, so it ends at 493.5, still inside the image.
            const float h = std::min(kIconsHeight - kIconPitch * static_cast<float>(e.icon), kIconRowHeight);
            list->AddImage(Art.CategoryIcons.get(), ImVec2(x, top), ImVec2(x + iconSize, top + iconSize),
                           ImVec2(cellX / kIconsWidth, cellY / kIconsHeight),
                           ImVec2((cellX + kIconCell) / kIconsWidth, (cellY + h - 1) / kIconsHeight), kWhite);
        }
        // The caption is positioned by its centre, so half of its own width is added below; that
        // lines up the left edges of labels of different lengths.
        const float w = PlainTextWidth(font, fontSize, e.label);
        const bool selected = e.selected;
        DrawAnnotatedText(
            font, fontSize, max.x * 0.5f, ImVec2(x + iconSize + kCaptionGap * f.s * k + w / 2, top + iconSize / 2),
            kCaptionSpacing, e.label.c_str(),
            [font, fontSize, selected](const char* text, ImVec2 pos) {
                DrawTextWithUnderlay(font, fontSize, pos, selected ? kSelectedColour : kWhite, text, 1, 1,
                                     selected ? kSelectedUnderlay : kBlack);
            },
            [](const char*, float, ImVec2) {}, true);
    }
}

std::string StripDescription() {
    if (State.BindingPagesOpen) {
        if (State.BindingPage == 0) return Localise("Options_Desc_Category_Keyboard");
        return FormatLocalised("Options_Desc_Category_Gamepad", State.BindingPage);
    }
    switch (State.OptionsCategory) {
    case kCategorySystem: return Localise("Options_Desc_Category_System");
    case kCategoryInput: return Localise("Options_Desc_Category_Input");
    case kCategoryAudio: return Localise("Options_Desc_Category_Audio");
    case kCategoryVideo: return Localise("Options_Desc_Category_Video");
    default: return {};
    }
}

void DrawOptionDescription(std::string text) {
    // The box shows a single line, and a newline would also spoil the height and width measured
    // below.
    std::replace(text.begin(), text.end(), '\n', ' ');
    const double now = ImGui::GetTime();
    // A new text starts over after half a second's rest. An empty text counts as a change too, so
    // a description that returns after one begins again from its start.
    if (text != gDescription.shown) {
        gDescription.shown = text;
        gDescription.scrollStart = now + kBoxScrollDelay;
    }
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    const float boxLeft = f.x0 + kBoxLeftShare * f.innerW;
    const float boxRight = f.x0 + f.innerW;
    const float top = kBoxTopShare * f.height;
    const float height = kBoxHeightShare * f.height;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // This clip replaces the current one instead of intersecting with it, and needs the
    // PopClipRect at the end, or later drawing on this list would be cut to the box.
    list->PushClipRect(ImVec2(boxLeft + kBoxClipIndent * f.s, top), ImVec2(boxRight, top + height), false);

    ImFont* font = OptionsMenu::Font();
    const float fontSize = UiFontSize - 2;
    const ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, 0, text.c_str());
    const float y = top + kBoxTextDrop * height - size.y / 2;
    float x = 0, period = 0;
    const bool scrolls = size.x > (boxRight - boxLeft) - kBoxTextRoom * f.s;
    if (scrolls) {
        period = size.x + kBoxScrollGap * f.s;
        const double e = now - gDescription.scrollStart;
        // Time past the delay becomes a distance that wraps at one period. At scale 1 a text 920
        // wide has a period of 1000: after 13 seconds of scrolling the distance is 1040 and the
        // offset 40.
        const float offset = e > 0 ? static_cast<float>(std::fmod(e * kBoxScrollSpeed * f.s, period)) : 0.0f;
        x = boxLeft + kBoxScrollStart * f.s - offset;
    } else {
        // The clip starts 30 units inside the box, so the shift of half that centres the text in
        // the visible part.
        x = boxLeft + (boxRight - boxLeft) / 2 - size.x / 2 + kBoxCentreShift * f.s;
    }

    const int outlineAlpha = static_cast<int>(OptionsMenu::Smooth(State.PreviewFade) * 255);
    // The second copy trails by one period, so when the offset wraps to 0 the first copy lands
    // where the second was and the loop shows no jump.
    for (int copy = 0; copy < (scrolls ? 2 : 1); ++copy) {
        const ImVec2 pos(x + static_cast<float>(copy) * period, y);
        if (outlineAlpha > 0)
            DrawTextWithOutline(font, fontSize, pos, kWhite, text.c_str(), kBoxOutline,
                                IM_COL32(0, 0, 0, outlineAlpha));
        else if (!text.empty()) list->AddText(font, fontSize, pos, kWhite, text.c_str());
    }
    list->PopClipRect();
}

// Settings are recognised by the address of their Config object, not by name or value; null is
// accepted and gives false.
bool IsGaugeDefinition(const IConfigDef* def) {
    return def && (def == &Config::Brightness || def == &Config::BloomIntensity);
}

bool IsPreviewDefinition(const IConfigDef* def) {
    return IsGaugeDefinition(def) || (def && (def == &Config::AspectRatio || def == &Config::MaxHUDWidth));
}

// A new gauge setting needs a branch here as well as in IsGaugeDefinition, or its bar would rest
// at 0.
float GaugeValueOf(const IConfigDef* def) {
    if (def == &Config::Brightness) return Config::Brightness.Value;
    if (def == &Config::BloomIntensity) return Config::BloomIntensity.Value;
    return 0;
}

// State.PreviewDefinition must not be null: the gauge test accepts null, but the name is read
// through the pointer. The value shown is State.PreviewValueText, so the number does not ease
// along with the bar.
void DrawPreviewBox() {
    IConfigDef* def = State.PreviewDefinition;
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    ImFont* font = OptionsMenu::Font();
    const float baseSize = UiFontSize;
    const float cx = f.width / 2, cy = f.offY + kPreviewCentreY * f.s;

    float valueSize = baseSize - kValueTextShrink * f.s;
    float boxWidth = kPlainValueBox * f.s;
    if (IsGaugeDefinition(def)) {
        boxWidth = DrawGauge(cx, cy, f.s);
        valueSize = kGaugeValueSize * baseSize;
    }

    const std::string& value = State.PreviewValueText;
    const ImVec2 vs = font->CalcTextSizeA(valueSize, FLT_MAX, 0, value.c_str());
    // Drawn after the gauge so that the text lies on top of the bar.
    DrawTextWithOutline(font, valueSize, ImVec2(cx - vs.x / 2, cy - vs.y / 2), kWhite, value.c_str(), 3, kBlack);

    const std::string name = def->GetDisplayName(CurrentLanguage());
    const ImVec2 ns = font->CalcTextSizeA(baseSize, FLT_MAX, 0, name.c_str());
    DrawTextWithUnderlay(font, baseSize, ImVec2(cx - ns.x / 2, cy - kNameAbove * f.s - ns.y / 2), kSelectedColour,
                         name.c_str(), 2, 1, kSelectedUnderlay);

    // The wider of text and box sets the distance, so a long value pushes the arrows outwards.
    // With the gauge and a short value they reach 94 + 45 = 139 design units from the centre.
    const float half = std::max(vs.x / 2, boxWidth / 2) + kArrowsBeyond * f.s;
    // This tests the setting being edited, not the one previewed, so the box can be drawn without
    // arrows once editing has ended.
    const bool shown =
        State.OpenedFromPause && State.MenuFocus == kFocusEdit && IsPreviewDefinition(State.EditedDefinition);
    DrawValueArrows(ImVec2(cx - half, cy - kArrowsHalfHeight * f.s), ImVec2(cx + half, cy + kArrowsHalfHeight * f.s),
                    shown);
}
