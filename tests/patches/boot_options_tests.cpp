// The boot options on laid-out game tables: the direct start of a level or of
// story-event playback (batches, order, skips), the lives code, quick boot,
// the end of playback and the always-succeeding stub. The game routines the
// options run are the demo's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/boot_options.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "support/count_occurrences.h"
#include "support/log_capture.h"
#include "support/scoped_setting.h"

using namespace patch_test;

namespace {

constexpr uint32_t kRecords = kScratch;               // story-event records
constexpr uint32_t kSequenceWord = kScratch + 0x8000; // the sequence-state word
constexpr uint32_t kMovie = kScratch + 0x8010;
constexpr uint32_t kOwner = kScratch + 0x8020;
constexpr uint32_t kSequence = kScratch + 0x8040;
constexpr uint32_t kLives = kScratch + 0x8100;
constexpr uint32_t kObject = kScratch + 0x9000;
constexpr uint32_t kNotAStory = 999;

struct Event {
    uint32_t id, parameter;
    bool operator==(const Event&) const = default;
};

// The pending-event queue as the game sees it.
std::vector<Event> PendingEvents() {
    std::vector<Event> events;
    for (uint32_t i = 0; i < Word(kPendingEventCount); ++i)
        events.push_back({Word(kPendingEventQueue + 8 * i), Word(kPendingEventQueue + 8 * i + 4)});
    return events;
}

class BootOptions : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetBootOptionState();
        ResetStandIns();
        SetDefaults();
        Zero(kScratch, 0x10000);
        Zero(kPendingEventQueue, 8 * kPendingEventCapacity + 4);
        SetWord(kGuestGameModeAddress, 0x77);
        SetWord(kStartLevelWord, 0x77);
        SetWord(kDemandObjectPointer, kObject);
        SetWord(kSequenceStatePointer, kSequenceWord);
        SetWord(kMoviePlayerPointer, kMovie);
    }
    void TearDown() override { SetDefaults(); }
    static void SetDefaults() {
        CommandLineQuickBoot = false;
        CommandLineStartLevel = -1;
        CommandLineEventIds.clear();
        CommandLinePlayAllEvents = false;
    }

    // The 130 distinct ids 1..130 and one negative id, laid out from the
    // highest down with holes, a second record of some ids (whose first
    // record must win), and other game data past the 14 pointers of a row.
    static std::vector<Event> LayOutStory() {
        StoryTable table(kStoryEventTable, kStoryEventRows, kStoryEventRowSize, kRecords);
        std::vector<Event> distinct;
        uint32_t cell = 0;
        auto put = [&](uint32_t id, uint32_t parameter) {
            if (cell % 7 == 3) ++cell; // a hole
            table.Put(cell / kStoryEventsPerRow, cell % kStoryEventsPerRow, id, parameter);
            ++cell;
        };
        for (uint32_t id = 129; id >= 1; --id) {
            put(id, id * 100);
            distinct.push_back({id, id * 100});
            if (id % 10 == 0) put(id + 1, 4242); // a second record of an id laid out before
        }
        put(0xFFFFFFF0, 77); // -16: first in signed order
        distinct.push_back({0xFFFFFFF0, 77});
        SetWord(kRecords + 0x7000, kNotAStory);
        for (uint32_t row = 0; row < kStoryEventRows; ++row) {
            for (uint32_t word = kStoryEventsPerRow; word < kStoryEventRowSize / 4; ++word)
                table.PutOther(row, word, kRecords + 0x7000);
        }
        std::sort(distinct.begin(), distinct.end(),
                  [](const Event& a, const Event& b) { return int32_t(a.id) < int32_t(b.id); });
        return distinct;
    }

    // The game start with `state`; returns the state as the game routine
    // read it.
    uint32_t Start(uint32_t state, std::string* log = nullptr) {
        X86Context after {};
        uint32_t slot = 0;
        std::string out =
            CaptureLog([&] { after = CallGuestEntry(&StartLevelOrEventPlayback, {state}, kStackTop, 0, 0, 0, &slot); });
        if (log) *log = out;
        EXPECT_EQ(after.esp, slot + 8); // the game routine is stdcall with one argument
        return Word(slot + 4);
    }
    // The first fetch; the pending queue after it.
    std::vector<Event> Fetch() {
        uint32_t slot = 0;
        X86Context after = CallGuestEntry(&FeedEventPlaybackBatch, {}, kStackTop, 0, 0, 0xEAEA, &slot);
        EXPECT_EQ(after.esp, slot + 4);
        fetchEax = after.eax;
        return PendingEvents();
    }
    // The game has consumed the queue; the refill after its dequeue.
    std::vector<Event> Refill() {
        SetWord(kPendingEventCount, 0);
        uint32_t slot = 0;
        X86Context after = CallGuestEntry(&RefillEventPlaybackBatch, {}, kStackTop, 0, 0, 0, &slot);
        EXPECT_EQ(after.esp, slot + 4);
        return PendingEvents();
    }
    uint32_t fetchEax = 0;
};

// --event all: every distinct id of the table, ascending as signed numbers,
// 64 per batch; the first record of an id plays; other data of the rows and
// the holes play nothing.
TEST_F(BootOptions, AllEventsPlayInSignedIdOrderInBatchesOf64) {
    const std::vector<Event> story = LayOutStory();
    ASSERT_EQ(story.size(), 130u);
    CommandLinePlayAllEvents = true;
    std::string log;
    EXPECT_EQ(Start(kStartStateTitle, &log), kStartStateDirect);
    EXPECT_EQ(CountOccurrences(log, "[*] --event: starting playback\n"), 1u) << log;
    EXPECT_EQ(GuestLoad<int32_t>(GuestMemoryBase, kGuestGameModeAddress), kGameModeStoryEvents);

    std::vector<Event> played = Fetch();
    EXPECT_EQ(fetchEax, 1u);
    EXPECT_EQ(GuestLoad<int32_t>(GuestMemoryBase, kGuestGameModeAddress), -1);
    std::vector<size_t> batches = {played.size()};
    for (;;) {
        std::vector<Event> batch = Refill();
        if (batch.empty()) break;
        batches.push_back(batch.size());
        played.insert(played.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(batches, (std::vector<size_t> {64, 64, 2}));
    EXPECT_EQ(played, story);
    EXPECT_EQ(played.front().id, 0xFFFFFFF0u);
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const Event& e) { return e.parameter == 4242; }), 0);
}

// A list plays in the order given, a repeated id twice; an id the table does
// not hold is said and skipped each time it is given.
TEST_F(BootOptions, RequestedEventsPlayInTheOrderGiven) {
    LayOutStory();
    CommandLineEventIds = {12, 500, 5, 500, 12};
    std::string log;
    Start(kStartStateTitle, &log);
    EXPECT_EQ(CountOccurrences(log, "[*] Event 500 is not a playable story event, skipping it.\n"), 2u) << log;
    EXPECT_EQ(Fetch(), (std::vector<Event> {{12, 1200}, {5, 500}, {12, 1200}}));
    EXPECT_TRUE(Refill().empty());
}

// Nothing playable: playback still starts and the first fetch delivers 0.
TEST_F(BootOptions, AnEmptyListStillStartsPlayback) {
    LayOutStory();
    CommandLineEventIds = {1000};
    std::string log;
    Start(kStartStateTitle, &log);
    EXPECT_NE(log.find("[*] --event: starting playback\n"), std::string::npos) << log;
    SetWord(kPendingEventCount, 9);
    EXPECT_TRUE(Fetch().empty());
    EXPECT_EQ(fetchEax, 1u);
}

// The top-up compiled into the game's event step behaves as the refill.
TEST_F(BootOptions, TheCompiledInTopUpDeliversTheNextBatch) {
    LayOutStory();
    CommandLinePlayAllEvents = true;
    Start(kStartStateTitle);
    ASSERT_EQ(Fetch().size(), 64u);
    X86Context ctx = ThreadContext(0);
    ctx.eax = 0x1234;
    TopUpEventPlaybackQueue(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(kPendingEventCount), 64u); // not consumed yet: nothing
    SetWord(kPendingEventCount, 0);
    TopUpEventPlaybackQueue(ctx, GuestMemoryBase);
    ASSERT_EQ(Word(kPendingEventCount), 64u);
    EXPECT_EQ(Word(kPendingEventQueue), 64u); // ids -16, 1..63 went first
    EXPECT_EQ(ctx.eax, 0x1234u);
}

// A level wins over events: mode 0, the level word, and no playback (the
// next fetch is the game's own).
TEST_F(BootOptions, ALevelStartsWithoutEvents) {
    LayOutStory();
    CommandLineStartLevel = 3;
    CommandLineEventIds = {12};
    std::string log;
    EXPECT_EQ(Start(kStartStateTitle, &log), kStartStateDirect);
    EXPECT_EQ(log.find("--event"), std::string::npos) << log;
    EXPECT_EQ(GuestLoad<int32_t>(GuestMemoryBase, kGuestGameModeAddress), kGameModeLevel);
    EXPECT_EQ(Word(kStartLevelWord), 3u);
    EXPECT_TRUE(Fetch().empty());
    EXPECT_EQ(fetchEax, 0u); // the demo's own fetch
}

// The direct start happens once, at the first call with state 4; without a
// request nothing happens at all.
TEST_F(BootOptions, TheDirectStartHappensOnceAndOnlyAtState4) {
    EXPECT_EQ(Start(kStartStateTitle), kStartStateTitle); // nothing asked for
    CommandLineStartLevel = 2;
    EXPECT_EQ(Start(3), 3u);
    EXPECT_EQ(Word(kStartLevelWord), 0x77u);
    EXPECT_EQ(Start(kStartStateTitle), kStartStateDirect);
    EXPECT_EQ(Word(kStartLevelWord), 2u);
    SetWord(kStartLevelWord, 0x77);
    EXPECT_EQ(Start(kStartStateTitle), kStartStateTitle);
    EXPECT_EQ(Word(kStartLevelWord), 0x77u);
}

// The start-up fields of a direct start, and the on-demand object: made by
// guest 0x113B0 on a fresh context 8 bytes below the caller's stack when it
// is missing, then two of its fields set.
TEST_F(BootOptions, ADirectStartResetsTheFieldsAndPreparesTheObject) {
    std::memset(GuestMemoryBase + 0x0054DE00, 0xCC, 0x60);
    SetWord(kObject + 0x194, 0x11);
    SetWord(kObject + 0x198, 0x22);
    CommandLineStartLevel = 1;
    std::string log;
    Start(kStartStateTitle, &log);
    EXPECT_EQ(Byte(0x0054DE00), 0xCC);
    EXPECT_EQ(Byte(0x0054DE01), 1);
    EXPECT_EQ(Byte(0x0054DE02), 0xCC);
    EXPECT_EQ(Byte(0x0054DE03), 0xCC);
    for (uint32_t a = 0x0054DE04; a < 0x0054DE54; ++a) EXPECT_EQ(Byte(a), 0) << std::hex << a;
    EXPECT_EQ(GuestLoad<uint16_t>(GuestMemoryBase, 0x0054DE54), 0);
    EXPECT_EQ(Byte(0x0054DE56), 0);
    EXPECT_EQ(Byte(0x0054DE57), 0xCC);
    EXPECT_EQ(Word(0x0054DE58), 5u);
    EXPECT_EQ(Byte(0x0054DE5C), 0xCC);
    EXPECT_EQ(Word(kObject + 0x194), 0u);
    EXPECT_EQ(Word(kObject + 0x198), 1u);
    EXPECT_EQ(log.find("Making the direct-start object"), std::string::npos) << log; // it was there

    ResetBootOptionState();
    SetWord(kDemandObjectPointer, 0);
    Start(kStartStateTitle, &log);
    const uint32_t caller = kStackTop - 4 - 4; // the entry's esp: argument and return slot below the top
    const std::string made = fmt::format("[Demo] Making the direct-start object (esp 0x{:08X})\n", caller - 8 - 4);
    EXPECT_NE(log.find(made), std::string::npos) << log;
    const uint32_t object = Word(kDemandObjectPointer);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(Word(object + 0x194), 0u);
    EXPECT_EQ(Word(object + 0x198), 1u);
}

// ------------------------------------------------------------------ lives

TEST_F(BootOptions, LivesFollowTheChangeClampedAndTheCodeKeepsThem) {
    constexpr uint32_t kStamp = 0x00C0FFEE, kUnwritten = 0xAAAAAAAA;
    struct Case {
        bool code;
        int32_t lives, change;
        uint32_t eax;
        bool written;
        uint32_t edx;
    } cases[] = {
        {true, 3, -1, 3, false, 0xEDED}, // the code turns a loss into no change: nothing written
        {true, 10, 150, 99, true, 160},
        {false, 5, -20, 0, true, uint32_t(-15)},
        {false, 7, 0, 7, false, 0xEDED},
        {true, 7, 0, 7, false, 0xEDED},
        {false, 98, 1, 99, true, 99},
        {false, 3, -1, 2, true, 2},
        {false, 10, 0x7FFFFFFF, 99, true, uint32_t(10 + 0x7FFFFFFFu)},
    };
    SetWord(kLivesStampWord, kStamp);
    for (const Case& c : cases) {
        ScopedSetting code(Config::InfiniteLives, c.code);
        SetWord(kLives, static_cast<uint32_t>(c.lives));
        SetWord(kLives + 4, kUnwritten);
        uint32_t slot = 0;
        X86Context after =
            CallGuestEntry(&ApplyInfiniteLives, {static_cast<uint32_t>(c.change)}, kStackTop, kLives, 0xEDED, 0, &slot);
        SCOPED_TRACE(testing::Message() << c.code << " " << c.lives << " " << c.change);
        EXPECT_EQ(after.eax, c.eax);
        EXPECT_EQ(after.edx, c.edx);
        EXPECT_EQ(after.esp, slot + 8);
        EXPECT_EQ(Word(kLives), c.written ? c.eax : static_cast<uint32_t>(c.lives));
        EXPECT_EQ(Word(kLives + 4), c.written ? kStamp : kUnwritten);
        // The code rewrites a loss on the game's stack.
        EXPECT_EQ(static_cast<int32_t>(Word(slot + 4)), c.code && c.change < 0 ? 0 : c.change);
    }
}

// ------------------------------------------------------------- quick boot

class QuickBoot : public BootOptions {
protected:
    void SetUp() override {
        BootOptions::SetUp();
        SetWord(kOwner + kBootOwnerSequenceOffset, kSequence);
        SetWord(kSequenceWord, kSequenceOpening);
    }
    // One boot step through the owner; returns the log.
    std::string Step() {
        uint32_t slot = 0;
        X86Context after {};
        std::string log =
            CaptureLog([&] { after = CallGuestEntry(&ApplyQuickBoot, {}, kStackTop, kOwner, 0, 0, &slot); });
        EXPECT_EQ(after.esp, slot + 4);
        EXPECT_EQ(after.ecx, kSequence);
        return log;
    }
    uint32_t State() const { return Word(kSequence + kBootSequenceStateOffset); }
    void SetState(uint32_t s) const { SetWord(kSequence + kBootSequenceStateOffset, s); }
};

// Quick boot skips the logos once: the sequence's state jumps to 3, the
// opening gives way to the title, and the movie player is marked. A later
// pass through the boot shows its logos.
TEST_F(QuickBoot, SkipsTheLogosOnce) {
    for (bool fromCommandLine : {true, false}) {
        SCOPED_TRACE(fromCommandLine ? "--quickboot" : "QuickBoot");
        ResetBootOptionState();
        CommandLineQuickBoot = fromCommandLine;
        ScopedSetting code(Config::QuickBoot, !fromCommandLine);
        SetState(0);
        SetWord(kSequenceWord, kSequenceOpening);
        SetWord(kMovie + 12, 0xF0);
        EXPECT_EQ(Step(), "");
        EXPECT_EQ(State(), 3u);
        EXPECT_EQ(Word(kSequenceWord), kSequenceTitle);
        EXPECT_EQ(Byte(kMovie + 12), 0xF1);

        SetState(0);
        EXPECT_EQ(Step(), "[Demo] Logo 0\n");
        EXPECT_EQ(State(), 1u);
    }
}

// With the state already past the logos, quick boot leaves it, yet counts as
// applied; without the state at 3 the opening stays.
TEST_F(QuickBoot, AStateOf5IsKeptAndQuickBootCountsAsApplied) {
    CommandLineQuickBoot = true;
    SetState(5);
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(Word(kSequenceWord), kSequenceOpening);
    EXPECT_EQ(Byte(kMovie + 12), 0);
    SetState(0);
    EXPECT_EQ(Step(), "[Demo] Logo 0\n");
}

// Without quick boot the logos show one per step; the movie player is marked
// whenever the sequence is at the title.
TEST_F(QuickBoot, WithoutItTheLogosShowAndTheTitleMarksTheMoviePlayer) {
    EXPECT_EQ(Step(), "[Demo] Logo 0\n");
    EXPECT_EQ(Step(), "[Demo] Logo 1\n");
    EXPECT_EQ(Step(), "[Demo] Logo 2\n");
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Word(kSequenceWord), kSequenceOpening);
    EXPECT_EQ(Byte(kMovie + 12), 0);
    SetWord(kSequenceWord, kSequenceTitle);
    Step();
    EXPECT_EQ(Byte(kMovie + 12), 1);
}

// ---------------------------------------------------------------- the end

TEST_F(BootOptions, TheEndOfTheEventSequenceEndsPlayback) {
    LayOutStory();
    CommandLinePlayAllEvents = true;
    Start(kStartStateTitle);
    ASSERT_EQ(Fetch().size(), 64u);
    SetWord(kSequenceWord, kSequenceEventPlay);
    uint32_t slot = 0;
    std::string log = CaptureLog([&] {
        X86Context after = CallGuestEntry(&EndEventPlayback, {}, kStackTop, 0, 0, 0, &slot);
        EXPECT_EQ(after.esp, slot + 4);
    });
    EXPECT_EQ(log, "[Demo] Event sequence ended\n");
    EXPECT_EQ(Word(kSequenceWord), kSequenceTitle);
    EXPECT_TRUE(Refill().empty()); // the rest of the list is gone

    // Not playing: the sequence stays.
    SetWord(kSequenceWord, kSequenceEventPlay);
    CallGuestEntry(&EndEventPlayback, {}, kStackTop);
    EXPECT_EQ(Word(kSequenceWord), kSequenceEventPlay);
}

TEST_F(BootOptions, ReturnTrueSucceedsAndPopsItsReturn) {
    uint32_t slot = 0;
    X86Context after = CallGuestEntry(&ReturnTrue, {5, 6}, kStackTop, 0, 0, 0x12345678, &slot);
    EXPECT_EQ(after.eax, 1u);
    EXPECT_EQ(after.esp, slot + 4);
}

} // namespace
