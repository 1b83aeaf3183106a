// The button guide: the hint bar along the bottom of the screen that shows
// which pad face button does what while a host menu is open. Each entry is a
// button icon followed by a short localised word; the icons follow the
// ControllerIcons setting and, on Auto, the kind of the last gamepad used.
// A menu opens the guide with its entries, may move or fade it, and hides it
// by clearing IsVisible; the guide draws every UI frame while visible.
//
// Everything runs on the thread that builds the UI frame; nothing is locked.
#pragma once

#include <cfloat>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/texture_loader.h"

struct ImFont;

enum class EButtonIcon : int32_t {
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
};

enum class EButtonAlignment : int32_t {
    Left = 0,
    Right = 1,
};

// One entry of the guide.
struct Button {
    std::string Key;          // localisation key of the word, looked up every frame
    float MaxWidth = FLT_MAX; // slot width of the word in design units; FLT_MAX: the word's own width
    EButtonIcon Icon = EButtonIcon::A;
    EButtonAlignment Alignment = EButtonAlignment::Left; // any other value is never drawn
    const bool* Visibility = nullptr;                    // not owned; null: always shown, else shown while *Visibility
};

// The icon styles, as columns of the icon sheet.
enum class EButtonIconStyle {
    PlayStation,
    GameCube,
    Xbox,
};

namespace ButtonGuide {

extern std::vector<Button> Buttons;
extern bool IsVisible;
// 0..1 multiplier of the whole guide's alpha; kept across Open.
extern float Opacity;
// Design y of the icons' top edge in a 480-unit area whose bottom is the
// screen's bottom; Open sets 415.
extern float RowY;
// The anchors are offsets from the screen centre (LeftAnchorX,
// RightAnchorX, design units) instead of fractions of the 16:9 band.
extern bool UseCentreAnchors;
extern float LeftAnchorX;
extern float RightAnchorX;
// The guide's font ("DFPZongYiW5-B5.ttc" in the atlas, else the UI's default).
extern ImFont* Font;
// The icon sheet (null: the guide shows its words only).
extern HostTexturePtr IconTexture;

// Finds the font and loads the icon sheet (a texture loaded before is
// released). Main thread, at the UI start-up after the font atlas exists and
// the graphics device is up.
void Init();

// Replace the entries with `button` / `buttons` (copies, in order) and show
// the guide with the default placement: RowY 415, anchors in the 16:9 band.
// Opacity and the anchor offsets keep their values.
void Open(const Button& button);
void Open(std::span<const Button> buttons);

// Draws the visible entries on the background draw list. UI-frame thread,
// inside a UI frame.
void Draw();

} // namespace ButtonGuide

// Releases the icon sheet (ReleaseUiComponentTextures). Main thread.
void ReleaseButtonGuideTexture();

// Icon sizes in design units, by icon; filled before main.
extern std::unordered_map<EButtonIcon, float> ButtonIconWidths;
extern std::unordered_map<EButtonIcon, float> ButtonIconHeights;

// The icon style the guide draws with: Xbox for the Xbox setting or for Auto
// with gamepad kind 0 (none or another) or 3 (Xbox-style); GameCube for the
// GameCube setting; else PlayStation. `controllerIcons` is the setting's
// value (0 Auto, 1 Xbox, 2 PlayStation 2, 3 GameCube). Any thread.
EButtonIconStyle ButtonIconStyleFor(uint32_t controllerIcons, uint32_t gamepadKind);

// The icon's texture coordinates in the 114x120 icon sheet.
struct ButtonIconUv {
    float u0, v0, u1, v1;
};
ButtonIconUv ButtonIconTexCoords(EButtonIcon icon, EButtonIconStyle style);

// Icon sheet layout (texels): three columns of 35x30 cells.
constexpr int kButtonIconSheetWidth = 114;
constexpr int kButtonIconSheetHeight = 120;
constexpr int kButtonIconCellWidth = 35;
constexpr int kButtonIconCellHeight = 30;
// Column x of each style, and row y of each icon (Y sits at 85 in the
// GameCube column, 88 in the others).
constexpr int ButtonIconColumnX(EButtonIconStyle style) {
    return style == EButtonIconStyle::PlayStation ? 0 : style == EButtonIconStyle::GameCube ? 40 : 80;
}
constexpr int ButtonIconRowY(EButtonIcon icon, EButtonIconStyle style) {
    switch (icon) {
    case EButtonIcon::X: return 0;
    case EButtonIcon::A: return 30;
    case EButtonIcon::B: return 60;
    case EButtonIcon::Y: return style == EButtonIconStyle::GameCube ? 85 : 88;
    }
    return 0;
}
