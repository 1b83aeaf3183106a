// The change callbacks: settings that act on the running program as soon as
// their value changes. Window changes are posted to the main thread, which
// owns the window; the callbacks themselves only ask about display modes.
#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/config.h"
#include "config/setting_callbacks.h"
#include "runtime/guest_memory.h"

namespace {

constexpr float kMinResolutionScale = 0.25f;
constexpr float kMaxResolutionScale = 2.0f;

Config::WindowSettingHooks gWindowHooks;

void PostTask(MainThreadTask task) {
    PostMainThreadTask(TheMainThreadQueue(), std::move(task));
}

// The hooks as the task finds them when it runs: start-up may install them
// after the file's tasks were posted.
void WindowSizeTask(int index) {
    if (auto task = Config::GetWindowSettingHooks().windowSizeTask) task(index);
}
void MonitorTask(int display) {
    if (auto task = Config::GetWindowSettingHooks().monitorTask) task(display);
}
void FullscreenTask() {
    if (auto task = Config::GetWindowSettingHooks().fullscreenTask) task();
}

// Both words, as the game keeps its language twice.
void WriteGameLanguage(uint32_t language) {
    if (!GuestMemoryBase) return;
    GuestStore<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWord, language);
    GuestStore<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWordCopy, language);
}

} // namespace

void Config::SetWindowSettingHooks(const WindowSettingHooks& hooks) {
    gWindowHooks = hooks;
}

const Config::WindowSettingHooks& Config::GetWindowSettingHooks() {
    return gWindowHooks;
}

uint32_t Config::GameLanguageWord(uint32_t language) {
    return language >= kFirstUndefinedLanguage ? kFallbackLanguage : language;
}

void Config::CreateCallbacks() {
    // Opening the row of a size never chosen shows the mode nearest the
    // window's current size.
    WindowSize.EditBeginCallback = [](ConfigDef<int>* def) {
        if (def->Value >= 0) return;
        auto nearest = GetWindowSettingHooks().nearestDisplayMode;
        def->SetValue(nearest ? nearest() : -1);
    };
    // A negative index or one past the list takes the last mode (-1 for an
    // empty list, which the task skips).
    WindowSize.EditEndCallback = [](ConfigDef<int>* def) {
        auto count = GetWindowSettingHooks().displayModeCount;
        const int modes = count ? count() : 0;
        if (static_cast<uint32_t>(def->Value) >= static_cast<uint32_t>(modes)) def->SetValue(modes - 1);
        const int index = def->Value;
        PostTask([index] { WindowSizeTask(index); });
    };

    Monitor.ChangedCallback = [](ConfigDef<int>* def) {
        const int display = def->Value;
        PostTask([display] { MonitorTask(display); });
    };

    Fullscreen.ChangedCallback = [](ConfigDef<bool>*) { PostTask(FullscreenTask); };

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

    // Only the game's start-up code reads its language words: once the game
    // runs, a change waits for the restart the setting asks for.
    Language.ChangedCallback = [](ConfigDef<ELanguage>* def) {
        if (GameStarted.load(std::memory_order_relaxed)) return;
        const uint32_t language = GameLanguageWord(static_cast<uint32_t>(def->Value));
        PostTask([language] { WriteGameLanguage(language); });
    };
}
