// The HUD for three and four players. With three or four players the game's
// own split-screen HUD is switched off scene by scene (SelectSceneDrawFlags)
// and this one is drawn over the game image every UI frame, first of the UI
// components, on the background draw list: a shared timer, two shared gauges
// and two shared value-over-maximum counters at the top centre, the wide
// gauge panel under them when the game asked for it this frame, and in each
// player's viewport that player's two stat counters with their icons. Its
// art is seven embedded images (res/ui_images.h).
#pragma once

#include <cstdint>

#include "gpu/texture_loader.h"
#include "patches/ui_scene_flags.h"
#include "runtime/x86_context.h"

struct ImDrawList;
struct MpPlayerStats;

// One shared counter the game was about to draw: shown, value, maximum.
struct MpHudCounter {
    uint8_t show = 0; // 1: draw it
    uint32_t value = 0;
    uint32_t maximum = 0;
};

// The two shared counters, filled by MpRecordHudCounter and consumed (copied,
// then the show bytes cleared) by every Draw that passes its gate. The
// game-loop thread (which builds the UI frame inside its present).
extern MpHudCounter MpHudCounters[2];

// The wide gauge panel's request: the scene patch's MpBossGaugeVisible (set
// where the game would draw its large gauge scene in three- and four-player
// mode), one object under both names; consumed like the counters.
inline bool& MpHudPanelRequest = MpBossGaugeVisible;

// Called by the code compiled into the game routine at 0x284A80 with k =
// ebx and the value and maximum it was about to draw: with the code on and
// more than two players, record k (0 or 1) becomes {1, value, maximum} and
// the result is true (the game then draws nothing of its own); any other k
// is ignored (true still: the game's own two-player drawing stays off).
// False with the code off or two players: the game draws as it does.
bool MpRecordHudCounter(uint32_t k, uint32_t value, uint32_t maximum);

namespace ExtendedMultiplayerHud {

// The texture slots 1-7 (index 0-6): counter A's icon, the character icon
// for other values, the six character icons, the digit font, the top
// gauges' parts, the counters' emblem, the wide panel's parts. A slot
// without a texture skips the pieces drawn with it. Owned here; released at
// exit. The UI-frame thread.
constexpr int kTextureSlots = 7;
extern HostTexturePtr Textures[kTextureSlots];

// Creates the seven textures from the embedded images, each replacing what
// its slot held; an image that fails leaves its slot empty (logged). Called
// once by ImGuiInitForVideo after the device exists (a second call replaces
// the textures). The thread that owns the device.
void Init();

// Draws the HUD into the current UI frame when the code is on, three or four
// players run, the game shows its HUD and plays (mode 2, 3, 7, 8 or 9) and
// its fade leaves anything visible. The UI-frame thread, inside the frame.
void Draw();

// A string of digits, ':' and '/' in the digit font, centred at `x`, top at
// `y`, glyphs 16 s x 18 s, written straight into `list` as quads (white on
// two corners, grey on the others, alpha `alpha`). Nothing without the font.
void DrawDigits(ImDrawList* list, float x, float y, float s, const char* text, float alpha);

// One of the two top gauges at (x0, y0) in units of `s`, filled to `fill`
// (0..1): from the left end rightwards (`right`) or from the right end
// leftwards.
void DrawGauge(ImDrawList* list, float x0, float y0, float s, float fill, bool right, float alpha);

// A shared counter at (x, y) in units of `s`: its emblem box tinted by
// `tint` (RGBA, 0..1) and "value/maximum" beside it, the box on the left of
// `x` (`iconRight`) or from `x` on. Nothing unless the record's show byte
// is 1.
void DrawCounter(ImDrawList* list, float x, float y, float s, const MpHudCounter& counter, const float (&tint)[4],
                 bool iconRight, float alpha);

// Installs the HUD in its UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void Install();

} // namespace ExtendedMultiplayerHud
