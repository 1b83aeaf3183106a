// The UI frame without the render thread: the UI library runs headless on
// its own font atlas, the game window is a fake one (SDL's real event
// watches), events are pushed through SDL between frames, and the queued
// render commands are seen through the enqueue seam.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>
#include <vector>

#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "gpu/aspect_ratio.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "support/guest_heaps.h"
#include "support/scoped_setting.h"
#include "ui/fps_window.h"
#include "ui/imgui_platform.h"
#include "ui/profiler_window.h"
#include "ui/ui_frame.h"
#include "window_test_fixture.h"

namespace {

constexpr uint32_t kRenderWidth = 1280, kRenderHeight = 720;

std::vector<RenderCommandType> gQueued;

bool RecordQueued(uint32_t count, const RenderCommand* commands) {
    for (uint32_t i = 0; i < count; ++i) gQueued.push_back(commands[i].type);
    return true;
}

void PushKey(SDL_Scancode key, bool down) {
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
}

void PushMouseMotion(int x, int y) {
    SDL_Event event {};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = FakeWindowSystem::kWindowId;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void PushMouseButton(int x, int y, bool down) {
    SDL_Event event {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = FakeWindowSystem::kWindowId;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// What a frame's components saw of the UI library's input, and in which
// order they drew.
struct FrameProbe {
    std::vector<std::string> components;
    bool leftButtonDown = false;
    bool keyADown = false;
    ImVec2 mouse;
    std::vector<ImWchar> characters;
};
FrameProbe gProbe;

void Observe(const char* component) {
    if (gProbe.components.empty()) {
        const ImGuiIO& io = ImGui::GetIO();
        gProbe.leftButtonDown = io.MouseDown[0];
        gProbe.keyADown = io.KeysDown[SDL_SCANCODE_A];
        gProbe.mouse = io.MousePos;
        gProbe.characters.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
    }
    gProbe.components.push_back(component);
}

class UiFrameTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Start({MakeDisplay(0, 0, kRenderWidth, kRenderHeight)});
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* texels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&texels, &width, &height);
        ImGuiPlatformInit();

        PublishRenderSize({kRenderWidth, kRenderHeight});
        GameWindow::CurrentWindowWidth = kRenderWidth;
        GameWindow::CurrentWindowHeight = kRenderHeight;
        PresentFramePeriodMs = 16.0;
        UiScale = 1.0f;
        GameStarted = false;
        SetUiComponentDrawObserver(&Observe);
        // One frame takes whatever earlier tests left pending.
        DrawUiFrame(nullptr);
        ProfilerVisible = false;
        ProfilerEnabled = false;
        SetRenderCommandEnqueueHook(&RecordQueued);
        gQueued.clear();
        gProbe = {};
        DrainMainThreadQueue(TheMainThreadQueue());
    }

    void TearDown() override {
        SetRenderCommandEnqueueHook(nullptr);
        SetUiComponentDrawObserver(nullptr);
        RenderCommand drained[kRenderCommandDequeueMax];
        while (DequeueRenderCommandsTimed(drained, 0) > 0) {}
        DrainMainThreadQueue(TheMainThreadQueue());
        ImGuiPlatformShutdown();
        ImGui::DestroyContext();
        ProfilerVisible = false;
        ProfilerEnabled = false;
        GameStarted = false;
        WindowTest::TearDown();
    }

    // One UI frame; what its components saw is in gProbe.
    void Frame() {
        gProbe = {};
        DrawUiFrame(nullptr);
    }

    // The centre of the profiler window's close button, in window coordinates
    // (the window and the render size are the same here).
    static ImVec2 ProfilerCloseButton() {
        ImGuiWindow* window = ImGui::FindWindowByName("Profiler");
        if (!window) return ImVec2(-1, -1);
        const ImRect title = window->TitleBarRect();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fontSize = title.GetHeight() - style.FramePadding.y * 2.0f;
        return ImVec2(title.Max.x - style.FramePadding.x * 2.0f - fontSize * 0.5f, title.GetCenter().y);
    }
};

} // namespace

TEST_F(UiFrameTest, TheComponentsDrawInTheirOrder) {
    Frame();
    EXPECT_EQ(
        gProbe.components,
        (std::vector<std::string> {"ExtendedMultiplayerHud", "PauseMenuOverlay", "AchievementMenu", "OptionsMenu",
                                   "AchievementOverlay", "ButtonGuide", "InstallerWizard", "MessageWindow", "Fader"}));
}

TEST_F(UiFrameTest, NoDrawImGuiWithoutADrawList) {
    ScopedSetting showFps(Config::ShowFPS, false);
    Frame();
    EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
    EXPECT_TRUE(gQueued.empty());

    // The FPS box gives the background draw list: one DrawImGui.
    Config::ShowFPS.SetValue(true);
    Frame();
    EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 1);
    EXPECT_EQ(gQueued, std::vector<RenderCommandType> {RenderCommandType::DrawImGui});
}

TEST_F(UiFrameTest, TheFpsBoxAtUiScale) {
    ScopedSetting showFps(Config::ShowFPS, true);
    UiScale = 2.0f;
    Frame();
    // Frames of 16 ms: 62.5 FPS in the text.
    EXPECT_DOUBLE_EQ(UiFrameFpsWindow().SmoothedFps(), 62.5);
    ImFont* font = UiFrameFont();
    const ImVec2 text = font->CalcTextSizeA(20.0f, FLT_MAX, 0.0f, "FPS: 62.50");
    const float right = 80.0f + std::max(text.x + 20.0f, 150.0f);

    const ImDrawList* background = ImGui::GetBackgroundDrawList();
    ASSERT_GE(background->VtxBuffer.Size, 8);
    // The box: black with alpha 200 from (40s, 30s) to its width and 45s.
    const ImDrawVert* box = background->VtxBuffer.Data;
    EXPECT_EQ(box[0].col, 0xC8000000u);
    EXPECT_EQ(box[0].pos.x, 80.0f);
    EXPECT_EQ(box[0].pos.y, 60.0f);
    EXPECT_EQ(box[2].pos.x, right);
    EXPECT_EQ(box[2].pos.y, 90.0f);
    // The text: white, inside the box, from x = 42s.
    float left = FLT_MAX;
    for (int i = 4; i < background->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = background->VtxBuffer[i];
        EXPECT_EQ(v.col, IM_COL32_WHITE);
        EXPECT_GE(v.pos.y, 60.0f);
        EXPECT_LE(v.pos.y, 90.0f);
        EXPECT_LE(v.pos.x, right);
        left = std::min(left, v.pos.x);
    }
    EXPECT_GE(left, 84.0f);
    EXPECT_LT(left, 90.0f);
}

TEST_F(UiFrameTest, MousePositionsAreMappedIntoTheRenderSize) {
    // A 640x480 window over a 1280x720 render size (no swap chain: the
    // render size stands for it).
    GameWindow::CurrentWindowWidth = 640;
    GameWindow::CurrentWindowHeight = 480;
    PushMouseMotion(100, 50);
    Frame();
    EXPECT_EQ(gProbe.mouse.x, 200.0f);
    EXPECT_EQ(gProbe.mouse.y, 75.0f);
    // The mouse left the window: no position, and it stays no position.
    PushWindow(SDL_WINDOWEVENT_LEAVE);
    Frame();
    EXPECT_EQ(gProbe.mouse.x, -FLT_MAX);
    EXPECT_EQ(gProbe.mouse.y, -FLT_MAX);
}

TEST(UiMouseMapping, WindowToRenderCoordinates) {
    struct Case {
        ImVec2 position;
        UiMouseMapping mapping;
        ImVec2 expected;
    } cases[] = {
        // Same sizes: unchanged.
        {{10, 20}, {1280, 720, 1280, 720, 1280, 720}, {10, 20}},
        // The render size cropped to 4:3 inside a 16:9 swap chain.
        {{160, 20}, {1280, 720, 1280, 720, 960, 720}, {0, 20}},
        // A window at half the swap chain's pixels (pixel density 2).
        {{100, 100}, {640, 360, 1280, 720, 1280, 720}, {200, 200}},
        // No position stays no position.
        {{-FLT_MAX, -FLT_MAX}, {640, 360, 1280, 720, 960, 720}, {-FLT_MAX, -FLT_MAX}},
        // A window without size keeps the scale at 1.
        {{5, 5}, {0, 0, 100, 100, 100, 100}, {5, 5}},
    };
    for (const Case& c : cases) {
        const ImVec2 mapped = MapMouseToRender(c.position, c.mapping);
        EXPECT_EQ(mapped.x, c.expected.x);
        EXPECT_EQ(mapped.y, c.expected.y);
    }
}

TEST_F(UiFrameTest, APressAndReleaseBetweenFramesCountForOneFrame) {
    PushMouseButton(10, 10, true);
    PushMouseButton(10, 10, false);
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, false);
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xC3\xA9"); // é
    SDL_PushEvent(&text);
    Frame();
    EXPECT_TRUE(gProbe.leftButtonDown);
    EXPECT_TRUE(gProbe.keyADown);
    EXPECT_EQ(gProbe.characters, std::vector<ImWchar> {0xE9});
    Frame();
    EXPECT_FALSE(gProbe.leftButtonDown);
    EXPECT_FALSE(gProbe.keyADown);
    EXPECT_TRUE(gProbe.characters.empty());
    // Held down, a button stays down.
    PushMouseButton(10, 10, true);
    Frame();
    Frame();
    EXPECT_TRUE(gProbe.leftButtonDown);
    PushMouseButton(10, 10, false);
    Frame();
    EXPECT_FALSE(gProbe.leftButtonDown);
}

TEST_F(UiFrameTest, HeldF1TogglesOnceAndASecondPressTogglesBack) {
    PushKey(SDL_SCANCODE_F1, true);
    Frame();
    EXPECT_TRUE(ProfilerVisible);
    EXPECT_TRUE(ProfilerEnabled);
    // Held, with the system's repeats: no change.
    for (int i = 0; i < 3; ++i) {
        SDL_Event repeat {};
        repeat.type = SDL_KEYDOWN;
        repeat.key.repeat = 1;
        repeat.key.keysym.scancode = SDL_SCANCODE_F1;
        SDL_PushEvent(&repeat);
        Frame();
        EXPECT_TRUE(ProfilerVisible);
    }
    PushKey(SDL_SCANCODE_F1, false);
    Frame();
    EXPECT_TRUE(ProfilerVisible);
    PushKey(SDL_SCANCODE_F1, true);
    Frame();
    EXPECT_FALSE(ProfilerVisible);
    EXPECT_FALSE(ProfilerEnabled);
    // A press released before the next frame still counts.
    PushKey(SDL_SCANCODE_F1, false);
    Frame();
    PushKey(SDL_SCANCODE_F1, true);
    PushKey(SDL_SCANCODE_F1, false);
    Frame();
    EXPECT_TRUE(ProfilerVisible);
}

TEST_F(UiFrameTest, TheCloseButtonStopsTheFinerTimingsFromTheNextFrame) {
    ScopedSetting fontScale(Config::ProfilerFontScale, 1.0f);
    PushKey(SDL_SCANCODE_F1, true);
    PushKey(SDL_SCANCODE_F1, false);
    Frame();
    Frame(); // a new window is measured in its first frame and shown in the second
    ASSERT_TRUE(ProfilerVisible);
    const ImVec2 close = ProfilerCloseButton();
    ASSERT_GT(close.x, 0.0f);
    PushMouseMotion(static_cast<int>(close.x), static_cast<int>(close.y));
    Frame();
    PushMouseButton(static_cast<int>(close.x), static_cast<int>(close.y), true);
    PushMouseButton(static_cast<int>(close.x), static_cast<int>(close.y), false);
    Frame();
    Frame();
    // Closed in this frame; the timings still ran in it.
    EXPECT_FALSE(ProfilerVisible);
    EXPECT_TRUE(ProfilerEnabled);
    ProfilerTimer& pso = GetProfilerTimer(ProfilerRow::PsoWork);
    pso.accumulatorMs = 0.0;
    pso.Add(1.5);
    EXPECT_EQ(pso.accumulatorMs.load(), 1.5);
    Frame();
    EXPECT_FALSE(ProfilerEnabled);
    pso.Add(2.0);
    EXPECT_EQ(pso.accumulatorMs.load(), 1.5);
    pso.accumulatorMs = 0.0;
}

TEST_F(UiFrameTest, F1SetsTheCursorByTheWindowAndTheGame) {
    struct Case {
        const char* name;
        bool visibleBefore;
        bool gameStarted;
        bool fullscreen;
        bool spanning;
        bool wantsCursor; // GameWindow::UiWantsCursor afterwards
        bool cursorShown;
    } cases[] = {
        {"opening in fullscreen", false, true, true, false, true, true},
        {"closing in fullscreen while the game runs", true, true, true, false, false, false},
        {"closing over all displays while the game runs", true, true, false, true, false, false},
        {"closing a window while the game runs", true, true, false, false, false, true},
        {"closing in fullscreen before the game runs", true, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfilerVisible = c.visibleBefore;
        GameStarted = c.gameStarted;
        fake.flags =
            c.fullscreen ? fake.flags | SDL_WINDOW_FULLSCREEN_DESKTOP : fake.flags & ~SDL_WINDOW_FULLSCREEN_DESKTOP;
        GameWindow::SpanningAllDisplays = c.spanning;
        fake.cursorShown = !c.cursorShown;
        PushKey(SDL_SCANCODE_F1, true);
        PushKey(SDL_SCANCODE_F1, false);
        Frame();
        EXPECT_EQ(ProfilerVisible, !c.visibleBefore);
        EXPECT_EQ(GameWindow::UiWantsCursor.load(), c.wantsCursor);
        // The cursor is the window thread's: it changes when the main thread
        // runs its tasks.
        EXPECT_EQ(fake.cursorShown, !c.cursorShown);
        DrainMainThreadQueue(TheMainThreadQueue());
        EXPECT_EQ(fake.cursorShown, c.cursorShown);
    }
    GameWindow::SpanningAllDisplays = false;
}

TEST_F(UiFrameTest, TheProfilerHistoriesAdvanceOnlyWhileTheWindowIsDrawn) {
    const uint32_t start = TheProfilerHistory().Index();
    Frame();
    EXPECT_EQ(TheProfilerHistory().Index(), start);
    PushKey(SDL_SCANCODE_F1, true);
    PushKey(SDL_SCANCODE_F1, false);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(TheProfilerHistory().Index(), (start + 3) % kProfilerHistorySize);
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::GpuFrame).history[start], GetProfilerTimer(ProfilerRow::GpuFrame).value);
}

namespace {

// The text the profiler window shows (its collapsing headers in their
// default state), as the UI library logs what it renders: the log ends with
// the window and goes to the clipboard.
std::string ProfilerWindowText() {
    std::string text;
    bool open = true;
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::LogToClipboard(0);
        DrawProfilerWindow(UiFrameFont(), &open);
        text = ImGuiPlatformClipboardText();
        ImGui::Render();
    }
    TakeMainThreadTasks(TheMainThreadQueue()); // the system clipboard is not wanted
    return text;
}

} // namespace

TEST_F(UiFrameTest, TheProfilerWindowShowsMemoryOnlyOnceTheHeapsExist) {
    ImGuiPlatformNewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(kRenderWidth, kRenderHeight);
    for (size_t i = 0; i < kProfilerTimerCount; ++i) ProfilerTimers[i].value = 0.0;
    PresentFramePeriodMs = 0.0;
    const bool heapsBefore = GuestHeap::RegularInstance != nullptr;
    std::string text = ProfilerWindowText();
    // Headers open at first show their contents (the plot's legend, the table,
    // the settings); the others only a header.
    for (const char* shown : {"Performance", "Frame End Wait", "Copy Stats", "Application", "Render-Thread Breakdown",
                              "Game-Thread Breakdown", "Configuration", "Profiler Font Size", "Show FPS", "GPU"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("Begin CmdList Work"), std::string::npos) << text;
    // Zero values: a share of nothing is 0, and the rates are 1000 / 0.001.
    EXPECT_NE(text.find("0.000 ms (0.0%)"), std::string::npos) << text;
    EXPECT_NE(text.find("1000000.000 FPS"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    if (!heapsBefore) {
        EXPECT_EQ(text.find("Memory"), std::string::npos) << text;
    }

    SetUpGuestHeaps();
    text = ProfilerWindowText();
    EXPECT_NE(text.find("Memory"), std::string::npos) << text;
}

TEST_F(UiFrameTest, ACopyIsKeptForTheUiAndHandedToTheMainThread) {
    ImGui::SetClipboardText("AVERAGES:\n");
    EXPECT_STREQ(ImGuiPlatformClipboardText(), "AVERAGES:\n");
    EXPECT_STREQ(ImGui::GetClipboardText(), "AVERAGES:\n");
    // SDL's clipboard belongs to the window's thread: one task sets it there.
    EXPECT_EQ(TakeMainThreadTasks(TheMainThreadQueue()).size(), 1u);
}
