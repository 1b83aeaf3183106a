// One frame of the host user interface, built by Video::Present over every
// game frame: the queued window events fed to the UI library, a frame in the
// render size with the mouse mapped into it, the UI components' drawing, the
// frame rate and its optional FPS box, F1 and the frame profiler, and the
// finished draw data handed to the render thread as a DrawImGui command.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImFont;
struct X86Context;

class FpsWindow;

// Builds and hands over one UI frame (see above). `context` is the presenting
// guest thread's registers, passed to the components (null from the
// installer's loop). The thread that calls Video::Present, under FrameLock;
// needs the UI context and its font atlas (ImGuiInitForVideo).
void DrawUiFrame(X86Context* context);

// The profiler window's open state: changed by F1 and by the window's close
// button; ProfilerEnabled follows it once per UI frame. Starts hidden. The
// UI-frame thread.
extern bool ProfilerVisible;

// The FPS window the UI frame keeps (tests read it). The UI-frame thread.
const FpsWindow& UiFrameFpsWindow();

// The font the FPS box and the profiler draw with: the atlas font whose
// configuration name holds "FOT-SeuratPro-DB.otf", else the UI's default font.
// The UI-frame thread.
ImFont* UiFrameFont();

// Test seam: called with each UI component's name just before the frame
// draws it (null: nothing). Set while no UI frame runs.
using UiComponentDrawObserver = void (*)(const char* component);
void SetUiComponentDrawObserver(UiComponentDrawObserver observer);

// The UI components that layers above the UI bring (the split-screen HUD,
// the pause-menu items, the achievement menu and notification, the
// installer's wizard). The UI frame draws them in its fixed order by their
// slot; their owners install them at start-up. An empty slot draws nothing.
enum class UiComponentSlot : uint8_t {
    ExtendedMultiplayerHud,
    PauseMenuOverlay,
    AchievementMenu,
    AchievementOverlay,
    InstallerWizard,
};
constexpr size_t kUiComponentSlotCount = 5;

// Installs a slot's start-up (run by ImGuiInitForVideo; may be null) and
// its drawing. Main thread, at start-up before CreateHostDevice.
void SetUiComponent(UiComponentSlot slot, void (*init)(), void (*draw)(X86Context* context));

// Runs a slot's start-up when one is installed (ImGuiInitForVideo).
void InitUiComponent(UiComponentSlot slot);

// Installs the host UI into the render core: the UI frame Video::Present
// builds, the DrawImGui drawing of the render thread, and the UI's device
// callbacks (the UI library's context before the bring-up,
// ImGuiInitForVideo once the device exists, ImGuiShutdownForVideo when it
// goes). Main thread, at start-up before CreateHostDevice; installing again
// changes nothing.
void InstallUiFrame();
