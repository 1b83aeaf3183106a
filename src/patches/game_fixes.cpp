/*
 * Wraps game routines at fixed guest addresses and supplies bodies that translated functions call
 * from inside themselves. A wrapper usually adjusts guest memory or a stack argument, runs the
 * translated body (sub_0x...), which then does the guest return itself, and puts back what was
 * meant for that one call. A wrapper that skips the body has to set eax where a result is due and
 * do the guest return with the right convention. Some wrappers work in groups through host state:
 * NumberRoutineCalls numbers the calls that RunOncePerFrameForObject tells apart, and
 * RecordMemberKinds fills the map that ForgetMemberKinds empties and ApplyRecordedKind reads.
 */
#include "patches/game_fixes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/process_exit.h"
#include "patches/game_entries.h"
#include "patches/game_menu_flags.h"
#include "patches/guest_lists.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

uint32_t CallSerial = 0;
// The serial of the 0x269E90 call now running, 0 outside one; RunOncePerFrameForObject takes 0 as
// "do not filter".
uint32_t ActiveCallSerial = 0;
bool SkipNextCallFlag = false;
FrameCallMap RunOncePerFrameStamps;
// Member address to the non-zero kind it had when its group was last recorded. Keyed by guest
// address, so an entry must go when the member's kind stops being recordable.
absl::flat_hash_map<uint32_t, uint32_t> RecordedMemberKinds;

namespace {

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}

} // namespace

// -------------------------------------------------------- deallocator trap

void GuardUninitialisedDeallocator(X86Context&, uint8_t*) {
    LogError("*", "Not initialized m_eDealloctor");
    // The game's own trap spins for ever; ending as the program's other
    // orderly exits do keeps what the player set and tells a launcher that
    // the run failed.
    ShutdownAndExitWithCode(kDeallocatorTrapExitCode);
}

// ----------------------------------------------------------- field clears

void ClearFieldAfterCall_226B00(X86Context& ctx, uint8_t* base) {
    // Taken before the call because ecx is a register the routine may change; the clear has to
    // follow the call to override whatever the routine stored there.
    const uint32_t object = ctx.ecx;
    sub_0x00226B00(ctx, base);
    GuestStore<uint8_t>(base, object + 8, 0);
}

void ClearFieldAfterCall_1715B0(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    sub_0x001715B0(ctx, base);
    GuestStore<uint8_t>(base, object + 24, 0);
}

void ClearFieldAfterCall_C0DC0(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    sub_0x000C0DC0(ctx, base);
    GuestStore<uint32_t>(base, object + 52, 0);
}

void ClearFieldAfterCall_173A20(X86Context& ctx, uint8_t* base) {
    // Here the clear comes first: esp + 8 is the second stack argument (esp holds the return
    // address), so the routine itself reads 0.
    GuestStore<uint32_t>(base, ctx.esp + 8, 0);
    sub_0x00173A20(ctx, base);
}

// --------------------------------------------------- skipped and set calls

void SkipOnceFlag(X86Context& ctx, uint8_t* base) {
    if (SkipNextCallFlag) {
        // Cleared before returning, so one setting skips one call, and several settings before
        // that call still skip just one. The body does not run, so its three stack arguments are
        // removed here.
        SkipNextCallFlag = false;
        GuestReturnStdcall(ctx, 3);
        return;
    }
    sub_0x0001E5A0(ctx, base);
}

void CallStateSetterBeforeRoutine(X86Context& ctx, uint8_t* base) {
    // The word holds the guest address of a function, and 0 means there is none to call. Otherwise
    // it runs four times, in table order, before every run of the routine.
    if (const uint32_t setter = Word(base, kStateSetterWord)) {
        static constexpr uint32_t kStates[4][2] = {{9, 2}, {10, 5}, {11, 6}, {12, 0}};
        for (const auto& s : kStates) CallGuestAddressInPlace(ctx, base, setter, {s[0], s[1]}, GuestConvention::Cdecl);
    }
    sub_0x000BF050(ctx, base);
}

void RefreshMovieOverlayColours(X86Context& ctx, uint8_t* base) {
    const uint32_t a = Word(base, kMovieOverlayRootWord);
    // Each link is followed only if the one before it was non-zero, so a break anywhere in the
    // chain gives c = 0 and the colour writes are skipped.
    const uint32_t b = a ? Word(base, a + 0x10) : 0;
    const uint32_t c = b ? Word(base, b + 0x58) : 0;
    if (c != 0) {
        // The offsets form two blocks of the same layout 0x30 bytes apart: four floats from +0 and
        // four words from +0x18, then the same from +0x30 and +0x48.
        for (uint32_t at : {0x0u, 0x4u, 0x8u, 0xCu, 0x30u, 0x34u, 0x38u, 0x3Cu})
            GuestStore<float>(base, c + at, 254.0f);
        for (uint32_t at : {0x18u, 0x1Cu, 0x20u, 0x24u, 0x48u, 0x4Cu, 0x50u, 0x54u})
            GuestStore<uint32_t>(base, c + at, 0);
        GuestStore<uint32_t>(base, c + 0x60, 0xFEFEFEFEu);
        GuestStore<uint32_t>(base, c + 0x64, Word(base, c + 0x64) & ~1u);
    }
    // The flag holds only while the routine runs. The old value is restored rather than false, so
    // a caller that had already set it keeps it.
    const bool old = CoordCentreFlag;
    CoordCentreFlag = true;
    sub_0x00059430(ctx, base);
    CoordCentreFlag = old;
}

void TriggerOnTimerThreshold(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    if (Word(base, object + 68) == 1 && Float(base, object + 740) >= Float(base, kTimerThresholdAddress)) {
        const uint32_t record = Word(base, kTimerRecordWord);
        const uint32_t x = record ? Word(base, record + 8) : 0;
        // Checked in this order so that neither a zero record nor a zero x is read through.
        if (x != 0 && Word(base, record + 12) != 0 && Word(base, x + 12) != 1) {
            GuestStore<uint8_t>(base, x + 20, 1);
            ctx.ecx = x;
            // A virtual call: the first word of x is its function table and +28 the entry, with x
            // in ecx as the object. The byte at x + 20 is set before it, so the callee already
            // sees it.
            CallGuestAddressInPlace(ctx, base, Word(base, Word(base, x) + 28), {1, 0}, GuestConvention::Stdcall);
        }
    }
    // The virtual call needed ecx for x; the routine expects its own object there.
    ctx.ecx = object;
    sub_0x001F89B0(ctx, base);
}

void ReturnFirstArgument(X86Context& ctx, uint8_t* base) {
    ctx.eax = GuestArg(ctx, base, 0);
    GuestReturnCdecl(ctx);
}

// Raises the second stack argument when, once scaled, it lies on a multiple of the step or less
// than 0.05 below it. With scale 1 and step 1, 2.97 rounds to 3, is 0.03 short and becomes 3.01;
// 2.9 is 0.1 short and 3.02 is already past, so both stay. A zero scale or step makes s NaN, both
// comparisons fail and the argument is left alone.
void SnapValueToStep(X86Context& ctx, uint8_t* base) {
    const float k = Float(base, kSnapScaleAddress);
    const float step = k * Float(base, kSnapStepAddress);
    const uint32_t slot = ctx.esp + 8;
    const float v = GuestLoad<float>(base, slot);
    const float c = k * v;
    const float s = step * std::round(c / step);
    if (s - c >= 0.0f && s - c < 0.05f) GuestStore<float>(base, slot, (s + 0.01f) / k);
    sub_0x00114650(ctx, base);
}

void FlagOutOfRange(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    // Runs first, because the test below works on the flags and position the routine leaves
    // behind.
    sub_0x00252EA0(ctx, base);
    const uint32_t flags = Word(base, object + 156);
    // Both bits 0x4 and 0x400 must be set; one of them is not enough.
    if (Word(base, object + 252) != 2 || (flags & 0x404) != 0x404) return;
    const uint32_t area = Word(base, object + 244);
    if (area == 0) return;
    const float x = Float(base, object + 188), y = Float(base, object + 192), r = Float(base, area + 52);
    // Compares squares, which spares the root. A point exactly on the radius is not flagged: (3,
    // 4) against 5 gives 25 > 25, false.
    if (x * x + y * y > r * r) GuestStore<uint32_t>(base, object + 156, flags | 0x20);
}

// ------------------------------------------------------ numbered calls

void NumberRoutineCalls(X86Context& ctx, uint8_t* base) {
    CallSerial += 1;
    ActiveCallSerial = CallSerial;
    sub_0x00269E90(ctx, base);
    ActiveCallSerial = 0;
}

void RunOncePerFrameForObject(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    const uint32_t record = GuestArg(ctx, base, 1);
    // Written as a negated "less than" so that a NaN at record + 4 also takes the plain path, as
    // zero and positive values do.
    if (ActiveCallSerial == 0 || record == 0 || !(Float(base, record + 4) < 0.0f)) {
        sub_0x00027250(ctx, base);
        return;
    }
    const uint32_t frame = Word(base, kGameFrameWord);
    if (FrameCallStamp* stamp = RunOncePerFrameStamps.Find(object)) {
        // Lets the first numbered call that reaches an object in a frame keep it for that frame.
        // If serial 7 runs it in frame 100, further calls under 7 run too, while serial 8 in frame
        // 100 is skipped with the object as result. In frame 101 whichever serial comes first
        // takes over. A skip leaves the stamp as it was.
        if (frame == stamp->frame && ActiveCallSerial != stamp->serial) {
            ctx.eax = object;
            GuestReturnCdecl(ctx);
            return;
        }
        *stamp = {frame, ActiveCallSerial};
    } else {
        RunOncePerFrameStamps[object] = {frame, ActiveCallSerial};
    }
    sub_0x00027250(ctx, base);
}

// -------------------------------------------------------------- packing

namespace {

// v x scale truncated toward zero, clamped to -scale ... scale in float
// before the conversion (past +-2.1e6 the processor's conversion gives the
// wrong sign, and C++ leaves it undefined); NaN gives 0.
int32_t Quantise(float v, float scale) {
    const float scaled = v * scale;
    // Must come before the clamp: std::clamp hands NaN through, and converting that to an integer
    // is undefined.
    if (std::isnan(scaled)) return 0;
    return static_cast<int32_t>(std::clamp(scaled, -scale, scale));
}

constexpr uint32_t kPackedNormalFormat = 4;

} // namespace

// Packs x into bits 0-10, y into 11-21 and z into 22-31, each in two's complement. The masks keep
// the sign bits of a negative value out of its neighbours. (1, 0, -1) gives 0x3FF, 0 and -511 &
// 0x3FF = 0x201, together 0x804003FF.
uint32_t PackNormPacked3(float x, float y, float z) {
    const uint32_t px = static_cast<uint32_t>(Quantise(x, 1023.0f)) & 0x7FFu;
    const uint32_t py = static_cast<uint32_t>(Quantise(y, 1023.0f)) & 0x7FFu;
    const uint32_t pz = static_cast<uint32_t>(Quantise(z, 511.0f)) & 0x3FFu;
    return px | py << 11 | pz << 22;
}

void PackNormalsNormPacked3(X86Context& ctx, uint8_t* base) {
    if (GuestArg(ctx, base, 0) != kPackedNormalFormat) {
        sub_0x002CFF30(ctx, base);
        return;
    }
    const uint32_t destination = GuestArg(ctx, base, 1);
    const uint32_t source = GuestArg(ctx, base, 2);
    const uint32_t count = GuestArg(ctx, base, 3);
    const uint32_t stride = GuestArg(ctx, base, 4);
    // The source is tightly packed, three floats or 12 bytes a vector, while the destination
    // advances by the caller's stride. A count of 0 writes nothing and still returns the format.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = source + 12 * i;
        GuestStore<uint32_t>(base, destination + i * stride,
                             PackNormPacked3(Float(base, v), Float(base, v + 4), Float(base, v + 8)));
    }
    ctx.eax = kPackedNormalFormat;
    GuestReturnCdecl(ctx);
}

// --------------------------------------------------------- member kinds

namespace {

constexpr uint32_t kGroupFlagsOffset = 60;
// RecordMemberKinds acts on a group while this bit is clear, ForgetMemberKinds while it is set;
// both test it before their routine runs.
constexpr uint32_t kGroupFlagMembersOff = 0x40;
constexpr uint32_t kGroupMembersOffset = 80; // circular list head; node: next +0, member +8
constexpr uint32_t kMemberOfNode = 8;
// Index into the kind table: ApplyRecordedKind steps in only for a member whose present kind is
// that entry's.
constexpr uint32_t kAppliedKindEntry = 10;
// A member's children: the object at member + 4 and the circular list headed
// at member + 8 (an object's next at its + 60); each child's linked object
// at its + 160, and the flag byte +3 of both.
constexpr uint32_t kChildObjectOffset = 4;
constexpr uint32_t kChildListOffset = 8;
constexpr uint32_t kChildNextOffset = 60;
constexpr uint32_t kLinkedObjectOffset = 160;
constexpr uint32_t kChildFlagsByte = 3;
constexpr uint8_t kLinkedFlagBit = 0x1;
constexpr uint8_t kChildFlagBit = 0x4;

LogOnce gMembersTold, gChildrenTold;

// The flag bytes of a child and its linked object as they were before the routine. A child without
// a linked object has 0 in both linked fields.
struct ChildFlags {
    uint32_t child, linked;
    uint8_t childFlags, linkedFlags;
};

// Appends, so one vector can gather the children of a whole group. An object reached twice is
// noted twice with the same bytes, since nothing is changed during collection, and restoring it
// twice has the same effect as once.
void CollectChildObjects(const uint8_t* base, uint32_t member, std::vector<ChildFlags>& out) {
    auto note = [&](uint32_t child) {
        const uint32_t linked = Word(base, child + kLinkedObjectOffset);
        out.push_back({child, linked, GuestLoad<uint8_t>(base, child + kChildFlagsByte),
                       linked ? GuestLoad<uint8_t>(base, linked + kChildFlagsByte) : uint8_t(0)});
    };
    if (const uint32_t child = Word(base, member + kChildObjectOffset)) note(child);
    const uint32_t head = member + kChildListOffset;
    WalkGuestList(base, Word(base, head), head, kChildNextOffset, gChildrenTold, "A member's child list",
                  [&](uint32_t child) {
                      note(child);
                      return false;
                  });
}

// Takes back the two bits the routine set that were clear before it; bits it
// cleared stay cleared.
void RestoreChildFlags(uint8_t* base, const std::vector<ChildFlags>& children) {
    for (const ChildFlags& c : children) {
        if (c.linked && !(c.linkedFlags & kLinkedFlagBit)) {
            const uint32_t at = c.linked + kChildFlagsByte;
            // The byte is read again instead of writing the saved one back, so other bits the
            // routine changed survive: a child byte that went from 0x00 to 0x06 ends as 0x02.
            GuestStore<uint8_t>(base, at, GuestLoad<uint8_t>(base, at) & ~kLinkedFlagBit);
        }
        if (!(c.childFlags & kChildFlagBit)) {
            const uint32_t at = c.child + kChildFlagsByte;
            GuestStore<uint8_t>(base, at, GuestLoad<uint8_t>(base, at) & ~kChildFlagBit);
        }
    }
}

// The offset of the kind inside a member is itself a word in guest memory, hence the two loads.
uint32_t MemberKind(const uint8_t* base, uint32_t member) {
    return Word(base, member + Word(base, kMemberKindOffsetWord));
}

// Whether `kind` is the kind of a table entry whose flag bit 0x1 is clear.
bool KindIsRecordable(const uint8_t* base, uint32_t kind) {
    for (uint32_t i = 0; i < kMemberKindCount; ++i) {
        const uint32_t entry = kMemberKindTable + kMemberKindEntrySize * i;
        // An entry of this kind with the bit set does not end the search; a later entry of the
        // same kind with the bit clear still qualifies.
        if (Word(base, entry + 8) == kind && !(Word(base, entry) & 1)) return true;
    }
    return false;
}

template <typename Visit>
void ForEachMember(const uint8_t* base, uint32_t group, Visit visit) {
    const uint32_t head = group + kGroupMembersOffset;
    WalkGuestList(base, Word(base, head), head, 0, gMembersTold, "A group's member list", [&](uint32_t node) {
        visit(Word(base, node + kMemberOfNode));
        return false;
    });
}

} // namespace

// Takes its snapshot of kinds and child flags before the routine runs, then undoes the routine's
// child flag bits. For a group whose bit 0x40 is already set, nothing is collected, so the restore
// does nothing and older records stay.
void RecordMemberKinds(X86Context& ctx, uint8_t* base) {
    const uint32_t group = ctx.ecx;
    std::vector<ChildFlags> children;
    if (!(Word(base, group + kGroupFlagsOffset) & kGroupFlagMembersOff)) {
        ForEachMember(base, group, [&](uint32_t member) {
            const uint32_t kind = MemberKind(base, member);
            // The erase matters: without it a member that now has kind 0 or an unrecordable kind
            // would keep an outdated record for ApplyRecordedKind to use.
            if (kind != 0 && KindIsRecordable(base, kind)) RecordedMemberKinds[member] = kind;
            else RecordedMemberKinds.erase(member);
            CollectChildObjects(base, member, children);
        });
    }
    sub_0x0017C130(ctx, base);
    RestoreChildFlags(base, children);
}

void ForgetMemberKinds(X86Context& ctx, uint8_t* base) {
    const uint32_t group = ctx.ecx;
    std::vector<ChildFlags> children;
    if (Word(base, group + kGroupFlagsOffset) & kGroupFlagMembersOff) {
        ForEachMember(base, group, [&](uint32_t member) {
            RecordedMemberKinds.erase(member);
            CollectChildObjects(base, member, children);
        });
    }
    sub_0x0017C1C0(ctx, base);
    RestoreChildFlags(base, children);
}

void ApplyRecordedKind(X86Context& ctx, uint8_t* base) {
    const uint32_t argument = GuestArg(ctx, base, 0);
    // A zero argument or a zero member ends up at end() below and so at the unmodified routine,
    // without reading through the zero.
    const uint32_t member = argument ? Word(base, argument + 60) : 0;
    const auto it = member ? RecordedMemberKinds.find(member) : RecordedMemberKinds.end();
    const uint32_t appliedKind = Word(base, kMemberKindTable + kMemberKindEntrySize * kAppliedKindEntry + 8);
    if (it == RecordedMemberKinds.end() || MemberKind(base, member) != appliedKind) {
        sub_0x0017A5C0(ctx, base);
        return;
    }
    // Swaps the recorded kind into the guest word for this one call. The map entry is read before
    // the routine runs, so nothing here relies on the iterator afterwards, should the map change
    // meanwhile.
    const uint32_t old = Word(base, kAppliedKindWord);
    GuestStore<uint32_t>(base, kAppliedKindWord, it->second);
    sub_0x0017A5C0(ctx, base);
    GuestStore<uint32_t>(base, kAppliedKindWord, old);
}

// ----------------------------------------------------- frame-time scaling

void ScaleFieldByFrameTime(X86Context& ctx, uint8_t* base) {
    const uint32_t field = ctx.ecx + 72;
    // The argument is a float passed as raw stack bits. 1/120 gives s = 0.5; 1/30 gives 2, held at
    // 1, so the field is never scaled up. Zero, negative and NaN arguments also give 1.
    const float product = 60.0f * std::bit_cast<float>(GuestArg(ctx, base, 0));
    const float s = product > 0.0f ? std::min(1.0f, product) : 1.0f;
    if (std::fabs(s - 1.0f) < 0.0001f) {
        sub_0x0017E290(ctx, base);
        return;
    }
    const float old = Float(base, field);
    GuestStore<float>(base, field, old * s);
    sub_0x0017E290(ctx, base);
    // The scaled value is an input for this call only. Putting the old one back keeps the factor
    // from compounding call after call, and also discards anything the routine wrote to the field.
    GuestStore<float>(base, field, old);
}

// ------------------------------------------------- bodies compiled in

namespace {

struct Vec3 {
    float x, y, z;
};
Vec3 LoadVec(const uint8_t* base, uint32_t address) {
    return {Float(base, address), Float(base, address + 4), Float(base, address + 8)};
}
void StoreVec(uint8_t* base, uint32_t address, Vec3 v) {
    GuestStore<float>(base, address, v.x);
    GuestStore<float>(base, address + 4, v.y);
    GuestStore<float>(base, address + 8, v.z);
}

constexpr uint32_t kSegmentStateOffset = 76;
constexpr float kNarrowWidenState5 = 9.0f, kWideWidenState6 = 22.0f;

} // namespace

// Shifts the two ends to opposite sides, at right angles to the segment in the x-z plane, and
// leaves y alone. In state 5, (0, 0, 0) to (0, 0, 10) has the normal (-1, 0), so the ends become
// (9, 0, 0) and (-9, 0, 10).
void WidenSegmentForState(X86Context* ctx, uint8_t* base) {
    const uint32_t state = Word(base, ctx->esi + kSegmentStateOffset);
    if (state != 5 && state != 6) return;
    const float w = state == 5 ? kNarrowWidenState5 : kWideWidenState6;
    const uint32_t out = Word(base, ctx->esp);
    // Both points are copied out before anything is stored, so the result holds even if the buffer
    // overlaps them.
    const Vec3 p0 = LoadVec(base, Word(base, ctx->esp + 8));
    const Vec3 p1 = LoadVec(base, Word(base, ctx->esp + 12));
    const float dx = p1.x - p0.x, dz = p1.z - p0.z;
    const float g = std::sqrt(dx * dx + dz * dz);
    float nx = 1.0f, nz = 0.0f;
    // Below 0.0001 the division would blow up, so the x axis serves as the normal. Length is
    // measured in x and z only, so a vertical segment counts as this case too.
    if (!(g < 0.0001f)) nx = -dz / g, nz = dx / g;
    StoreVec(base, out, {p0.x - w * nx, p0.y, p0.z - w * nz});
    StoreVec(base, out + 24, {p1.x + w * nx, p1.y, p1.z + w * nz});
    GuestStore<uint32_t>(base, ctx->esp + 8, out);
    GuestStore<uint32_t>(base, ctx->esp + 12, out + 24);
}

void VelocityFromMovement(X86Context* ctx, uint8_t* base) {
    const uint32_t mover = ctx->esi;
    const uint32_t object = Word(base, mover + 4);
    const float a = Float(base, mover + 100);
    const Vec3 position = LoadVec(base, object + 4), previous = LoadVec(base, object + 208);
    const Vec3 d {position.x - previous.x, position.y - previous.y, position.z - previous.z};
    const float e = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Vec3 direction;
    // The upper bound rejects jumps: with speed 10 and 0.02 at esp + 88 the limit is 0.4, so a
    // movement of 0.3 gives the direction and one of 0.5 falls back to the mover's. That fallback
    // vector is not normalised here, so its length carries into the velocity.
    if (e < 0.0001f || e > 2.0f * a * std::fabs(Float(base, ctx->esp + 88))) direction = LoadVec(base, mover + 52);
    else direction = {d.x / e, d.y / e, d.z / e};
    StoreVec(base, object + 28, {a * direction.x, a * direction.y, a * direction.z});
}

void ResetGameFixes() {
    CallSerial = ActiveCallSerial = 0;
    SkipNextCallFlag = false;
    // Has to go together with the serials: with numbering back at the start, a kept stamp of frame
    // 100 and serial 7 would make serial 1 skip the object in that frame.
    RunOncePerFrameStamps.Clear();
    RecordedMemberKinds.clear();
    gMembersTold.Reset();
    gChildrenTold.Reset();
}

// Ties each wrapper to the address of the routine it stands in for. Where a wrapper calls a
// sub_0x... body, the two addresses must agree. WidenSegmentForState and VelocityFromMovement are
// absent because translated code calls them by name.
TW_GUEST_FUNCTION(0x002B1A00, GuardUninitialisedDeallocator)
TW_GUEST_FUNCTION(0x00226B00, ClearFieldAfterCall_226B00)
TW_GUEST_FUNCTION(0x001715B0, ClearFieldAfterCall_1715B0)
TW_GUEST_FUNCTION(0x000C0DC0, ClearFieldAfterCall_C0DC0)
TW_GUEST_FUNCTION(0x00173A20, ClearFieldAfterCall_173A20)
TW_GUEST_FUNCTION(0x0001E5A0, SkipOnceFlag)
TW_GUEST_FUNCTION(0x000BF050, CallStateSetterBeforeRoutine)
TW_GUEST_FUNCTION(0x00059430, RefreshMovieOverlayColours)
TW_GUEST_FUNCTION(0x001F89B0, TriggerOnTimerThreshold)
TW_GUEST_FUNCTION(0x00309F90, ReturnFirstArgument)
TW_GUEST_FUNCTION(0x00114650, SnapValueToStep)
TW_GUEST_FUNCTION(0x00252EA0, FlagOutOfRange)
TW_GUEST_FUNCTION(0x00269E90, NumberRoutineCalls)
TW_GUEST_FUNCTION(0x00027250, RunOncePerFrameForObject)
TW_GUEST_FUNCTION(0x002CFF30, PackNormalsNormPacked3)
TW_GUEST_FUNCTION(0x0017C130, RecordMemberKinds)
TW_GUEST_FUNCTION(0x0017C1C0, ForgetMemberKinds)
TW_GUEST_FUNCTION(0x0017A5C0, ApplyRecordedKind)
TW_GUEST_FUNCTION(0x0017E290, ScaleFieldByFrameTime)
