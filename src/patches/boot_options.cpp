/*
 * Applies the start options by hooking the game's lives, boot and story-event routines. For event
 * playback, StartLevelOrEventPlayback builds the list and arms the first batch, and
 * FeedEventPlaybackBatch hands that batch over in place of the game's fetch.
 * RefillEventPlaybackBatch then adds further batches whenever the queue is empty, and
 * EndEventPlayback drops the list and leads back to the title. These steps share one
 * BootOptionState, whose index must never pass the end of the list.
 */
#include "patches/boot_options.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

constexpr int32_t kMaxLives = 99;

// Start-up fields the game sets for a direct start.
constexpr uint32_t kStartFieldsCleared = 0x0054DE04; // 80 bytes
constexpr uint32_t kStartFieldsClearedSize = 80;
constexpr uint32_t kStartFlagByte = 0x0054DE01;  // 1
constexpr uint32_t kStartWord = 0x0054DE54;      // u16 0
constexpr uint32_t kStartByte = 0x0054DE56;      // 0
constexpr uint32_t kStartStateWord = 0x0054DE58; // u32 5
constexpr uint32_t kStartStateValue = 5;
constexpr uint32_t kDemandObjectField0 = 0x194; // 0
constexpr uint32_t kDemandObjectField1 = 0x198; // 1
// The fresh call that makes the object starts this far below the caller's esp.
constexpr uint32_t kDemandObjectCallDepth = 8;

// One story event as the game queues it.
struct PlaybackEntry {
    uint32_t id;
    uint32_t parameter;
};
// Entries are copied byte for byte into the game's queue, so the size and the field order have to
// match what the game reads.
static_assert(sizeof(PlaybackEntry) == 8);

// The unit's host state; all of it is reached only from the game-loop thread.
struct BootOptionState {
    bool quickBootApplied = false;
    bool directStartDone = false; // never cleared
    std::vector<PlaybackEntry> playbackList;
    uint64_t playbackIndex = 0; // entries already handed to the game
    bool batchArmed = false;    // the next event fetch takes the first batch
    // Set from the building of the list until EndEventPlayback, which does nothing beyond the
    // game's routine without it.
    bool playbackActive = false;
};

BootOptionState& State() {
    static BootOptionState state;
    return state;
}

bool QuickBootRequested() {
    return CommandLineQuickBoot || Config::QuickBoot.ReadValue();
}

// Every distinct event of the game's story-event table, ascending by id
// (signed); of several records with one id the first met wins.
std::vector<PlaybackEntry> CollectPlayableEvents(const uint8_t* base) {
    std::vector<PlaybackEntry> events;
    for (uint32_t row = 0; row < kStoryEventRows; ++row) {
        for (uint32_t slot = 0; slot < kStoryEventsPerRow; ++slot) {
            const uint32_t record = GuestLoad<uint32_t>(base, kStoryEventTable + row * kStoryEventRowSize + 4 * slot);
            // A zero pointer marks an empty slot. Any other points at a record that begins with
            // the id and the parameter.
            if (record == 0) continue;
            const PlaybackEntry entry {GuestLoad<uint32_t>(base, record), GuestLoad<uint32_t>(base, record + 4)};
            const bool known =
                std::any_of(events.begin(), events.end(), [&](const PlaybackEntry& e) { return e.id == entry.id; });
            if (!known) events.push_back(entry);
        }
    }
    std::sort(events.begin(), events.end(), [](const PlaybackEntry& a, const PlaybackEntry& b) {
        // The ids are held unsigned but compared as signed, so 0xFFFFFFFF (-1) sorts before 1.
        return static_cast<int32_t>(a.id) < static_cast<int32_t>(b.id);
    });
    return events;
}

void BuildPlaybackList(const uint8_t* base) {
    BootOptionState& state = State();
    const std::vector<PlaybackEntry> playable = CollectPlayableEvents(base);
    state.playbackList.clear();
    state.playbackIndex = 0;
    if (CommandLinePlayAllEvents) {
        state.playbackList = playable;
    } else {
        // Keeps the order and the repeats of the command line: 5, 3, 5 plays event 5 twice. Only
        // the play-all list is sorted and free of duplicates.
        for (int32_t requested : CommandLineEventIds) {
            auto it = std::find_if(playable.begin(), playable.end(),
                                   [&](const PlaybackEntry& e) { return e.id == static_cast<uint32_t>(requested); });
            if (it == playable.end()) {
                LogWarning("*", "Event {} is not a playable story event, skipping it.", requested);
                continue;
            }
            state.playbackList.push_back(*it);
        }
    }
    // Armed even if every requested id was skipped; the first fetch then delivers a batch of zero
    // entries.
    state.batchArmed = true;
    state.playbackActive = true;
    LogInfo("*", "--event: starting playback");
}

// Hands the game the next batch (up to 64 entries) in its pending-event queue.
void DeliverNextBatch(uint8_t* base) {
    BootOptionState& state = State();
    // Cannot go below zero, because the index grows only by `n`, which is capped at what is left.
    // A list of 150 goes out as 64, 64 and 22.
    const uint64_t left = state.playbackList.size() - state.playbackIndex;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(kPendingEventCapacity, left));
    // An empty list hands over no entries (and has no data to copy from).
    if (n != 0)
        std::memcpy(base + kPendingEventQueue, state.playbackList.data() + state.playbackIndex,
                    n * sizeof(PlaybackEntry));
    // Replaces the count, and the copy starts at the front of the queue, so entries still waiting
    // would be overwritten.
    GuestStore<uint32_t>(base, kPendingEventCount, n);
    state.playbackIndex += n;
}

// The game's start-up fields for a direct start, and the object it needs.
void PrepareDirectStart(X86Context& ctx, uint8_t* base) {
    // Clears 0x54DE04 up to and including 0x54DE53. The four fields set next lie outside that
    // range, so the clearing does not undo them.
    std::memset(base + kStartFieldsCleared, 0, kStartFieldsClearedSize);
    GuestStore<uint8_t>(base, kStartFlagByte, 1);
    GuestStore<uint16_t>(base, kStartWord, 0);
    GuestStore<uint8_t>(base, kStartByte, 0);
    GuestStore<uint32_t>(base, kStartStateWord, kStartStateValue);

    uint32_t object = GuestLoad<uint32_t>(base, kDemandObjectPointer);
    // An object that already exists is reused and only has its two fields set again. If the call
    // returns 0, the pointer stays 0 and the fields are skipped.
    if (object == 0) {
        object = CallGuestFunctionAt(ctx, base, ctx.esp - kDemandObjectCallDepth, &sub_0x000113B0, {});
        GuestStore<uint32_t>(base, kDemandObjectPointer, object);
    }
    if (object != 0) {
        GuestStore<uint32_t>(base, object + kDemandObjectField0, 0);
        GuestStore<uint32_t>(base, object + kDemandObjectField1, 1);
    }
}

} // namespace

void ApplyInfiniteLives(X86Context& ctx, uint8_t* base) {
    int32_t change = static_cast<int32_t>(GuestArg(ctx, base, 0));
    if (Config::InfiniteLives.ReadValue() && change < 0) {
        change = 0;
        // The argument on the guest stack is changed too, so that it agrees with the change
        // applied here.
        GuestStore<int32_t>(base, ctx.esp + 4, 0);
    }
    const uint32_t record = ctx.ecx;
    const int32_t lives = GuestLoad<int32_t>(base, record);
    // A change of zero returns the current count as it is, without clamping it or writing the
    // record's second word.
    if (change == 0) {
        ctx.eax = static_cast<uint32_t>(lives);
    } else {
        // The sum is taken without 32-bit overflow, so a huge gain cannot
        // wrap round to no lives.
        const int64_t sum = int64_t(lives) + change;
        // edx gets the sum before clamping, eax the stored count. With 98 lives and a gain of 5,
        // edx is 103 and eax is 99.
        ctx.edx = static_cast<uint32_t>(sum);
        const auto stored = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, kMaxLives));
        GuestStore<int32_t>(base, record, stored);
        GuestStore<uint32_t>(base, record + 4, GuestLoad<uint32_t>(base, kLivesStampWord));
        ctx.eax = static_cast<uint32_t>(stored);
    }
    GuestReturnStdcall(ctx, 1);
}

void ApplyQuickBoot(X86Context& ctx, uint8_t* base) {
    BootOptionState& state = State();
    const bool quick = QuickBootRequested();
    const uint32_t sequence = GuestLoad<uint32_t>(base, ctx.ecx + kBootOwnerSequenceOffset);
    const uint32_t stateWord = sequence + kBootSequenceStateOffset;
    if (quick && !state.quickBootApplied) {
        // Only moves the boot state forward: 0, 1 and 2 become 3, while a later state is left
        // alone. The flag is set in either case, so this is tried just once.
        if (GuestLoad<uint32_t>(base, stateWord) <= 2) GuestStore<uint32_t>(base, stateWord, 3);
        state.quickBootApplied = true;
    }
    // The routine called next takes its object in ecx, which until now held the owner of the
    // sequence.
    ctx.ecx = sequence;
    sub_0x0029E960(ctx, base);

    const uint32_t sequenceState = GuestLoad<uint32_t>(base, kSequenceStatePointer);
    // Tested after the routine has run, since that call can change both the boot state and the
    // sequence state.
    if (quick && GuestLoad<uint32_t>(base, stateWord) == 3 && sequenceState != 0 &&
        GuestLoad<uint32_t>(base, sequenceState) == kSequenceOpening)
        GuestStore<uint32_t>(base, sequenceState, kSequenceTitle);
    const uint32_t moviePlayer = GuestLoad<uint32_t>(base, kMoviePlayerPointer);
    // Not tied to quick boot: bit 0 of the player's flags is set whenever the sequence is at the
    // title, and the other bits are kept.
    if (sequenceState != 0 && moviePlayer != 0 && GuestLoad<uint32_t>(base, sequenceState) == kSequenceTitle) {
        const uint32_t flags = moviePlayer + kMoviePlayerFlagsOffset;
        GuestStore<uint8_t>(base, flags, GuestLoad<uint8_t>(base, flags) | 1);
    }
}

void StartLevelOrEventPlayback(X86Context& ctx, uint8_t* base) {
    BootOptionState& state = State();
    const bool requested = CommandLineStartLevel != -1 || !CommandLineEventIds.empty() || CommandLinePlayAllEvents;
    // Only the first arrival at the title is redirected, so a later return to the title behaves as
    // usual.
    if (!state.directStartDone && requested && GuestArg(ctx, base, 0) == kStartStateTitle) {
        state.directStartDone = true;
        // Overwrites the first argument in the guest stack, which makes the game's routine below
        // start in the direct state.
        GuestStore<uint32_t>(base, ctx.esp + 4, kStartStateDirect);
        // A start level wins over events if both were given; -1 means that none was.
        if (CommandLineStartLevel != -1) {
            GuestStore<int32_t>(base, kGuestGameModeAddress, kGameModeLevel);
            GuestStore<int32_t>(base, kStartLevelWord, CommandLineStartLevel);
        } else {
            GuestStore<int32_t>(base, kGuestGameModeAddress, kGameModeStoryEvents);
            BuildPlaybackList(base);
        }
        PrepareDirectStart(ctx, base);
    }
    sub_0x0005C5E0(ctx, base);
}

void FeedEventPlaybackBatch(X86Context& ctx, uint8_t* base) {
    BootOptionState& state = State();
    if (!state.batchArmed) {
        sub_0x0023BF90(ctx, base);
        return;
    }
    // Disarmed before delivery, so the next fetch goes to the game's own routine again.
    state.batchArmed = false;
    GuestStore<int32_t>(base, kGuestGameModeAddress, kGameModeEventPlayback);
    DeliverNextBatch(base);
    // This path does not run the game's routine, so it sets the return value and performs the
    // guest return itself.
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}

void TopUpEventPlaybackQueue(X86Context&, uint8_t* base) {
    BootOptionState& state = State();
    // Waits for an empty queue because a delivery overwrites it from the front. Without a playback
    // the list is empty and the index is 0, so nothing happens.
    if (state.playbackIndex < state.playbackList.size() && GuestLoad<uint32_t>(base, kPendingEventCount) == 0)
        DeliverNextBatch(base);
}

void RefillEventPlaybackBatch(X86Context& ctx, uint8_t* base) {
    sub_0x0023C410(ctx, base);
    TopUpEventPlaybackQueue(ctx, base);
}

void EndEventPlayback(X86Context& ctx, uint8_t* base) {
    sub_0x0028C180(ctx, base);
    BootOptionState& state = State();
    if (!state.playbackActive) return;
    state.playbackActive = false;
    state.playbackList.clear();
    state.playbackIndex = 0;
    const uint32_t sequenceState = GuestLoad<uint32_t>(base, kSequenceStatePointer);
    // Goes to the title only if the sequence is still in event play once the game's routine has
    // finished.
    if (sequenceState != 0 && GuestLoad<uint32_t>(base, sequenceState) == kSequenceEventPlay)
        GuestStore<uint32_t>(base, sequenceState, kSequenceTitle);
}

// Sets all of eax, not just al. The return leaves any arguments on the guest stack, so it suits
// only routines that do not remove their own.
void ReturnTrue(X86Context& ctx, uint8_t*) {
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}

// Also clears directStartDone, so a direct start can happen again in the same process.
void ResetBootOptionState() {
    State() = BootOptionState {};
}

// ApplyQuickBoot stands in for 0x29EA60 but calls a different routine, 0x29E960. The start, refill
// and end hooks call the game's routine of their own address.
TW_GUEST_FUNCTION(0x0022D120, ApplyInfiniteLives)
TW_GUEST_FUNCTION(0x0029EA60, ApplyQuickBoot)
TW_GUEST_FUNCTION(0x0005C5E0, StartLevelOrEventPlayback)
TW_GUEST_FUNCTION(0x0023BF90, FeedEventPlaybackBatch)
TW_GUEST_FUNCTION(0x0023C410, RefillEventPlaybackBatch)
TW_GUEST_FUNCTION(0x0028C180, EndEventPlayback)
TW_GUEST_FUNCTION(0x0013D170, ReturnTrue)
TW_GUEST_FUNCTION(0x002B0164, ReturnTrue)
TW_GUEST_FUNCTION(0x002B035E, ReturnTrue)
TW_GUEST_FUNCTION(0x0033247A, ReturnTrue)
TW_GUEST_FUNCTION(0x003324DF, ReturnTrue)
TW_GUEST_FUNCTION(0x0033254A, ReturnTrue)
TW_GUEST_FUNCTION(0x003325BA, ReturnTrue)
TW_GUEST_FUNCTION(0x0037E192, ReturnTrue)
TW_GUEST_FUNCTION(0x00381A1D, ReturnTrue)
TW_GUEST_FUNCTION(0x00382004, ReturnTrue)
TW_GUEST_FUNCTION(0x00382038, ReturnTrue)
TW_GUEST_FUNCTION(0x00382880, ReturnTrue)
TW_GUEST_FUNCTION(0x00383D73, ReturnTrue)
TW_GUEST_FUNCTION(0x003883CB, ReturnTrue)
TW_GUEST_FUNCTION(0x00388434, ReturnTrue)
