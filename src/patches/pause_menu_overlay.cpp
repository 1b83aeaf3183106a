/*
 * Moves the selection of the host's pause list and draws it, once per UI frame.
 * DrawPauseMenuOverlay first checks that the pause hook has raised the list and that nothing
 * covers it, then reads the pausing player's pad, moves the selection on up or down edges and
 * raises a request flag for a confirmed host item, which the pause hook acts on at its next
 * update. Drawing comes last, so the highlight shows a move made in the same frame.
 */
#include "patches/pause_menu_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cfloat>

#include "base/log.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "kernel/interface_sound.h"
#include "locale/locale.h"
#include "patches/pause_menu.h"
#include "patches/startup_patches.h"
#include "runtime/guest_memory.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"
#include "ui/imgui_utils.h"
#include "ui/ui_frame.h"

bool PauseSceneOverlay = false;
bool PauseSceneTallLayout = false;
uint8_t MessageAlphaReference = 0;

namespace {

// The text key of each item, by id.
constexpr const char* kItemKeys[] = {
    "Pause_Menu_Continue", "Pause_Menu_Restart", "Achievements_Name", "Pause_Menu_Options", "Pause_Menu_Quit",
};
// Ids index the key table directly, so its order must follow PauseItem; the assert checks the
// count alone.
constexpr int8_t kItemCount = 5;
static_assert(std::size(kItemKeys) == kItemCount);

// The pad bits the list reads on the controller record.
constexpr uint32_t kUpBit = kRecordUp, kDownBit = kRecordDown;
constexpr uint16_t kConfirmBits = kRecordAccept | kRecordStart;
constexpr float kStickThreshold = 0.5f;

// The layout in the game's 640 x 480 design units.
constexpr float kFirstRowY = 125.0f, kTallFirstRowY = 200.0f, kRowStep = 20.0f, kShortListStep = 10.0f;
constexpr float kAllowedWidth = 100.0f;
constexpr float kOutlineWidth = 2.0f;
constexpr ImU32 kSelectedColour = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kOtherColour = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kOutlineColour = IM_COL32(0, 0, 0, 255);

// Up and down as the last full overlay frame left them; a move needs a change from false to true,
// so holding a direction steps once.
bool gPreviousUp = false, gPreviousDown = false;

void PlayCueOnContext(X86Context* context, const char* name) {
    if (context) PlayUiSound(*context, name);
}

PauseOverlayCuePlayer gCuePlayer = &PlayCueOnContext;

float Current(float& value) {
    return std::atomic_ref<float>(value).load(std::memory_order_relaxed);
}

// A guest word read as an address: 0 for one in page 0 or whose bytes would
// pass the end of the 4 GiB block.
uint32_t Pointer(const uint8_t* base, uint32_t at, uint32_t size) {
    const uint32_t address = GuestLoad<uint32_t>(base, at);
    // The sum is made in 64 bits so that it can't wrap: 0xFFFFFFF0 + 28 gives 0x10000000C, past
    // the end, where 32 bits would give 12.
    return address >= kGuestPageZeroSize && uint64_t(address) + size <= kGuestMemorySize ? address : 0;
}

bool HudByteSet(const uint8_t* base) {
    return GuestLoad<uint8_t>(base, kGuestHudDisplayWord) != 0;
}

void Draw(const std::vector<int8_t>& items) {
    ImFont* font = PauseOverlayFont;
    if (!font) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float hf = Current(AspectParams::horizontalFactor), vf = Current(AspectParams::verticalFactor);
    const float baseSize = UiFontSizeFor(Config::Language.ReadValue(), Current(UiScale));

    float widest = 0.0f;
    for (int8_t id : items)
        widest = std::max(widest, font->CalcTextSizeA(baseSize, FLT_MAX, 0.0f, Localise(kItemKeys[id]).c_str()).x);
    // 100 of 640 design units: on a display 1280 pixels wide with a factor of 1, that is 200
    // pixels. If the widest text takes 250 at size 30, all rows shrink to 24 and move down 3,
    // which keeps them centred in rows whose step doesn't change.
    const float allowed = display.x * hf * kAllowedWidth / 640.0f;
    float size = baseSize, move = 0.0f;
    if (widest > allowed) {
        size = baseSize * allowed / widest;
        move = (baseSize - size) / 2.0f;
    }

    const auto count = static_cast<float>(items.size());
    // Each missing row moves the start down half a row step, so the list keeps its middle: five
    // rows run from 125 to 205, four from 135 to 195, both about 165.
    const float y0 = (PauseSceneTallLayout ? kTallFirstRowY : kFirstRowY) + kShortListStep * (5.0f - count);
    // The vertical factor squeezes about the design's middle, 240. With a display height of 960
    // and a factor of 0.75, row 125 becomes 153.75 units, or 307.5 pixels.
    const float top = display.y * (vf * (y0 - 240.0f) + 240.0f) / 480.0f;
    const float step = display.y * vf * kRowStep / 480.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        const char* text = Localise(kItemKeys[items[i]]).c_str();
        const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
        const ImVec2 at(display.x / 2.0f - width / 2.0f, top + step * static_cast<float>(i) + move);
        const ImU32 colour = items[i] == PauseOverlaySelection ? kSelectedColour : kOtherColour;
        DrawTextWithOffsetOutline(list, font, size, at, colour, kOutlineColour, text, kOutlineWidth, 0.0f, 0.0f);
    }
}

} // namespace

bool GameWindowOpen(const uint8_t* base) {
    const uint32_t holder = Pointer(base, kGuestOpenWindowWord, 4);
    const uint32_t record = holder ? Pointer(base, holder, 28) : 0;
    if (!record) return false;
    return GuestLoad<int32_t>(base, record + 12) >= 0 || GuestLoad<float>(base, record + 24) > 0.0f;
}

std::vector<int8_t> PauseOverlayItems(const uint8_t* base) {
    std::vector<int8_t> items;
    items.reserve(kItemCount);
    items.push_back(static_cast<int8_t>(PauseItem::Continue));
    if (PauseRestartFlagAddress == 0 || GuestLoad<uint8_t>(base, PauseRestartFlagAddress) != 0)
        items.push_back(static_cast<int8_t>(PauseItem::Restart));
    for (PauseItem item : {PauseItem::Achievements, PauseItem::Options, PauseItem::Quit})
        items.push_back(static_cast<int8_t>(item));
    return items;
}

void DrawPauseMenuOverlay(X86Context* context) {
    const uint8_t* base = GuestMemoryBase;
    if (!PauseOverlayActive || !base) return;
    const bool hud = HudByteSet(base);
    // The game's own menu is in use then. GatePauseMenuInput tests the same pair, so the side that
    // shows the list is the side that answers the pad.
    if (!PauseSceneOverlay && hud) return;
    if (PauseMenuStateAddress != 0 && (GuestLoad<uint32_t>(base, PauseMenuStateAddress) > 3 || PauseOptionsRequested ||
                                       PauseAchievementsRequested || GameWindowOpen(base))) {
        PauseOverlayInput = false;
        return;
    }

    // The pause player's pad: the edges of up and down, and confirm.
    bool up = false, down = false, upEdge = false, downEdge = false, confirm = false;
    if (PauseOverlayInput) {
        const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(PauseMenuPlayer()));
        const uint32_t held = GuestLoad<uint32_t>(base, record + kRecordButtonsHeld);
        const float stick = GuestLoad<float>(base, record + kRecordStickY);
        up = (held & kUpBit) != 0 || stick < -kStickThreshold;
        down = (held & kDownBit) != 0 || stick > kStickThreshold;
        upEdge = up && !gPreviousUp;
        downEdge = down && !gPreviousDown;
        confirm = (GuestLoad<uint16_t>(base, record + kRecordButtonsPressed) & kConfirmBits) != 0;
    }

    const std::vector<int8_t> items = PauseOverlayItems(base);
    const auto found = std::find(items.begin(), items.end(), PauseOverlaySelection);
    // An item can leave the list while selected, as Restart does when its byte goes to 0; the
    // selection then falls back to Continue.
    size_t o = found == items.end() ? 0 : static_cast<size_t>(found - items.begin());
    PauseOverlaySelection = items[o];

    if (PauseOverlayInput) {
        const size_t last = items.size() - 1;
        // Up wins if both edges fall in one frame. The cue sounds here for a wrap from either end
        // and for the step down onto Quit; other moves make no sound from this code.
        if (upEdge) {
            if (o == 0) {
                o = last;
                gCuePlayer(context, "cursor");
            } else {
                --o;
            }
        } else if (downEdge) {
            if (o == last) {
                o = 0;
                gCuePlayer(context, "cursor");
            } else {
                ++o;
                if (items[o] == static_cast<int8_t>(PauseItem::Quit)) gCuePlayer(context, "cursor");
            }
        }
        if (items[o] != PauseOverlaySelection) LogInfo("PauseMenu", "Selection {}", int(items[o]));
        PauseOverlaySelection = items[o];
        // A confirmed game item raises nothing here: the game's input routine answers for it
        // through the steered cursor.
        if (confirm) {
            if (PauseOverlaySelection == static_cast<int8_t>(PauseItem::Options)) {
                gCuePlayer(context, "decide");
                PauseOptionsRequested = true;
            } else if (PauseOverlaySelection == static_cast<int8_t>(PauseItem::Achievements)) {
                gCuePlayer(context, "decide");
                PauseAchievementsRequested = true;
            }
        }
    }

    if (hud) Draw(items);
    gPreviousUp = up;
    gPreviousDown = down;
}

void InstallPauseMenuOverlay() {
    SetUiComponent(UiComponentSlot::PauseMenuOverlay, nullptr, &DrawPauseMenuOverlay);
}

void SetPauseOverlayCuePlayer(PauseOverlayCuePlayer player) {
    gCuePlayer = player ? player : &PlayCueOnContext;
}

void ResetPauseOverlayEdges() {
    gPreviousUp = gPreviousDown = false;
}
