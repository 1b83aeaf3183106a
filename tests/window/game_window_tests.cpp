// The game window's start-up, its display operations and its display
// questions on tables of fake displays.
#include <gtest/gtest.h>

#include <thread>

#include "base/error.h"
#include "res/ui_images.h"
#include "support/log_capture.h"
#include "window/display_snapshot.h"
#include "window/window_geometry.h"
#include "window_test_fixture.h"

namespace {

// A windowed start must match these flags exactly, while a fullscreen start adds
// SDL_WINDOW_FULLSCREEN_DESKTOP on top. SDL_WINDOW_HIDDEN belongs here because the window is made
// visible by a separate ShowWindow call at the end.
constexpr uint32_t kCreated = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_VULKAN;

// SDL_DisplayMode has no operator==, so lists are reduced to width and height pairs that one
// EXPECT_EQ can compare. Order and duplicates are kept, since both are part of what the mode tests
// check.
std::vector<std::pair<int, int>> Sizes(const std::vector<SDL_DisplayMode>& modes) {
    std::vector<std::pair<int, int>> sizes;
    for (const SDL_DisplayMode& mode : modes) sizes.push_back({mode.w, mode.h});
    return sizes;
}

} // namespace

using GameWindowStart = WindowTest;

// Init runs twice, first in fullscreen and then windowed, and each time the whole ordered call
// list is compared. A call that is missing, extra or out of place therefore fails the test.
TEST_F(GameWindowStart, CreatesTheWindowHiddenThenPlacesTitlesAndShowsIt) {
    fake.displays = {MakeDisplay(0, 0, 1920, 1080)};
    std::string log = CaptureLog([] { GameWindow::Init(nullptr); });
    EXPECT_EQ(log, "[*] SDL video driver: \"fake\"\n");
    // The watch comes before the window; the window is shown last.
    EXPECT_EQ(fake.TakeCalls(), (Calls {
                                    "InitVideo()",
                                    "AddEventWatch",
                                    fmt::format("CreateWindow(Tarnwick, {}, {}, 640x480, 0x{:x})", C, C,
                                                kCreated | SDL_WINDOW_FULLSCREEN_DESKTOP),
                                    "SetWindowIcon(128x128)",
                                    "ShowCursor(0)",
                                    "SetWindowTitle(Tarnwick)",
                                    "SetWindowMinimumSize(640x480)",
                                    "ShowWindow",
                                }));
    // The icon is the embedded emblem, pixel for pixel.
    std::optional<RgbaImage> icon = DecodeEmbeddedImage(GameIconImage);
    // The next line dereferences the optional, which is undefined when the image failed to decode,
    // so the test has to stop here.
    ASSERT_TRUE(icon);
    EXPECT_EQ(fake.icon, icon->pixels);

    // Windowed: no fullscreen flag, the cursor stays; the title setting
    // decides the title after creation.
    Config::Fullscreen.Value = false;
    // With this on, the window is still created under the name Tarnwick. The setting shows only in
    // the later SetWindowTitle call.
    Config::UseOfficialTitleOnTitleBar.Value = true;
    // TakeCalls above emptied the record, so the list below holds the calls of this second Init
    // alone.
    GameWindow::Init(nullptr);
    EXPECT_EQ(fake.TakeCalls(), (Calls {
                                    "InitVideo()",
                                    "AddEventWatch",
                                    fmt::format("CreateWindow(Tarnwick, {}, {}, 640x480, 0x{:x})", C, C, kCreated),
                                    "SetWindowIcon(128x128)",
                                    "SetWindowTitle(CORVANE(TM))",
                                    "SetWindowMinimumSize(640x480)",
                                    "ShowWindow",
                                }));
}

// A driver that cannot start costs one failed InitVideo, then the hint is taken back and SDL
// chooses for itself. The log names the driver that ended up running, so asking for "nonsense"
// logs "fake".
TEST_F(GameWindowStart, AVideoDriverThatCannotStartFallsBackToSdlsChoice) {
    struct Case {
        const char* driver;
        // Only the calls that choose the driver; the rest of Init's calls are cut off before the
        // comparison.
        Calls calls;
        const char* logged;
    } cases[] = {
        {nullptr, {"InitVideo()"}, "fake"},
        {"x11", {"SetVideoDriverHint(x11)", "InitVideo(x11)"}, "x11"},
        {"nonsense",
         {"SetVideoDriverHint(nonsense)", "InitVideo(nonsense)", "ResetVideoDriverHint", "InitVideo()"},
         "fake"},
    };
    for (const Case& c : cases) {
        // A new system for each case starts with an empty call record and no driver hint left from
        // the case before.
        FakeWindowSystem system;
        system.displays = {MakeDisplay(0, 0, 1920, 1080)};
        system.brokenDrivers = {"nonsense"};
        UseWindowSystem(&system);
        std::string log = CaptureLog([&] { GameWindow::Init(c.driver); });
        Calls calls = system.TakeCalls();
        // Keeps as many leading calls as the case lists. If Init made fewer, resize pads with
        // empty entries and the comparison still fails.
        calls.resize(c.calls.size());
        EXPECT_EQ(calls, c.calls) << (c.driver ? c.driver : "none");
        EXPECT_EQ(log, fmt::format("[*] SDL video driver: \"{}\"\n", c.logged));
        // The window came from the system that ends with this iteration, so the pointer is dropped
        // along with it.
        GameWindow::SdlWindow = nullptr;
    }
    // The last case's system is gone by now. The window code has to point at the fixture's fake
    // again before anything else uses it.
    UseWindowSystem(&fake);
}

// Creation fails, and afterwards each operation is called without a window. None may reach the
// window system, and each question has a fixed answer: -1 for an index, 0 for the refresh rate, an
// empty list for the modes.
TEST_F(GameWindowStart, WithoutAWindowEveryOperationDoesNothing) {
    fake.displays = TwoDisplays();
    fake.createFails = true;
    fake.error = "Vulkan support is either not configured in SDL or not available in current SDL video driver";
    std::string log = CaptureLog([] { GameWindow::Init(nullptr); });
    EXPECT_NE(log.find("[GameWindow::Init] Failed to create the game window: Vulkan support is either not "
                       "configured in SDL or not available in current SDL video driver\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(GameWindow::SdlWindow, nullptr);
    // Throws away Init's own calls, so that the empty list expected below speaks for the
    // operations alone.
    fake.TakeCalls();

    // The result follows the argument even though nothing is switched. The check of
    // Config::Fullscreen at the end shows that the setting did not follow it.
    EXPECT_TRUE(GameWindow::SetFullscreen(true));
    EXPECT_FALSE(GameWindow::SetFullscreen(false));
    // With two displays, 1 is a real display and 2 asks for the span over all of them, so both
    // paths meet the missing window.
    GameWindow::SetDisplay(1);
    GameWindow::SetDisplay(2);
    // Init adds the event watch before it creates the window, so key and window events can arrive
    // although creation failed.
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
    EXPECT_EQ(GameWindow::GetDisplay(), -1);
    EXPECT_TRUE(GameWindow::GetDisplayModes(true, true).empty());
    EXPECT_EQ(GameWindow::FindNearestDisplayMode(), -1);
    EXPECT_EQ(GameWindow::GetRefreshRate(), 0);
    EXPECT_TRUE(Config::Fullscreen.Value);
}

// Each case saves a geometry, starts the window and looks at what was requested from the window
// system. A rectangle that fails a check is replaced as a whole: {3200, 0, 800, 600} loses its
// size too, although only the position is off.
TEST_F(GameWindowStart, TheSavedGeometryIsCheckedAgainstEveryDisplay) {
    struct Case {
        const char* name;
        // The second display starts at (1920, -200) and measures 1280x1024. Its last pixel is
        // therefore x = 1920 + 1280 - 1 = 3199 and y = -200 + 1024 - 1 = 823, and x = 3200 is
        // already outside.
        WindowRect saved;
        // Matters for a size equal to the display's own: 1920x1080 at (100, 100) is refused for a
        // windowed start and kept for a fullscreen one.
        bool fullscreen;
        // When false, the first display's bounds cannot be read. Positions on it and plain
        // centring are then both refused.
        bool primaryReadable;
        // True when the saved rectangle is requested unchanged; otherwise kDefaultWindowRect is
        // requested and also written to the settings.
        bool kept;
    } cases[] = {
        {"centred default", {C, C, 640, 480}, true, true, true},
        {"on the second display", {2000, 0, 800, 600}, false, true, true},
        {"last pixel of the second display", {3199, 823, 800, 600}, false, true, true},
        {"one past the second display", {3200, 0, 800, 600}, false, true, false},
        {"on no display", {5000, 5000, 800, 600}, false, true, false},
        {"windowed size of the display it is on", {100, 100, 1920, 1080}, false, true, false},
        {"that size in fullscreen", {100, 100, 1920, 1080}, true, true, true},
        // The first display accepts the position before the second's size is compared.
        {"windowed size of the other display", {100, 100, 1280, 1024}, false, true, true},
        {"windowed size of the second display on it", {2000, 0, 1280, 1024}, false, true, false},
        {"centred on the second display", {C | 1, C | 1, 800, 600}, false, true, true},
        {"centred on a display that does not exist", {C | 2, C | 2, 800, 600}, false, true, false},
        {"on a display whose bounds cannot be read", {100, 100, 800, 600}, false, false, false},
        {"plain centring without a readable primary", {C, C, 800, 600}, false, false, false},
        {"wider than SDL creates", {C, C, 16385, 480}, true, true, false},
        {"at SDL's limit", {0, 0, 16384, 16384}, true, true, true},
    };
    for (const Case& c : cases) {
        // Displays and settings are all written again for each case, because a reset in the case
        // before has overwritten the saved rectangle.
        fake.displays = TwoDisplays();
        fake.displays[0].boundsReadable = c.primaryReadable;
        Config::WindowX.Value = c.saved.x;
        Config::WindowY.Value = c.saved.y;
        Config::WindowWidth.Value = c.saved.width;
        Config::WindowHeight.Value = c.saved.height;
        Config::Fullscreen.Value = c.fullscreen;
        GameWindow::SdlWindow = nullptr;
        GameWindow::Init(nullptr);
        const WindowRect expected = c.kept ? c.saved : kDefaultWindowRect;
        EXPECT_EQ(fake.requested.x, expected.x) << c.name;
        EXPECT_EQ(fake.requested.y, expected.y) << c.name;
        EXPECT_EQ(fake.requested.w, expected.width) << c.name;
        EXPECT_EQ(fake.requested.h, expected.height) << c.name;
        // A reset reaches the settings too; a kept geometry leaves them.
        ExpectSavedRect(expected.x, expected.y, expected.width, expected.height);
    }
}

// The value -1 is translated on the way to the window and not in the settings. Afterwards the
// current rectangle holds C while the saved one still holds -1, and the saved size of 800x600 is
// used as it is.
TEST_F(GameWindowStart, MinusOneMeansCentredWithoutChangingTheSettings) {
    fake.displays = {MakeDisplay(0, 0, 1920, 1080)};
    Config::WindowX.Value = Config::WindowY.Value = -1;
    Config::WindowWidth.Value = 800;
    Config::WindowHeight.Value = 600;
    Config::Fullscreen.Value = false;
    GameWindow::Init(nullptr);
    EXPECT_EQ(fake.requested.x, C);
    EXPECT_EQ(fake.requested.y, C);
    ExpectSavedRect(-1, -1, 800, 600);
    ExpectCurrentRect(C, C, 800, 600);
}

using GameWindowDisplays = WindowTest;

// With two displays, index 1 picks the second one, and 2 or 7 spans both. With a single display no
// index spans, and a negative index does not either.
TEST_F(GameWindowDisplays, SpansAllDisplaysOnlyPastTheLastOfTwoOrMoreAndNotOnWayland) {
    struct Case {
        int displays;
        // No value stands for a driver that reports no name, which does not prevent spanning. The
        // name is compared whole, so "waylandish" is not taken for Wayland.
        std::optional<std::string> driver;
        int index;
        bool spans;
    } cases[] = {
        {1, "x11", 1, false},       {1, "x11", 5, false},  {2, "x11", 1, false},     {2, "x11", 2, true},
        {2, "x11", 7, true},        {3, "x11", 3, true},   {2, "wayland", 2, false}, {2, std::nullopt, 2, true},
        {2, "waylandish", 2, true}, {2, "x11", -1, false},
    };
    for (const Case& c : cases) {
        fake.displays.clear();
        // Lays the displays side by side without gaps, for example at x = 0, 1920 and 3840 for
        // three of them.
        for (int i = 0; i < c.displays; ++i) fake.displays.push_back(MakeDisplay(i * 1920, 0, 1920, 1080));
        fake.driver = c.driver;
        // Init runs after the displays and the driver have changed, so the answer rests on this
        // case's set-up.
        GameWindow::Init(nullptr);
        EXPECT_EQ(GameWindow::SpansAllDisplays(c.index), c.spans)
            << c.displays << " displays, " << c.driver.value_or("(no name)") << ", index " << c.index;
    }
}

// The indexes cover both displays, one past the end, far past the end and a negative one. The
// negative one counts here too: in fullscreen it resets the geometry, in a window it does nothing.
TEST_F(GameWindowDisplays, AWindowedWindowIgnoresTheDisplayChoice) {
    Config::Fullscreen.Value = false;
    Start(TwoDisplays());
    for (int index : {0, 1, 2, 9, -1}) GameWindow::SetDisplay(index);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
    EXPECT_FALSE(GameWindow::WindowGeometryLocked);
    ExpectSavedRect(C, C, 640, 480);
}

TEST_F(GameWindowDisplays, SpanningCoversTheUnionOfTheReadableDisplaysInOrder) {
    std::vector<FakeDisplay> displays = TwoDisplays();
    // If this display counted towards the union, it would pull the left and top edges to -5000. It
    // still counts as a display, which is why the span below is asked for with index 3 and not 2.
    displays.push_back(MakeDisplay(-5000, -5000, 100, 100));
    displays.back().boundsReadable = false; // skipped by the union
    Start(displays);
    // The union runs from x = 0 to 1920 + 1280 = 3200. Its top is -200 from the second display and
    // its bottom is 1080 from the first, since the second ends at 824. That gives 3200x1280 at (0,
    // -200).
    GameWindow::SetDisplay(3);
    EXPECT_EQ(fake.TakeCalls(), (Calls {"SetWindowFullscreen(0x0)", "SetWindowResizable(0)", "SetWindowBordered(0)"} +
                                 PlacedAt(0, -200, 3200, 1280) + Calls {"ShowCursor(0)"}));
    EXPECT_TRUE(GameWindow::SpanningAllDisplays);
    EXPECT_TRUE(GameWindow::WindowGeometryLocked);
    ExpectCurrentRect(0, -200, 3200, 1280);
    ExpectSavedRect(C, C, 640, 480); // the windowed geometry stays
    // Already spanning: nothing more.
    GameWindow::SetDisplay(5);
    EXPECT_EQ(fake.TakeCalls(), Calls {});

    // A host interface that wants the cursor keeps it over the span.
    GameWindow::SetDisplay(0);
    // Drops the calls made while leaving the span, so the list taken next belongs to entering it
    // again.
    fake.TakeCalls();
    GameWindow::UiWantsCursor = true;
    GameWindow::SetDisplay(3);
    Calls calls = fake.TakeCalls();
    // back() on an empty list is undefined, so the test stops here if no call was made.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "ShowCursor(1)");
}

// The move takes three steps: back to the saved windowed rectangle, then onto the target display's
// bounds, then into desktop fullscreen there. The saved rectangle comes through unchanged, so a
// later return to windowed mode still finds it.
TEST_F(GameWindowDisplays, FullscreenMovesToAnotherDisplayThroughTheWindowedRectangle) {
    Config::WindowX.Value = 100;
    Config::WindowY.Value = 50;
    Config::WindowWidth.Value = 800;
    Config::WindowHeight.Value = 600;
    Start(TwoDisplays());
    // The window has to begin on display 0, or SetDisplay(1) would be no move and make no calls.
    ASSERT_EQ(GameWindow::GetDisplay(), 0);
    GameWindow::SetDisplay(1);
    EXPECT_EQ(fake.TakeCalls(), (WindowedAt(100, 50, 800, 600) + PlacedAt(1920, -200, 1280, 1024) +
                                 Calls {"SetWindowFullscreen(desktop)", "ShowCursor(0)"}));
    EXPECT_TRUE(GameWindow::WindowGeometryLocked);
    EXPECT_EQ(GameWindow::GetDisplay(), 1);
    ExpectSavedRect(100, 50, 800, 600);
    // Already there: nothing.
    GameWindow::SetDisplay(1);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
}

TEST_F(GameWindowDisplays, PastTheEndOfOneDisplayMeansDisplayZero) {
    Start({MakeDisplay(0, 0, 1920, 1080)});
    GameWindow::SetDisplay(4);
    EXPECT_EQ(fake.TakeCalls(), Calls {}); // already on display 0
    EXPECT_FALSE(GameWindow::SpanningAllDisplays);
}

// Both cases put the default rectangle into the settings and into the current geometry, while the
// real window gets no call and stays fullscreen.
TEST_F(GameWindowDisplays, ANegativeOrVanishedDisplayResetsTheGeometryAndLeavesTheWindow) {
    struct Case {
        const char* name;
        int index;
        bool secondReadable;
    } cases[] = {
        {"negative index", -2, true},
        {"display whose bounds cannot be read", 1, false},
    };
    for (const Case& c : cases) {
        // The first case resets these settings, so they are written again before each start.
        Config::WindowX.Value = 100;
        Config::WindowY.Value = 50;
        Config::WindowWidth.Value = 800;
        Config::WindowHeight.Value = 600;
        Config::Fullscreen.Value = true;
        Start(TwoDisplays());
        // The bounds become unreadable only after the start-up, so the display was usable at first
        // and is gone when SetDisplay asks for it.
        fake.displays[1].boundsReadable = c.secondReadable;
        GameWindow::SetDisplay(c.index);
        EXPECT_EQ(fake.TakeCalls(), Calls {}) << c.name;
        // SDL_WINDOW_FULLSCREEN is one of the bits of SDL_WINDOW_FULLSCREEN_DESKTOP, so this mask
        // also recognises desktop fullscreen.
        EXPECT_EQ(fake.flags & SDL_WINDOW_FULLSCREEN, SDL_WINDOW_FULLSCREEN) << c.name;
        ExpectSavedRect(C, C, 640, 480);
        ExpectCurrentRect(C, C, 640, 480);
    }
}

// The fake lists its modes largest first, as SDL does, and the answer comes back in ascending
// order. With the first argument true, modes that reach the desktop size in both directions are
// dropped, and so are modes below 640x480 in either direction: 640x400 goes because of its height
// alone.
TEST_F(GameWindowDisplays, ModesRunSmallestFirstWithoutTheDesktopSize) {
    FakeDisplay display = MakeDisplay(0, 0, 1920, 1080);
    display.modes = {MakeMode(1920, 1080), MakeMode(1600, 1200), MakeMode(1280, 720), MakeMode(800, 600),
                     MakeMode(640, 480),   MakeMode(640, 400),   MakeMode(320, 240)};
    Start({display});
    using Sizes_ = std::vector<std::pair<int, int>>;
    // Not as large as the desktop in both directions: 1600x1200 stays.
    EXPECT_EQ(Sizes(GameWindow::GetDisplayModes(true, true)),
              (Sizes_ {{640, 480}, {800, 600}, {1280, 720}, {1600, 1200}}));
    // With the first argument false neither limit applies, so 320x240 and the desktop's own
    // 1920x1080 are in the list.
    EXPECT_EQ(Sizes(GameWindow::GetDisplayModes(false, true)),
              (Sizes_ {{320, 240}, {640, 400}, {640, 480}, {800, 600}, {1280, 720}, {1600, 1200}, {1920, 1080}}));

    // The design's case: 1920x1080 desktop, modes 800x600, 1280x720, 1920x1080.
    display.modes = {MakeMode(1920, 1080), MakeMode(1280, 720), MakeMode(800, 600)};
    Start({display});
    EXPECT_EQ(Sizes(GameWindow::GetDisplayModes(true, true)), (Sizes_ {{800, 600}, {1280, 720}}));
    // Without a known desktop mode nothing large is dropped.
    display.desktop.reset();
    Start({display});
    EXPECT_EQ(Sizes(GameWindow::GetDisplayModes(true, true)), (Sizes_ {{800, 600}, {1280, 720}, {1920, 1080}}));
}

// Of 1280x720 at 75 and 60 Hz the later entry, 60, is kept, and of 800x600 at 60 and 50 Hz it is
// 50.
TEST_F(GameWindowDisplays, DuplicateSizesKeepTheModeNearestTheEndOfSdlsList) {
    FakeDisplay display = MakeDisplay(0, 0, 1920, 1080);
    display.modes = {MakeMode(1920, 1080), MakeMode(1280, 720, 75), MakeMode(1280, 720, 60), MakeMode(800, 600, 60),
                     MakeMode(800, 600, 50)};
    Start({display});
    std::vector<SDL_DisplayMode> modes = GameWindow::GetDisplayModes(true, true);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].refresh_rate, 50);
    EXPECT_EQ(modes[1].refresh_rate, 60);
    // A false second argument keeps the duplicates: two sizes at two rates each make 4, with the
    // desktop size still left out.
    EXPECT_EQ(GameWindow::GetDisplayModes(true, false).size(), 4u);
}

TEST_F(GameWindowDisplays, TheNearestModeIsLookedForInPixels) {
    FakeDisplay display = MakeDisplay(0, 0, 2560, 1440);
    display.modes = {MakeMode(2560, 1440), MakeMode(1920, 1080), MakeMode(1600, 900),
                     MakeMode(1280, 720),  MakeMode(1000, 700),  MakeMode(800, 700)};
    Config::Fullscreen.Value = false;
    Config::WindowWidth.Value = 1280;
    Config::WindowHeight.Value = 720;
    Start({display});
    // The results of FindNearestDisplayMode below are positions in this list, so its content is
    // settled first.
    ASSERT_EQ(Sizes(GameWindow::GetDisplayModes(true, true)),
              (std::vector<std::pair<int, int>> {{800, 700}, {1000, 700}, {1280, 720}, {1600, 900}, {1920, 1080}}));
    EXPECT_EQ(GameWindow::FindNearestDisplayMode(), 2); // 1280x720 at 100 %
    // At 150 % the 1280x720-point window seeks 1920x1080 pixels.
    fake.pixelsPerPoint = 1.5;
    EXPECT_EQ(GameWindow::FindNearestDisplayMode(), 4);
    // A tie goes to the earlier (smaller) mode: 900x700 is 100 from both.
    fake.pixelsPerPoint = 1.0;
    // The search reads the current size from these fields, so they can be set directly without a
    // resize event. The next mode in the list, 1280x720, is much further away than the two that
    // tie.
    GameWindow::CurrentWindowWidth = 900;
    GameWindow::CurrentWindowHeight = 700;
    EXPECT_EQ(GameWindow::FindNearestDisplayMode(), 0);
    // No modes: -1.
    fake.displays[0].modes.clear();
    EXPECT_EQ(GameWindow::FindNearestDisplayMode(), -1);
}

// A failed count gives 1 and not 0, so callers still have a display 0 to work with. Once SDL can
// count again the real number returns, so the failure is not remembered.
TEST_F(GameWindowDisplays, AFailedDisplayCountIsLoggedAndCountsAsOne) {
    Start(TwoDisplays());
    fake.countFails = true;
    fake.error = "No video device";
    int count = 0;
    std::string log = CaptureLog([&] { count = GetDisplayCount(); });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(log, "[GetDisplayCount] Failed to get display count: No video device\n");
    fake.countFails = false;
    EXPECT_EQ(GetDisplayCount(), 2);
}

TEST_F(GameWindowDisplays, OtherThreadsAnswerFromThePublishedSnapshot) {
    FakeDisplay display = MakeDisplay(0, 0, 1920, 1080);
    display.modes = {MakeMode(1920, 1080), MakeMode(1280, 720), MakeMode(800, 600)};
    display.refreshRate = 144;
    Start({display, MakeDisplay(1920, 0, 1920, 1080)});
    // A change the main thread has not looked at yet is not seen elsewhere.
    fake.displays.push_back(MakeDisplay(3840, 0, 800, 600));
    // The starting values differ from the expected ones, so an assignment that never happened in
    // the thread would show.
    int count = 0, modes = 0, refresh = 0;
    bool spans = false;
    // The join completes before the results are read, so plain variables are enough here.
    std::thread([&] {
        count = GetDisplayCount();
        modes = static_cast<int>(GameWindow::GetDisplayModes(true, true).size());
        // This tells the two states apart: past the end of the two published displays it spans,
        // whereas with the third display counted it would be an ordinary index.
        spans = GameWindow::SpansAllDisplays(2);
        refresh = GameWindow::GetRefreshRate();
    }).join();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(modes, 2);
    EXPECT_TRUE(spans);
    EXPECT_EQ(refresh, 144);
    // A display event makes the main thread look again.
    SDL_Event event {};
    event.type = SDL_DISPLAYEVENT;
    event.display.event = SDL_DISPLAYEVENT_CONNECTED;
    event.display.display = 2;
    // SDL_PushEvent runs the event watch on this thread before it returns, so the new snapshot is
    // already published when the next thread asks.
    SDL_PushEvent(&event);
    std::thread([&] { count = GetDisplayCount(); }).join();
    EXPECT_EQ(count, 3);
}
