// The installer wizard's state, its steps and its workers, shared by the
// loop (installer_wizard.cpp) and the pages (installer_wizard_pages.cpp), and
// open to the tests, which run the loop pass by pass. Start-up and the UI
// frame use install/installer.h.
//
// One instance for the process. Everything is touched on the main thread
// only, except the fields a worker writes (named so below), which travel
// through atomics.
#pragma once

#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "gpu/frame_pacer.h"
#include "gpu/texture_loader.h"
#include "install/install_engine.h"
#include "locale/language.h"

union SDL_Event;
struct X86Context;

// The page shown.
enum WizardPage : uint32_t {
    kPageSelectLanguage = 0,
    kPageIntroduction = 1,
    kPageSelectGame = 2,
    kPageCheckSpace = 3,
    kPageInstalling = 4,
    kPageInstallSucceeded = 5,
    kPageInstallFailed = 6,
};

struct WizardState {
    // Flow.
    WizardPage page = kPageSelectLanguage;
    bool running = false;       // the loop goes on while set
    bool quitRequested = false; // the player asked to leave; Run returns its negation
    bool closing = false;       // after a quit request or the play button
    float openFactor = 0.0f;    // the page panel, 0 closed to 1 open
    int32_t shownPage = -1;     // the page last drawn (and logged); -1 none since Run began
    double fadeInStart = -1.0;  // UI clock; -1 not yet
    double closeStart = -1.0;   // UI clock; -1 not closing yet

    // Source selection (page 2).
    std::filesystem::path installFolder; // Run's base folder / "game"
    std::string sourcePath;              // UTF-8; empty: none chosen
    std::string selectError;             // the red message; empty: none
    double dropTime = -1.0;              // UI clock of the last accepted drop; -1 none
    bool browseRequested = false;        // the browse button, for the next pass
    std::unique_ptr<std::thread> sourceCheckThread;
    std::atomic<bool> sourceCheckDone {false}; // written by the source check
    bool sourceValid = false;                  // written by the source check before sourceCheckDone
    Installer::SourceInfo sourceInfo;          // written by the source check
    // The opened source of the last successful check, kept to the end of the
    // process.
    std::unique_ptr<VirtualFileSystem> checkedSource;
    uint64_t requiredBytes = 0;
    uint64_t availableBytes = 0; // 0: not known

    // Installation (pages 3 to 6).
    std::unique_ptr<std::thread> installerThread;
    std::atomic<float> installProgress {0.0f}; // written by the installer thread
    std::atomic<const char*> currentFile {""}; // a list path, or ""; written by the installer thread
    std::atomic<bool> compiling {false};       // written by the installer thread
    std::atomic<bool> installFinished {false}; // written by the installer thread, last
    std::atomic<bool> installFailed {false};   // written by the installer thread
    std::string failureMessage;                // written by the installer thread before installFinished
    float shownProgress = 0.0f;                // the UI's copy, taken per frame on page 4

    // Resources (Init).
    ImFont* wizardFont = nullptr;
    HostTexturePtr backgroundTexture;
    HostTexturePtr logoTexture;

    // Text sizes of the frame.
    float titleFontSize = 18.0f;
    float buttonFontSize = 18.0f;
    float smallFontSize = 16.0f;

    // Page 0: the chosen language button, -1 none; kept across runs.
    int32_t selectedLanguage = -1;

    // The credits line of page 5.
    std::string creditsText;
    ELanguage creditsLanguage = ELanguage::English;
    double creditsScrollStart = -1.0; // UI clock; -1 not started

    // The loop's pacer.
    FramePacer pacer;
};

// The state. Main thread (and the workers, for their fields).
WizardState& Wizard();

// The loop's steps: InstallerWizard::Run is WizardEnter, WizardPass while
// `running`, and WizardExit's result.
void WizardEnter(const std::filesystem::path& base);
void WizardPass();
bool WizardExit();

// One taken SDL event, as a pass handles it (a drop's file name is freed).
void HandleWizardEvent(SDL_Event& event);

// The wizard's quit: the music fades, the screen fades to black (1 s), and
// 0.75 s later the loop ends. Once.
void QuitWizard();

// Starts the source check of `sourcePath` on a thread of its own.
void StartSourceCheck();
// The installation worker on a thread of its own (the caller keeps it).
std::unique_ptr<std::thread> StartInstallerThread();
// Clears the install flags and the shown progress.
void ResetInstallFlags();

// The credits line for the current language.
void BuildCreditsText();
// The 16 names of the credits line.
const char* const* CreditsNames();
inline constexpr size_t kCreditsNameCount = 16;

// The space the player's account may use on the volume of `folder` or, when
// it does not exist yet, of its nearest existing ancestor; 0 when it cannot
// be told.
uint64_t AvailableBytesFor(const std::filesystem::path& folder);

// The size at which `text`, unwrapped, fits `room` pixels: `size` when it
// does at that size, else floor(size x room / its width) (page 2's browse
// label and message).
float FitTextSize(ImFont* font, float size, const char* text, float room);

// The name a page is logged by ("SelectLanguage", ...).
const char* WizardPageName(WizardPage page);

// Page 3's two lines: the required space and, when it is known, the
// available space, in GiB with two decimals.
std::string CheckSpaceText();

// The text `path` shows in a box `width` pixels wide at `size`: itself when
// it fits, else "..." and the longest tail of whole characters that fits,
// else "..." alone.
std::string ShortenPathFromFront(const std::string& path, ImFont* font, float size, float width);

// Test seams. The pass's frame in place of Video::Present (null: the real
// one), and the release of the wizard's textures before a test's device goes
// away. Main thread, while the wizard does not run.
using WizardPresent = void (*)();
void SetWizardPresentForTesting(WizardPresent present);
void ReleaseWizardTexturesForTesting();
// Sees every value the installer thread gives the bar, with whether it was
// compiling then (null: none). Called on the installer thread.
using InstallProgressObserver = void (*)(float progress, bool compiling);
void SetInstallProgressObserverForTesting(InstallProgressObserver observer);
