#include "app/startup.h"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>
#include <vector>

#include <curl/curl.h>
#include <imgui.h>

#include "achievements/achievement_manager.h"
#include "achievements/achievement_ui.h"
#include "app/command_line.h"
#include "app/executable_preload.h"
#include "app/instance_lock.h"
#include "app/message_box.h"
#include "app/shutdown.h"
#include "base/folders.h"
#include "base/log.h"
#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "gpu/host_device.h"
#include "gpu/timer_resolution.h"
#include "gpu/translate/pipeline_cache.h"
#include "gpu/translate/render_thread_pipelines.h"
#include "input/input.h"
#include "install/install_engine.h"
#include "install/installer.h"
#include "locale/locale.h"
#include "locale/locale_format.h"
#include "modloader/mod_loader.h"
#include "multiplayer/extended_multiplayer_hud.h"
#include "os/os.h"
#include "patches/pause_menu_overlay.h"
#include "patches/startup_patches.h"
#include "runtime/game_image.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "runtime/xbe_loader.h"
#include "services/discord_presence.h"
#include "services/update_check.h"
#include "ui/ui_font_atlas.h"
#include "ui/ui_frame.h"
#include "window/window_setting_tasks.h"

// Constructed before the main unit's initialiser (priority 102) fills them.
__attribute__((init_priority(101))) std::string GameDirectory;
__attribute__((init_priority(101))) std::string GameExecutablePath;

namespace {

constexpr const char* kGameFilesNotFound = "Game files not found. Please reinstall.";
constexpr const char* kXbeLoadFailed = "Failed to load XBE file, please make sure game files are present.";
constexpr int64_t kUpdateCheckInterval = 86'400; // seconds

// Guest data written from settings at start-up.
constexpr uint32_t kGuestSelectModeSlotA = 0x478EF0;
constexpr uint32_t kGuestSelectModeSlotB = 0x478F90;
constexpr uint32_t kSelectModeSlotAValue = 0x1B;
constexpr uint32_t kSelectModeSlotBValue = 0x2C;
constexpr uint32_t kGuestPartnerHomingTable = 0x449DC0; // 9 entries, 0x2C bytes apart
constexpr uint32_t kPartnerHomingStride = 0x2C;
constexpr uint32_t kPartnerHomingCount = 9;
constexpr uint32_t kGuestPartnerHomingExtra = 0x449EF5;
constexpr uint32_t kGuestBloomIntensity = 0x52E5C4;

[[noreturn]] void ExitWithErrorBox(std::string_view text) {
    ShowMessageBox(MessageBoxKind::Error, text);
    os::QuickExit(1);
}

// --install-check: checks the installed files against the digest table on
// the console and returns the exit code.
int RunInstallCheck(PreloadRecord& preload) {
    OpenConsoleWindow();
    InstallCheckProgress progress;
    std::string error;
    bool ok = Installer::CheckInstallFolder(GameDirectory, std::ref(progress), error);
    // The checked formatting of the UI texts: a translation never reaches
    // printf unchecked, and a cut never splits a character.
    std::array<char, 512> buffer;
    FormatLocalised(buffer, ok ? "IntegrityCheck_Success" : "IntegrityCheck_Failed", error.c_str());
    std::string text = buffer.data();
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), ok ? stdout : stderr);
    std::fflush(ok ? stdout : stderr);
    ShowMessageBox(ok ? MessageBoxKind::Information : MessageBoxKind::Error, text, true);
    ReleaseExecutablePreload(preload);
    return ok ? 0 : 1;
}

// Whether the game executable is there. When the file system cannot say (a
// link loop, a game folder that cannot be searched), the player is told what
// the design tells them for a missing game, and the log gives the reason.
bool GameExecutablePresent() {
    Error error;
    bool present = PathExists(GameExecutablePath, &error);
    if (error) {
        LogError("*", "Cannot look for the game executable: {}", error.Message());
        ExitWithErrorBox(kGameFilesNotFound);
    }
    return present;
}

void RequireGuestMemory() {
    if (!GuestMemoryBase) ExitWithErrorBox(Localise("System_MemoryAllocationFailed"));
}

// The last start-up step: the game's entry point as the first guest thread, on this thread;
// with MainEntryPending its stack is the top of guest memory.
uint32_t RunFirstGuestThread(uint32_t entry) {
    MainEntryPending = true;
    GuestThreadParams params;
    params.entry = entry;
    return RunGuestThread(params);
}

} // namespace

void InitMainUnitStatics() {
    MainThreadId = os::CurrentThreadId();
    GameDirectory = MakeGameDirectory();
    GameExecutablePath = GameDirectory + "/" + "default.xbe";
    InitGuestMemory();
}

bool UpdateCheckDue(bool checkForUpdates, int64_t lastChecked, int64_t now) {
    if (!checkForUpdates) return false;
    // LastChecked is the player's to edit: a difference beyond the 64-bit
    // range is far more than a day either way. A time more than a day ahead
    // of the clock cannot be the last check, and would hold every check off.
    int64_t passed = 0;
    if (__builtin_sub_overflow(now, lastChecked, &passed)) return true;
    return passed > kUpdateCheckInterval || passed < -kUpdateCheckInterval;
}

uint32_t ClampMpPlayerCount(uint32_t count) {
    return count < 2 ? 2 : count > 4 ? 4 : count;
}

float RoundBloomIntensity(float value) {
    float v = std::round(value * 100.0f) / 100.0f; // std::round rounds halves away from zero
    if (v < 0.01f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return v;
}

void ApplyCodesToGameImage(uint8_t* base) {
    if (Config::SelectModeEnableCaldrisSkorrelSlots.Value || Config::OstrelMod.Value) {
        GuestStore<uint32_t>(base, kGuestSelectModeSlotA, kSelectModeSlotAValue);
        GuestStore<uint32_t>(base, kGuestSelectModeSlotB, kSelectModeSlotBValue);
    }
    if (Config::AllPartnersCanHomingAttack.Value) {
        for (uint32_t k = 0; k < kPartnerHomingCount; ++k)
            GuestStore<uint8_t>(base, kGuestPartnerHomingTable + kPartnerHomingStride * k, 1);
        GuestStore<uint8_t>(base, kGuestPartnerHomingExtra, 1);
    }
}

void StoreBloomIntensity(uint8_t* base) {
    Config::BloomIntensity.SetValue(RoundBloomIntensity(Config::FiniteValue(Config::BloomIntensity)));
    GuestStore<float>(base, kGuestBloomIntensity, Config::BloomIntensity.Value);
}

void ResetPatchCriticalSections() {
    for (GuestCriticalSection& cs : PatchCriticalSections) InitializeGuestCriticalSection(&cs);
}

void FindPauseOverlayFont() {
    if (!ImGui::GetCurrentContext()) return;
    Error error;
    PauseOverlayFont = FindUiFont(ImGui::GetIO().Fonts, kPauseOverlayFontFile, &error);
    if (error) {
        LogWarning("*", "The pause menu's font is not used: {}", error.Message());
    } else if (!PauseOverlayFont) {
        LogWarning("*", "The pause menu's font {} is not in the font atlas", kPauseOverlayFontFile);
    }
}

void InstallCheckProgress::operator()(const Installer::Progress& progress) {
    int step = static_cast<int>(progress.fraction * 10);
    if (step == lastStep) return;
    LogInfo("*", "Checking files: {}%", step * 10);
    lastStep = step;
}

uint32_t LoadGameExecutable(const std::filesystem::path& path) {
    // Never more than the guest's address space: the loader refuses anything
    // larger anyway, and a FIFO or device is refused without a read.
    std::string file;
    Error readError;
    if (!os::ReadRegularFile(path, kGuestMemorySize, file, &readError) || file.empty()) {
        if (readError.IsSet()) LogError("LoadXbe", "{}.", readError.Message()); // "<path>: <reason>"
        LogError("*", kXbeLoadFailed);
        return 0;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    Error error;
    uint32_t entry = LoadXbe(bytes, GuestMemoryBase, &error);
    if (entry == 0) {
        LogError("LoadXbe", "{} is not a usable game executable: {}.", path.string(), error.Message());
        LogError("*", kXbeLoadFailed);
        return 0;
    }
    if (!LookupGuestFunction(entry)) {
        LogError("LoadXbe", "{} starts at 0x{:08X}, where this build has no game code.", path.string(), entry);
        LogError("*", kXbeLoadFailed);
        return 0;
    }
    return entry;
}

void InstallLayerHooks() {
    InstallGraphicsTranslation();
    InstallD3DEntries();
    InstallUiFrame();
    InstallPauseMenuOverlay();
    AchievementManager::Install();
    InstallAchievementUi();
    InstallerWizard::Install();
    ExtendedMultiplayerHud::Install();
}

int RunMain(int argc, char** argv) {
    // A full disk, a file-size limit or a closed log pipe must fail the write
    // at hand (each is reported where it happens), not end the game unsaved.
    os::IgnoreWriteSignals();
    InstallExitSaveSteps();
    EnsureTimerResolution();
    os::SetCurrentThreadPriority(os::kPriorityAboveNormal);
    DetectConsole();
    PreloadRecord preload;
    PreloadExecutable(preload);
    LogInfo("*", "Starting Tarnwick");

    ParsedCommandLine options =
        ParseCommandLine(std::span<char* const>(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0));
    for (const std::string& warning : options.warnings) LogWarning("*", "{}", warning);
    PreferLevelOverEvents(options);
    ApplyCommandLine(options);

    if (!options.useCwd) {
        std::error_code ec;
        std::filesystem::current_path(GetExecutableDirectory(), ec);
        if (ec) LogWarning("*", "Could not change to the program folder: {}", ec.message());
    }
    // Where the player's files are could not be decided: say why, and no
    // further (the data folder might not be theirs).
    if (FolderSetupError) {
        LogError("*", "Cannot decide where the user folder is: {}", FolderSetupError.Message());
        ExitWithErrorBox(kGameFilesNotFound);
    }
    TakeUserFolder();
    InstallWindowSettingHooks();
    InstallLayerHooks();
    Config::Load();
    // What the settings read from the file post (window changes, the game's
    // language words) waits for the window and the loaded game image: the
    // first drain of the queue comes before both.
    std::vector<MainThreadTask> settingTasks = TakeMainThreadTasks(TheMainThreadQueue());

    bool installMissing = !GameExecutablePresent();
    if (options.installCheck) return RunInstallCheck(preload);

    bool videoUp = false;
    if (options.install || installMissing) {
        if (!CreateHostDevice(options.sdlVideoDriver, options.graphicsApiRetry))
            ExitWithErrorBox(Localise("Video_BackendError"));
        RequireGuestMemory();
        GuestHeap::Init();
        if (!InstallerWizard::Run(".")) os::QuickExit(0);
        videoUp = true;
    }

    // The graphics libraries are system libraries linked at build time: the
    // dynamic loader refuses to start the program without them, so nothing
    // beside the executable needs checking.

    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (UpdateCheckDue(Config::CheckForUpdates.Value, Config::LastChecked.Value, now)) {
        curl_global_init(CURL_GLOBAL_ALL);
        StartUpdateCheck();
        Config::LastChecked.Value = now;
        Config::Save();
    }
    if (Config::ShowConsole.Value) OpenConsoleWindow();
    // COM apartments have no counterpart here.
    input::Init();
    RequireGuestMemory();
    GuestHeap::Init(); // a second call (after the installer) does nothing
    ModLoader::Init();
    ResetPatchCriticalSections();

    if (!GameExecutablePresent()) ExitWithErrorBox(kGameFilesNotFound);
    uint32_t entry = LoadGameExecutable(GameExecutablePath);
    if (entry == 0) ExitWithErrorBox(kGameFilesNotFound);

    if (!videoUp && !CreateHostDevice(options.sdlVideoDriver, options.graphicsApiRetry))
        ExitWithErrorBox(Localise("Video_BackendError"));
    PipelineCache::Load();
    PatchGuestDataAtStart();
    ApplyAltGameplayData();
    ApplyCodesToGameImage(GuestMemoryBase);
    MpPlayerCount = ClampMpPlayerCount(Config::ExtendedMultiplayerPlayerCount.Value);
    FindPauseOverlayFont();
    StoreBloomIntensity(GuestMemoryBase);
    RunMainThreadTasks(settingTasks);
    StartDiscordPresence();

    RunFirstGuestThread(entry);
    ReleaseExecutablePreload(preload);
    return 0;
}
