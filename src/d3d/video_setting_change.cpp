// Apart from the device's entries: the options menu's rows call it, and a
// program that links them needs none of the game routines the entries wrap.
#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "window/render_size_flags.h"

void OnVideoSettingChanged(const IConfigDef* definition) {
    const bool refits = definition == &Config::ResolutionScale || definition == &Config::AspectRatio;
    if (!refits && RenderSizeRefitFlag.load() == 0) return;
    RenderSizeRefitFlag.fetch_or(1);
    ResolutionChangedFlag.exchange(1);
    if (RenderSizeRefitFlag.load() & 1) {
        FitBackBufferToAspect();
        UpdateAspectRatioParams();
    }
}
