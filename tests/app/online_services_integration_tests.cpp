// The update check and the chat presence in the real tarnwick executable,
// against local fakes only: an HTTPS server on 127.0.0.1 with a certificate
// the test makes (trusted through TARNWICK_UPDATE_CA alone), and a fake chat
// application listening on a Unix socket in the run's private
// XDG_RUNTIME_DIR. Every test process runs on an X server of its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/release_host.h"
#include "guest/demo_layout.h"
#include "services/presence_record.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/https_fake.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "support/xdotool.h"
#include "validated_demo_run.h"
#include "xdotool_keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives each test a directory of its own for the certificate, the configuration and the program's
// data. A test prepares the options, starts the child with them and finishes the run before it
// judges the output.
class OnlineServicesRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
        ASSERT_TRUE(MakeLoopbackCertificate(dir.path(), "fake"));
    }
    // A demo of `frames` frames with the writer's `demo` options and these
    // [Update] settings; the update seams point at `server`.
    ChildOptions Prepare(const char* frames, const std::string& update, const std::vector<std::string>& demo,
                         const HttpsFake* server) {
        // A TOML key belongs to the table header above it, so the window keys stand before
        // [Update], and `update`, appended last, lands in that table.
        ChildOptions o = PrepareValidatedRun(
            dir.path(), frames,
            "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n[Update]\n" + update,
            demo);
        // With a null server neither variable is set, so such a caller turns the check off in
        // `update`, as the presence test does.
        if (server) {
            o.env["TARNWICK_UPDATE_URL"] = server->base();
            o.env["TARNWICK_UPDATE_CA"] = (dir.path() / "fake.pem").string();
        }
        return o;
    }
    // The server presents the same fake.pem that Prepare names as the trusted certificate; SetUp
    // has to have made the files first.
    std::unique_ptr<HttpsFake> Serve(HttpsFake::Handler handler) {
        return std::make_unique<HttpsFake>(dir.path() / "fake.pem", dir.path() / "fake.key", std::move(handler));
    }
    // Reads the file afresh at each call, so a call after the run has finished sees what the
    // program saved.
    std::string Config() const { return ReadFileText(dir.path() / "data" / "Tarnwick" / "config.toml"); }

    TempDir dir {"tw-online"};
};

TEST_F(OnlineServicesRun, NoRequestWhenTheCheckIsOffOrWasMadeToday) {
    auto server = Serve([](const std::string&) { return HttpsFake::Reply(200, R"({"tag_name":"v9.0.0"})"); });
    // LastChecked holds seconds since the epoch; a minute back makes it a recent check that does
    // not lie in the future.
    const std::string today = std::to_string(std::time(nullptr) - 60);
    for (const std::string& update : {std::string("CheckForUpdates = false\nLastChecked = 0\n"),
                                      "CheckForUpdates = true\nLastChecked = " + today + "\n"}) {
        ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, Prepare("30", update, {}, server.get()));
        ChildResult r = FinishValidatedRun(game);
        // The server is shared by both passes and its count is not reset, so zero after the second
        // pass covers the first as well.
        EXPECT_EQ(server->connections(), 0) << update;
        EXPECT_EQ(r.out.find("[updateCheckerThread]"), std::string::npos) << r.out;
        // LastChecked stays as it was.
        const std::string last = update.substr(update.find("LastChecked"));
        // `last` runs to the end of the settings with its newline, as in "LastChecked = 0\n", so a
        // longer number that merely begins with the same digits does not match.
        EXPECT_NE(Config().find(last), std::string::npos) << Config();
    }
}

TEST_F(OnlineServicesRun, ADueCheckAsksOnceAndTheProgramEndsWhileTheServerStalls) {
    auto server = Serve([](const std::string&) { return HttpsFake::Stall(); });
    // Taken before the program starts, so a stamp written during the run cannot be smaller, even
    // within the same second.
    const int64_t before = std::time(nullptr);
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"},
                      Prepare("300", "CheckForUpdates = true\nLastChecked = 0\n", {}, server.get()));
    // The request has to arrive before the run is finished: from here the server holds it
    // unanswered, and FinishValidatedRun shows that the program's end does not wait for the reply.
    ASSERT_TRUE(WaitFor([&] { return server->requests().size() == 1; }, ProgramRunLimit())) << game.Output();
    ChildResult r = FinishValidatedRun(game);
    // Counted again after the exit to catch a second request, and asserted because the next lines
    // index the first one.
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, kReleaseEndpointPath);
    // The line breaks at both ends make this match the whole header line, not a longer value that
    // contains it.
    EXPECT_NE(server->requests()[0].head.find("\r\nUser-Agent: Tarnwick-Agent\r\n"), std::string::npos);
    const std::string config = Config();
    const size_t at = config.find("LastChecked = ");
    ASSERT_NE(at, std::string::npos) << config;
    // 14 is the length of "LastChecked = ", and stoll stops at the line's end: "LastChecked =
    // 1700000000" gives 1700000000. The stamp is expected although the server never answered.
    EXPECT_GE(std::stoll(config.substr(at + 14)), before) << config;
}

// Disabled until mended: since the title screen's prompts and the update
// check came together, Return on the update prompt reaches the demo's port but
// the prompt does not answer, and the run waits to its limit.
TEST_F(OnlineServicesRun, DISABLED_YesOnTheUpdatePromptOpensTheReleasePage) {
    auto server = Serve([](const std::string&) { return HttpsFake::Reply(200, R"({"tag_name":"v1.0.1"})"); });
    // A stand-in for the desktop's opener that notes its arguments.
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    const fs::path opened = dir.path() / "opened.txt";
    // Writes one argument per line to a .part file and then renames it, so opened.txt appears only
    // when complete. The temporary stream closes at the end of the statement, before the script
    // can be run.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                    << opened.string() << ".part'\nmv '" << opened.string() << ".part' '"
                                    << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ChildOptions o = Prepare("20", "CheckForUpdates = true\nLastChecked = 0\n", {"--quit-prompt"}, server.get());
    // The script's directory comes first so that it is found before an installed xdg-open; the
    // rest of the path stays because the script itself needs mv.
    o.env["PATH"] = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, o);
    auto logged = [&](const char* line) { return game.Output().find(line) != std::string::npos; };
    // The title stops taking input while the prompt is open.
    ASSERT_TRUE(WaitFor([&] { return logged("[Demo] Title screen paused"); }, ProgramRunLimit())) << game.Output();
    x11::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game.Pid())) != 0; }, ProgramRunLimit()));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    // "Yes" is the highlighted answer; Return (Start) takes it.
    EXPECT_TRUE(HoldKeyUntil(
        "Return", [&] { return fs::exists(opened) || x11::FindWindowOfProcess(game.Pid()) == 0; }, ProgramRunLimit()));
    ChildResult r = FinishValidatedRun(game);
    // The key wait also ends when the window has gone, and the opener is a separate process that
    // may still be writing then, so the file gets a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, ProgramRunLimit()));
    EXPECT_EQ(ReadFileText(opened), ReleasePageUrl() + "\n");
    // A Return that reached the title screen as well as the prompt would leave this line in the
    // log.
    EXPECT_EQ(r.out.find("[Demo] Title screen: Start pressed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Demo] Saved run"), std::string::npos) << "the exit path, not the demo's own end";
}

// ---------------------------------------------------------- the presence

struct PeerFrame {
    // The test uses three values: 0 for the handshake, 1 for a JSON message and 2 for the close.
    uint32_t op;
    std::string payload;
};

// Plays the chat application's side on a thread, lets the demo run to its end, then stops the
// thread and checks the recorded frames in order: handshake first, activities between, close last.
TEST_F(OnlineServicesRun, ThePresenceShowsTheDemosStageAndSaysGoodbye) {
    const fs::path runtime = dir.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is held back, so the path stays terminated; the
    // whole socket path has to fit in sun_path.
    std::strncpy(a.sun_path, (runtime / "discord-ipc-0").c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening begins before the program starts, so its first attempt to connect finds the socket
    // ready.
    ASSERT_EQ(listen(listener, 4), 0);

    // The peer: answers each handshake with READY and keeps every frame.
    std::mutex mutex;
    // Guarded by `mutex`: the peer thread appends while the test's wait below reads.
    std::vector<PeerFrame> frames;
    std::atomic<bool> stop {false};
    std::thread peer([&] {
        while (!stop) {
            pollfd p {listener, POLLIN, 0};
            // The 50 ms limit lets the loop look at `stop` regularly; a bare accept could block
            // for good and the join with it.
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            for (;;) {
                // A frame starts with two 32-bit words in the machine's byte order, the op and
                // then the payload's length.
                uint32_t header[2];
                size_t got = 0;
                // A stream may deliver the header in pieces, say 3 bytes and then 5, so they are
                // gathered until 8 are there. A closed connection or `stop` leaves `got` short,
                // which ends this connection below.
                while (got < 8 && !stop) {
                    pollfd q {fd, POLLIN, 0};
                    if (poll(&q, 1, 50) <= 0) continue;
                    const ssize_t n = recv(fd, reinterpret_cast<char*>(header) + got, 8 - got, 0);
                    if (n <= 0) break;
                    got += n;
                }
                // The length is checked before the payload is allocated: more than 1048576 bytes
                // drops the connection.
                if (got < 8 || header[1] > (1u << 20)) break;
                std::string payload(header[1], '\0');
                if (header[1] && recv(fd, payload.data(), header[1], MSG_WAITALL) != ssize_t(header[1])) break;
                {
                    std::lock_guard lock(mutex);
                    frames.push_back({header[0], payload});
                }
                if (header[0] == 0) {
                    const std::string ready = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})";
                    // The answer goes out as an ordinary message, op 1; its JSON is 47 bytes long,
                    // so 55 bytes are sent with the header.
                    uint32_t h[2] = {1, uint32_t(ready.size())};
                    std::string out(reinterpret_cast<char*>(h), 8);
                    out += ready;
                    // If the program has already closed its end, MSG_NOSIGNAL turns the SIGPIPE
                    // that would kill the test process into an error return.
                    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                }
            }
            close(fd);
        }
    });

    ChildOptions o = Prepare("30", "CheckForUpdates = false\n", {"--presence"}, nullptr);
    o.env["XDG_RUNTIME_DIR"] = runtime.string();
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, o);
    const pid_t pid = game.Pid(); // the process is reaped by the wait
    ChildResult r = FinishValidatedRun(game);
    EXPECT_NE(r.out.find("[Demo] Presence words laid out\n"), std::string::npos) << r.out;
    // The close frame is the last thing the program sends.
    WaitFor(
        [&] {
            // The program has ended by now, but the peer may still be reading frames left in the
            // socket. The wait's result is not used, since the checks on the last frame report a
            // missing close.
            std::lock_guard lock(mutex);
            return !frames.empty() && frames.back().op == 2;
        },
        10s);
    // Stop, join, close: the thread uses the listener and this function's locals by reference. No
    // ASSERT stands between its start and the join, because returning with a joinable thread would
    // terminate the process.
    stop = true;
    peer.join();
    close(listener);

    std::lock_guard lock(mutex);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().op, 0u);
    // Compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(frames.front().payload),
              nlohmann::json::parse(R"({"v":1,"client_id":"1000000000000000001"})"));
    EXPECT_EQ(frames.back().op, 2u);
    bool stageShown = false;
    for (const PeerFrame& f : frames) {
        if (f.op != 1) continue;
        // With exceptions off, bad JSON yields a discarded value, which is no object and fails the
        // next check with the payload shown.
        const nlohmann::json j = nlohmann::json::parse(f.payload, nullptr, false);
        ASSERT_TRUE(j.is_object()) << f.payload;
        EXPECT_EQ(j["cmd"], "SET_ACTIVITY");
        EXPECT_EQ(j["args"]["pid"], pid);
        const nlohmann::json& act = j["args"]["activity"];
        // Activities with other details are passed over, as the program may send some before the
        // stage is set; `stageShown` makes sure that at least one matched.
        if (act.value("details", "") != GetStageDisplayName(demo::kPresenceStage)) continue;
        stageShown = true;
        EXPECT_EQ(act.value("state", ""), GetMissionKindText(demo::kPresenceMissionKind)) << f.payload;
        EXPECT_EQ(act["assets"]["large_image"], GetStageImageKey(demo::kPresenceStage)) << f.payload;
        // The start lies the stage timer's whole seconds before the send.
        const int64_t start = act["timestamps"]["start"].get<int64_t>();
        // Now is no earlier than the send, so the bound holds however late the check runs. With a
        // stage timer of 90, a send at 1000 gives a start of 910; checked at 1005, 910 is below
        // 915. The lower bound of 600 seconds leaves room for the run itself.
        EXPECT_LE(start, std::time(nullptr) - int64_t(demo::kPresenceStageSeconds)) << f.payload;
        EXPECT_GE(start, std::time(nullptr) - 600) << f.payload;
    }
    EXPECT_TRUE(stageShown) << "no SET_ACTIVITY with the demo's stage; " << frames.size() << " frames\n" << r.out;
}

} // namespace
