/*
 * Draws a row of button prompts, each an icon followed by its localised word, on ImGui's
 * background draw list. Open copies the entries and resets the row and anchor mode; Draw then
 * measures each shown entry and places it, the left group forward from one anchor, the right group
 * backward from another. A word's squash is set in the draw list before the word and undone after
 * it, and Opacity is applied last, to the whole row. Init picks the font and loads the icons.
 */
#include "ui/button_guide.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "input/input_state.h"
#include "locale/locale.h"
#include "res/ui_images.h"
#include "ui/embedded_texture.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_utils.h"
#include "ui/ui_font_atlas.h"

namespace {

constexpr float kDefaultRowY = 415;
// Anchors as fractions of the centred 16:9 band.
constexpr float kLeftAnchorFraction = 0.1f;
constexpr float kRightAnchorFraction = 0.88f;
// Design units (times UiScale).
constexpr float kFontSize = 18.8f;
constexpr float kIconGap = 10.5f;
constexpr float kEntrySpacing = 21.25f;
constexpr float kRightSlotExtra = 15.0f;
constexpr float kWordDrop = 3.0f;
constexpr float kOutlineWidth = 4.0f;
constexpr ImU32 kWordColour = IM_COL32(204, 204, 204, 255);
constexpr ImU32 kOutlineColour = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kIconTint = IM_COL32(255, 255, 255, 255);

bool Shown(const Button& button) {
    return !button.Visibility || *button.Visibility;
}

// The measures of one shown entry.
struct EntryLayout {
    float iconWidth;
    float iconHeight;
    float slotWidth;
    float squash;
};

EntryLayout MeasureEntry(const Button& button, ImFont* font, float s) {
    EntryLayout e;
    // operator[] adds a zero size for an icon missing from a map, so a new EButtonIcon needs an
    // entry in both maps.
    e.iconWidth = s * ButtonIconWidths[button.Icon];
    e.iconHeight = s * ButtonIconHeights[button.Icon];
    const std::string& word = Localise(button.Key);
    const float textWidth = font->CalcTextSizeA(kFontSize * s, FLT_MAX, 0, word.c_str()).x;
    const float natural = button.Alignment == EButtonAlignment::Right ? textWidth + kRightSlotExtra * s : textWidth;
    // FLT_MAX means no limit; any other MaxWidth fixes the slot even when the word is narrower. At
    // scale 1 a right-hand word of 85 counts as 100, so a MaxWidth of 80 gives a squash of 0.8; a
    // word that fits is not stretched.
    e.slotWidth = button.MaxWidth == FLT_MAX ? natural : button.MaxWidth * s;
    e.squash = natural > 0 ? std::min(e.slotWidth / natural, 1.0f) : 1.0f;
    return e;
}

void SetEffectPair(ImGuiEffect effect, float x, float y) {
    float* block = AddImGuiEffectCallback(effect);
    block[0] = x;
    block[1] = y;
}

// `x` is the word's left edge and the icon ends one gap before it: at scale 1 and x 100, a 35-wide
// icon spans 54.5 to 89.5.
void DrawEntry(const Button& button, const EntryLayout& e, float x, float top, float s) {
    using namespace ButtonGuide;
    const float gap = kIconGap * s;
    if (IconTexture) {
        const EButtonIconStyle style = ButtonIconStyleFor(static_cast<uint32_t>(Config::ControllerIcons.Value),
                                                          input::InputDeviceKind.lastGamepad.load());
        const ButtonIconUv uv = ButtonIconTexCoords(button.Icon, style);
        ImGui::GetBackgroundDrawList()->AddImage(IconTexture.get(), ImVec2(x - gap - e.iconWidth, top),
                                                 ImVec2(x - gap, top + e.iconHeight), ImVec2(uv.u0, uv.v0),
                                                 ImVec2(uv.u1, uv.v1), kIconTint);
    }
    const ImVec2 pos(x, top + kWordDrop * s);
    SetEffectPair(ImGuiEffect::Scale, e.squash, 1.0f);
    SetEffectPair(ImGuiEffect::Origin, pos.x, pos.y);
    DrawTextWithOutline(Font, kFontSize * s, pos, kWordColour, Localise(button.Key).c_str(), kOutlineWidth,
                        kOutlineColour);
    // Back to neutral values, so that the next entry's icon is not drawn with this word's squash.
    SetEffectPair(ImGuiEffect::Scale, 1.0f, 1.0f);
    SetEffectPair(ImGuiEffect::Origin, 0.0f, 0.0f);
}

} // namespace

// clang-format off
std::unordered_map<EButtonIcon, float> ButtonIconWidths = {
    {EButtonIcon::A, 35}, {EButtonIcon::B, 35}, {EButtonIcon::X, 35}, {EButtonIcon::Y, 35}};
std::unordered_map<EButtonIcon, float> ButtonIconHeights = {
    {EButtonIcon::A, 30}, {EButtonIcon::B, 30}, {EButtonIcon::X, 30}, {EButtonIcon::Y, 30}};
// clang-format on

namespace ButtonGuide {

std::vector<Button> Buttons;
bool IsVisible = false;
float Opacity = 1.0f;
float RowY = kDefaultRowY;
// When set, the anchors are design-unit offsets from the screen's centre. Open clears this and
// resets RowY, so a caller sets both after Open; the two anchor values are kept.
bool UseCentreAnchors = false;
float LeftAnchorX = 0;
float RightAnchorX = 0;
ImFont* Font = nullptr;
HostTexturePtr IconTexture;

void Init() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    Error error;
    ImFont* font = FindUiFont(atlas, kPauseOverlayFontFile, &error);
    if (error) LogWarning("ButtonGuide", "The button guide's font is not used: {}", error.Message());
    else if (!font)
        LogWarning("ButtonGuide", "The button guide's font {} is not in the font atlas", kPauseOverlayFontFile);
    Font = font ? font : (atlas->Fonts.empty() ? nullptr : atlas->Fonts[0]);

    Error imageError;
    IconTexture = LoadEmbeddedTexture(ButtonIconsImage, &imageError);
    if (!IconTexture) LogError("ButtonGuide", "The button icons are not shown: {}", imageError.Message());
}

void Open(const Button& button) {
    Open(std::span<const Button>(&button, 1));
}

void Open(std::span<const Button> buttons) {
    // The entries are copied, so the caller's array need not outlive the call; it must not be a
    // view of Buttons itself, which assign does not allow.
    Buttons.assign(buttons.begin(), buttons.end());
    IsVisible = true;
    RowY = kDefaultRowY;
    UseCentreAnchors = false;
}

void Draw() {
    if (!IsVisible || Opacity <= 0) return;
    ImFont* font = Font ? Font : ImGui::GetFont();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const int firstVertex = list->VtxBuffer.Size;

    const float width = ImGui::GetIO().DisplaySize.x;
    const float s = UiScale;
    // A negative offset counts as no band. With a width of 2560 and a band of 320 the anchors are
    // 320 + 192 = 512 and 320 + 1689.6 = 2009.6.
    const float band = std::max(0.0f, AspectParams::offsetX);
    const float top = 2 * AspectParams::offsetY + s * RowY;
    const float xL = UseCentreAnchors ? width / 2 + s * LeftAnchorX : band + kLeftAnchorFraction * (width - 2 * band);
    const float xR = UseCentreAnchors ? width / 2 + s * RightAnchorX : band + kRightAnchorFraction * (width - 2 * band);
    const float spacing = kEntrySpacing * s;

    // The left group runs forward from its anchor.
    bool havePrevious = false;
    float previousX = 0, previousSlot = 0;
    for (const Button& button : Buttons) {
        if (button.Alignment != EButtonAlignment::Left || !Shown(button)) continue;
        const EntryLayout e = MeasureEntry(button, font, s);
        // The new icon has to fit before the new word: at scale 1, after x 100 with a slot of 60,
        // the word starts at 100 + 60 + 21.25 + 35 = 216.25.
        const float x = havePrevious ? previousX + previousSlot + spacing + e.iconWidth : xL;
        DrawEntry(button, e, x, top, s);
        havePrevious = true;
        previousX = x;
        previousSlot = e.slotWidth;
    }
    // The right group runs backward from its anchor; the entry at the list's
    // last position stands at the anchor itself.
    float offset = 0;
    for (size_t i = Buttons.size(); i-- > 0;) {
        const Button& button = Buttons[i];
        if (button.Alignment != EButtonAlignment::Right || !Shown(button)) continue;
        const EntryLayout e = MeasureEntry(button, font, s);
        // The step back is the entry's own slot plus room for an icon to its right: 35 + 80 +
        // 21.25 = 136.25 for a slot of 80. The test is on the list position, so hiding the last
        // entry leaves the others in place.
        if (i != Buttons.size() - 1) offset += e.iconWidth + e.slotWidth + spacing;
        DrawEntry(button, e, xR - offset, top, s);
    }

    if (Opacity < 1) ScaleVertexAlpha(list, firstVertex, Opacity);
}

} // namespace ButtonGuide

// Draw may still run afterwards: DrawEntry tests the texture and draws the words without icons.
void ReleaseButtonGuideTexture() {
    ButtonGuide::IconTexture.reset();
}

EButtonIconStyle ButtonIconStyleFor(uint32_t controllerIcons, uint32_t gamepadKind) {
    const auto setting = static_cast<EControllerIcons>(controllerIcons);
    // An explicit setting ignores the gamepad. Auto gives Xbox icons for the two kinds named here
    // and PlayStation icons for other kinds.
    if (setting == EControllerIcons::Xbox ||
        (setting == EControllerIcons::Auto &&
         (gamepadKind == input::kInputDeviceOtherGamepad || gamepadKind == input::kInputDeviceXboxGamepad)))
        return EButtonIconStyle::Xbox;
    if (setting == EControllerIcons::Gamecube) return EButtonIconStyle::GameCube;
    return EButtonIconStyle::PlayStation;
}

ButtonIconUv ButtonIconTexCoords(EButtonIcon icon, EButtonIconStyle style) {
    const float c = static_cast<float>(ButtonIconColumnX(style));
    const float r = static_cast<float>(ButtonIconRowY(icon, style));
    const auto w = static_cast<float>(kButtonIconSheetWidth);
    const auto h = static_cast<float>(kButtonIconSheetHeight);
    return {c / w, r / h, (c + kButtonIconCellWidth) / w, (r + kButtonIconCellHeight) / h};
}
