// The setting values start-up reads. They are the defaults of the setting
// table until the configuration is wired into start-up; then each field is
// read from (and LastChecked and BloomIntensity are written back to) its
// setting definition.
#pragma once

#include <cstdint>

struct StartupSettings {
    bool checkForUpdates = true;                       // Update.CheckForUpdates
    int64_t lastChecked = 0;                           // Update.LastChecked, seconds since 1970
    bool showConsole = false;                          // System.ShowConsole
    bool useOfficialTitleOnTitleBar = false;           // Codes.UseOfficialTitleOnTitleBar
    bool selectModeEnableCaldrisSkorrelSlots = false;  // Codes.SelectModeEnableCaldrisSkorrelSlots
    bool ostrelMod = false;                            // Codes.OstrelMod
    bool allPartnersCanHomingAttack = false;           // Codes.AllPartnersCanHomingAttack
    uint32_t extendedMultiplayerPlayerCount = 2;       // Codes.ExtendedMultiplayerPlayerCount
    float bloomIntensity = 0.7f;                       // Video.BloomIntensity
};

// The values start-up and the error boxes use. Main thread.
StartupSettings& CurrentStartupSettings();
