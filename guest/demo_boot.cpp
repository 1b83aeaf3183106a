/*
 * Plays the demo's start and story by writing state words into guest memory and calling the game's
 * routines by guest address. SetUpDemoBoot has to run first, because RunDemoBoot and the routines
 * it calls read the words laid out there. RunDemoBoot then goes through logos, title, lives
 * changes and game start; a direct start with a nonzero mode sets the story progress word.
 * StepDemoStory acts on that word once per frame, fetching, playing and ending the story. The
 * routines at the bottom are the bodies registered for the guest addresses, and they share state
 * with the callers only through the context and guest memory.
 */
#include "guest/demo_boot.h"

#include <cstring>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace demo;

namespace {

constexpr int32_t kStartLives = 3;
// Plain addition from 3 lives would give 2, 152, -48 and -48, so the list goes far up, far below
// zero, and ends with a change of nothing.
constexpr int32_t kLivesChanges[] = {-1, 150, -200, 0};
constexpr uint32_t kLivesStampValue = 0x00005354;
constexpr uint32_t kHoleEvery = 5;          // every fifth slot of the table stays empty
constexpr uint32_t kSecondRecordEvery = 13; // a second record of an earlier id after every thirteenth
// The gap must stay below kSecondRecordEvery, or the first second record would name an id that has
// not been laid out yet.
constexpr uint32_t kSecondRecordIdGap = 5;  // that earlier id: this much higher (laid out before)
constexpr uint32_t kParameterPerId = 100;
constexpr uint32_t kDemandObjectFields = 0x194; // two words the direct start sets
// Bounds the boot loop, so that it ends even if the step routine stops advancing the state.
constexpr uint32_t kMaxBootSteps = 8;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void SetWord(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}

// Lays the story's records into the table's slots, skipping every fifth.
class StoryTableWriter {
public:
    explicit StoryTableWriter(uint8_t* base) : base_(base) {}
    void Add(uint32_t id, uint32_t parameter) {
        // Cells 4, 9, 14 and so on are passed over without a write, so they keep what guest memory
        // held. Ten records therefore take cells 0-3, 5-8, 10 and 11.
        if (cell_ % kHoleEvery == kHoleEvery - 1) ++cell_;
        // Records are packed 8 bytes apart without holes; only the table cells that point to them
        // skip. The tenth record lies at offset 72 but is pointed to from cell 11.
        const uint32_t record = kStoryEventRecords + 8 * records_++;
        SetWord(base_, record, id);
        SetWord(base_, record + 4, parameter);
        const uint32_t row = cell_ / kStoryEventsPerRow, slot = cell_ % kStoryEventsPerRow;
        SetWord(base_, kStoryEventTable + row * kStoryEventRowSize + 4 * slot, record);
        ++cell_;
    }

private:
    uint8_t* base_;
    uint32_t cell_ = 0;
    uint32_t records_ = 0;
};

// Writing kStoryOver last moves StepDemoStory to its default case, so the end routine is called
// once per story.
void EndStory(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, kEventSequenceEndRoutine, {}, GuestConvention::Cdecl);
    SetWord(base, kStoryProgress, kStoryOver);
    LogInfo("Demo", "Story over after {} events, sequence {}", Word(base, kStoryEventsPlayed),
            Word(base, kSequenceState));
}

// The game's event step: the dequeue with the playback top-up compiled in
// after it.
void sub_0x00237460(X86Context& ctx, uint8_t* base) {
    CallGuestInPlace(ctx, base, &sub_0x0023C410, {}, GuestConvention::Cdecl);
    // Has to follow the dequeue, so that the top-up sees the queue with the played event already
    // removed.
    TopUpEventPlaybackQueue(ctx, base);
    GuestReturnCdecl(ctx);
}

} // namespace

void SetUpDemoBoot(uint8_t* base) {
    StoryTableWriter table(base);
    uint32_t seconds = 0;
    for (uint32_t k = 0; k < kStoryEventCount; ++k) {
        // Ids run downwards from kStoryEventCount to 1, so table order is the reverse of id order.
        const uint32_t id = kStoryEventCount - k;
        table.Add(id, id * kParameterPerId);
        // The first time is at k = 12, where the id is the count less 12. Adding 5 names the count
        // less 7, which was laid out at k = 7 and now has two records with different parameters.
        if ((k + 1) % kSecondRecordEvery == 0 && seconds < kStoryEventSecondRecords) {
            table.Add(id + kSecondRecordIdGap, kStoryEventSecondParameter);
            ++seconds;
        }
    }
    SetWord(base, kOtherRecord, kOtherRecordId);
    for (uint32_t row = 0; row < kStoryEventRows; ++row) {
        // A row is wider than its event slots. The words after them all point to one unrelated
        // record, so code that reads past kStoryEventsPerRow meets kOtherRecordId instead of a
        // story event.
        for (uint32_t word = kStoryEventsPerRow; word < kStoryEventRowSize / 4; ++word)
            SetWord(base, kStoryEventTable + row * kStoryEventRowSize + 4 * word, kOtherRecord);
    }

    // The owner's second word holds the sequence's address; the owner's step needs it to forward
    // to the sequence.
    SetWord(base, kBootOwner + 4, kBootSequence);
    SetWord(base, kBootSequence + kBootSequenceStateOffset, 0);
    SetWord(base, kSequenceStatePointer, kSequenceState);
    SetWord(base, kSequenceState, kSequenceOpening);
    SetWord(base, kMoviePlayerPointer, kMoviePlayer);
    SetWord(base, kLivesRecord, kStartLives);
    SetWord(base, kLivesStamp, kLivesStampValue);
}

void RunDemoBoot(X86Context& ctx, uint8_t* base) {
    for (uint32_t step = 0;
         step < kMaxBootSteps && Word(base, kBootSequence + kBootSequenceStateOffset) < kBootStateLogosDone; ++step) {
        // Set again on every pass, since the called routine may leave another value in ecx.
        ctx.ecx = kBootOwner;
        CallGuestFromGuest(ctx, base, kBootStepRoutine, {}, GuestConvention::Stdcall);
    }
    // The word is moved on only if it still says opening, so a state set during the logo steps is
    // kept.
    if (Word(base, kSequenceState) == kSequenceOpening) {
        LogInfo("Demo", "Opening");
        SetWord(base, kSequenceState, kSequenceTitle);
    }
    LogInfo("Demo", "Title screen");

    const uint32_t answer = CallGuestFromGuest(ctx, base, kSuccessRoutine, {}, GuestConvention::Cdecl);
    LogInfo("Demo", "Memory unit check answered {}", answer);

    for (int32_t change : kLivesChanges) {
        ctx.ecx = kLivesRecord;
        const auto lives = static_cast<int32_t>(CallGuestFromGuest(
            ctx, base, kLivesChangeRoutine, {static_cast<uint32_t>(change)}, GuestConvention::Stdcall));
        LogInfo("Demo", "Lives {:+}: {}", change, lives);
    }

    // The call passes the title state, yet the routine also handles kStartStateDirect, so the
    // value it reads from its argument decides which start happens.
    CallGuestFromGuest(ctx, base, kGameStartRoutine, {kStartStateTitle}, GuestConvention::Stdcall);
}

void StepDemoStory(X86Context& ctx, uint8_t* base, uint32_t frame) {
    switch (Word(base, kStoryProgress)) {
    case kStoryToFetch: {
        CallGuestFromGuest(ctx, base, kEventFetchRoutine, {}, GuestConvention::Cdecl);
        const uint32_t count = Word(base, kPendingEventCount);
        LogInfo("Demo", "Story batch of {}", count);
        SetWord(base, kStoryProgress, kStoryPlaying);
        // Must come after the write of kStoryPlaying, because EndStory replaces that with
        // kStoryOver. An empty first batch thus ends the story in the same frame.
        if (count == 0) EndStory(ctx, base);
        break;
    }
    case kStoryPlaying: {
        const uint32_t before = Word(base, kPendingEventCount);
        // Odd frames call the dequeue itself and even frames the event step that contains it, so
        // both ways of playing an event are used in turn.
        const uint32_t routine = frame % 2 ? kEventDequeueRoutine : kEventStepRoutine;
        CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Cdecl);
        const uint32_t after = Word(base, kPendingEventCount);
        // A dequeue alone lowers the count by one, say from 8 to 7. A count that did not fall, say
        // from 1 to 6, means new events were added during the call, which is logged as a new
        // batch.
        if (after >= before) LogInfo("Demo", "Story batch of {}", after);
        if (after == 0) EndStory(ctx, base);
        break;
    }
    default: break;
    }
}

// The boot sequence's step (this-call on the sequence): one logo per step
// while its state is below 3.
void sub_0x0029E960(X86Context& ctx, uint8_t* base) {
    const uint32_t stateWord = ctx.ecx + kBootSequenceStateOffset;
    const uint32_t state = Word(base, stateWord);
    // States 0, 1 and 2 each log a logo and move on by one; at 3 the step changes nothing, so
    // further calls do no harm.
    if (state < kBootStateLogosDone) {
        LogInfo("Demo", "Logo {}", state);
        SetWord(base, stateWord, state + 1);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0029E960, sub_0x0029E960)

// The game start (stdcall, the state number): the title menu, or at state 5
// the direct start the mode word asks for.
void sub_0x0005C5E0(X86Context& ctx, uint8_t* base) {
    const uint32_t state = GuestArg(ctx, base, 0);
    if (state == kStartStateDirect) {
        // The pointer must already lead to an object when state 5 arrives. One fresh from
        // sub_0x000113B0 would log its fields as 43690 and 48059, which shows that nobody has set
        // them.
        const uint32_t object = Word(base, kDemandObjectPointer);
        LogInfo("Demo", "Direct start object 0x{:08X}: {} {}", object, Word(base, object + kDemandObjectFields),
                Word(base, object + kDemandObjectFields + 4));
        const auto mode = GuestLoad<int32_t>(base, kGameMode);
        if (mode == 0) {
            LogInfo("Demo", "Starting level {}", GuestLoad<int32_t>(base, kStartLevelWord));
        } else {
            LogInfo("Demo", "Starting the story events (mode {})", mode);
            // Only a nonzero mode arms the story; with mode 0 the progress word is left alone.
            SetWord(base, kSequenceState, kSequenceEventPlay);
            SetWord(base, kStoryProgress, kStoryToFetch);
        }
    } else {
        LogInfo("Demo", "Title menu (start state {})", state);
    }
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0005C5E0, sub_0x0005C5E0)

// Makes the object a direct start needs (cdecl, no arguments); its two
// fields hold values of its own until the start sets them.
void sub_0x000113B0(X86Context& ctx, uint8_t* base) {
    LogInfo("Demo", "Making the direct-start object (esp 0x{:08X})", ctx.esp);
    // The object always sits at the same guest address, so a second call returns the same one with
    // both fields reset.
    SetWord(base, kDemandObject + kDemandObjectFields, 0xAAAA);
    SetWord(base, kDemandObject + kDemandObjectFields + 4, 0xBBBB);
    ctx.eax = kDemandObject;
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x000113B0, sub_0x000113B0)

// The game's own event fetch: the demo has no events of its own to fetch.
void sub_0x0023BF90(X86Context& ctx, uint8_t*) {
    // The pending count is not touched here, and StepDemoStory goes by that count rather than by
    // eax.
    ctx.eax = 0;
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0023BF90, sub_0x0023BF90)

// The game's dequeue: plays the first pending event (eax 1), or nothing
// (eax 0).
void sub_0x0023C410(X86Context& ctx, uint8_t* base) {
    const uint32_t count = Word(base, kPendingEventCount);
    ctx.eax = 0;
    if (count != 0) {
        const uint32_t id = Word(base, kPendingEventQueue), parameter = Word(base, kPendingEventQueue + 4);
        // Source and target overlap once three or more events are pending, hence memmove. With 3
        // pending, 16 bytes move down by 8; with 1, nothing moves. The id and parameter must be
        // read before this, as the first entry is overwritten.
        std::memmove(base + kPendingEventQueue, base + kPendingEventQueue + 8, 8 * (count - 1));
        SetWord(base, kPendingEventCount, count - 1);
        SetWord(base, kStoryEventsPlayed, Word(base, kStoryEventsPlayed) + 1);
        LogInfo("Demo", "Story event {} (parameter {})", id, parameter);
        ctx.eax = 1;
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0023C410, sub_0x0023C410)

// The end of the game's event sequence.
void sub_0x0028C180(X86Context& ctx, uint8_t*) {
    LogInfo("Demo", "Event sequence ended");
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0028C180, sub_0x0028C180)

TW_TRANSLATED_FUNCTION(0x00237460, sub_0x00237460)
