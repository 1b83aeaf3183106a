/*
 * Reads the game's HUD values from guest memory and paints them on ImGui's background draw list
 * when three or four players play. Install registers Init, which fills Textures, and Draw, which
 * runs once per UI frame and calls the drawing helpers; these look their art up by slot number.
 * MpRecordHudCounter leaves values in MpHudCounters, and Draw takes them and clears their show
 * bytes, so a counter must be recorded again to appear in the next drawn frame. Sizes are
 * multiples of a scale worked out from the display, so the layout follows the window.
 */
#include "multiplayer/extended_multiplayer_hud.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "base/log.h"
#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "multiplayer/mp_stats.h"
#include "multiplayer/mp_viewports.h"
#include "res/ui_images.h"
#include "ui/embedded_texture.h"
#include "ui/ui_frame.h"

MpHudCounter MpHudCounters[2];

// The result depends on the switch and the player count alone, not on k: with three players k = 5
// stores nothing and still answers true. Recording the same k twice before a Draw keeps the later
// values.
bool MpRecordHudCounter(uint32_t k, uint32_t value, uint32_t maximum) {
    if (!mp::SwitchOn() || MpPlayerCount <= 2) return false;
    if (k < 2) MpHudCounters[k] = {1, value, maximum};
    return true;
}

namespace ExtendedMultiplayerHud {

HostTexturePtr Textures[kTextureSlots];

} // namespace ExtendedMultiplayerHud

namespace {

using namespace ExtendedMultiplayerHud;

// The game's data the HUD reads (guest).
constexpr uint32_t kHudDisplayByte = 0x0054DE78;
// Works against opacity: 0 or less is fully visible and 1 or more hides the HUD, as Draw uses 1 -
// fade.
constexpr uint32_t kFadeValue = 0x005394B8;      // f32
constexpr uint32_t kTimerMain = 0x0054DDC4;      // f32
constexpr uint32_t kTimerAlternate = 0x0054DDD0; // f32, shown while the f32 at kTimerGate > 0 and the byte is set
constexpr uint32_t kTimerGate = 0x0054DDCC;      // f32
constexpr uint32_t kTimerGateByte = 0x0054DE7A;
constexpr uint32_t kPanelFill = 0x005595EC; // f32
// Each record is 12 bytes, so the second follows the first directly (1804 + 12 = 1816). The count
// is not read here.
constexpr uint32_t kGaugeRecord1 = 1804;    // {i32 value, i32 maximum, i32 count} in the game-state record
constexpr uint32_t kGaugeRecord2 = 1816;
constexpr int32_t kPlayingModes[] = {2, 3, 7, 8, 9};

// Slots (1-based, as the art is numbered).
enum Slot : int {
    kCounterIcon = 1,
    kCharacterIcon = 2,
    kCharacterIcons = 3,
    kDigitFont = 4,
    kGaugeParts = 5,
    kCounterEmblem = 6,
    kPanelParts = 7,
};
// The order must follow Slot: entry n - 1 becomes the texture of slot n. Swapping two entries
// would show the wrong art without any error.
const EmbeddedBlob* const kSlotImages[kTextureSlots] = {
    &MpCounterIconImage, &MpCharacterIconImage, &MpCharacterIconsImage, &MpDigitFontImage,
    &MpGaugeImage,       &MpCounterEmblemImage, &MpGaugePanelImage};

// Slots count from 1 and the array from 0. The result is null when Init could not load the image;
// the slot must be 1 to 7, as it is not checked.
ImTextureID Texture(int slot) {
    return Textures[slot - 1].get();
}

ImU32 White(float alpha) {
    return IM_COL32(255, 255, 255, static_cast<int>(alpha * 255));
}
// `k` is the opacity at full alpha on the 0 to 255 scale: k = 150 at alpha 0.5 gives 75.
ImU32 Shade(float alpha, float k) {
    return IM_COL32(0, 0, 0, static_cast<int>(alpha * k));
}
// The alpha byte (int)(alpha * 255) over a 0xBBGGRR colour.
ImU32 WithAlpha(uint32_t bgr, float alpha) {
    return (static_cast<uint32_t>(static_cast<int>(alpha * 255)) << IM_COL32_A_SHIFT) | (bgr & 0xFFFFFF);
}

// An image piece: destination rectangle, UV in 1/256 of the texture.
void Piece(ImDrawList* list, int slot, ImVec2 min, ImVec2 max, float u0, float v0, float u1, float v1, ImU32 colour) {
    // A missing image costs only its own pieces; the rest of the HUD is still drawn.
    if (!Texture(slot)) return;
    list->AddImage(Texture(slot), min, max, ImVec2(u0 / 256, v0 / 256), ImVec2(u1 / 256, v1 / 256), colour);
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// A gauge record's fraction: value / maximum clamped to 0..1, 0 without a
// positive maximum.
float GaugeFraction(const uint8_t* base, uint32_t record) {
    // Both are read as signed, so a negative value ends as an empty gauge. For example 30 of 120
    // gives 0.25, and 150 of 120 is held at 1.
    const int32_t value = mp::Load<int32_t>(base, record), maximum = mp::Load<int32_t>(base, record + 4);
    if (maximum <= 0) return 0.0f;
    return Clamp01(static_cast<float>(value) / static_cast<float>(maximum));
}

// Accepts more than MpPlayRunning, which wants mode 3 with sub-state 0. Without a mode record the
// answer is false.
bool Playing(const uint8_t* base) {
    const uint32_t record = mp::Pointer(base, kMpModeRecordWord, 16);
    if (!record) return false;
    const int32_t mode = mp::Load<int32_t>(base, record + 8);
    return std::find(std::begin(kPlayingModes), std::end(kPlayingModes), mode) != std::end(kPlayingModes);
}

// The timer as the HUD shows it: minutes, seconds, hundredths, or 99:59:99
// from 100 minutes on; a negative time shows as 0.
void TimerText(float time, char (&out)[16]) {
    const float t = std::max(0.0f, time);
    // Keeps the minutes to two digits and the cast below within int range, infinity included.
    // 5999.5 is still shown in full, as 99:59:50.
    if (!(t < 6000.0f)) {
        std::snprintf(out, sizeof out, "99:59:99");
        return;
    }
    // The fraction is cut, not rounded, so hundredths never reach 100: 75.25 gives n = 75 and the
    // text 01:15:25.
    const int n = static_cast<int>(t);
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", n / 60, n % 60, static_cast<int>((t - n) * 100));
}

// The wide gauge panel under the top gauges, filled to `fill`.
void DrawPanel(ImDrawList* list, float x0, float c, float m, float fill, float alpha) {
    // Drawn back to front: this dark backing, the three frame pieces, the fill, then the two end
    // caps over the fill's edges. `x0` and `c` are the top left corner and `m` the size of one
    // unit.
    list->AddRectFilled(ImVec2(x0 + 9 * m, c + 2 * m), ImVec2(x0 + 288 * m, c + 14 * m), Shade(alpha, 150));
    const ImU32 white = White(alpha);
    Piece(list, kPanelParts, ImVec2(x0 + 10 * m, c), ImVec2(x0 + 123 * m, c + 33 * m), 31, 45, 255, 109, white);
    Piece(list, kPanelParts, ImVec2(x0 + 123 * m, c), ImVec2(x0 + 251 * m, c + 20 * m), 1, 3, 255, 41, white);
    Piece(list, kPanelParts, ImVec2(x0 + 250 * m, c), ImVec2(x0 + 288 * m, c + 33 * m), 159, 113, 233, 177, white);
    // The fill runs from 9 to 288 units, where the right cap starts; a fill of 0.5 ends at 148.5.
    // The image is stretched to that width, not cropped, and an empty fill is skipped.
    if (fill > 0)
        Piece(list, kPanelParts, ImVec2(x0 + 9 * m, c + 4 * m), ImVec2(x0 + (279 * fill + 9) * m, c + 14 * m), 1, 197,
              255, 215, white);
    // Covers units 0 to 10 and so hides the first unit of the fill, which starts at 9. It has to
    // come after it.
    Piece(list, kPanelParts, ImVec2(x0, c), ImVec2(x0 + 10 * m, c + 33 * m), 11, 45, 29, 109, white);
    Piece(list, kPanelParts, ImVec2(x0 + 288 * m, c), ImVec2(x0 + 299 * m, c + 33 * m), 235, 113, 255, 177, white);
}

// A player's panel rectangle: its viewport scaled to the display, else its
// quadrant (four players) or third (three).
struct PanelRect {
    float x, y, w, h;
};
PanelRect PlayerRect(const uint8_t* base, uint32_t i, float width, float height) {
    using namespace split_screen;
    // Record 0 gives the size that the others are measured against, so player i reads record i +
    // 1. If record 0 is 640 wide, a viewport at x 320 lands at 960 on a display 1920 wide.
    const int32_t w0 = mp::Load<int32_t>(base, split_screen::ViewportRecord(0) + kViewportWidth);
    const int32_t h0 = mp::Load<int32_t>(base, split_screen::ViewportRecord(0) + kViewportHeight);
    const uint32_t record = split_screen::ViewportRecord(i + 1);
    const int32_t x = mp::Load<int32_t>(base, record + kViewportX), y = mp::Load<int32_t>(base, record + kViewportY);
    const int32_t w = mp::Load<int32_t>(base, record + kViewportWidth),
                  h = mp::Load<int32_t>(base, record + kViewportHeight);
    // All four sizes must be positive: the first two are divisors, and an empty viewport would
    // give a panel of no size. Otherwise the fixed layout below is used.
    if (w0 > 0 && h0 > 0 && w > 0 && h > 0) {
        return {width * static_cast<float>(x) / static_cast<float>(w0),
                height * static_cast<float>(y) / static_cast<float>(h0),
                width * static_cast<float>(w) / static_cast<float>(w0),
                height * static_cast<float>(h) / static_cast<float>(h0)};
    }
    if (MpPlayerCount == 4) {
        const float pw = width / 2, ph = height / 2;
        // Bit 0 of the index picks the column and bit 1 the row, so player 2 is at the bottom left
        // and player 3 at the bottom right.
        return {pw * static_cast<float>(i & 1), ph * static_cast<float>(i >> 1), pw, ph};
    }
    const float pw = width / 3;
    return {pw * static_cast<float>(i), 0.0f, pw, height};
}

// The character icons' columns for values 1..6.
constexpr int kCharacterColumns[6] = {1, 2, 3, 4, 0, 5};

void DrawPlayerPanel(ImDrawList* list, const PanelRect& p, const MpPlayerStats& stats, float alpha) {
    // The tighter direction sets the scale. On 1920 x 1080 a quadrant of 960 x 540 gives
    // min(1.125, 1.5) = 1.125; a third of 640 x 1080 gives 1.0, raised to 1.5 because the narrow
    // panel would make the icons small.
    const float l = std::min(p.h / 480, p.w / 640) * (MpPlayerCount == 3 ? 1.5f : 1.0f);
    // `r` is the top of the digits and `s` that of the icons. An icon is 36 units high and starts
    // 29 above the digits, so they overlap by 7 units and the digits must be drawn second.
    const float r = p.y + p.h - 38 * l, s = r - 29 * l;
    const ImU32 white = White(alpha);
    Piece(list, kCounterIcon, ImVec2(p.x + 20 * l, s), ImVec2(p.x + 56 * l, s + 36 * l), 0, 0, 256, 256, white);
    char text[16];
    // The cap keeps the text at three glyphs, so it stays centred under its icon at a fixed width:
    // 7 shows as 007.
    std::snprintf(text, sizeof text, "%03u", std::min(stats.counterA, 999u));
    DrawDigits(list, p.x + 38 * l, r, l, text, alpha);
    // Character 0 leaves out the whole right side, counter B included.
    if (stats.character == 0) return;
    const ImVec2 min(p.x + p.w - 56 * l, s), max(p.x + p.w - 20 * l, s + 36 * l);
    if (stats.character >= 1 && stats.character <= 6) {
        // The image holds six equal columns, and the table maps a value to its column: value 5
        // takes column 0, value 2 column 2, which spans a third to a half of the width.
        const float k = static_cast<float>(kCharacterColumns[stats.character - 1]);
        Piece(list, kCharacterIcons, min, max, k / 6 * 256, 0, (k + 1) / 6 * 256, 256, white);
    } else {
        Piece(list, kCharacterIcon, min, max, 0, 0, 256, 256, white);
    }
    std::snprintf(text, sizeof text, "%03u", std::min(stats.counterB, 999u));
    DrawDigits(list, p.x + p.w - 38 * l, r, l, text, alpha);
}

// A colour channel of a tint as a byte: rounded, 0 when negative.
int TintByte(float v) {
    // Rounds where White cuts: 0.5 gives 128 here and 127 there. Values above 1 are held at 255.
    return v < 0 ? 0 : static_cast<int>(255 * std::min(v, 1.0f) + 0.5f);
}

} // namespace

namespace ExtendedMultiplayerHud {

void Init() {
    for (int i = 0; i < kTextureSlots; ++i) {
        Error error;
        HostTexturePtr texture = LoadEmbeddedTexture(*kSlotImages[i], &error);
        if (!texture)
            LogError("ExtendedMultiplayerHud", "HUD image {} could not be loaded: {}", i + 1, error.Message());
        // Also runs after a failed load, so the slot then becomes empty instead of keeping an
        // earlier texture.
        Textures[i] = std::move(texture);
    }
}

void DrawDigits(ImDrawList* list, float x, float y, float s, const char* text, float alpha) {
    ImTextureID font = Texture(kDigitFont);
    if (!font || !text) return;
    // The quads below are written by hand and take whatever texture is current, so the font must
    // be pushed first and popped after the loop.
    list->PushTextureID(font);
    const size_t count = std::strlen(text);
    const float glyphW = 16 * s, glyphH = 18 * s;
    // Each character takes 16 units, so the eight of 01:15:25 are 128 units wide and start 64 to
    // the left of `x`.
    float left = x - glyphW * static_cast<float>(count) / 2;
    const ImU32 white = White(alpha);
    const ImU32 grey = IM_COL32(0x80, 0x80, 0x80, static_cast<int>(alpha * 255));
    for (size_t i = 0; i < count; ++i, left += glyphW) {
        const char c = text[i];
        // Characters below '0' wrap to huge unsigned numbers, so the one test on the next line
        // rejects every character without a glyph. A skipped one still moves `left` on and leaves
        // a gap.
        const uint32_t g = c == ':' ? 10u : c == '/' ? 11u : static_cast<uint32_t>(static_cast<unsigned char>(c) - '0');
        if (g >= 12) continue;
        // Glyphs lie four to a row in 16 x 18 cells of a 64 x 64 grid. The half-unit inset keeps
        // filtering from picking up the neighbouring glyph: '/' is 11, so column 3 and row 2, with
        // u from 48.5 to 63.5 and v from 36.5 to 53.5.
        const float u0 = (static_cast<float>(g % 4) * 16 + 0.5f) / 64,
                    u1 = (static_cast<float>(g % 4) * 16 + 15.5f) / 64;
        const float v0 = (static_cast<float>(g / 4) * 18 + 0.5f) / 64,
                    v1 = (static_cast<float>(g / 4) * 18 + 17.5f) / 64;
        list->PrimReserve(6, 4);
        // Must be read after PrimReserve, which can restart the vertex numbering when 16-bit
        // indices would run out.
        const ImDrawIdx first = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
        // Two triangles share the edge from top right to bottom left. Both of its ends are grey,
        // so the shading runs evenly from the white corners to that diagonal.
        const ImDrawIdx indices[6] = {first,
                                      static_cast<ImDrawIdx>(first + 1),
                                      static_cast<ImDrawIdx>(first + 3),
                                      static_cast<ImDrawIdx>(first + 1),
                                      static_cast<ImDrawIdx>(first + 2),
                                      static_cast<ImDrawIdx>(first + 3)};
        for (ImDrawIdx index : indices) *list->_IdxWritePtr++ = index;
        const ImDrawVert vertices[4] = {{ImVec2(left, y), ImVec2(u0, v0), white},
                                        {ImVec2(left + glyphW, y), ImVec2(u1, v0), grey},
                                        {ImVec2(left + glyphW, y + glyphH), ImVec2(u1, v1), white},
                                        {ImVec2(left, y + glyphH), ImVec2(u0, v1), grey}};
        for (const ImDrawVert& v : vertices) *list->_VtxWritePtr++ = v;
        // PrimReserve does not advance this index. Without the step the next glyph's indices would
        // point at this quad again.
        list->_VtxCurrentIdx += 4;
    }
    list->PopTextureID();
}

void DrawGauge(ImDrawList* list, float x0, float y0, float s, float fill, bool right, float alpha) {
    const auto at = [&](float x, float y) { return ImVec2(x0 + x * s, y0 + y * s); };
    const ImU32 white = White(alpha);
    // The low byte is red, so 0x0000FF is pure red for the left gauge and 0xC69500 a blue for the
    // right one.
    const ImU32 fillColour = WithAlpha(right ? 0xC69500 : 0x0000FF, alpha);
    if (right) {
        list->AddRectFilled(at(20, 1.4f), at(182, 20.6f), Shade(alpha, 80));
        for (float x : {44.0f, 89.0f, 134.0f}) Piece(list, kGaugeParts, at(x, 0), at(x + 45, 21), 1, 3, 89, 43, white);
        // A full bar ends at 22 + 156.5 = 178.5, just where the end cap begins; half full ends at
        // 100.25. The large piece at 0 to 44 is drawn later and covers the bar's start.
        if (156.5f * fill * s > 0)
            Piece(list, kGaugeParts, at(22, 4), at(22 + 156.5f * fill, 17), 1, 47, 165, 71, fillColour);
        Piece(list, kGaugeParts, at(178.5f, 0), at(188.5f, 21), 113, 3, 129, 43, white);
        Piece(list, kGaugeParts, at(0, 0), at(44, 50), 169, 101, 255, 197, white);
    } else {
        list->AddRectFilled(at(5.5f, 2), at(171.1f, 19), Shade(alpha, 80));
        for (float x : {9.5f, 54.5f, 99.5f}) Piece(list, kGaugeParts, at(x, 0), at(x + 45, 21), 1, 3, 89, 43, white);
        // Mirror of the other side: the right edge stays at 164.5 and the left edge moves, to 87
        // at half and to 9.5 when full, where the end cap stops.
        if (155 * fill * s > 0)
            Piece(list, kGaugeParts, at(164.5f - 155 * fill, 4), at(164.5f, 17), 1, 47, 165, 71, fillColour);
        Piece(list, kGaugeParts, at(0.5f, 0), at(9.5f, 21), 93, 3, 109, 43, white);
        Piece(list, kGaugeParts, at(144.5f, 0), at(188.5f, 49), 169, 1, 255, 97, white);
    }
}

void DrawCounter(ImDrawList* list, float x, float y, float s, const MpHudCounter& counter, const float (&tint)[4],
                 bool iconRight, float alpha) {
    if (counter.show != 1) return;
    // The words are read as signed, so 0xFFFFFFFF counts as -1 and shows as 0.
    const int32_t value = std::max(static_cast<int32_t>(counter.value), 0);
    const int32_t maximum = std::max(static_cast<int32_t>(counter.maximum), 0);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", std::min(value, 999), std::min(maximum, 999));
    // The 16 has to match the glyph width in DrawDigits, or the text would no longer keep its
    // 5-unit gap to the box.
    const float tw = 16 * s * static_cast<float>(std::strlen(text));
    const float box = 30 * s;
    const float boxX = iconRight ? x - 30 * s : x;
    const float textX = iconRight ? x - 35 * s - tw : x + 35 * s;
    // Centres the 30-unit box on the 18-unit digit row, so it starts 6 units above `y`.
    const float boxY = y + 9 * s - 15 * s;
    const float rounding = 0.11904762f * box;
    list->AddRectFilled(ImVec2(boxX, boxY), ImVec2(boxX + box, boxY + box), WithAlpha(0x6E6E6E, alpha), rounding);
    list->AddRect(ImVec2(boxX, boxY), ImVec2(boxX + box, boxY + box), Shade(alpha, 255), rounding, 0,
                  std::max(1.0f, 0.035714287f * box));
    const float e = 0.8f * box, ew = 0.8074074f * e;
    const float ex = boxX + (box - ew) / 2, ey = boxY + (box - e) / 2;
    const ImU32 tinted = IM_COL32(TintByte(tint[0]), TintByte(tint[1]), TintByte(tint[2]), TintByte(alpha * tint[3]));
    Piece(list, kCounterEmblem, ImVec2(ex, ey), ImVec2(ex + ew, ey + e), 2, 1, 254, 255, tinted);
    // DrawDigits centres its text, so it is given the middle of the text, not its left edge.
    DrawDigits(list, textX + tw / 2, y, s, text, alpha);
}

void Draw() {
    const uint8_t* base = GuestMemoryBase;
    if (!base || !mp::SwitchOn() || MpPlayerCount < 3) return;
    if (mp::Load<uint8_t>(base, kHudDisplayByte) == 0 || !Playing(base)) return;
    const float fade = mp::Float(base, kFadeValue);
    // A negative fade counts as 0, so alpha stays within 0 to 1: a fade of 0.25 gives 0.75.
    const float alpha = fade > 1 ? 0.0f : 1 - std::max(0.0f, fade);
    if (alpha <= 0) return;

    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float width = display.x, height = display.y;
    const bool alternateTimer = mp::Float(base, kTimerGate) > 0 && mp::Load<uint8_t>(base, kTimerGateByte) != 0;
    const float time = mp::Float(base, alternateTimer ? kTimerAlternate : kTimerMain);
    // The last argument is the end of the second gauge record, 1816 + 12 = 1828. Without a game
    // state both gauges are drawn empty.
    const uint32_t state = mp::Pointer(base, kMpGameStateWord, kGaugeRecord2 + 12);
    const float g1 = state ? GaugeFraction(base, state + kGaugeRecord1) : 0.0f;
    const float g2 = state ? GaugeFraction(base, state + kGaugeRecord2) : 0.0f;
    // Copied before the show bytes are cleared, since the counters are drawn further down. The
    // early returns above leave a record waiting for a later Draw.
    const MpHudCounter counters[2] = {MpHudCounters[0], MpHudCounters[1]};
    MpHudCounters[0].show = MpHudCounters[1].show = 0;
    const bool panel = std::exchange(MpHudPanelRequest, false);
    const float panelFill = Clamp01(mp::Float(base, kPanelFill));

    // One scale for the shared top row: on 1920 x 1080 three players give min(2.25, 1) * 1.5 = 1.5
    // and four give min(1.125, 1.5) * 1.25 = 1.40625.
    const float h =
        MpPlayerCount == 3 ? std::min(height / 480, width / 1920) * 1.5f : std::min(height / 960, width / 1280) * 1.25f;
    const float m = 0.9f * h, cx = width / 2;
    // Centres the 21-unit gauge on the 18-unit timer digits, which use the other scale: with h = 1
    // the gauge starts at 19.55 instead of 20.
    const float gy = 20 * h + (18 * h - 21 * m) / 2;

    char timer[16];
    TimerText(time, timer);
    DrawDigits(list, cx, 20 * h, h, timer, alpha);
    // The second record goes to the left gauge and the first to the right. 188.5 is the gauge's
    // width, so its inner end stops 74 units from the centre, 10 beyond the timer's 64.
    DrawGauge(list, cx - 74 * h - 188.5f * m, gy, m, g2, false, alpha);
    DrawGauge(list, cx + 74 * h, gy, m, g1, true, alpha);
    if (panel) DrawPanel(list, cx - 149.5f * m, gy + 50 * m + 6 * h, m, panelFill, alpha);

    // The counters start 28 units beyond the gauges' outer ends. Both keep the emblem next to the
    // gauge and let the text grow outwards.
    const float a = 28 * h + 74 * h + 188.5f * m;
    DrawCounter(list, cx - a, 20 * h, h, counters[0], {0.95f, 0.15f, 0.15f, 1.0f}, true, alpha);
    DrawCounter(list, cx + a, 20 * h, h, counters[1], {0.2f, 0.55f, 1.0f, 1.0f}, false, alpha);

    for (uint32_t i = 0; i < MpPlayerCount; ++i) {
        MpPlayerStats stats;
        // A player without stats loses only their own panel; the others are still drawn.
        if (!MpGetPlayerStats(i, &stats)) continue;
        DrawPlayerPanel(list, PlayerRect(base, i, width, height), stats, alpha);
    }
}

void Install() {
    // The register context is dropped because Draw reads guest memory directly and makes no guest
    // calls with it.
    SetUiComponent(UiComponentSlot::ExtendedMultiplayerHud, &Init, [](X86Context*) { Draw(); });
}

} // namespace ExtendedMultiplayerHud
