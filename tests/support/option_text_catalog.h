// The 57 option-text tables as the tests walk them: the 49 option-text
// tables with their names, and the 8 value-text tables with their values as
// numbers, each in build order.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "locale/option_texts.h"

namespace option_text_catalog {

// One row pairs a table's name with the address of the live global table. Nothing is copied, so a
// test reads the table's present content and can compare addresses to tell one table from another.
struct OptionTable {
    std::string_view name;
    const OptionTextMap* table;
    // Set only for the 2P, 3P and 4P rows of StickDeadzone and StickSensitivity, each pointing
    // straight at the 1P table of its kind, not at the player before it.
    const OptionTextMap* copyOf; // the table it is built as a copy of, or null
};

// A value-text table seen through numbers: language -> value -> record.
struct ValueTable {
    // A view of a string literal in the list below, so it stays valid after the ValueTable itself
    // is gone.
    std::string_view name;
    // Untyped because each value table has its own enum as key and so its own type; it serves to
    // identify the table, while the content is reached through `entries`.
    const void* address;
    // The records still belong to the original table. The pointers hold only while that table
    // keeps its elements in place.
    std::map<ELanguage, std::map<uint32_t, const OptionTextRecord*>> entries;
};

// The 49 option-text tables.
inline const std::vector<OptionTable>& OptionTables() {
    // Built on the first call and shared by later ones, so references into it stay good for the
    // whole run. The rows are kept by hand: a new table is not walked until it has a row here.
    // Keep build order, which puts each 1P table before the copies made from it.
    static const std::vector<OptionTable> tables = {
        {"LanguageOptionTexts", &LanguageOptionTexts, nullptr},
        {"HintsOptionTexts", &HintsOptionTexts, nullptr},
        {"AchievementNotificationsOptionTexts", &AchievementNotificationsOptionTexts, nullptr},
        {"ConfirmationPromptOptionTexts", &ConfirmationPromptOptionTexts, nullptr},
        {"ControllerIconsOptionTexts", &ControllerIconsOptionTexts, nullptr},
        {"HorizontalCamera1POptionTexts", &HorizontalCamera1POptionTexts, nullptr},
        {"HorizontalCamera2POptionTexts", &HorizontalCamera2POptionTexts, nullptr},
        {"HorizontalCamera3POptionTexts", &HorizontalCamera3POptionTexts, nullptr},
        {"HorizontalCamera4POptionTexts", &HorizontalCamera4POptionTexts, nullptr},
        {"Vibration1POptionTexts", &Vibration1POptionTexts, nullptr},
        {"Vibration2POptionTexts", &Vibration2POptionTexts, nullptr},
        {"Vibration3POptionTexts", &Vibration3POptionTexts, nullptr},
        {"Vibration4POptionTexts", &Vibration4POptionTexts, nullptr},
        {"AllowBackgroundInputOptionTexts", &AllowBackgroundInputOptionTexts, nullptr},
        {"StickDeadzone1POptionTexts", &StickDeadzone1POptionTexts, nullptr},
        {"StickDeadzone2POptionTexts", &StickDeadzone2POptionTexts, &StickDeadzone1POptionTexts},
        {"StickDeadzone3POptionTexts", &StickDeadzone3POptionTexts, &StickDeadzone1POptionTexts},
        {"StickDeadzone4POptionTexts", &StickDeadzone4POptionTexts, &StickDeadzone1POptionTexts},
        {"StickSensitivity1POptionTexts", &StickSensitivity1POptionTexts, nullptr},
        {"StickSensitivity2POptionTexts", &StickSensitivity2POptionTexts, &StickSensitivity1POptionTexts},
        {"StickSensitivity3POptionTexts", &StickSensitivity3POptionTexts, &StickSensitivity1POptionTexts},
        {"StickSensitivity4POptionTexts", &StickSensitivity4POptionTexts, &StickSensitivity1POptionTexts},
        {"MasterVolumeOptionTexts", &MasterVolumeOptionTexts, nullptr},
        {"MusicVolumeOptionTexts", &MusicVolumeOptionTexts, nullptr},
        {"EffectsVolumeOptionTexts", &EffectsVolumeOptionTexts, nullptr},
        {"VoicesVolumeOptionTexts", &VoicesVolumeOptionTexts, nullptr},
        {"CutsceneVolumeOptionTexts", &CutsceneVolumeOptionTexts, nullptr},
        {"MusicAttenuationOptionTexts", &MusicAttenuationOptionTexts, nullptr},
        {"MuteOnFocusLostOptionTexts", &MuteOnFocusLostOptionTexts, nullptr},
        {"IdleVantorPowersMusicOptionTexts", &IdleVantorPowersMusicOptionTexts, nullptr},
        {"VantorPowerLEDSyncOptionTexts", &VantorPowerLEDSyncOptionTexts, nullptr},
        {"ControllerLEDBrightnessOptionTexts", &ControllerLEDBrightnessOptionTexts, nullptr},
        {"VoiceLanguageOptionTexts", &VoiceLanguageOptionTexts, nullptr},
        {"SubtitlesOptionTexts", &SubtitlesOptionTexts, nullptr},
        {"GraphicsAPIOptionTexts", &GraphicsAPIOptionTexts, nullptr},
        {"WindowSizeOptionTexts", &WindowSizeOptionTexts, nullptr},
        {"MonitorOptionTexts", &MonitorOptionTexts, nullptr},
        {"AspectRatioOptionTexts", &AspectRatioOptionTexts, nullptr},
        {"FMVAspectRatioOptionTexts", &FMVAspectRatioOptionTexts, nullptr},
        {"ResolutionScaleOptionTexts", &ResolutionScaleOptionTexts, nullptr},
        {"FullscreenOptionTexts", &FullscreenOptionTexts, nullptr},
        {"VSyncOptionTexts", &VSyncOptionTexts, nullptr},
        {"FPSOptionTexts", &FPSOptionTexts, nullptr},
        {"CutsceneFramerateOptionTexts", &CutsceneFramerateOptionTexts, nullptr},
        {"ShowFPSOptionTexts", &ShowFPSOptionTexts, nullptr},
        {"BrightnessOptionTexts", &BrightnessOptionTexts, nullptr},
        {"BloomIntensityOptionTexts", &BloomIntensityOptionTexts, nullptr},
        {"EnablePartnerIntroOptionTexts", &EnablePartnerIntroOptionTexts, nullptr},
        {"MaxHUDWidthOptionTexts", &MaxHUDWidthOptionTexts, nullptr},
    };
    return tables;
}

// Drops the enum type so that tables with different keys fit in one vector. `map` must outlive the
// result, which keeps its address and pointers to its records; a temporary would leave them
// dangling.
template <typename T>
ValueTable ViewValueTable(std::string_view name, const EnumValueTextMap<T>& map) {
    ValueTable view {name, &map, {}};
    for (const auto& [language, values] : map) {
        // Indexing creates the entry even when `values` is empty, so a language without any values
        // still appears in the view, with an empty map.
        auto& entry = view.entries[language];
        // `record` has to be bound by reference, otherwise the stored address would be that of a
        // loop copy. Values that convert to the same number would share one slot, the last one
        // winning.
        for (const auto& [value, record] : values) entry[static_cast<uint32_t>(value)] = &record;
    }
    return view;
}

// The 8 value-text tables. Made from the tables on every call.
inline std::vector<ValueTable> ValueTables() {
    // The braced list copies each view into the vector, but the record pointers inside still lead
    // to the original tables. Returned by value, so a caller that keeps pointers into `entries`
    // must keep the vector too.
    return {
        ViewValueTable("LanguageValueTexts", LanguageValueTexts),
        ViewValueTable("VoiceLanguageValueTexts", VoiceLanguageValueTexts),
        ViewValueTable("ControllerIconsValueTexts", ControllerIconsValueTexts),
        ViewValueTable("CameraRotationModeValueTexts", CameraRotationModeValueTexts),
        ViewValueTable("GraphicsAPIValueTexts", GraphicsAPIValueTexts),
        ViewValueTable("AspectRatioValueTexts", AspectRatioValueTexts),
        ViewValueTable("FMVAspectRatioValueTexts", FMVAspectRatioValueTexts),
        ViewValueTable("CutsceneFramerateValueTexts", CutsceneFramerateValueTexts),
    };
}

// Calls visit(table name, language, text, is a description) for every text
// of every table, in no particular order.
template <typename Visit>
void ForEachText(Visit&& visit) {
    // `visit` is called many times as a plain lvalue and never forwarded, since a forwarded rvalue
    // could be used up by the first call.
    for (const OptionTable& option : OptionTables()) {
        for (const auto& [language, record] : *option.table) {
            // Element 0 of a record is the name and element 1 the description, which is what the
            // last argument tells the visitor. A table with 3 languages therefore gives 6 calls.
            visit(option.name, language, std::get<0>(record), false);
            visit(option.name, language, std::get<1>(record), true);
        }
    }
    // The loop keeps the temporary vector alive until it ends, so `values` and its maps are valid
    // throughout.
    for (const ValueTable& values : ValueTables()) {
        for (const auto& [language, records] : values.entries) {
            // The value's number is not passed on; a test that needs to know which value a text
            // belongs to has to walk ValueTables itself.
            for (const auto& [value, record] : records) {
                // No null check is needed, as ViewValueTable stores only addresses of existing
                // records.
                visit(values.name, language, std::get<0>(*record), false);
                visit(values.name, language, std::get<1>(*record), true);
            }
        }
    }
}

} // namespace option_text_catalog
