// The boot options: --quickboot and the QuickBoot code skip the start-up
// logos, --level starts a level directly, --event plays the game's story
// events one after another (all of them, or a given list), and the
// InfiniteLives code keeps the lives counter from falling. A shared stub
// makes 15 game routines report success.
//
// Every entry has the guest-call shape and is listed in GuestFunctionTable
// under the address beside it. The game calls them from its game-loop thread
// in sequence, so their host state has no lock.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// --------------------------------------------------------------- game data

constexpr uint32_t kStoryEventTable = 0x00519C14; // 65 rows of 68 bytes
constexpr uint32_t kStoryEventRows = 65;
constexpr uint32_t kStoryEventRowSize = 68;
constexpr uint32_t kStoryEventsPerRow = 14; // the first 14 words of a row: record pointers, 0 = empty
// A record: u32 event id, u32 parameter (the same two words as a queue entry).
constexpr uint32_t kPendingEventQueue = 0x0054C934; // 64 entries {u32 id, u32 parameter}
constexpr uint32_t kPendingEventCapacity = 64;
constexpr uint32_t kPendingEventCount = 0x0054CB34;    // u32
constexpr uint32_t kStartLevelWord = 0x0054C910;       // u32
constexpr uint32_t kSequenceStatePointer = 0x0054BA10; // u32: guest pointer to the sequence-state word
constexpr uint32_t kMoviePlayerPointer = 0x00541808;   // u32: guest pointer to the movie player
constexpr uint32_t kMoviePlayerFlagsOffset = 12;       // bit 0: set once the sequence is at the title
constexpr uint32_t kDemandObjectPointer = 0x005356F0;  // u32: object made on demand by guest routine 0x113B0
constexpr uint32_t kLivesStampWord = 0x0054DDC0;       // u32 copied into a lives record at each change
// A boot sequence object: its state word (0-2: logos, 3: past them).
constexpr uint32_t kBootSequenceStateOffset = 0x64;
constexpr uint32_t kBootOwnerSequenceOffset = 4; // in the owner: the boot sequence object

// Game mode words the options write (at kGuestGameModeAddress).
constexpr int32_t kGameModeLevel = 0;
constexpr int32_t kGameModeStoryEvents = 7;
constexpr int32_t kGameModeEventPlayback = -1;
// Sequence-state words.
constexpr uint32_t kSequenceOpening = 8;   // what quick boot skips
constexpr uint32_t kSequenceTitle = 1;     // where it goes instead
constexpr uint32_t kSequenceEventPlay = 4; // the event sequence; back to kSequenceTitle when playback ends
// The state argument of guest 0x5C5E0 at which a direct start happens, and
// the one it is changed to.
constexpr uint32_t kStartStateTitle = 4;
constexpr uint32_t kStartStateDirect = 5;

// ----------------------------------------------------------------- entries

// 0x22D120, member function: changes the lives record in ecx by the signed
// change at esp+4 (clamped to 0..99; with InfiniteLives a loss is no change);
// eax = the lives after the change; pops 8.
void ApplyInfiniteLives(X86Context& ctx, uint8_t* base);
// 0x29EA60, member function on the boot owner in ecx: with quick boot, skips
// the logos once, then runs the boot step (game routine 0x29E960).
void ApplyQuickBoot(X86Context& ctx, uint8_t* base);
// 0x5C5E0: at the first call with state 4 (esp+4) while --level or --event is
// given, prepares the direct start and changes the state to 5; then runs the
// game routine.
void StartLevelOrEventPlayback(X86Context& ctx, uint8_t* base);
// 0x23BF90: while a batch is armed, delivers the first playback batch into the
// game's pending-event queue (eax = 1, pops 4); otherwise the game routine.
void FeedEventPlaybackBatch(X86Context& ctx, uint8_t* base);
// 0x23C410: runs the game's dequeue, then tops the pending queue up with the
// next batch once it is empty.
void RefillEventPlaybackBatch(X86Context& ctx, uint8_t* base);
// 0x28C180: runs the end of the game's event sequence, then ends playback.
void EndEventPlayback(X86Context& ctx, uint8_t* base);
// The 15 routines that always succeed: eax = 1, pops 4.
void ReturnTrue(X86Context& ctx, uint8_t* base);

// The guest addresses ReturnTrue is listed under, ascending.
constexpr uint32_t kReturnTrueAddresses[] = {0x0013D170, 0x002B0164, 0x002B035E, 0x0033247A, 0x003324DF,
                                             0x0033254A, 0x003325BA, 0x0037E192, 0x00381A1D, 0x00382004,
                                             0x00382038, 0x00382880, 0x00383D73, 0x003883CB, 0x00388434};

// ------------------------------------------------------------ for tests

// Forgets what the boot options did this run (quick boot applied, the direct
// start, the playback list and its flags), as at start.
void ResetBootOptionState();
