// The program's start-up: main's steps, the install check and the installer
// branch, the checks that end start-up with an error box, loading the game
// executable and running its entry point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/install_engine.h"

// The game folder ("./game") and its executable ("./game/default.xbe"),
// relative to the working folder. Set by the main unit's static initialiser.
extern std::string GameDirectory;
extern std::string GameExecutablePath;

// The main unit's static initialisation, in order: MainThreadId, the game
// folder and executable paths, the guest memory block with GuestLookupTable.
// The executable runs it before any other static initialiser of the program.
void InitMainUnitStatics();

// Installs what each layer hands the layers below it at start-up: the
// graphics translation, the guest Direct3D entries and the UI into the
// render core, the UI components of the game patches, the achievements,
// the installer and split screen into the UI frame, and the achievements'
// save follower and device-creation listener into the guest entries. Main
// thread, before the settings are read and the device is made; installing
// again changes nothing.
void InstallLayerHooks();

// main: every step from the timer resolution to running the game's entry
// point. Returns only from the install check (0 or 1) or if the entry point
// ever returns (0); every other end goes through an exit routine or an error
// box's exit.
int RunMain(int argc, char** argv);

// ----- single steps, for the tests

// Whether the update check is due: it is due when enabled and more than a day has
// passed since `lastChecked` (seconds since 1970).
bool UpdateCheckDue(bool checkForUpdates, int64_t lastChecked, int64_t now);

// ExtendedMultiplayerPlayerCount clamped to 2..4.
uint32_t ClampMpPlayerCount(uint32_t count);

// BloomIntensity rounded to hundredths (halves away from zero), then below
// 0.01 to 0 and above 1 to 1.
float RoundBloomIntensity(float value);

// The writes into the loaded game image at `base` that the
// Codes settings ask for. Main thread, before the game runs.
void ApplyCodesToGameImage(uint8_t* base);

// BloomIntensity rounded, stored back into the setting and into the
// game image at `base`. Main thread, before the game runs.
void StoreBloomIntensity(uint8_t* base);

// Resets the five patch critical sections to free.
void ResetPatchCriticalSections();

// PauseOverlayFont = the font of the UI's font atlas whose
// configuration name contains "DFPZongYiW5-B5.ttc", else that file loaded at
// 18 pixels when a regular file of that name is in the working folder
// (FindUiFont); a warning tells a file refused or a font not found. Without a
// UI context (no video yet) nothing happens.
void FindPauseOverlayFont();

// The install check's progress callback: logs "Checking files: {}%" at every
// new tenth of the fraction.
struct InstallCheckProgress {
    int lastStep = -1;
    void operator()(const Installer::Progress& progress);
};

// Reads and loads the game executable. Returns the entry point, or
// 0 after logging why the file cannot be used.
uint32_t LoadGameExecutable(const std::filesystem::path& path);
