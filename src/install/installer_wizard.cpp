// The installer wizard's loop on the main thread, its event handling, its
// quit, its two workers and its resources. The pages are
// installer_wizard_pages.cpp.
#include <SDL.h>

#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "audio/frontend_audio.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "gpu/present.h"
#include "gpu/translate/pipeline_cache.h"
#include "input/input.h"
#include "install/file_dialog.h"
#include "install/installer.h"
#include "install/installer_wizard_state.h"
#include "install/wizard_buttons.h"
#include "locale/locale.h"
#include "res/ui_images.h"
#include "ui/embedded_texture.h"
#include "ui/fader.h"
#include "ui/ui_font_atlas.h"
#include "ui/ui_frame.h"
#include "window/game_window.h"
#include "window/sdl_event_listener.h"
#include "window/window_step.h"
#include "window/window_system.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kWizardFramePeriodNs = 16'666'667;

// The quit: the screen fades to black in 1 s and the loop ends 0.75 s later.
constexpr float kQuitFadeSeconds = 1.0f;
constexpr float kQuitEndDelaySeconds = 0.75f;

// The installer thread's bar: copying fills it to 0.8, building the shaders
// and pipelines the rest (the share as single-precision arithmetic gives it).
constexpr float kCopyShare = 0.8f;
constexpr float kCompileShare = 1.0f - kCopyShare;

// Left-stick moves: a reading past this, coming from inside it on the same
// side, moves the focus once.
constexpr float kStickThreshold = 0.5f;
constexpr float kAxisMaximum = 32767.0f;

constexpr const char* kInvalidSourceKey = "Installer_Message_InvalidFileSelected";

// The credits: libraries the program is built on.
// clang-format off
constexpr std::array<const char*, kCreditsNameCount> kCreditsNames = {
    "Dear ImGui", "SDL2", "SDL2_mixer", "{fmt}", "toml++", "nlohmann json", "concurrentqueue", "xxHash",
    "zstd", "stb_image", "libcurl", "Abseil", "Vulkan Loader", "glslang", "SPIRV-Tools", "GTK 3",
};
// clang-format on
constexpr const char* kCreditsSeparator = ",  ";

WizardPresent gPresent = nullptr;
std::atomic<InstallProgressObserver> gProgressObserver {nullptr};

// The installer thread's bar value, told to a test's observer too.
void PublishProgress(float value) {
    WizardState& w = Wizard();
    w.installProgress.exchange(value);
    if (const InstallProgressObserver observer = gProgressObserver.load()) observer(value, w.compiling.load());
}

void Present() {
    if (gPresent) {
        gPresent();
        return;
    }
    Video::Present(nullptr);
}

bool WindowIsFullscreen(WindowSystem& system, SDL_Window* window) {
    return GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed) ||
           (system.WindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Pass step 3: the dialog the browse button asked for. Modal: the loop waits.
void RunBrowseDialog() {
    WizardState& w = Wizard();
    FileDialogResult result = OpenGameSourceDialog();
    switch (result.outcome) {
    case FileDialogResult::Outcome::Chosen:
        w.sourcePath = std::move(result.path);
        w.selectError.clear();
        // The page's default button (next, now that there is a source) is
        // focused again.
        WizardFocus().resetFocusPending = true;
        break;
    case FileDialogResult::Outcome::Failed: w.selectError = std::move(result.error); break;
    case FileDialogResult::Outcome::Cancelled: break;
    }
}

// A dropped file or folder on page 2: a folder stands for its default.xbe;
// an existing file with the extension .iso or .xbe (any case) is taken.
void HandleDrop(const char* utf8) {
    WizardState& w = Wizard();
    fs::path path(reinterpret_cast<const char8_t*>(utf8));
    std::error_code ec;
    if (fs::is_directory(path, ec)) path /= "default.xbe";
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::file_status status = fs::status(path, ec);
    const bool present = !ec && fs::exists(status) && !fs::is_directory(status);
    if ((extension == ".iso" || extension == ".xbe") && present) {
        w.sourcePath = path.string();
        w.selectError.clear();
        w.dropTime = ImGui::GetTime();
        PlayWizardCue(nullptr, "decide");
        return;
    }
    PlayWizardCue(nullptr, "cannot_decide");
    w.selectError = Localise(kInvalidSourceKey);
}

void MoveByStick(int axis, int16_t value) {
    WizardFocusState& f = WizardFocus();
    const float v = static_cast<float>(value) / kAxisMaximum;
    const float m = f.stickMemory[axis];
    if (std::abs(v) > kStickThreshold && std::abs(m) <= kStickThreshold && m * v > 0.0f)
        MoveWizardFocus(axis == 0 ? v : 0.0f, axis == 1 ? v : 0.0f);
    f.stickMemory[axis] = v;
}

void HandlePadButton(uint8_t button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: RequestWizardAccept(); break;
    case SDL_CONTROLLER_BUTTON_B: WizardFocus().backRequested = true; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: MoveWizardFocus(0, -1); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: MoveWizardFocus(0, 1); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: MoveWizardFocus(-1, 0); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: MoveWizardFocus(1, 0); break;
    default: break;
    }
}

void HandleKey(const SDL_KeyboardEvent& key) {
    const bool repeat = key.repeat != 0;
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        if (!repeat) RequestWizardAccept();
        break;
    case SDL_SCANCODE_ESCAPE:
        if (!repeat) WizardFocus().backRequested = true;
        break;
    case SDL_SCANCODE_RIGHT: MoveWizardFocus(1, 0); break;
    case SDL_SCANCODE_LEFT: MoveWizardFocus(-1, 0); break;
    case SDL_SCANCODE_DOWN: MoveWizardFocus(0, 1); break;
    case SDL_SCANCODE_UP: MoveWizardFocus(0, -1); break;
    default: break;
    }
}

// While the wizard runs, the window's close request belongs to its loop:
// taken ahead of the pipeline cache's save and of the window's own quit, so
// neither ends the program in the middle of an installation. The event stays
// in SDL's queue for the loop.
class WizardQuitListener final : public SDLEventListener {
public:
    bool OnSDLEvent(SDL_Event* event) override { return event->type == SDL_QUIT && Wizard().running; }
};
__attribute__((init_priority(kInstallerWizardListenerPriority))) WizardQuitListener gQuitListener;

void InstallerThread(std::string sourceUtf8, fs::path installFolder) {
    WizardState& w = Wizard();
    const fs::path source(reinterpret_cast<const char8_t*>(sourceUtf8.c_str()));
    std::string error;
    const bool ok = Installer::Install(
        source, installFolder,
        [&w](const Installer::Progress& report) {
            w.currentFile.exchange(report.file);
            PublishProgress(kCopyShare * report.fraction);
        },
        error);
    if (ok) {
        w.compiling.exchange(true);
        const PipelineCacheProgress building = [](float progress) {
            PublishProgress(kCopyShare + kCompileShare * progress);
        };
        PrecompileShaders(building);
        PipelineCache::BuildStaticPipelines(building);
        w.compiling.exchange(false);
        PublishProgress(1.0f);
    } else {
        LogError("InstallerThread", "Installing from {} failed: {}", sourceUtf8, error);
        PublishProgress(1.0f);
        w.installFailed.exchange(true);
        // Whatever the engine said, the player is told the source is not usable.
        w.failureMessage = Localise(kInvalidSourceKey);
    }
    w.installFinished.exchange(true);
}

void SourceCheckThread(std::string sourceUtf8) {
    WizardState& w = Wizard();
    std::string error; // not shown: every refusal reads the same to the player
    w.sourceValid = Installer::ComputeSourceSize(fs::path(reinterpret_cast<const char8_t*>(sourceUtf8.c_str())),
                                                 w.sourceInfo, error);
    w.sourceCheckDone.exchange(true);
}

void JoinAndRelease(std::unique_ptr<std::thread>& thread) {
    if (thread && thread->joinable()) thread->join();
    thread.reset();
}

HostTexturePtr LoadWizardImage(const EmbeddedBlob& blob, const char* name) {
    Error error;
    HostTexturePtr texture = LoadEmbeddedTexture(blob, &error);
    if (!texture) LogError("InstallerWizard::Init", "The {} image is not shown: {}", name, error.Message());
    return texture;
}

} // namespace

WizardState& Wizard() {
    // Never destroyed: the worker threads and the UI frame may use it until
    // the process ends.
    static WizardState* state = new WizardState;
    return *state;
}

void WizardEnter(const fs::path& base) {
    WizardState& w = Wizard();
    w.installFolder = base / "game";
    w.quitRequested = false;
    w.closing = false;
    w.openFactor = 0.0f;
    w.page = kPageSelectLanguage;
    w.shownPage = -1;
    ResetWizardFocus();
    w.closeStart = -1.0;

    input::Init();
    // From here on the interface cues play on the front-end mixer.
    LoadFrontendMusic();

    GameWindow::UiWantsCursor.store(true, std::memory_order_relaxed);
    ActiveWindowSystem().ShowCursor(true);

    w.running = true;
    w.pacer.period = kWizardFramePeriodNs;
    w.pacer.lateness = 0;
    w.pacer.last = NowNs();
}

void WizardPass() {
    WizardState& w = Wizard();
    if (!w.closing) PlayFrontendMusic();
    SDL_PumpEvents();
    if (w.browseRequested) {
        w.browseRequested = false;
        RunBrowseDialog();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleWizardEvent(event);
    RunMainThreadWindowStep();
    input::Poll();
    Present();
    w.pacer.Wait(static_cast<int>(PacerMode::Timer));
}

bool WizardExit() {
    WizardState& w = Wizard();
    SDL_CaptureMouse(SDL_FALSE);
    SDL_PumpEvents();
    // Dropped files still queued carry names SDL allocated; the flush below
    // would leave them.
    SDL_Event drop;
    while (SDL_PeepEvents(&drop, 1, SDL_GETEVENT, SDL_DROPFILE, SDL_DROPFILE) > 0) SDL_free(drop.drop.file);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    GameWindow::UiWantsCursor.store(false, std::memory_order_relaxed);
    WindowSystem& system = ActiveWindowSystem();
    if (SDL_Window* window = GameWindow::SdlWindow) {
        const bool fullscreen = WindowIsFullscreen(system, window);
        system.ShowCursor(!fullscreen);
        Config::Fullscreen.SetValue(fullscreen);
        if (!fullscreen && !(system.WindowFlags(window) & SDL_WINDOW_MAXIMIZED)) {
            int width = 0, height = 0;
            system.WindowSize(window, &width, &height);
            Config::WindowX.SetValue(GameWindow::CurrentWindowX.load(std::memory_order_relaxed));
            Config::WindowY.SetValue(GameWindow::CurrentWindowY.load(std::memory_order_relaxed));
            Config::WindowWidth.SetValue(width);
            Config::WindowHeight.SetValue(height);
        }
    } else {
        system.ShowCursor(true);
    }
    // The chosen language and the window settings.
    Config::Save();

    JoinAndRelease(w.sourceCheckThread);
    JoinAndRelease(w.installerThread);

    w.sourcePath.clear();
    w.page = kPageSelectLanguage;
    w.selectError.clear();
    w.dropTime = -1.0;
    w.installFinished.exchange(false);
    w.installFailed.exchange(false);
    w.shownProgress = 0.0f;
    ShutdownFrontendAudio();
    return !w.quitRequested;
}

void HandleWizardEvent(SDL_Event& event) {
    WizardState& w = Wizard();
    switch (event.type) {
    case SDL_DROPFILE:
        if (w.page == kPageSelectGame && !w.quitRequested && !w.sourceCheckThread && event.drop.file)
            HandleDrop(event.drop.file);
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
        return;
    case SDL_QUIT:
        // The installation cannot be interrupted.
        if (w.page == kPageInstalling) {
            LogInfo("InstallerWizard", "The close request is ignored while the game is being installed.");
            return;
        }
        // A second close request ends the wizard without waiting for the fade.
        if (w.quitRequested) {
            w.running = false;
        } else {
            QuitWizard();
        }
        return;
    default: break;
    }
    if (w.closing) return;
    if (!GameWindow::WindowFocused.load(std::memory_order_relaxed) && !Config::AllowBackgroundInput.ReadValue()) return;
    switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN: HandlePadButton(event.cbutton.button); break;
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            MoveByStick(event.caxis.axis, event.caxis.value);
        break;
    case SDL_KEYDOWN: HandleKey(event.key); break;
    default: break;
    }
}

void QuitWizard() {
    WizardState& w = Wizard();
    if (w.quitRequested) return;
    w.quitRequested = true;
    w.closing = true;
    FadeOutFrontendMusic();
    Fader::Fade(
        false, kQuitFadeSeconds, [] { Wizard().running = false; }, kQuitEndDelaySeconds);
}

void StartSourceCheck() {
    WizardState& w = Wizard();
    w.sourceCheckDone.exchange(false);
    w.sourceCheckThread = std::make_unique<std::thread>(SourceCheckThread, w.sourcePath);
}

std::unique_ptr<std::thread> StartInstallerThread() {
    WizardState& w = Wizard();
    return std::make_unique<std::thread>(InstallerThread, w.sourcePath, w.installFolder);
}

void ResetInstallFlags() {
    WizardState& w = Wizard();
    w.installFinished.exchange(false);
    w.installFailed.exchange(false);
    w.compiling.exchange(false);
    w.shownProgress = 0.0f;
}

const char* const* CreditsNames() {
    return kCreditsNames.data();
}

void BuildCreditsText() {
    WizardState& w = Wizard();
    w.creditsLanguage = CurrentLanguage();
    w.creditsText = Localise("Installer_Credits_Message");
    for (size_t i = 0; i < kCreditsNames.size(); ++i) {
        if (i > 0) w.creditsText += kCreditsSeparator;
        w.creditsText += kCreditsNames[i];
    }
}

uint64_t AvailableBytesFor(const fs::path& folder) {
    fs::path path = folder;
    for (;;) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        const bool readable = !ec && fs::exists(status);
        if (readable || !path.has_parent_path() || path.parent_path() == path) break;
        path = path.parent_path();
    }
    std::error_code ec;
    const fs::space_info space = fs::space(path, ec);
    return ec ? 0 : space.available;
}

void SetWizardPresentForTesting(WizardPresent present) {
    gPresent = present;
}

void SetInstallProgressObserverForTesting(InstallProgressObserver observer) {
    gProgressObserver.store(observer);
}

void ReleaseWizardTexturesForTesting() {
    Wizard().backgroundTexture.reset();
    Wizard().logoTexture.reset();
}

namespace InstallerWizard {

bool Run(const fs::path& base) {
    WizardEnter(base);
    while (Wizard().running) WizardPass();
    return WizardExit();
}

void Init() {
    WizardState& w = Wizard();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    Error fontError;
    w.wizardFont = FindUiFont(atlas, kUiFontFile, &fontError);
    if (!w.wizardFont) {
        if (fontError) {
            LogWarning("InstallerWizard::Init", "The wizard's font is not used: {}", fontError.Message());
        } else {
            LogWarning("InstallerWizard::Init", "The wizard's font {} is not in the font atlas", kUiFontFile);
        }
        w.wizardFont = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
    }
    w.backgroundTexture = LoadWizardImage(InstallerBackgroundImage, "background");
    w.logoTexture = LoadWizardImage(InstallerLogoImage, "logo");
    BuildCreditsText();
}

void Install() {
    SetUiComponent(UiComponentSlot::InstallerWizard, &Init, &Draw);
}

} // namespace InstallerWizard
