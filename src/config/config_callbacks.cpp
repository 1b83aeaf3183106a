// The change callbacks: settings that act on the running program as soon as
// their value changes.
#include "config/config.h"

namespace {

constexpr float kMinResolutionScale = 0.25f;
constexpr float kMaxResolutionScale = 2.0f;

} // namespace

void Config::CreateCallbacks() {
    // The window settings (WindowSize, Monitor, Fullscreen) and Language act
    // through the window and the main-thread queue; their callbacks are
    // installed with the window code.

    // Clamped at once, so the renderer and the next save see the clamped
    // value. A NaN fails both comparisons and stays.
    ResolutionScale.ChangedCallback = [](ConfigDef<float>* def) {
        float value = def->Value;
        if (value > kMaxResolutionScale) {
            def->SetValue(kMaxResolutionScale);
        } else if (value < kMinResolutionScale) {
            def->SetValue(kMinResolutionScale);
        }
    };

    // The options menu passes an aspect-ratio change on to the renderer itself.
    AspectRatio.ChangedCallback = [](ConfigDef<EAspectRatio>*) {};
}
