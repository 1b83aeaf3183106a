/*
 * Shows queued achievement unlocks one at a time as a box near the top of the screen, and holds
 * the font, icon and sound helpers that the achievement menu uses too. Draw runs once per frame
 * inside an ImGui frame: it takes the next id when nothing is showing, then opens the box, holds
 * it and closes it, keeping its progress in Overlay between calls. Overlay.origin is the start of
 * the current stage and is reset when closing begins. Box and menu both draw into ImGui's
 * background list, so whichever is drawn later in the frame lies on top.
 */
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>

#include "achievements/achievement_icons.h"
#include "achievements/achievement_ui.h"
#include "achievements/achievement_ui_state.h"
#include "audio/frontend_audio.h"
#include "base/error.h"
#include "base/log.h"
#include "gpu/aspect_ratio.h"
#include "kernel/interface_sound.h"
#include "locale/achievement_texts.h"
#include "locale/locale.h"
#include "ui/ui_font_atlas.h"

namespace {

// A notification stays up 5 s, then closes; its box opens and closes at
// 7.5 per second (0.125 per frame at 60 frames a second).
constexpr double kShowSeconds = 5.0;
constexpr double kOpenPerSecond = 0.125 * 60.0;
// The label's pulse, about 0.9 s a period.
constexpr double kPulseRate = 6.981317192919065;

// Layout in design units (x UiScale).
constexpr float kBoxTop = 40.0f;
constexpr float kBoxBottom = 112.0f;
constexpr float kColumnPad = 4.0f;  // added to the wider text
constexpr float kBoxChrome = 74.0f; // 12 margin + 42 icon + 8 gap + 12 margin
constexpr float kIconLeft = 12.0f;
constexpr float kIconTop = 48.0f;
constexpr float kIconSize = 42.0f;
constexpr float kTextLeft = 62.0f; // 12 margin + 42 icon + 8 gap
// The middle of the box: (40 + 112) / 2.
constexpr float kTextCentreY = 76.0f;
constexpr float kLineGap = 4.0f;
constexpr float kSideBarWidth = 4.0f;

// Colours in ImGui's packed form (0xAABBGGRR).
constexpr ImU32 kFillTopLeft = 0xE1110E3E;
constexpr ImU32 kFillTopRight = 0xE1211F22;
constexpr ImU32 kFillBottomRight = 0xEB0A090A;
constexpr ImU32 kFillBottomLeft = 0xEB09071C;
constexpr ImU32 kEdgeBarColour = 0xC8161096;
constexpr ImU32 kSideBarColour = 0xFF1812B2;
constexpr ImU32 kNameColour = IM_COL32_WHITE;

float CurrentUiScale() {
    return std::atomic_ref<float>(UiScale).load(std::memory_order_relaxed);
}

} // namespace

namespace achievement_ui {

OverlayState Overlay;

// Swings between near-white at p = 0 and red at p = 1. At elapsed 0 the sine is 0, so p is 0.5 and
// the colour starts midway, at about (0.88, 0.51, 0.52).
ImU32 NotificationPulseColour(double elapsed) {
    const double p = 1.0 - (std::sin(elapsed * kPulseRate) + 1.0) / 2.0;
    const float r = static_cast<float>(0.9215687 - 0.07843137 * p);
    const float g = static_cast<float>(0.9019608 - 0.7843138 * p);
    const float b = static_cast<float>(0.9019608 - 0.7607844 * p);
    // Saturate, x255, +0.5: ImGui's own conversion.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
}

float NotificationFontSize(ELanguage language, float scale) {
    return (language == ELanguage::Japanese ? 20.0f : 19.0f) * scale;
}

// Returns null both when the search fails and when the font is simply absent, with a different
// warning for each. The menu and the overlay then fall back to ImGui's current font. The owner is
// only the log's tag.
ImFont* FindAchievementFont(const char* owner) {
    Error error;
    ImFont* font = FindUiFont(ImGui::GetIO().Fonts, kUiFontFile, &error);
    if (error) LogWarning(owner, "The achievement font is not used: {}", error.Message());
    else if (!font) LogWarning(owner, "The achievement font {} is not in the font atlas", kUiFontFile);
    return font;
}

GuestTexture* CurrentIcon(uint16_t id) {
    // Looked up every frame: the game may create its device again, and
    // LoadIcons then replaces the textures (a failed icon already holds the
    // default one; without that, no image is drawn).
    std::lock_guard lock(AchievementIconLock);
    const auto icon = AchievementIconMap.find(id);
    // The map keeps ownership, so the pointer is for drawing in the current frame and should not
    // be stored.
    return icon != AchievementIconMap.end() ? icon->second.get() : nullptr;
}

namespace {
AchievementUiCuePlayer gCuePlayer = nullptr;
} // namespace

// A player that has been set takes over both kinds of cue and is not told which kind it was.
// Otherwise the flag picks the sound path, and only the interface one uses the context.
void PlayCue(X86Context* context, const char* name, bool frontend) {
    if (gCuePlayer) return gCuePlayer(context, name);
    if (frontend) PlayFrontendSound(name);
    else PlayUiSound(context, name);
}

} // namespace achievement_ui

// Null brings back the normal sounds. The setting covers the menu's cues as well as the overlay's.
void SetAchievementUiCuePlayer(AchievementUiCuePlayer player) {
    achievement_ui::gCuePlayer = player;
}

using achievement_ui::Overlay;

void AchievementOverlay::Init() {
    Overlay.font = achievement_ui::FindAchievementFont("AchievementOverlay");
}

void AchievementOverlay::Draw(X86Context* context) {
    const double now = ImGui::GetTime();
    const ELanguage language = CurrentLanguage();

    // 1. The next queued unlock starts its notification.
    if (!Overlay.showing) {
        if (const std::optional<uint16_t> id = TakeNext()) {
            Overlay.showing = true;
            Overlay.closing = false;
            Overlay.origin = now;
            // Unlock queues only ids 1 to 17, so narrowing to 8 bits loses nothing.
            Overlay.entry = GetAchievementEntry(language, static_cast<uint8_t>(*id));
            LogInfo("AchievementOverlay", "Showing achievement {}", *id);
            achievement_ui::PlayCue(context, "decide", true);
        }
    }
    // 2.
    if (!Overlay.showing) return;

    // 3. After 5 s it closes; with more queued the next one replaces it on
    // the next frame, without the closing animation (this frame still draws).
    if (now - Overlay.origin >= kShowSeconds) {
        if (!Overlay.closing) {
            // Resetting the origin makes the same clock time the closing, and it keeps this block
            // from running again during it. An id queued after this frame therefore waits until
            // the box has closed.
            Overlay.closing = true;
            Overlay.origin = now;
        }
        if (!QueuedIds().empty()) Overlay.showing = false;
    }

    // 4.
    float open = std::clamp(static_cast<float>((now - Overlay.origin) * kOpenPerSecond), 0.0f, 1.0f);
    // Opening takes 1 / 7.5 = 0.133 s, so 0.1 s in, open is 0.75, and 0.1 s into closing it is
    // 0.25. In the frame that starts the closing it is still 1, so the box is drawn whole.
    if (Overlay.closing) open = 1.0f - open;

    // 5.
    const float s = CurrentUiScale();
    ImFont* font = Overlay.font ? Overlay.font : ImGui::GetFont();
    const float fontSize = achievement_ui::NotificationFontSize(language, s);
    const std::string& label = Localise("Achievements_Unlock");
    const std::string& name = GetAchievementText(Overlay.entry.id).name;
    const ImVec2 labelSize = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, label.c_str());
    const ImVec2 nameSize = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, name.c_str());

    // 6.
    const float column = std::max(labelSize.x, nameSize.x) + kColumnPad * s;
    const float width = column + kBoxChrome * s;
    const float x0 = ImGui::GetIO().DisplaySize.x / 2.0f - width / 2.0f;
    const float x1 = x0 + width;
    const float y0 = kBoxTop * s;
    const float y1 = kBoxBottom * s;

    // 7. Scaled about its centre.
    const ImVec2 centre((x0 + x1) / 2.0f, (y0 + y1) / 2.0f);
    const ImVec2 min(centre.x + open * (x0 - centre.x), centre.y + open * (y0 - centre.y));
    const ImVec2 max(centre.x + open * (x1 - centre.x), centre.y + open * (y1 - centre.y));

    // 8.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilledMultiColor(min, max, kFillTopLeft, kFillTopRight, kFillBottomRight, kFillBottomLeft);
    // At least one pixel, so the edge bars stay visible at scales below 1.
    const float edge = std::max(s, 1.0f);
    list->AddRectFilled(min, ImVec2(max.x, min.y + edge), kEdgeBarColour);
    list->AddRectFilled(ImVec2(min.x, max.y - edge), max, kEdgeBarColour);
    list->AddRectFilled(min, ImVec2(min.x + kSideBarWidth * s, max.y), kSideBarColour);
    list->AddRectFilled(ImVec2(max.x - kSideBarWidth * s, min.y), max, kSideBarColour);
    list->PushClipRect(min, max, false);

    // 9. The contents only once the box is fully open.
    if (open >= 1.0f) {
        if (GuestTexture* icon = achievement_ui::CurrentIcon(Overlay.entry.id)) {
            list->AddImage(icon, ImVec2(x0 + kIconLeft * s, kIconTop * s),
                           ImVec2(x0 + (kIconLeft + kIconSize) * s, (kIconTop + kIconSize) * s));
        }
        const float top = kTextCentreY * s - (labelSize.y + nameSize.y + kLineGap * s) / 2.0f;
        const float textLeft = x0 + kTextLeft * s;
        if (!label.empty()) {
            list->AddText(font, fontSize, ImVec2(textLeft + (column - labelSize.x) / 2.0f, top),
                          achievement_ui::NotificationPulseColour(now - Overlay.origin), label.c_str());
        }
        if (!name.empty()) {
            list->AddText(font, fontSize,
                          ImVec2(textLeft + (column - nameSize.x) / 2.0f, top + nameSize.y + kLineGap * s), kNameColour,
                          name.c_str());
        }
    } else if (open <= 0.0f && Overlay.closing) {
        Overlay.showing = false;
    }

    // 10.
    list->PopClipRect();
}
