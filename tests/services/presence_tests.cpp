// The presence: the record worked out from guest words, and the thread with
// its IPC client against a fake chat application on a Unix socket in a
// private folder, the 5-second wait on a clock the test moves.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/discord_ipc.h"
#include "services/discord_presence.h"
#include "services/presence_record.h"
#include "support/eventually.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// Guest memory up to past the highest word the presence reads.
struct GuestFixture {
    // The two records are placed at free addresses inside the block. The presence reaches them
    // only through the pointer words that Menu and Mission set.
    static constexpr uint32_t kMenuRecord = 0x580000;
    static constexpr uint32_t kMissionRecord = 0x580100;
    // All words start at zero, so a case that never calls Menu or Mission has a null record
    // pointer.
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x600000);

    // There is no bounds check: the address and the three bytes after it must lie within the
    // 0x600000 bytes.
    void Put(uint32_t address, uint32_t value) { std::memcpy(memory.data() + address, &value, 4); }
    void PutFloat(uint32_t address, float value) { Put(address, std::bit_cast<uint32_t>(value)); }
    // The state is behind a pointer: the fixed word holds the record's address, and the record's
    // first word holds the state.
    void Menu(uint32_t state) {
        Put(kPresenceMenuRecordAddress, kMenuRecord);
        Put(kMenuRecord, state);
    }
    void Mission(uint32_t kind) {
        Put(kPresenceMissionRecordAddress, kMissionRecord);
        Put(kMissionRecord + kPresenceMissionKindOffset, kind);
    }
    // Row `row` of the stage table for `stage`, with or without each of the
    // three mission kinds.
    void Row(uint32_t row, int32_t stage, bool kind0, bool kind1, bool kind2) {
        const uint32_t at = kPresenceStageTableAddress + row * kPresenceStageRowBytes;
        // A row starts with its stage id, and rows are found by that id, so a test can put a stage
        // in whichever row it likes.
        Put(at, static_cast<uint32_t>(stage));
        // An entry counts as present when it differs from kPresenceNoMission. The 7 is just such a
        // value and is not checked anywhere.
        const bool has[] = {kind0, kind1, kind2};
        for (uint32_t k = 0; k < 3; ++k)
            Put(at + kPresenceMissionEntriesOffset + k * kPresenceMissionEntryBytes, has[k] ? 7 : kPresenceNoMission);
    }
    // In a stage: mode, stage id, timer, menu state 0.
    void Stage(int32_t mode, int32_t stage, float timer) {
        Put(kPresenceGameModeAddress, static_cast<uint32_t>(mode));
        Put(kPresenceStageIdAddress, static_cast<uint32_t>(stage));
        PutFloat(kPresenceStageTimerAddress, timer);
        Menu(0);
    }
    // The view points into the vector and does not own it, so the fixture must outlive every use
    // of the view.
    PresenceGuestView View() const { return {memory.data(), memory.size()}; }
};

// A fixed present makes start times exact, since they are this value less the stage timer cut to
// whole seconds. A timer of 12.9 gives kNow - 12, and -2.7 gives kNow + 2, where rounding down
// would give kNow + 3.
constexpr int64_t kNow = 1'700'000'000;

TEST(PresenceRecord, TablesHaveTheirSizes) {
    int names = 0, images = 0;
    // The ids are sparse, so the tables are counted by probing a range wide enough to include
    // 9901, and one negative id.
    for (int32_t id = -1; id <= 10000; ++id) {
        names += GetStageNameForPresence(id) != nullptr;
        images += GetStageImageKey(id) != nullptr;
        if (const char* key = GetStageImageKey(id)) {
            for (const char* p = key; *p; ++p) EXPECT_FALSE(*p == ' ' || std::isupper(*p)) << key;
            // A stage with a picture must also have a name. The reverse does not hold: 51 names
            // against 46 pictures leaves five named stages without one.
            EXPECT_NE(GetStageNameForPresence(id), nullptr) << id;
        }
    }
    EXPECT_EQ(names, 51);
    EXPECT_EQ(images, 46);
    for (int32_t id : {800, 801, 802, 6000, 9901}) EXPECT_EQ(GetStageImageKey(id), nullptr) << id;
    // Lookups that fail differ in form: the display name and menu text come back empty, while the
    // mission text comes back null and must be tested before it is made into a string.
    EXPECT_EQ(GetStageDisplayName(5), "");
    EXPECT_EQ(GetMenuStateText(10), "Looking at Cool Logos");
    EXPECT_EQ(GetMenuStateText(11), "");
    EXPECT_EQ(GetMissionKindText(3), nullptr);
}

// The cutscene flag is kept apart from setUp because it is passed to BuildPresenceRecord as an
// argument and is not a guest word. The expected values are details, state, start time and picture
// key, in that order.
struct RecordCase {
    const char* name;
    std::function<void(GuestFixture&)> setUp;
    bool cutscene;
    PresenceRecord expected;
};

TEST(PresenceRecord, GuestStatesGiveTheirTexts) {
    // The expected texts come from the same tables the code uses, so the cases test which text is
    // picked and not its wording.
    const std::string stage400 = GetStageDisplayName(400);
    const std::string stage610 = GetStageDisplayName(610);
    const std::string stage700 = GetStageDisplayName(700);
    const std::string kind0 = GetMissionKindText(0), kind1 = GetMissionKindText(1), kind2 = GetMissionKindText(2);
    const RecordCase cases[] = {
        {"menus, options",
         [](GuestFixture& g) { g.Put(kPresenceGameModeAddress, 0xFFFFFFFF), g.Menu(2); },
         false,
         {"Adjusting Options", "", 0, ""}},
        {"menus, no menu record",
         [](GuestFixture& g) { g.Put(kPresenceGameModeAddress, 0xFFFFFFFF); },
         false,
         {"In Menu", "", 0, ""}},
        {"menus, state past the table",
         [](GuestFixture& g) { g.Put(kPresenceGameModeAddress, 0xFFFFFFFF), g.Menu(11); },
         false,
         {"In Menu", "", 0, ""}},
        {"menu record in page 0",
         [](GuestFixture& g) {
             g.Put(kPresenceGameModeAddress, 0xFFFFFFFF);
             // The pointer is not null but lies in page 0, and that counts as no menu record.
             g.Put(kPresenceMenuRecordAddress, 0x10);
         },
         false,
         {"In Menu", "", 0, ""}},
        {"paused stage",
         [](GuestFixture& g) {
             g.Stage(1, 400, 20.0f);
             // Pausing replaces the state text and also drops the start time, so no elapsed time
             // is shown.
             g.memory[kPresencePauseByteAddress] = 1;
         },
         false,
         {stage400, "Paused", 0, "stage_400"}},
        {"two players in a boss stage",
         [](GuestFixture& g) { g.Stage(4, 610, 3.0f); },
         false,
         {stage610, "Duking it Out!", kNow - 3, "stage_610"}},
        {"boss stage 610",
         [](GuestFixture& g) { g.Stage(1, 610, 3.0f); },
         false,
         {stage610, "Boss Fight!", kNow - 3, "stage_610"}},
        {"stage 700 is no boss",
         [](GuestFixture& g) {
             g.Stage(1, 700, 3.0f);
             // The first row belongs to another stage and offers all kinds, so the search has to
             // go on to row 5. No mission record is set, which selects kind 1, the only one row 5
             // has.
             g.Row(0, 100, true, true, true);
             g.Row(5, 700, false, true, false);
         },
         false,
         {stage700, kind1, kNow - 3, "stage_700"}},
        {"expert mode",
         [](GuestFixture& g) { g.Stage(6, 400, 1.0f); },
         false,
         {stage400, "Expert Mode", kNow - 1, "stage_400"}},
        {"mode without text",
         [](GuestFixture& g) { g.Stage(2, 400, 1.0f); },
         false,
         {"Watching Cutscene", "", 0, "stage_400"}},
        {"unnamed stage", [](GuestFixture& g) { g.Stage(1, 999, 1.0f); }, false, {"Loading\u2026", "", 0, ""}},
        {"cutscene flag",
         [](GuestFixture& g) { g.Stage(1, 400, 1.0f); },
         true,
         {"Watching Cutscene", "", 0, "stage_400"}},
        {"cutscene word",
         [](GuestFixture& g) {
             g.Stage(1, 400, 1.0f);
             // The guest word alone is enough to report a cutscene, even though the flag passed in
             // is false.
             g.Put(kPresenceCutsceneWordAddress, 1);
         },
         false,
         {"Watching Cutscene", "", 0, "stage_400"}},
        {"mission kind 0",
         [](GuestFixture& g) {
             g.Stage(1, 400, 12.9f);
             g.Row(2, 400, true, false, true);
             g.Mission(0);
         },
         false,
         {stage400, kind0, kNow - 12, "stage_400"}},
        {"mission kind 2",
         [](GuestFixture& g) {
             g.Stage(1, 400, 12.9f);
             g.Row(2, 400, true, false, true);
             g.Mission(2);
         },
         false,
         {stage400, kind2, kNow - 12, "stage_400"}},
        {"no mission record reads kind 1, which the row lacks",
         [](GuestFixture& g) {
             g.Stage(1, 400, 12.9f);
             // The missing record again selects kind 1, but this row has only kinds 0 and 2, so
             // the state stays empty.
             g.Row(2, 400, true, false, true);
         },
         false,
         {stage400, "", kNow - 12, "stage_400"}},
        {"kind 3",
         [](GuestFixture& g) {
             g.Stage(1, 400, 1.0f);
             // The row has each of the three kinds, so the empty text comes from the kind being
             // out of range.
             g.Row(2, 400, true, true, true);
             g.Mission(3);
         },
         false,
         {stage400, "", kNow - 1, "stage_400"}},
        {"no row for the stage",
         [](GuestFixture& g) { g.Stage(1, 400, 1.0f); },
         false,
         {stage400, "", kNow - 1, "stage_400"}},
        {"mission record outside the block",
         [](GuestFixture& g) {
             g.Stage(1, 400, 1.0f);
             g.Row(2, 400, true, true, true);
             // The pointer lies far past the 0x600000-byte block. The row does have kind 1, so the
             // empty text shows that an unreadable record is not treated like a missing one.
             g.Put(kPresenceMissionRecordAddress, 0xFFFFFFF0);
         },
         false,
         {stage400, "", kNow - 1, "stage_400"}},
        {"stage outside menu state 0",
         [](GuestFixture& g) {
             g.Stage(1, 400, 1.0f);
             // This must follow Stage, which sets the menu state to 0. Any mission text and the
             // timer are left out once the state is not 0.
             g.Menu(3);
         },
         false,
         {stage400, "", 0, ""}},
        {"two-player stage has no picture",
         [](GuestFixture& g) { g.Stage(4, 801, 100.5f); },
         false,
         {GetStageDisplayName(801), "Duking it Out!", kNow - 100, ""}},
        {"timer truncated toward zero",
         [](GuestFixture& g) { g.Stage(1, 400, -2.7f); },
         false,
         {stage400, "", kNow + 2, "stage_400"}},
    };
    for (const RecordCase& c : cases) {
        // Each case gets fresh zeroed memory, so no word set by an earlier case can affect it.
        GuestFixture g;
        c.setUp(g);
        const PresenceRecord r = BuildPresenceRecord(g.View(), c.cutscene, kNow);
        EXPECT_EQ(r.details, c.expected.details) << c.name;
        EXPECT_EQ(r.state, c.expected.state) << c.name;
        EXPECT_EQ(r.startTimestamp, c.expected.startTimestamp) << c.name;
        EXPECT_EQ(r.largeImageKey, c.expected.largeImageKey) << c.name;
    }
}

TEST(PresenceIpc, SetActivityLeavesEmptyMembersOut) {
    // The arguments are the record, the process id and the nonce, which is sent as a string.
    // Comparing parsed JSON keeps the test independent of member order and spacing.
    nlohmann::json full = nlohmann::json::parse(SetActivityJson({"D", "S", 42, "img"}, 77, 3));
    EXPECT_EQ(full, nlohmann::json::parse(R"({"cmd":"SET_ACTIVITY","nonce":"3","args":{"pid":77,"activity":
        {"details":"D","state":"S","timestamps":{"start":42},"assets":{"large_image":"img"}}}})"));
    // An empty string or a zero start time removes the member together with its enclosing object,
    // so neither timestamps nor assets is left behind empty.
    nlohmann::json bare = nlohmann::json::parse(SetActivityJson({"D", "", 0, ""}, 77, 4));
    EXPECT_EQ(bare["args"]["activity"], nlohmann::json::parse(R"({"details":"D"})"));
}

TEST(PresenceIpc, TheSocketFolderFollowsTheEnvironment) {
    ScopedEnv a("XDG_RUNTIME_DIR", ""), b("TMPDIR", ""), c("TMP", ""), d("TEMP", "");
    // The fallback to /tmp is tested with the variables absent, not just empty.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) unsetenv(name);
    EXPECT_EQ(IpcSocketFolder(), "/tmp");
    // The variables are set from the lowest priority to the highest, and each new one must win
    // over those already set.
    setenv("TEMP", "/t4", 1);
    EXPECT_EQ(IpcSocketFolder(), "/t4");
    setenv("TMP", "/t3", 1);
    EXPECT_EQ(IpcSocketFolder(), "/t3");
    setenv("TMPDIR", "/t2", 1);
    EXPECT_EQ(IpcSocketFolder(), "/t2");
    setenv("XDG_RUNTIME_DIR", "/t1", 1);
    EXPECT_EQ(IpcSocketFolder(), "/t1");
}

// ------------------------------------------------------- the fake peer

int ListenAt(const std::filesystem::path& path, bool listening = true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // The structure was zeroed and the last byte is left out of the copy, so the path stays
    // terminated. A path too long for sun_path would be cut, which is why the folder must have a
    // short name.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    // With listening off, the socket file exists but connections to it are refused. With it on,
    // the backlog lets a client connect before the test calls accept.
    if (listening && listen(fd, 4) != 0) return -1;
    return fd;
}

// This is also true when the peer has hung up, so a recv that returns 0 can follow. The long
// default only keeps a broken test from hanging, and 0 just looks without waiting.
bool Readable(int fd, int ms = 30'000) {
    pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

int AcceptWithin(int listener, int ms = 30'000) {
    return Readable(listener, ms) ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

bool ReadExactly(int fd, char* data, size_t size) {
    // A stream may deliver a frame in pieces, so the loop goes on until all bytes are in. The
    // timeout starts anew for each piece, and a recv of 0 means the peer has closed.
    while (size > 0) {
        if (!Readable(fd)) return false;
        ssize_t n = recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

struct Frame {
    // The default is no real opcode. The tests use 0 for the handshake, 1 for messages, 2 for
    // close, 3 for ping and 4 for pong.
    uint32_t op = 0xFFFF;
    std::string payload;
};

Frame ReadFrame(int fd) {
    uint32_t header[2] = {0xFFFF, 0};
    Frame f;
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), 8)) return f;
    f.payload.resize(header[1]);
    if (!ReadExactly(fd, f.payload.data(), header[1])) return f;
    // The opcode is set only once the whole payload has arrived, so a timeout or an early close
    // leaves 0xFFFF and fails whatever opcode the test expects.
    f.op = header[0];
    return f;
}

std::string FrameBytes(uint32_t op, const std::string& payload) {
    // A frame is the opcode, the payload length and the payload, with both words in host byte
    // order. A payload of "{}" gives 8 + 2 = 10 bytes.
    uint32_t header[2] = {op, static_cast<uint32_t>(payload.size())};
    return std::string(reinterpret_cast<char*>(header), 8) + payload;
}

void Write(int fd, const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the whole
    // test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

const std::string kReady = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})";

// The presence wait on a clock the test moves: each Advance lets one wait end.
struct FakeClock {
    // Set by the presence thread's first wait, under the presence mutex;
    // atomics, so that the test reads them without a lock of its own that
    // could be taken in the opposite order.
    std::atomic<std::mutex*> mutex {nullptr};
    std::atomic<std::condition_variable*> wake {nullptr};
    int waits = 0;    // guarded by the presence mutex
    int advances = 0; // guarded by the presence mutex
    // The wait ends while advances is ahead of consumed, so an Advance made between two waits is
    // kept for the next one and not lost.
    int consumed = 0; // guarded by the presence mutex

    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const bool& stop) {
        // The condition variable is stored before the mutex. Advance tests only the mutex pointer,
        // so when that is set, wake must already be set too.
        wake = &cv;
        mutex = lock.mutex();
        ++waits;
        // Waiting releases the mutex, which was held while waits was counted. A test that sees the
        // new count therefore knows that the thread has finished its pass and reached this wait.
        cv.wait(lock, [&] { return stop || advances > consumed; });
        // A wait ended by stop uses up no advance.
        if (!stop) ++consumed;
    }
    // Returns 0 until the presence thread has waited once, because only then is the mutex known.
    int Waits() {
        std::mutex* m = mutex.load();
        if (!m) return 0;
        std::lock_guard g(*m);
        return waits;
    }
    void Advance() {
        std::mutex* m = mutex.load();
        // Before the first wait there is nothing to move and the call is lost, so the tests first
        // wait until Waits shows the expected count.
        if (!m) return;
        {
            std::lock_guard g(*m);
            ++advances;
        }
        wake.load()->notify_all();
    }
};

class PresenceThreadTest : public testing::Test {
protected:
    void SetUp() override {
        // The 30.5-second timer gives a start of kNow - 30. With no mission record set, kind 1 is
        // read, which is the one kind the row has.
        guest.Stage(1, 400, 30.5f);
        guest.Row(0, 400, false, true, false);
    }
    // The sources capture this fixture, so the thread has to stop before guest and clock are
    // destroyed. Doing it here also covers a test that an assertion ends early.
    void TearDown() override { StopDiscordPresence(); }
    PresenceSources Sources() {
        PresenceSources s;
        s.guest = [this] { return guest.View(); };
        s.cutscene = [] { return false; };
        s.unixNow = [] { return kNow; };
        s.wait = [this](std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const bool& stop) {
            clock.Wait(lock, cv, stop);
        };
        return s;
    }
    std::filesystem::path Socket(int i) const { return dir.path() / ("discord-ipc-" + std::to_string(i)); }
    // Accepts the client on `listener` and answers its handshake.
    int Greet(int listener, const std::string& after = "") {
        int fd = AcceptWithin(listener);
        EXPECT_GE(fd, 0);
        Frame hello = ReadFrame(fd);
        EXPECT_EQ(hello.op, 0u);
        // Exceptions are turned off for this parse, so a malformed or empty payload fails the
        // comparison and does not throw out of the test.
        EXPECT_EQ(nlohmann::json::parse(hello.payload, nullptr, false),
                  nlohmann::json::parse(R"({"v":1,"client_id":"1000000000000000001"})"));
        Write(fd, FrameBytes(1, kReady) + after); // one write: the client finds both at once
        return fd;
    }

    TempDir dir {"tw-presence"};
    // The folder must be declared before this member, which takes its path. It leads the client to
    // the test's own sockets and away from those of a real chat application.
    ScopedEnv runtime {"XDG_RUNTIME_DIR", dir.path().c_str()};
    GuestFixture guest;
    FakeClock clock;
};

TEST_F(PresenceThreadTest, HandshakeActivityPingAndCloseFrame) {
    int listener = ListenAt(Socket(0));
    ASSERT_GE(listener, 0);
    StartDiscordPresence(Sources());
    StartDiscordPresence(Sources()); // a second start does nothing
    int fd = Greet(listener, FrameBytes(3, R"({"ping":17})"));

    // The ping was already waiting together with READY, yet the activity is sent first and the
    // pong after it.
    Frame activity = ReadFrame(fd);
    ASSERT_EQ(activity.op, 1u);
    nlohmann::json json = nlohmann::json::parse(activity.payload);
    EXPECT_EQ(json["cmd"], "SET_ACTIVITY");
    // The nonce counts the activities sent, so the next one must carry "2".
    EXPECT_EQ(json["nonce"], "1");
    EXPECT_EQ(json["args"]["pid"], getpid());
    nlohmann::json expected = {{"details", GetStageDisplayName(400)},
                               {"state", GetMissionKindText(1)},
                               {"timestamps", {{"start", kNow - 30}}},
                               {"assets", {{"large_image", "stage_400"}}}};
    EXPECT_EQ(json["args"]["activity"], expected);

    Frame pong = ReadFrame(fd);
    EXPECT_EQ(pong.op, 4u);
    EXPECT_EQ(pong.payload, R"({"ping":17})");

    // The next record only when the clock has moved.
    ASSERT_TRUE(Eventually([&] { return clock.Waits() == 1; }));
    // The first pass is over and the clock stands still, so nothing more may arrive.
    EXPECT_FALSE(Readable(fd, 200));
    // The thread is blocked in its wait, so the word can be changed without a lock. Advance then
    // takes the mutex, which makes the change visible to the next pass.
    guest.Put(kPresenceGameModeAddress, 6);
    clock.Advance();
    Frame second = ReadFrame(fd);
    ASSERT_EQ(second.op, 1u);
    EXPECT_EQ(nlohmann::json::parse(second.payload)["args"]["activity"]["state"], "Expert Mode");
    EXPECT_EQ(nlohmann::json::parse(second.payload)["nonce"], "2");

    // Stop during the wait: back at once, the clock not moved.
    ASSERT_TRUE(Eventually([&] { return clock.Waits() == 2; }));
    StopDiscordPresence();
    // The count has not moved, so it was the stop flag that ended the wait.
    EXPECT_EQ(clock.advances, 1);
    Frame bye = ReadFrame(fd);
    EXPECT_EQ(bye.op, 2u);
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0); // then closed
    // Only one connection was made.
    EXPECT_FALSE(Readable(listener, 0));
    close(fd);
    close(listener);
    StopDiscordPresence(); // without a thread: returns
}

TEST_F(PresenceThreadTest, APeerThatClosesIsReconnectedOnALaterPass) {
    int listener = ListenAt(Socket(0));
    StartDiscordPresence(Sources());
    int fd = Greet(listener);
    EXPECT_EQ(ReadFrame(fd).op, 1u);
    // The peer says goodbye with a close frame before it closes the socket.
    Write(fd, FrameBytes(2, R"({"code":1000})"));
    close(fd);
    ASSERT_TRUE(Eventually([&] { return clock.Waits() == 1; }));
    clock.Advance();
    // The client must open a new connection and go through the whole handshake again before it
    // sends the activity.
    fd = Greet(listener);
    Frame again = ReadFrame(fd);
    EXPECT_EQ(again.op, 1u);
    StopDiscordPresence();
    EXPECT_EQ(ReadFrame(fd).op, 2u);
    close(fd);
    close(listener);
}

TEST_F(PresenceThreadTest, AnOversizedFrameEndsTheConnectionUnread) {
    int listener = ListenAt(Socket(0));
    StartDiscordPresence(Sources());
    // Greet is not used here because READY and the unfinished header have to go out in one write.
    int fd = AcceptWithin(listener);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadFrame(fd).op, 0u);
    // READY, then the header of a 1 MiB frame whose bytes never come: the
    // client drops the connection at the header instead of waiting for them.
    Write(fd, FrameBytes(1, kReady) + FrameBytes(1, "").substr(0, 4) + std::string("\x00\x00\x10\x00", 4));
    // The header keeps the opcode bytes of an empty frame and adds the length bytes 00 00 10 00,
    // which is 0x100000 in little-endian order. The activity still arrives, because READY came
    // before that header.
    EXPECT_EQ(ReadFrame(fd).op, 1u);
    char byte;
    ASSERT_TRUE(Readable(fd, 30'000));
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
    close(fd);
    close(listener);
}

TEST_F(PresenceThreadTest, AnotherUsersSocketIsSkipped) {
    if (getuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    int foreign = ListenAt(Socket(0));
    // Only root may give a file away, hence the skip above. The foreign socket has the first name
    // the client would try, so reaching the second one shows that it was passed over.
    ASSERT_EQ(chown(Socket(0).c_str(), 65534, 65534), 0);
    int listener = ListenAt(Socket(1));
    StartDiscordPresence(Sources());
    int fd = Greet(listener);
    EXPECT_EQ(ReadFrame(fd).op, 1u);
    // A connection would wait in the backlog and make the listener readable even without an
    // accept, so this shows that none was attempted.
    EXPECT_FALSE(Readable(foreign, 0));
    StopDiscordPresence();
    close(fd);
    close(listener);
    close(foreign);
}

TEST(PresenceIpcClient, WithoutAPeerAPassMakesAtMostTenConnects) {
    TempDir dir {"tw-presence"};
    ScopedEnv runtime {"XDG_RUNTIME_DIR", dir.path().c_str()};
    std::vector<int> fds;
    // Twelve sockets that refuse (bound, not listening); only 0 to 9 are names
    // the client knows. A plain file in place of one is skipped unconnected.
    for (int i = 0; i < 12; ++i) fds.push_back(ListenAt(dir.path() / ("discord-ipc-" + std::to_string(i)), false));
    // The client is used directly, without the presence thread, so each Update is one pass.
    DiscordIpcClient client("1");
    client.Update({"D", "", 0, ""});
    EXPECT_FALSE(client.connected());
    // Names 0 to 9 are tried once each, and the sockets numbered 10 and 11 are left alone.
    EXPECT_EQ(client.connectAttempts(), 10);
    std::filesystem::remove(dir.path() / "discord-ipc-3");
    std::ofstream(dir.path() / "discord-ipc-3") << "x";
    client.Update({"D", "", 0, ""});
    // The count runs on across passes. The plain file at number 3 is skipped, so the second pass
    // adds nine: 10 + 9 = 19.
    EXPECT_EQ(client.connectAttempts(), 19);
    client.Shutdown();
    for (int fd : fds) close(fd);
}

} // namespace
