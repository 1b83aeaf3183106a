// Media detection on a private session bus the test starts, with fake MPRIS
// players: single queries (playing, paused, stopped, several players, a
// player that fails or never answers, the bus going away), the poll thread's
// flag followed by waiting for each state, and the unsupported case.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "audio/media_playback.h"
#include "base/process_state.h"
#include "config/config.h"
#include "mpris_test_support.h"
#include "os/os.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/scoped_setting.h"

namespace {

using Manner = FakeMediaPlayer::Manner;

// Far below the bus library's own 25-second default: a query that waited for
// that would fail here.
constexpr auto kQueryLimit = std::chrono::seconds(10);

class MediaPlaybackTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon could not be started";
        env = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
        MediaQueryFailureLogged.Reset();
    }
    void TearDown() override {
        StopMediaPollThread();
        env.reset();
    }

    // QueryIsPlaying, checked to come back well within the limit.
    bool Query() {
        const auto start = std::chrono::steady_clock::now();
        const bool playing = QueryIsPlaying();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kQueryLimit);
        return playing;
    }

    PrivateSessionBus bus;
    std::unique_ptr<ScopedEnv> env;
};

// Waits (without a time assertion of its own) until `condition` holds; false
// only when it never does within a generous limit.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST_F(MediaPlaybackTest, AQueryAsksEveryPlayer) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Manner>> players; // status and manner
        bool playing;
    } cases[] = {
        {"no player", {}, false},
        {"playing", {{"Playing", Manner::Answer}}, true},
        {"paused", {{"Paused", Manner::Answer}}, false},
        {"stopped", {{"Stopped", Manner::Answer}}, false},
        {"paused and playing", {{"Paused", Manner::Answer}, {"Playing", Manner::Answer}}, true},
        {"playing and stopped", {{"Playing", Manner::Answer}, {"Stopped", Manner::Answer}}, true},
        {"a player that fails", {{"Playing", Manner::Fail}}, false},
        {"a failing one beside a playing one", {{"Playing", Manner::Fail}, {"Playing", Manner::Answer}}, true},
        {"a silent one beside a playing one", {{"Playing", Manner::Silent}, {"Playing", Manner::Answer}}, true},
        {"only a silent one", {{"Playing", Manner::Silent}}, false},
        {"the status compared exactly", {{"playing", Manner::Answer}}, false},
    };
    int serial = 0;
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<FakeMediaPlayer>> players;
        for (const auto& [status, manner] : c.players) {
            players.push_back(
                std::make_unique<FakeMediaPlayer>(bus.Address(), "fake" + std::to_string(++serial), status, manner));
            ASSERT_TRUE(players.back()->Ready()) << c.what;
        }
        std::string log = CaptureLog([&] { EXPECT_EQ(Query(), c.playing) << c.what; });
        EXPECT_EQ(log, "") << c.what << ": a player's failure is not the bus's";
        for (const auto& player : players) EXPECT_EQ(player->Questions(), 1) << c.what;
    }
}

TEST_F(MediaPlaybackTest, ABusThatGoesAwayIsLoggedOnceAndTheNextBusIsFound) {
    auto player = std::make_unique<FakeMediaPlayer>(bus.Address(), "fake", "Playing");
    ASSERT_TRUE(player->Ready());
    ASSERT_TRUE(Query());
    player.reset();
    bus.Stop();
    std::string log = CaptureLog([&] {
        EXPECT_FALSE(Query());
        EXPECT_FALSE(Query()); // connecting anew fails too, without a second line
    });
    const std::string line = "[QueryIsPlaying] Failed to query MPRIS playback status: ";
    ASSERT_EQ(log.rfind(line, 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    // A bus that comes back (here another one) is connected to again.
    PrivateSessionBus again;
    ASSERT_FALSE(again.Address().empty());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", again.Address().c_str());
    FakeMediaPlayer other(again.Address(), "other", "Playing");
    ASSERT_TRUE(other.Ready());
    log = CaptureLog([&] { EXPECT_TRUE(Query()); });
    EXPECT_EQ(log, "");
}

TEST_F(MediaPlaybackTest, AnAddressWithNoBusBehindItFailsAtOnce) {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-bus");
    const std::string log = CaptureLog([&] { EXPECT_FALSE(Query()); });
    EXPECT_NE(log.find("[QueryIsPlaying] Failed to query MPRIS playback status: cannot connect to "
                       "unix:path=/nonexistent/tarnwick-bus"),
              std::string::npos)
        << log;
}

TEST_F(MediaPlaybackTest, ThePollThreadFollowsThePlayersAndTheSetting) {
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    FakeMediaPlayer player(bus.Address(), "fake", "Playing");
    ASSERT_TRUE(player.Ready());
    ASSERT_TRUE(IsMediaQuerySupported());
    EXPECT_TRUE(WaitFor([] { return IsExternalMediaPlaying(); }));
    EXPECT_TRUE(IsMediaPollThreadRunning());
    player.SetStatus("Paused");
    EXPECT_TRUE(WaitFor([] { return !IsExternalMediaPlaying(); }));
    player.SetStatus("Playing");
    EXPECT_TRUE(WaitFor([] { return IsExternalMediaPlaying(); }));
    // With the setting off the answer is false even while media plays, and
    // the players are no longer asked.
    Config::MusicAttenuation.SetValue(false);
    EXPECT_TRUE(WaitFor([] { return !IsExternalMediaPlaying(); }));
    const int asked = player.Questions();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(player.Questions(), asked);
    Config::MusicAttenuation.SetValue(true);
    EXPECT_TRUE(WaitFor([] { return IsExternalMediaPlaying(); }));
    // Stopped and joined: the flag reads false until a new thread answers.
    StopMediaPollThread();
    EXPECT_FALSE(IsMediaPollThreadRunning());
    EXPECT_TRUE(WaitFor([] { return IsExternalMediaPlaying(); })) << "a later call starts it again";
}

TEST_F(MediaPlaybackTest, AStopEndsTheWaitAndNoThreadStartsWhileExiting) {
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    IsExternalMediaPlaying();
    ASSERT_TRUE(IsMediaPollThreadRunning());
    // The thread sleeps between polls; the stop wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopMediaPollThread();
    EXPECT_FALSE(IsMediaPollThreadRunning());
    ProcessExiting = true;
    EXPECT_FALSE(IsExternalMediaPlaying());
    EXPECT_FALSE(IsMediaPollThreadRunning());
    ProcessExiting = false;
}

TEST_F(MediaPlaybackTest, AStuckPlayerNeverHoldsTheStopLong) {
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    FakeMediaPlayer stuck(bus.Address(), "stuck", "Playing", Manner::Silent);
    ASSERT_TRUE(stuck.Ready());
    IsExternalMediaPlaying();
    ASSERT_TRUE(WaitFor([&] { return stuck.Questions() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    StopMediaPollThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kQueryLimit);
    EXPECT_FALSE(IsMediaPollThreadRunning());
}

// Without any session bus address nothing is ever asked. The answer is kept
// for the process, so it is checked in a process of its own.
TEST(MediaPlaybackSupport, WithoutABusMediaCannotBeAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
            Config::MusicAttenuation.SetValue(true);
            const bool answered = IsMediaQuerySupported() || IsExternalMediaPlaying() || IsMediaPollThreadRunning();
            std::exit(answered ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MediaPlaybackSupport, TheSessionBusAddressIsFoundWithoutConnecting) {
    TempDir runtime("tw-runtime");
    const std::string socket = (runtime.path() / "bus").string();
    {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/else");
        ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().c_str());
        EXPECT_EQ(os::SessionBusAddress(), "unix:path=/somewhere/else");
    }
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "");
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_EQ(os::SessionBusAddress(), "") << "no bus socket in the runtime folder";
    { std::ofstream(socket).put('x'); }
    EXPECT_EQ(os::SessionBusAddress(), "unix:path=" + socket);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(os::SessionBusAddress(), "");
}
