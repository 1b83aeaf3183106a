/*
 * Builds the host interface's frame in one pass: DrawUiFrame feeds in the queued events, sets the
 * display size and mouse, opens the ImGui frame, runs the component table, adds the FPS box and
 * profiler, then closes the frame and queues a command to draw it. InstallUiFrame registers both
 * ends, the builder and HandleDrawImGui, which draws for that command. Higher layers join the
 * table through two atomic arrays of function pointers indexed by slot. The FPS window, key count
 * and profiler flag are plain variables, so they must stay on the UI-frame thread.
 */
#include "ui/ui_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>

#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/host_device.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/ui_hooks.h"
#include "ui/fps_window.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_platform.h"
#include "ui/imgui_video.h"
#include "ui/profiler_window.h"
#include "ui/ui_components.h"
#include "ui/ui_font_atlas.h"
#include "window/game_window.h"
#include "window/key_state.h"
#include "window/ui_event_queue.h"

// Not atomic, as it belongs to one thread; ProfilerEnabled is the atomic copy.
bool ProfilerVisible = false;

namespace {

// The FPS box, in pixels at UI scale 1.
constexpr float kFpsTextSize = 10.0f;
constexpr float kFpsBoxLeft = 40.0f;
constexpr float kFpsBoxTop = 30.0f;
constexpr float kFpsBoxHeight = 15.0f;
// Added to the text's width once. As the text starts 2 pixels inside the box, 8 remain on its
// right.
constexpr float kFpsBoxPadding = 10.0f;
constexpr float kFpsBoxMinWidth = 75.0f;
constexpr float kFpsTextLeft = 42.0f;
constexpr float kFpsTextNudge = 0.2f;
constexpr ImU32 kFpsBoxColour = 0xC8000000; // black, alpha 200
constexpr ImU32 kFpsTextColour = IM_COL32_WHITE;

constexpr SDL_Scancode kProfilerKey = SDL_SCANCODE_F1;

FpsWindow gFpsWindow;
// F1 presses the key table had counted at the last UI frame.
uint32_t gProfilerKeyPresses = 0;
std::atomic<UiComponentDrawObserver> gComponentObserver {nullptr};

// What the layers above the UI installed in their slots.
std::array<std::atomic<void (*)()>, kUiComponentSlotCount> gSlotInits {};
std::array<std::atomic<void (*)(X86Context*)>, kUiComponentSlotCount> gSlotDraws {};

// One instance per slot gives the table a plain function pointer. The slot is read at draw time,
// so the table can be constant and still pick up what is installed later.
template <UiComponentSlot Slot>
void DrawSlot(X86Context* context) {
    if (const auto draw = gSlotDraws[static_cast<size_t>(Slot)].load(std::memory_order_acquire)) draw(context);
}

// The UI components in drawing order.
struct UiComponent {
    const char* name;
    void (*draw)(X86Context* context);
};
// clang-format off
const UiComponent kUiComponents[] = {
    {"ExtendedMultiplayerHud", &DrawSlot<UiComponentSlot::ExtendedMultiplayerHud>},
    {"PauseMenuOverlay",       &DrawSlot<UiComponentSlot::PauseMenuOverlay>},
    {"AchievementMenu",        &DrawSlot<UiComponentSlot::AchievementMenu>},
    {"OptionsMenu",            &OptionsMenu::Draw},
    {"AchievementOverlay",     &DrawSlot<UiComponentSlot::AchievementOverlay>},
    {"ButtonGuide",            [](X86Context*) { ButtonGuide::Draw(); }},
    {"InstallerWizard",        &DrawSlot<UiComponentSlot::InstallerWizard>},
    {"MessageWindow",          &MessageWindow::Draw},
    {"Fader",                  [](X86Context*) { Fader::Draw(); }},
};
// clang-format on

void DrawUiComponents(X86Context* context) {
    // Loaded once, so one frame reports to a single observer even if it is replaced midway.
    const UiComponentDrawObserver observer = gComponentObserver.load(std::memory_order_acquire);
    for (const UiComponent& component : kUiComponents) {
        if (observer) observer(component.name);
        component.draw(context);
    }
}

// Gathers the three sizes the mouse mapping needs, in floats: the window, the swap chain and the
// render target, which may all differ.
UiMouseMapping CurrentMouseMapping(const RenderSize& render) {
    UiMouseMapping mapping;
    mapping.windowWidth = static_cast<float>(GameWindow::CurrentWindowWidth.load(std::memory_order_relaxed));
    mapping.windowHeight = static_cast<float>(GameWindow::CurrentWindowHeight.load(std::memory_order_relaxed));
    mapping.renderWidth = static_cast<float>(render.width);
    mapping.renderHeight = static_cast<float>(render.height);
    // Without a swap chain the render size is all there is.
    mapping.swapChainWidth = mapping.renderWidth;
    mapping.swapChainHeight = mapping.renderHeight;
    if (HostDevice && HostDevice->swapChain) {
        mapping.swapChainWidth = static_cast<float>(HostDevice->swapChain->getWidth());
        mapping.swapChainHeight = static_cast<float>(HostDevice->swapChain->getHeight());
    }
    return mapping;
}

// "FPS: {:.2f}" in a black box near the top-left corner, at UI scale.
void DrawFpsBox() {
    const float s = UiScale;
    ImFont* font = UiFrameFont();
    const float size = kFpsTextSize * s;
    const std::string text = fmt::format("FPS: {:.2f}", gFpsWindow.SmoothedFps());
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    // The background list lies behind ImGui's windows, so the profiler covers the box.
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    // At scale 1 a text 60 wide gives max(70, 75) = 75, and one 80 wide gives 90.
    const float width = std::max(extent.x + kFpsBoxPadding * s, kFpsBoxMinWidth * s);
    draw->AddRectFilled(ImVec2(kFpsBoxLeft * s, kFpsBoxTop * s),
                        ImVec2(kFpsBoxLeft * s + width, (kFpsBoxTop + kFpsBoxHeight) * s), kFpsBoxColour);
    // Centres the text vertically: at scale 1, a text 10 high starts at 30 + (15 - 10) / 2 + 0.2 =
    // 32.7.
    const float y = kFpsBoxTop * s + (kFpsBoxHeight * s - extent.y) / 2.0f + kFpsTextNudge * s;
    draw->AddText(font, size, ImVec2(kFpsTextLeft * s, y), kFpsTextColour, text.c_str());
}

// F1 shows or hides the profiler once per press: a press counted by the key
// table since the last frame counts even when the key is up again.
void HandleProfilerKey() {
    const uint32_t presses = KeyPressCount(kProfilerKey);
    // Tested for inequality, not for greater, so a counter that wraps round still registers.
    const bool pressed = presses != gProfilerKeyPresses;
    gProfilerKeyPresses = presses;
    if (pressed) {
        // True only when hiding the profiler with the game started; before that, hiding it leaves
        // the cursor wanted by the UI.
        const bool closing = ProfilerVisible && GameStarted.load(std::memory_order_relaxed);
        ProfilerVisible = !ProfilerVisible;
        GameWindow::UiWantsCursor.store(!closing, std::memory_order_relaxed);
        // The cursor belongs to the window's thread.
        PostMainThreadTask(TheMainThreadQueue(), [closing] { GameWindow::ApplyProfilerCursor(closing); });
    }
    // Stored on every frame, not just on a press, so that a close through the window's own button
    // is passed on at the next frame.
    ProfilerEnabled.store(ProfilerVisible, std::memory_order_relaxed);
}

void SubmitDrawImGui() {
    ImDrawData* data = ImGui::GetDrawData();
    // A frame that produced no draw lists queues no command.
    if (!data || !data->Valid || data->CmdListsCount < 1) return;
    SubmitRenderCommand(RenderCommand::Of(RenderCommandType::DrawImGui));
}

} // namespace

const FpsWindow& UiFrameFpsWindow() {
    return gFpsWindow;
}

ImFont* UiFrameFont() {
    ImGuiIO& io = ImGui::GetIO();
    for (const ImFontConfig& config : io.Fonts->ConfigData) {
        if (config.DstFont && std::strstr(config.Name, kUiFontFile)) return config.DstFont;
    }
    // The fallback indexes the first font, so the atlas must hold at least one.
    return io.FontDefault ? io.FontDefault : io.Fonts->Fonts[0];
}

void SetUiComponent(UiComponentSlot slot, void (*init)(), void (*draw)(X86Context* context)) {
    // These release stores pair with the acquire loads in InitUiComponent and DrawSlot.
    gSlotInits[static_cast<size_t>(slot)].store(init, std::memory_order_release);
    gSlotDraws[static_cast<size_t>(slot)].store(draw, std::memory_order_release);
}

void InitUiComponent(UiComponentSlot slot) {
    if (const auto init = gSlotInits[static_cast<size_t>(slot)].load(std::memory_order_acquire)) init();
}

void InstallUiFrame() {
    SetUiHooks({&DrawUiFrame, &HandleDrawImGui});
    AddDeviceCallbacks({&CreateUiContext, &ImGuiInitOnDevice, &ImGuiShutdownForVideo});
}

void SetUiComponentDrawObserver(UiComponentDrawObserver observer) {
    gComponentObserver.store(observer, std::memory_order_release);
}

void DrawUiFrame(X86Context* context) {
    ProcessQueuedUIEvents();
    ImGuiPlatformNewFrame();

    ImGuiIO& io = ImGui::GetIO();
    const RenderSize render = GetRenderSize();
    io.DisplaySize = ImVec2(static_cast<float>(render.width), static_cast<float>(render.height));
    // Converted in place before NewFrame, which derives hovering and mouse movement from this
    // position and the display size.
    io.MousePos = MapMouseToRender(io.MousePos, CurrentMouseMapping(render));

    ImGui::NewFrame();
    ResetImGuiEffectBlocks();

    DrawUiComponents(context);

    // Fed even while the box is hidden, so the average is current as soon as ShowFPS is turned on.
    gFpsWindow.AddFrame(PresentFramePeriodMs.load(std::memory_order_relaxed));
    if (Config::ShowFPS.ReadValue()) DrawFpsBox();

    // Runs before the window is drawn, so a press shows or hides the profiler in this same frame.
    HandleProfilerKey();
    if (ProfilerVisible) DrawProfilerWindow(UiFrameFont(), &ProfilerVisible);

    ImGui::Render();
    // Must follow Render, which makes the draw data valid.
    SubmitDrawImGui();
}
