// The window's event watch, fed through SDL_PushEvent (which runs the event
// watches before it returns): the UI queue, the listeners, and the window's
// reactions on fake displays.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gpu/translate/pipeline_cache.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"
#include "window/sdl_event_listener.h"
#include "window_test_fixture.h"

namespace {

// What the UI handler was given, in order. It outlives each test, so a test clears it before the
// frame it wants to look at.
std::vector<SDL_Event> gFed;

void RecordFed(const SDL_Event& event) {
    gFed.push_back(event);
}

// Listeners for the tests, registered after the program's own (they are
// built on first use, long after static initialisation). Unarmed, they see
// nothing and consume nothing.
class RecordingListener final : public SDLEventListener {
public:
    explicit RecordingListener(char name) : name_(name) {}
    // The letter is added before the answer is given, so a listener that consumes an event still
    // appears in the record.
    bool OnSDLEvent(SDL_Event* event) override {
        if (!armed) return false;
        seen += name_;
        return event->type == consumes;
    }
    // Shared by both listeners. Together they write one string, whose letters then show the order
    // in which they were asked.
    static inline bool armed = false;
    static inline std::string seen;
    // The one event type this listener consumes. The default 0 matches no event the tests push, so
    // it lets them all pass.
    uint32_t consumes = 0;

private:
    char name_;
};

// Built on the first call, which also registers it, so calling ListenerA before ListenerB puts A
// in front. It then stays registered for the rest of the program, which is why a test has to
// disarm it when done.
RecordingListener& ListenerA() {
    static RecordingListener listener('A');
    return listener;
}
RecordingListener& ListenerB() {
    static RecordingListener listener('B');
    return listener;
}

// All other fields are zero. For a window event zero would mean SDL_WINDOWEVENT_NONE, so a real
// kind is filled in.
SDL_Event EventOfType(uint32_t type) {
    SDL_Event event {};
    event.type = type;
    if (type == SDL_WINDOWEVENT) event.window.event = SDL_WINDOWEVENT_EXPOSED;
    return event;
}

} // namespace

using UiQueue = WindowTest;

// Twenty event types are pushed and ten reach the UI frame. Controllers being added or removed are
// queued, but their buttons and axes are not, and text input is queued while text editing is not.
TEST_F(UiQueue, TheUiFrameGetsTheUiEventsInArrivalOrder) {
    Start({MakeDisplay(0, 0, 1920, 1080)});
    ProcessQueuedUIEvents(); // what the start-up queued
    // clang-format off
    const uint32_t types[] = {
        SDL_KEYDOWN, SDL_DISPLAYEVENT, SDL_KEYUP, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED,
        SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_JOYAXISMOTION,
        SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED,
        SDL_CONTROLLERDEVICEREMAPPED, SDL_WINDOWEVENT, SDL_AUDIODEVICEADDED, SDL_USEREVENT, SDL_CLIPBOARDUPDATE,
    };
    // Listed in the same order as they are pushed above, so one comparison checks both the
    // selection and the order.
    const uint32_t queued[] = {
        SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
        SDL_MOUSEWHEEL, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED, SDL_WINDOWEVENT,
    };
    // clang-format on
    for (uint32_t type : types) {
        SDL_Event event = EventOfType(type);
        SDL_PushEvent(&event);
    }
    gFed.clear();
    // The handler is set only after the events were pushed: they wait in the queue until a frame
    // takes them.
    SetUiPlatformEventHandler(RecordFed);
    ProcessQueuedUIEvents();
    std::vector<uint32_t> fedTypes;
    for (const SDL_Event& event : gFed) fedTypes.push_back(event.type);
    EXPECT_EQ(fedTypes, std::vector<uint32_t>(std::begin(queued), std::end(queued)));
    // Every window event goes, whatever its kind.
    gFed.clear();
    for (uint8_t kind : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_CLOSE}) PushWindow(kind);
    ProcessQueuedUIEvents();
    // The next line reads the second entry, so the count has to be right first.
    ASSERT_EQ(gFed.size(), 3u);
    EXPECT_EQ(gFed[1].window.event, SDL_WINDOWEVENT_SIZE_CHANGED);
    // The frame emptied the queue.
    gFed.clear();
    ProcessQueuedUIEvents();
    EXPECT_TRUE(gFed.empty());
}

// Each event carries its number in motion.x. Of the numbers 0 to 4099 the frame must get 0 to
// 4095, so the last four are lost. If the queue dropped its oldest events, the first one would
// carry 4.
TEST_F(UiQueue, AFullQueueDropsLaterEventsAndTheFirstFrameGetsTheFirst4096) {
    for (int i = 0; i < 4100; ++i) {
        SDL_Event event = EventOfType(SDL_MOUSEMOTION);
        event.motion.x = i;
        SDL_PushEvent(&event);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // SDL's own queue is not the point here
    }
    gFed.clear();
    SetUiPlatformEventHandler(RecordFed);
    ProcessQueuedUIEvents();
    // Ends the test on a wrong count, before the loop compares each event with its position.
    ASSERT_EQ(gFed.size(), kUiEventQueueCapacity);
    for (size_t i = 0; i < gFed.size(); ++i) ASSERT_EQ(gFed[i].motion.x, static_cast<int>(i));
}

// A frame without a handler still empties the queue. A handler set later therefore starts with new
// events and is not fed old input.
TEST_F(UiQueue, WithoutAPlatformLayerFramesDropWhatTheyTake) {
    SDL_Event event = EventOfType(SDL_KEYDOWN);
    SDL_PushEvent(&event);
    ProcessQueuedUIEvents(); // no handler: dropped
    gFed.clear();
    SetUiPlatformEventHandler(RecordFed);
    ProcessQueuedUIEvents();
    EXPECT_TRUE(gFed.empty());
}

TEST_F(UiQueue, EventsFromManyThreadsAreAllQueued) {
    // 4 x 500 = 2000 events stay below the queue's 4096, so none can be dropped even if the
    // draining thread never gets to run.
    constexpr int kThreads = 4, kEach = 500;
    std::atomic<bool> stop {false};
    std::atomic<size_t> fed {0};
    // The handler is a lambda without captures, so it reaches this test's counter through a static
    // pointer. Relaxed additions are enough, because only the total matters and it is read after
    // the threads are joined.
    static std::atomic<size_t>* counter = nullptr;
    counter = &fed;
    SetUiPlatformEventHandler([](const SDL_Event&) { counter->fetch_add(1, std::memory_order_relaxed); });
    // A UI frame that keeps draining while the events arrive.
    std::thread frames([&] {
        while (!stop.load()) ProcessQueuedUIEvents();
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([] {
            // Goes straight into the UI queue, so SDL's own queue and the event watch play no part
            // in the count.
            for (int i = 0; i < kEach; ++i) QueueUiEvent(EventOfType(SDL_KEYDOWN));
        });
    }
    for (std::thread& sender : senders) sender.join();
    // Set only when all senders have finished. Events that arrived after the draining thread's
    // last pass are still queued, and the call after the join picks them up.
    stop = true;
    frames.join();
    ProcessQueuedUIEvents();
    EXPECT_EQ(fed.load(), size_t(kThreads * kEach));
}

using Listeners = WindowTest;

TEST_F(Listeners, ThePipelineCacheListensFirst) {
    // Both test listeners are built first, so the list is sure to hold more than the program's own
    // when its front is checked.
    ListenerA();
    ListenerB();
    std::vector<ISDLEventListener*>& listeners = SDLEventListeners();
    // At least three and not exactly three, which leaves room for further listeners. It also has
    // to hold before the first entry is read.
    ASSERT_GE(listeners.size(), 3u);
    EXPECT_EQ(listeners[0], &ThePipelineCacheSDLEventListener);
    // It consumes nothing, the quit event included.
    SDL_Event quit = EventOfType(SDL_QUIT);
    EXPECT_FALSE(ThePipelineCacheSDLEventListener.OnSDLEvent(&quit));
}

// An event goes to the listeners in turn until one returns true, and the window reacts only if
// none did. The UI queue does not depend on this: it gets the event even when a listener consumed
// it.
TEST_F(Listeners, ListenersSeeEventsInOrderAndTheFirstToConsumeEndsTheHandling) {
    Config::Fullscreen.Value = false;
    Start({MakeDisplay(0, 0, 1920, 1080)});
    ListenerA();
    ListenerB();
    // Armed only after the start-up, so events from creating the window leave no letters in the
    // record.
    RecordingListener::armed = true;
    RecordingListener::seen.clear();

    PushWindow(SDL_WINDOWEVENT_MOVED, 10, 20);
    EXPECT_EQ(RecordingListener::seen, "AB");
    EXPECT_EQ(GameWindow::CurrentWindowX, 10);

    // B consumes resizes: the window does not react; A still saw it first,
    // and the UI frame still gets it.
    ListenerB().consumes = SDL_WINDOWEVENT;
    RecordingListener::seen.clear();
    // Empties the UI queue, so the single event counted below can only be the resize that B
    // consumed.
    ProcessQueuedUIEvents();
    PushWindow(SDL_WINDOWEVENT_RESIZED, 1000, 700);
    EXPECT_EQ(RecordingListener::seen, "AB");
    EXPECT_EQ(GameWindow::CurrentWindowWidth, 640);
    EXPECT_FALSE(GameWindow::WindowResizePending);
    gFed.clear();
    SetUiPlatformEventHandler(RecordFed);
    ProcessQueuedUIEvents();
    EXPECT_EQ(gFed.size(), 1u);

    // A consumes: B is not asked.
    ListenerA().consumes = SDL_WINDOWEVENT;
    RecordingListener::seen.clear();
    PushWindow(SDL_WINDOWEVENT_RESIZED, 1000, 700);
    EXPECT_EQ(RecordingListener::seen, "A");

    // The listeners and their static members outlive this test. Left armed or consuming, they
    // would take window events away from the tests that follow.
    ListenerA().consumes = ListenerB().consumes = 0;
    RecordingListener::armed = false;
}

using WindowReactions = WindowTest;

// WindowSize drops to -1 when a resize brings a new size and keeps its value otherwise. The
// pending flag and the title follow each RESIZED event, even one that repeats the current size.
TEST_F(WindowReactions, AResizeTitlesTheSizeAndForgetsTheModeOnlyWhenTheSizeChanges) {
    Config::Fullscreen.Value = false;
    Start({MakeDisplay(0, 0, 1920, 1080)});
    Config::WindowSize.Value = 2;
    PushWindow(SDL_WINDOWEVENT_RESIZED, 640, 480); // the current size
    EXPECT_EQ(Config::WindowSize.Value, 2);
    EXPECT_TRUE(GameWindow::WindowResizePending);
    EXPECT_EQ(fake.title, "Tarnwick - [640x480]");
    PushWindow(SDL_WINDOWEVENT_RESIZED, 800, 600);
    EXPECT_EQ(Config::WindowSize.Value, -1);
    EXPECT_EQ(fake.title, "Tarnwick - [800x600]");
    ExpectCurrentRect(C, C, 800, 600);
    Config::UseOfficialTitleOnTitleBar.Value = true;
    // One pixel wider, to make it a new size. The title changes its name with no restart, so the
    // title setting is read when the event arrives.
    PushWindow(SDL_WINDOWEVENT_RESIZED, 801, 600);
    EXPECT_EQ(fake.title, "CORVANE(TM) - [801x600]");

    // SIZE_CHANGED follows every size SDL sets itself: ignored.
    GameWindow::WindowResizePending = false;
    PushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    EXPECT_FALSE(GameWindow::WindowResizePending);
    // Still the 801 from the last RESIZED event; the 1024 of the ignored event was not taken over.
    EXPECT_EQ(GameWindow::CurrentWindowWidth, 801);
}

TEST_F(WindowReactions, MaximiseAndRestoreReachWindowState) {
    Config::Fullscreen.Value = false;
    Start({MakeDisplay(0, 0, 1920, 1080)});
    PushWindow(SDL_WINDOWEVENT_MAXIMIZED);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Maximised);
    PushWindow(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Normal);
}

// Gaining focus leaves the cursor alone in a window. In fullscreen or over a span the cursor is
// shown only if the UI wants it. The focus-lost cases show it in all three modes.
TEST_F(WindowReactions, FocusSetsTheFlagAndTheCursorFollowsTheFullscreenRules) {
    enum Mode { Windowed, Fullscreen, Spanning };
    struct Case {
        Mode mode;
        bool uiWantsCursor;
        bool gained;
        // The complete list of calls expected for the focus event; an empty list means the cursor
        // is not touched.
        Calls cursor;
    } cases[] = {
        {Windowed, false, true, {}},
        {Windowed, true, true, {}},
        {Fullscreen, false, true, {"ShowCursor(0)"}},
        {Fullscreen, true, true, {"ShowCursor(1)"}},
        {Spanning, false, true, {"ShowCursor(0)"}},
        {Spanning, true, true, {"ShowCursor(1)"}},
        {Windowed, false, false, {"ShowCursor(1)"}},
        {Fullscreen, false, false, {"ShowCursor(1)"}},
        {Spanning, false, false, {"ShowCursor(1)"}},
    };
    for (const Case& c : cases) {
        Config::Fullscreen.Value = c.mode != Windowed;
        // Cleared before the start, or a span from the case before would carry over into this one.
        GameWindow::SpanningAllDisplays = false;
        GameWindow::UiWantsCursor = false;
        Start(TwoDisplays());
        // Index 2 is one past the last of two displays, which asks for the span over both.
        if (c.mode == Spanning) GameWindow::SetDisplay(2);
        ASSERT_EQ(GameWindow::SpanningAllDisplays, c.mode == Spanning);
        GameWindow::UiWantsCursor = c.uiWantsCursor;
        // Starts as the opposite of the expected value, so the event has to change the flag for
        // the check to pass.
        GameWindow::WindowFocused = !c.gained;
        // Drops the calls of the start-up and the span, which include ShowCursor calls of their
        // own.
        fake.TakeCalls();
        PushWindow(c.gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
        EXPECT_EQ(GameWindow::WindowFocused, c.gained);
        EXPECT_EQ(fake.TakeCalls(), c.cursor) << c.mode << c.uiWantsCursor << c.gained;
    }
}

// The first press with Alt switches and sets a latch that only the release of Return clears.
// Holding the key, or letting go of Alt alone, therefore cannot switch back and forth.
TEST_F(WindowReactions, AltEnterSwitchesOncePerPressOfReturn) {
    Config::WindowWidth.Value = 800;
    Config::WindowHeight.Value = 600;
    Start({MakeDisplay(0, 0, 1920, 1080)});

    // The start was in fullscreen, so this press leads to the saved 800x600 window. RestoreWindow
    // ends the list because WindowState is Normal; a maximised state ends it with MaximizeWindow.
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(fake.TakeCalls(), WindowedAt(C, C, 800, 600) + Calls {"RestoreWindow"});
    EXPECT_FALSE(Config::Fullscreen.Value);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Normal);

    // Return held: repeats and a second press without a release do nothing.
    PushKey(true, SDLK_RETURN, KMOD_LALT, true);
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
    // Alt alone released changes nothing; Return released clears the latch.
    PushKey(false, SDLK_LALT, KMOD_NONE);
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
    // Clears the latch. Without this release the press of the right Alt combination below would be
    // ignored.
    PushKey(false, SDLK_RETURN, KMOD_LALT);

    // The right Alt switches back; Monitor follows the window's display.
    Config::Monitor.Value = 3;
    PushKey(true, SDLK_RETURN, KMOD_RALT);
    EXPECT_EQ(fake.TakeCalls(), (Calls {"SetWindowFullscreen(desktop)", "ShowCursor(0)"}));
    EXPECT_TRUE(Config::Fullscreen.Value);
    EXPECT_EQ(Config::Monitor.Value, 0);
    PushKey(false, SDLK_RETURN, KMOD_RALT);

    // Return without Alt, and Alt with another key, do nothing.
    PushKey(true, SDLK_RETURN, KMOD_NONE);
    // The keypad's Enter has its own key code and does not count as Return, even with Alt held.
    PushKey(true, SDLK_KP_ENTER, KMOD_LALT);
    PushKey(true, SDLK_a, KMOD_ALT);
    EXPECT_EQ(fake.TakeCalls(), Calls {});
    EXPECT_TRUE(Config::Fullscreen.Value);
}

// Leaving a span first gives the window its border and resizability back, then puts it at the
// saved rectangle, and maximises it last because that is the saved state. Monitor stays at 2
// throughout, so the next switch spans again.
TEST_F(WindowReactions, AltEnterFromASpanReturnsToTheSavedRectangleMaximisedAgain) {
    Config::WindowX.Value = 100;
    Config::WindowY.Value = 50;
    Config::WindowWidth.Value = 800;
    Config::WindowHeight.Value = 600;
    Config::WindowState.Value = EWindowState::Maximised;
    Config::Monitor.Value = 2;
    Start(TwoDisplays());
    ASSERT_TRUE(GameWindow::SpanningAllDisplays); // Monitor 2 of 2 spans at start-up

    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(fake.TakeCalls(), (Calls {"SetWindowBordered(1)", "SetWindowResizable(1)"} +
                                 WindowedAt(100, 50, 800, 600) + Calls {"MaximizeWindow"}));
    EXPECT_FALSE(GameWindow::SpanningAllDisplays);
    EXPECT_FALSE(Config::Fullscreen.Value);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Maximised);
    // The current geometry is the saved rectangle, not the maximised size, although MaximizeWindow
    // was called last.
    ExpectCurrentRect(100, 50, 800, 600);
    // Releases Return, or the press that should lead back into the span would be taken as the key
    // still being held.
    PushKey(false, SDLK_RETURN, KMOD_LALT);

    // Into fullscreen again with Monitor still asking for all displays: the
    // window spans again.
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(GameWindow::SpanningAllDisplays);
    EXPECT_EQ(Config::Monitor.Value, 2);
}

TEST_F(WindowReactions, AltEnterIntoFullscreenSetsMonitorToTheWindowsDisplayButNeverToMinusOne) {
    Config::Fullscreen.Value = false;
    // x = 2000 lies on the second display, which begins at 1920.
    Config::WindowX.Value = 2000;
    Config::WindowY.Value = 0;
    Start(TwoDisplays());
    // Places the fake window on display 1, so that the switch has to write 1 to Monitor.
    fake.PutWindowOn(1);
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    PushKey(false, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(Config::Fullscreen.Value);
    EXPECT_EQ(Config::Monitor.Value, 1);

    // Back to windowed, then into fullscreen from a window on no display:
    // Monitor keeps its value, so the next start keeps its geometry.
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    PushKey(false, SDLK_RETURN, KMOD_LALT);
    // Far to the right of both displays, which end at x = 3200, so no display holds the window.
    fake.rect.x = 9000;
    PushKey(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(Config::Fullscreen.Value);
    EXPECT_EQ(Config::Monitor.Value, 1);
}

// The display questions race the main thread's changes: each answer on
// another thread comes whole from one snapshot or the other, never from a
// mix (run under ThreadSanitizer too). Two questions in a row may of course
// see two snapshots.
TEST_F(WindowReactions, DisplayQuestionsFromAnotherThreadSeeWholeSnapshots) {
    FakeDisplay small = MakeDisplay(0, 0, 1920, 1080);
    small.modes = {MakeMode(1920, 1080), MakeMode(1280, 720), MakeMode(800, 600)};
    small.refreshRate = 60;
    FakeDisplay large = MakeDisplay(0, 0, 2560, 1440);
    large.modes = {MakeMode(2560, 1440), MakeMode(1920, 1080), MakeMode(1600, 900), MakeMode(1280, 720),
                   MakeMode(800, 600)};
    large.refreshRate = 144;
    Start({small});
    using Sizes = std::vector<std::pair<int, int>>;
    // What the filter leaves of each display's modes: only the desktop size goes, 1920x1080 for
    // the small one and 2560x1440 for the large one. The large list keeps 1920x1080, so the two
    // can be told apart.
    const Sizes smallModes {{800, 600}, {1280, 720}};
    const Sizes largeModes {{800, 600}, {1280, 720}, {1600, 900}, {1920, 1080}};

    std::atomic<bool> stop {false};
    // answers counts the reader's finished rounds, torn those with a value that belongs to neither
    // snapshot.
    std::atomic<int> answers {0}, torn {0};
    std::thread reader([&] {
        while (!stop.load()) {
            Sizes modes;
            for (const SDL_DisplayMode& mode : GameWindow::GetDisplayModes(true, true))
                modes.push_back({mode.w, mode.h});
            int count = GetDisplayCount();
            int refresh = GameWindow::GetRefreshRate();
            int nearest = GameWindow::FindNearestDisplayMode();
            // Each answer is checked by itself and not against the others, because a new snapshot
            // may be published between two questions. Both snapshots have modes, so a negative
            // index would be wrong under either.
            if ((modes != smallModes && modes != largeModes) || (count != 1 && count != 2) ||
                (refresh != 60 && refresh != 144) || nearest < 0)
                torn.fetch_add(1);
            answers.fetch_add(1);
        }
    });
    // Runs at least 200 rounds, and longer if the reader is slow, until it has answered 50 times
    // while the changes were going on.
    for (int round = 0; round < 200 || answers.load() < 50; ++round) {
        fake.displays = round % 2 ? std::vector<FakeDisplay> {small} : std::vector<FakeDisplay> {large, small};
        // In even rounds this is index 1, the small display, moved to x = 2560 next to the large
        // one. In odd rounds there is one display, 1 % 1 is 0, and it is put at x = 0.
        fake.displays[1 % fake.displays.size()].bounds.x = round % 2 ? 0 : 2560;
        SDL_Event event {};
        event.type = SDL_DISPLAYEVENT;
        SDL_PushEvent(&event);
        PushWindow(SDL_WINDOWEVENT_MOVED, round, 0);
        // Every third round, beginning with round 0, asks for a window and the others for
        // fullscreen, so geometry and mode change along with the displays.
        GameWindow::SetFullscreen(round % 3 != 0);
        // The main thread never polls SDL's queue here, so it is emptied each round and cannot
        // fill up.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    stop = true;
    reader.join();
    EXPECT_GT(answers.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// Closing the window: every listener sees the quit event (the pipeline
// cache's first), then the program ends through the orderly exit, which
// saves the configuration, with exit code 0.
TEST(WindowQuit, ListenersFirstThenTheConfigurationIsSavedAndTheProgramEndsWithZero) {
    TempDir dir("tw-window-quit");
    // The probe inherits this variable and so writes its configuration into the temporary
    // directory, not into the user's own. It is unset again as soon as the probe has finished.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // Quitting ends the whole process, so it happens in a program of its own, whose output and
    // exit code are then examined.
    ProbeResult r = RunOnPipe({BinPath("tw_window_quit_probe")});
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[probe] 2 listeners, the pipeline cache's first: true, this one last: true\n"),
              std::string::npos)
        << r.output;
    size_t seen = r.output.find("[probe] listener saw quit\n");
    size_t saved = r.output.find("[*] Saving configuration...\n");
    // Both texts must be present before their positions are compared: npos is the largest size_t,
    // so a missing "Saving" line would otherwise pass as coming later.
    ASSERT_NE(seen, std::string::npos) << r.output;
    ASSERT_NE(saved, std::string::npos) << r.output;
    EXPECT_LT(seen, saved);
    // This text must not appear: handling the quit event has to end the program and not return to
    // its caller.
    EXPECT_EQ(r.output.find("the quit event returned"), std::string::npos) << r.output;
    std::string config = ReadFileText(dir.path() / "Tarnwick" / "config.toml");
    // The width differs from the default of 640, so finding it shows that a changed setting
    // reached the file.
    EXPECT_NE(config.find("WindowWidth = 1234\n"), std::string::npos) << config;
}
