/*
 * Fixed answers that ignore the definition passed in and keep no state; NextHudWidthPreset returns
 * its input, so 0.5 stays 0.5.
 */
#include "ui/option_rows_video.h"

std::optional<std::string> VideoValueLabel(const IConfigDef*) {
    return std::nullopt;
}

std::string VideoDescriptionSuffix(const IConfigDef*) {
    return {};
}

void AdjustAfterVideoChange(IConfigDef*) {
}

float NextHudWidthPreset(float value, bool) {
    return value;
}

bool VideoCoarseIntStep(X86Context*, ConfigDef<int>&, uint32_t) {
    return false;
}

void HideHudForPreview(const IConfigDef*) {
}
