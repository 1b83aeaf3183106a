/*
 * Runs optional gameplay changes and a correction for tilted players at chosen guest routines,
 * working on the guest registers and stack in X86Context. A hook either rewrites a stack argument
 * before calling the game's sub_ routine, or keeps ecx, lets the routine run and then changes
 * guest memory; a replacement does the work itself and must finish with the matching GuestReturn
 * call so that the guest stack stays balanced. For tilted players, two wrappers publish the
 * targeting object in CurrentTargetingObject while their routine runs, and the rotation hook reads
 * it when it is reached inside that time. Gauge filling keeps each pad's last button state between
 * passes, so that a held combination acts once.
 */
#include "patches/gameplay_codes.h"

#include <bit>
#include <cmath>
#include <iterator>

#include "base/log.h"
#include "config/config.h"
#include "input/input_state.h"
#include "patches/game_entries.h"
#include "patches/player_slots.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

// Edge memory for the gauge fills: a gauge fills on the pass where its combination goes from
// released to held. The arrays are updated only while at least one gauge setting is on and a pad
// is found.
bool ControlGaugeFillPressed[4] = {};
bool BlastGaugeFillPressed[4] = {};
uint32_t CurrentTargetingObject = 0;

namespace {

// The game controller records and a player's link to one.
constexpr uint32_t kControllerRecords = 0x00541A68;
// Four records of 44 bytes span 0x541A68 up to, but not including, 0x541B18; pad 2 is at 0x541A68
// + 88 = 0x541AC0.
constexpr uint32_t kControllerRecordSize = 44;
constexpr int kPadCount = 4;
constexpr uint32_t kPlayerControllerLink = 536;
constexpr uint32_t kLinkRecordWord = 16;
constexpr uint32_t kLinkPadWord = 20;
constexpr uint32_t kLeftTriggerBit = 0x1000;

// All stages.
constexpr uint32_t kStageFlagsOffset = 16; // 0x2A0790: the u32 flags at this + 16 + 4i

// Vacuuming.
constexpr uint32_t kVacuumNodeOwner = 52; // E = [ecx + 52]; the tree at [[E] + 8] + 12
constexpr uint32_t kVacuumTreeWord = 8;
constexpr uint32_t kVacuumTreeRoot = 12;
constexpr uint32_t kNodeFieldA = 28, kNodeFieldB = 32, kNodeChild = 36, kNodeSibling = 40;
// The depth limit bounds the recursion through child links. Sibling links are followed in a loop
// that does not raise the depth, so the node limit is what ends a cyclic sibling chain.
constexpr uint32_t kNodeTreeMaxDepth = 64;
constexpr uint32_t kNodeTreeMaxNodes = 65536;
LogOnce NodeLimitLog;

// The vacuum points: a burning enemy O (ebp) whose chain reaches the fire
// type, and the award routine.
constexpr uint32_t kVacuumKindOffset = 80;
constexpr uint32_t kVacuumKindBurning = 26;
constexpr uint32_t kVacuumStateOffset = 100;
constexpr uint32_t kVacuumStateEntry = 8;
constexpr uint32_t kVacuumEntryType = 0x001AA820;
constexpr uint32_t kVacuumDetailOffset = 4;
constexpr uint32_t kVacuumDetailType = 0x00466F6C;
constexpr uint32_t kVacuumDetailFlag = 80;
constexpr uint32_t kVacuumScoreOffset = 12; // edi + 12
constexpr uint32_t kAwardPointsRoutine = 0x0005C4D0;
constexpr uint32_t kAwardPointsKind = 27;

// The early target.
constexpr uint32_t kTargetSlot27 = 27 * 4;
constexpr uint32_t kTargetSearchRoutine = 0x000CE6C0;
constexpr uint32_t kTargetReleaseRoutine = 0x00012350;
constexpr uint32_t kTargetWord = 100, kTargetPreviousWord = 104;
// Two words of the found target hold object addresses, and each of those objects gets the three
// words listed below cleared.
constexpr uint32_t kTargetObjects[] = {8, 16};
constexpr uint32_t kTargetObjectFields[] = {8, 12, 16};

// The jump dash.
constexpr uint32_t kJumpPlayerOffset = 4;
// Counted from 0, so argument 1 lies at esp + 4 + 4 x 1 = esp + 8 on entry, just above the return
// address and the first argument.
constexpr uint32_t kJumpKindArgument = 1; // the second stack argument
constexpr uint32_t kJumpKindPlain = 8;
constexpr uint32_t kJumpKindDash = 6;

// The gauges: the current player object and its two gauges (s32 value and
// maximum); the player whose pad fills them is at [ecx + 40].
constexpr uint32_t kGaugeObjectWord = 0x0054963C;
constexpr uint32_t kControlGaugeValue = 0x70C, kControlGaugeMax = 0x710;
constexpr uint32_t kBlastGaugeValue = 0x718, kBlastGaugeMax = 0x71C;
constexpr uint32_t kGaugePlayerOffset = 40;
// Both combinations contain the bit 0x20, and both bits of a combination must be held. The blast
// combination also contains kLeftTriggerBit.
constexpr uint32_t kControlCombination = 0x2020;
constexpr uint32_t kBlastCombination = 0x1020;
constexpr uint32_t kGaugeRoutines[] = {0x00098570, 0x00098320, 0x000983A0, 0x000984B0, 0x00091530};

// The tilted player: its up vector, heading, position and 3x4 matrix, the
// game's matrix routines and the scratch offsets below the aligned stack.
constexpr uint32_t kUpVectorOffset = 232;
constexpr uint32_t kHeadingOffset = 20;
constexpr uint32_t kPositionOffset = 28;
constexpr uint32_t kMatrixOffset = 484;
// For an up vector of length 1 this is a lean of about 0.26 degrees; smaller leans count as
// upright and keep the game's own path.
constexpr float kUprightY = 0.99999f;
// Without this test an all-zero up vector would count as tilted, since its y of 0 is below
// kUprightY.
constexpr float kDegenerateLengthSquared = 0.5f;
constexpr uint32_t kQuaternionToMatrix = 0x0030FDB0; // cdecl (out 3x4, in quaternion)
constexpr uint32_t kInvertMatrix = 0x003100F0;       // this-call on a 3x4 matrix, (out)
constexpr uint32_t kTurnVector = 0x0030F010;         // cdecl (out, in, f32 angle)
// Distances below the 16-byte aligned stack address b. Each is a multiple of 16, so each slot is
// aligned too. From the bottom up: quaternion A at b - 1024, quaternion B at b - 1008, the vector
// at b - 992, a 48-byte matrix at b - 976 and its inverse from b - 928 to b - 880. Moving one slot
// means checking its neighbours in both tilted-player functions.
constexpr uint32_t kScratchA = 1024, kScratchMatrix = 976, kScratchInverse = 928, kScratchVector = 992,
                   kScratchB = 1008;
// 16 bytes below the lowest scratch slot: pushes grow downwards from here and so cannot overwrite
// the scratch values.
constexpr uint32_t kScratchStack = 1040; // fresh calls push below the scratch

struct Vector3 {
    float x, y, z;
};
Vector3 LoadVector(const uint8_t* base, uint32_t address) {
    return {GuestLoad<float>(base, address), GuestLoad<float>(base, address + 4), GuestLoad<float>(base, address + 8)};
}
void StoreVector(uint8_t* base, uint32_t address, const Vector3& v) {
    GuestStore<float>(base, address, v.x);
    GuestStore<float>(base, address + 4, v.y);
    GuestStore<float>(base, address + 8, v.z);
}
// The 3x4 matrix at `matrix` (row-major, translation in the fourth column)
// applied to v.
Vector3 TransformPoint(const uint8_t* base, uint32_t matrix, const Vector3& v) {
    // A row (1, 0, 0, 5) takes x = 2 to 1 x 2 + 5 = 7: the fourth column is added unscaled, so v
    // is treated as a point and not as a pure direction.
    float n[12];
    for (uint32_t i = 0; i < 12; ++i) n[i] = GuestLoad<float>(base, matrix + 4 * i);
    return {n[0] * v.x + n[1] * v.y + n[2] * v.z + n[3], n[4] * v.x + n[5] * v.y + n[6] * v.z + n[7],
            n[8] * v.x + n[9] * v.y + n[10] * v.z + n[11]};
}

bool IsPlayerObject(uint32_t object) {
    // Rejected before the search so that a slot holding 0 cannot make "no object" pass for a
    // player.
    if (object == 0) return false;
    for (uint32_t player : PlayerSlotObjects)
        if (player == object) return true;
    return false;
}

// A call on the host's behalf at `stackTop` (fresh registers: MXCSR 0x1F80,
// x87 control 0x37F, every x87 tag empty); an address without a host
// function is logged and answers 0.
uint32_t FreshCallAt(const X86Context& ctx, uint8_t* base, uint32_t stackTop, uint32_t address,
                     std::initializer_list<uint32_t> args, uint32_t thisPtr = 0) {
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) {
        LogError("*", "no host function for guest address 0x{:08X}", address);
        return 0;
    }
    return CallGuestFunctionAt(ctx, base, stackTop, fn, args, thisPtr);
}

// Copies the maximum into the value of the gauge at `valueOffset` of the
// current gauge object, when both exist and the maximum is positive.
void FillGauge(uint8_t* base, uint32_t valueOffset, uint32_t maxOffset) {
    // The object comes from a global guest word, not from the caller's ecx, so a fill acts on
    // whichever object is current there.
    const uint32_t object = GuestLoad<uint32_t>(base, kGaugeObjectWord);
    if (object == 0) return;
    const int32_t maximum = GuestLoad<int32_t>(base, object + maxOffset);
    if (maximum <= 0) return;
    GuestStore<int32_t>(base, object + valueOffset, maximum);
}

// Clears a node, recurses into its child and loops along its siblings. The running count goes in
// as `visited` and comes back as the result, so the limit covers the whole tree and not one
// branch: a root with one child and one sibling counts 1 at the root, 2 after the child and 3 at
// the sibling. Children at depth 64 are left alone without a log line.
uint32_t ZeroNodes(uint8_t* base, uint32_t node, uint32_t depth, uint32_t visited) {
    while (depth < kNodeTreeMaxDepth && node != 0) {
        if (visited >= kNodeTreeMaxNodes) {
            NodeLimitLog.Warning("*",
                                 "A vacuumed object's node tree has more than {} nodes (a cyclic chain?): "
                                 "the rest is left as it is",
                                 kNodeTreeMaxNodes);
            // Returning the full count makes each outer level stop as well, as soon as it has
            // another node to visit.
            return visited;
        }
        ++visited;
        GuestStore<uint32_t>(base, node + kNodeFieldA, 0);
        GuestStore<uint32_t>(base, node + kNodeFieldB, 0);
        visited = ZeroNodes(base, GuestLoad<uint32_t>(base, node + kNodeChild), depth + 1, visited);
        node = GuestLoad<uint32_t>(base, node + kNodeSibling);
    }
    return visited;
}

} // namespace

// ------------------------------------------------------------ shared helpers

int PlayerPad(const uint8_t* base, uint32_t player) {
    if (player == 0) return -1;
    const uint32_t link = GuestLoad<uint32_t>(base, player + kPlayerControllerLink);
    if (link == 0) return -1;
    const uint32_t record = GuestLoad<uint32_t>(base, link + kLinkRecordWord);
    uint32_t pad;
    // The address must lie in the table and exactly on a record start. 0x541AC0 is 88 bytes in,
    // and 88 / 44 gives pad 2; an address inside a record falls through to the link's own pad
    // word.
    if (record >= kControllerRecords && record < kControllerRecords + kControllerRecordSize * kPadCount &&
        (record - kControllerRecords) % kControllerRecordSize == 0)
        pad = (record - kControllerRecords) / kControllerRecordSize;
    else pad = GuestLoad<uint32_t>(base, link + kLinkPadWord);
    // The comparison is unsigned, so a pad word of 0xFFFFFFFF gives -1 like other values above 3.
    return pad < uint32_t(kPadCount) ? int(pad) : -1;
}

// The pad is used unchecked as a table index, so callers must first rule out the -1 that PlayerPad
// can return.
uint32_t PadHeldButtons(const uint8_t* base, int pad) {
    return GuestLoad<uint32_t>(base, kControllerRecords + kControllerRecordSize * uint32_t(pad));
}

// ----------------------------------------------------------------- the codes

void UnlockStagesThirdArgument(X86Context& ctx, uint8_t* base) {
    // On entry esp points at the return address, which puts the third argument at esp + 12. Only
    // its low byte is written and the other three keep their value. The write has to come before
    // the call, because the routine takes its argument from this slot.
    if (Config::AllStagesUnlocked.ReadValue()) GuestStore<uint8_t>(base, ctx.esp + 12, 0);
    sub_0x0028D950(ctx, base);
}

void UnlockStagesThirdArgumentB(X86Context& ctx, uint8_t* base) {
    if (Config::AllStagesUnlocked.ReadValue()) GuestStore<uint8_t>(base, ctx.esp + 12, 0);
    sub_0x0028D9E0(ctx, base);
}

void UnlockStagesSecondArgument(X86Context& ctx, uint8_t* base) {
    if (Config::AllStagesUnlocked.ReadValue()) GuestStore<uint8_t>(base, ctx.esp + 8, 0);
    sub_0x0028DA70(ctx, base);
}

void StageUnlockedReplacement(X86Context& ctx, uint8_t* base) {
    // The index is read while esp still points at the return address; the return below moves esp
    // past it. Index 3 reads the word at ecx + 16 + 12 = ecx + 28, and the index is not
    // range-checked.
    const uint32_t index = GuestArg(ctx, base, 0);
    ctx.eax =
        Config::AllStagesUnlocked.ReadValue() ? 1 : GuestLoad<uint32_t>(base, ctx.ecx + kStageFlagsOffset + 4 * index);
    GuestReturnStdcall(ctx, 1);
}

void ApplyInfiniteAmmo(X86Context& ctx, uint8_t* base) {
    // The signed reading decides: 0xFFFFFFFF is -1 and becomes 0, while 0 and positive arguments
    // reach the routine unchanged.
    if (Config::InfiniteAmmo.ReadValue() && static_cast<int32_t>(GuestArg(ctx, base, 0)) < 0)
        GuestStore<uint32_t>(base, ctx.esp + 4, 0);
    sub_0x0009FC00(ctx, base);
}

void ZeroNodeTreeFields(uint8_t* base, uint32_t node, uint32_t depth) {
    // Each call starts its own node count at 0, so the limit holds per tree and not across calls.
    ZeroNodes(base, node, depth, 0);
}

void ApplyVacuumAnyEnemyCode(X86Context& ctx, uint8_t* base) {
    // Taken before the routine runs, since ecx need not survive the call.
    const uint32_t object = ctx.ecx;
    sub_0x000CEED0(ctx, base);
    if (!Config::VacuumAnyEnemy.ReadValue() || object == 0) return;
    const uint32_t owner = GuestLoad<uint32_t>(base, object + kVacuumNodeOwner);
    if (owner == 0) return;
    const uint32_t first = GuestLoad<uint32_t>(base, owner);
    if (first == 0) return;
    const uint32_t tree = GuestLoad<uint32_t>(base, first + kVacuumTreeWord);
    if (tree == 0) return;
    // The root node is embedded in the tree object: its address is tree + 12, not a word loaded
    // from there. The first words cleared are therefore tree + 40 and tree + 44.
    ZeroNodeTreeFields(base, tree + kVacuumTreeRoot, 0);
}

// Reads ebp and edi as the interrupted guest code left them, so it depends on being called at a
// point where those registers hold the enemy and the score owner. The tests walk from the enemy
// through its state, entry and detail, checking each address for 0 before loading through it, and
// any mismatch ends without an award.
void ApplyVacuumPointsCode(X86Context* ctx, uint8_t* base) {
    if (!Config::VacuumGivePointsOnFireSuck.ReadValue()) return;
    const uint32_t object = ctx->ebp;
    if (object == 0 || GuestLoad<uint32_t>(base, object + kVacuumKindOffset) != kVacuumKindBurning) return;
    const uint32_t state = GuestLoad<uint32_t>(base, object + kVacuumStateOffset);
    if (state == 0) return;
    const uint32_t entry = GuestLoad<uint32_t>(base, state + kVacuumStateEntry);
    if (entry == 0 || GuestLoad<uint32_t>(base, entry) != kVacuumEntryType) return;
    const uint32_t detail = GuestLoad<uint32_t>(base, entry + kVacuumDetailOffset);
    if (detail == 0 || GuestLoad<uint32_t>(base, detail) != kVacuumDetailType ||
        GuestLoad<uint32_t>(base, detail + kVacuumDetailFlag) != 1)
        return;
    if (ctx->edi == 0 || GuestLoad<uint32_t>(base, ctx->edi + kVacuumScoreOffset) == 0) return;
    // The routine receives the address edi + 12, not the score stored there; the test above only
    // makes sure that the stored value is not 0.
    CallGuestAddressInPlace(*ctx, base, kAwardPointsRoutine, {ctx->edi + kVacuumScoreOffset, kAwardPointsKind},
                            GuestConvention::Cdecl);
}

void ApplyEarlyTargetBehavior(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    sub_0x000CCC90(ctx, base);
    if (Config::XboxEarlyTargetBehavior.ReadValue() || object == 0) return;

    // The object's virtual base M and the target holder V beside it.
    const uint32_t baseTable = GuestLoad<uint32_t>(base, object + 4);
    if (baseTable == 0) return;
    const uint32_t virtualBase = GuestLoad<uint32_t>(base, object + 4 + GuestLoad<uint32_t>(base, baseTable + 4));
    if (virtualBase == 0) return;
    const uint32_t holder = GuestLoad<uint32_t>(base, virtualBase + 4);
    if (holder == 0) return;
    const uint32_t table = GuestLoad<uint32_t>(base, holder);
    if (table == 0) return;
    // Slot 27 is the word at byte 108 of the holder's table. The holder goes along as the this
    // pointer, and the result becomes the search's third argument.
    const uint32_t range = CallGuestAddress(ctx, base, GuestLoad<uint32_t>(base, table + kTargetSlot27), {}, holder);

    // 0xCE6C0 fills two out slots (the target and an f32) on a copy of the
    // registers; the slots lie below the stack the copy calls from.
    X86Context copy = ctx;
    // The slots take esp - 16 and esp - 12, and the copy's esp is set to the lower one, so what
    // the call pushes lands beneath them. Clearing them first means that a search that writes
    // nothing reads back as no target.
    const uint32_t out = ctx.esp - 16;
    GuestStore<uint32_t>(base, out, 0);
    GuestStore<uint32_t>(base, out + 4, 0);
    copy.esp = out;
    CallGuestAddressInPlace(copy, base, kTargetSearchRoutine, {out, virtualBase, range}, GuestConvention::Cdecl);
    const uint32_t target = GuestLoad<uint32_t>(base, out);
    const uint32_t second = GuestLoad<uint32_t>(base, out + 4);

    if (target != 0) {
        for (uint32_t offset : kTargetObjects) {
            const uint32_t part = GuestLoad<uint32_t>(base, target + offset);
            if (part == 0) continue;
            for (uint32_t field : kTargetObjectFields) GuestStore<uint32_t>(base, part + field, 0);
        }
    }
    // As the game's refresh has it: the object released is the one read at
    // +104, the word that then receives the f32 (the old target at +100
    // looks meant).
    const uint32_t previous = GuestLoad<uint32_t>(base, object + kTargetPreviousWord);
    GuestStore<uint32_t>(base, object + kTargetWord, target);
    GuestStore<uint32_t>(base, object + kTargetPreviousWord, second);
    if (previous != 0) CallGuestAddress(ctx, base, kTargetReleaseRoutine, {}, previous);
}

void ApplyForceJumpDashCode(X86Context& ctx, uint8_t* base) {
    // The pad is looked up only when a setting is on and the argument is 8, and the write must
    // come before the routine reads its argument. With no player, no link or no valid pad,
    // PlayerPad gives -1 and the argument stays 8.
    if ((Config::HoldLTForceJumpDash.ReadValue() || Config::OstrelMod.ReadValue()) &&
        GuestArg(ctx, base, kJumpKindArgument) == kJumpKindPlain && ctx.ecx != 0) {
        const int pad = PlayerPad(base, GuestLoad<uint32_t>(base, ctx.ecx + kJumpPlayerOffset));
        if (pad >= 0 && (PadHeldButtons(base, pad) & kLeftTriggerBit))
            GuestStore<uint32_t>(base, ctx.esp + 4 + 4 * kJumpKindArgument, kJumpKindDash);
    }
    sub_0x000977D0(ctx, base);
}

void ApplyGaugeFillCodes(X86Context& ctx, uint8_t* base) {
    // Kept because the routines called at the end may change ecx, and each of them needs the
    // object there.
    const uint32_t object = ctx.ecx;
    const bool control = Config::FillVantorControlGaugeOnInput.ReadValue();
    const bool blast = Config::FillVantorBlastGaugeOnInput.ReadValue();
    if (control || blast) {
        // The auto-fill flags have no edge test: while one is set, its gauge is filled again on
        // every pass.
        if (control && input::ControlGaugeAutoFill.load(std::memory_order_relaxed))
            FillGauge(base, kControlGaugeValue, kControlGaugeMax);
        if (blast && input::BlastGaugeAutoFill.load(std::memory_order_relaxed))
            FillGauge(base, kBlastGaugeValue, kBlastGaugeMax);
        const int pad = object ? PlayerPad(base, GuestLoad<uint32_t>(base, object + kGaugePlayerOffset)) : -1;
        if (pad >= 0) {
            const uint32_t held = PadHeldButtons(base, pad);
            const bool controlHeld = (held & kControlCombination) == kControlCombination;
            const bool blastHeld = (held & kBlastCombination) == kBlastCombination;
            // Control is tested first. With both settings on, newly holding 0x3020 matches both
            // combinations but fills only the control gauge; on the next pass both pressed flags
            // are set, so blast does not follow. With the control setting off, the same input
            // fills the blast gauge.
            if (controlHeld && control && !ControlGaugeFillPressed[pad])
                FillGauge(base, kControlGaugeValue, kControlGaugeMax);
            else if (blastHeld && blast && !BlastGaugeFillPressed[pad])
                FillGauge(base, kBlastGaugeValue, kBlastGaugeMax);
            // Stored whether or not a fill took place, so a combination held while only the other
            // setting is on does not fire later when its own setting is switched on.
            ControlGaugeFillPressed[pad] = controlHeld;
            BlastGaugeFillPressed[pad] = blastHeld;
        }
    }
    // The replaced routine's body does not run, so these calls have to be made with both settings
    // off too. ecx is reloaded before each one, because the previous call may have changed it.
    for (uint32_t routine : kGaugeRoutines) {
        ctx.ecx = object;
        CallGuestAddressInPlace(ctx, base, routine, {}, GuestConvention::Stdcall);
    }
    GuestReturnCdecl(ctx);
}

// ---------------------------------------------------------- tilted players

bool PlayerIsTilted(const uint8_t* base, uint32_t object) {
    const Vector3 up = LoadVector(base, object + kUpVectorOffset);
    // An up vector of (0, 0.8, 0.6) is tilted: y is 0.8 and the squared length is 1. If y is not a
    // number the comparison fails, and the player counts as upright.
    return up.y < kUprightY && up.x * up.x + up.y * up.y + up.z * up.z > kDegenerateLengthSquared;
}

// The order of the factors matters: (1, 0, 0, 0) times (0, 1, 0, 0) gives (0, 0, 1, 0), and
// swapping them gives z = -1. As rotations, b acts first and a second.
GuestQuaternion MultiplyQuaternions(const GuestQuaternion& a, const GuestQuaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void SetTargetingObjectFromArgument(X86Context& ctx, uint8_t* base) {
    const uint32_t address = GuestArg(ctx, base, 0);
    // Saved and put back rather than set to 0, so that when one targeting routine runs inside
    // another, the outer one gets its own object again.
    const uint32_t saved = CurrentTargetingObject;
    CurrentTargetingObject = address ? GuestLoad<uint32_t>(base, address) : 0;
    sub_0x0007FB30(ctx, base);
    CurrentTargetingObject = saved;
}

void SetTargetingObjectFromMember(X86Context& ctx, uint8_t* base) {
    const uint32_t saved = CurrentTargetingObject;
    // Here the object comes from a member of the this object. A zero ecx publishes 0, which keeps
    // RotateTowardsForTiltedPlayer on the game's path.
    CurrentTargetingObject = ctx.ecx ? GuestLoad<uint32_t>(base, ctx.ecx + kGaugePlayerOffset) : 0;
    sub_0x000908C0(ctx, base);
    CurrentTargetingObject = saved;
}

void RotateTowardsForTiltedPlayer(X86Context& ctx, uint8_t* base) {
    const uint32_t player = CurrentTargetingObject;
    // IsPlayerObject comes first, so the up vector is read only from an address found in the
    // player slots.
    if (!IsPlayerObject(player) || !PlayerIsTilted(base, player)) {
        sub_0x0007FA10(ctx, base);
        return;
    }
    const uint32_t out = GuestArg(ctx, base, 0);
    const uint32_t in = GuestArg(ctx, base, 1);
    // Rounded down to a multiple of 16: esp 0x0F3C gives b = 0x0F30. The scratch lies well below
    // the live guest stack, and ctx.esp itself stays unchanged until the return.
    const uint32_t b = ctx.esp & ~15u;
    const uint32_t stack = b - kScratchStack;

    // qa: the rotation onto the player's up vector.
    X86Context call =
        PrepareGuestCallAt(ctx, base, stack, std::initializer_list<uint32_t> {b - kScratchA, player + kUpVectorOffset});
    // Calls the game routine directly on a separate context, which bypasses this hook and its tilt
    // test and leaves the caller's registers alone.
    sub_0x0007FA10(call, base);
    FreshCallAt(ctx, base, stack, kQuaternionToMatrix, {b - kScratchMatrix, b - kScratchA});
    // The inverse takes world directions into the player's frame, which is what the next step
    // needs; the matrix itself would go the other way.
    FreshCallAt(ctx, base, stack, kInvertMatrix, {b - kScratchInverse}, b - kScratchMatrix);
    // The target direction in the player's own frame, and qb toward it.
    StoreVector(base, b - kScratchVector, TransformPoint(base, b - kScratchInverse, LoadVector(base, in)));
    call = PrepareGuestCallAt(ctx, base, stack, std::initializer_list<uint32_t> {b - kScratchB, b - kScratchVector});
    sub_0x0007FA10(call, base);

    auto load = [&](uint32_t q) {
        return GuestQuaternion {GuestLoad<float>(base, q), GuestLoad<float>(base, q + 4), GuestLoad<float>(base, q + 8),
                                GuestLoad<float>(base, q + 12)};
    };
    // qb turns towards the target within the player's frame, and qa then carries that turn back by
    // the up rotation. Swapping the factors would apply the two turns in the wrong order. The out
    // quaternion is written only now, after the input vector has been read.
    const GuestQuaternion r = MultiplyQuaternions(load(b - kScratchA), load(b - kScratchB));
    GuestStore<float>(base, out, r.x);
    GuestStore<float>(base, out + 4, r.y);
    GuestStore<float>(base, out + 8, r.z);
    GuestStore<float>(base, out + 12, r.w);
    // The routine's contract returns the out address in eax, and this path skips the game code
    // that would set it.
    ctx.eax = out;
    GuestReturnCdecl(ctx);
}

// Turns a tilted player's position about its own axes by the difference between the object's
// heading and the heading in the caller's stack slot. The position goes through the inverse matrix
// into the player's frame, is turned there and comes back through the matrix. The first address
// names a word that holds the object, not the object itself.
void TurnTiltedPlayer(X86Context* ctx, uint8_t* base, uint32_t objectWordAddress, uint32_t headingOffset) {
    if (objectWordAddress == 0) return;
    const uint32_t object = GuestLoad<uint32_t>(base, objectWordAddress);
    if (!IsPlayerObject(object) || !PlayerIsTilted(base, object)) return;
    const uint32_t heading = ctx->esp + headingOffset;
    const float d = GuestLoad<float>(base, object + kHeadingOffset) - GuestLoad<float>(base, heading);
    // A zero difference needs no turn, and an infinite or not-a-number one would spread into the
    // stored position.
    if (d == 0.0f || !std::isfinite(d)) return;
    const uint32_t b = ctx->esp & ~15u;
    const uint32_t stack = b - kScratchStack;
    // Slot A holds a 48-byte matrix here instead of a quaternion. It ends at b - 976, exactly
    // where the vector stored next begins.
    FreshCallAt(*ctx, base, stack, kInvertMatrix, {b - kScratchA}, object + kMatrixOffset);
    StoreVector(base, b - kScratchMatrix,
                TransformPoint(base, b - kScratchA, LoadVector(base, object + kPositionOffset)));
    // The angle travels as raw float bits in a 32-bit stack argument, so 0.25 is passed as
    // 0x3E800000; a numeric conversion would pass 0. Input and output are the same slot, so the
    // vector is turned in place.
    FreshCallAt(*ctx, base, stack, kTurnVector, {b - kScratchMatrix, b - kScratchMatrix, std::bit_cast<uint32_t>(d)});
    StoreVector(base, object + kPositionOffset,
                TransformPoint(base, object + kMatrixOffset, LoadVector(base, b - kScratchMatrix)));
    // Brings the stack slot level with the object: with headings 1.5 and 1.25 the turn is 0.25,
    // and the slot then holds 1.5. It comes last because d was taken from the old value.
    GuestStore<float>(base, heading, GuestLoad<float>(base, object + kHeadingOffset));
}

void ResetGameplayCodes() {
    for (bool& b : ControlGaugeFillPressed) b = false;
    for (bool& b : BlastGaugeFillPressed) b = false;
    CurrentTargetingObject = 0;
    // Re-arms the once-only warning as well, so each test can see it again.
    NodeLimitLog.Reset();
}

// Binds each guest address to its host function. The functions for 0x2A0790 and 0x98670 replace
// their routines outright; the others can still reach the game routine through its sub_ function,
// so the address here and the sub_ name in the body must stay paired.
TW_GUEST_FUNCTION(0x0028D950, UnlockStagesThirdArgument)
TW_GUEST_FUNCTION(0x0028D9E0, UnlockStagesThirdArgumentB)
TW_GUEST_FUNCTION(0x0028DA70, UnlockStagesSecondArgument)
TW_GUEST_FUNCTION(0x002A0790, StageUnlockedReplacement)
TW_GUEST_FUNCTION(0x0009FC00, ApplyInfiniteAmmo)
TW_GUEST_FUNCTION(0x000CEED0, ApplyVacuumAnyEnemyCode)
TW_GUEST_FUNCTION(0x000CCC90, ApplyEarlyTargetBehavior)
TW_GUEST_FUNCTION(0x000977D0, ApplyForceJumpDashCode)
TW_GUEST_FUNCTION(0x00098670, ApplyGaugeFillCodes)
TW_GUEST_FUNCTION(0x0007FA10, RotateTowardsForTiltedPlayer)
TW_GUEST_FUNCTION(0x0007FB30, SetTargetingObjectFromArgument)
TW_GUEST_FUNCTION(0x000908C0, SetTargetingObjectFromMember)
