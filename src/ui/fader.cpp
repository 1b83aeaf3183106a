#include "ui/fader.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace Fader {

bool IsActive = false;
bool IsFading = false;
bool IsFadeIn = false;
double StartTime = 0;
float Duration = 0;
std::function<void()> EndCallback;
float EndCallbackDelay = 0;

void Fade(bool fadeIn, float duration, std::function<void()> endCallback, float endCallbackDelay) {
    if (IsFading) return; // `endCallback` goes out of scope unrun
    IsFading = true;
    IsFadeIn = fadeIn;
    Duration = duration;
    StartTime = ImGui::GetTime();
    EndCallback = std::move(endCallback);
    EndCallbackDelay = endCallbackDelay;
    IsActive = true;
}

void FadeOut(float duration, std::function<void()> endCallback, float endCallbackDelay) {
    Fade(false, duration, std::move(endCallback), endCallbackDelay);
}

int FadeAlpha(bool fadeIn, double elapsed, float duration) {
    if (elapsed >= duration) return fadeIn ? 0 : 255;
    // A clock read before the start (it cannot go back, but a start taken
    // from a rounded clock could lie ahead of it) counts as the start.
    const double progress = std::clamp(elapsed / duration, 0.0, 1.0);
    const double a = fadeIn ? 1.0 - progress : progress;
    return std::clamp(static_cast<int>(a * 255.0), 0, 255);
}

void Draw() {
    if (!IsActive) return;
    const double elapsed = ImGui::GetTime() - StartTime;
    if (elapsed >= Duration && elapsed >= double(Duration) + EndCallbackDelay) {
        // Taken out before the call, so it runs once even if it re-enters;
        // a Fade from inside it is still ignored, as during the wait.
        std::function<void()> callback = std::move(EndCallback);
        EndCallback = nullptr;
        if (callback) callback();
        IsFading = false;
    }
    const int alpha = FadeAlpha(IsFadeIn, elapsed, Duration);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, IM_COL32(0, 0, 0, alpha));
}

} // namespace Fader
