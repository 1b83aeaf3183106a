/*
 * Builds small skeleton, motion and mesh records in guest memory, hands them to the game's own
 * routines and logs what those leave behind. One allocator lays everything out; the motion object
 * it places is remembered in gMotionObject, which the requests pass to the motion routine and by
 * which that routine's replacement recognises the demo's calls. The records therefore have to be
 * laid before a motion is asked for. Apart from this, it reports changes of the HUD display word
 * and can call the deallocator trap.
 */
#include "guest/demo_stage_fixes.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace demo {

namespace {

constexpr uint32_t kMotionRoutine = 0x00093190;   // this-call on the object
constexpr uint32_t kMeshRoutine = 0x0001B010;     // cdecl (mesh, owner)
constexpr uint32_t kDeallocatorTrap = 0x002B1A00; // no arguments, does not return
constexpr uint32_t kMainSkeleton = 1, kEnemySkeleton = 2;

// A bump allocator over the demo's block.
class Lay {
public:
    explicit Lay(uint8_t* base) : base_(base) {}
    // Returns a guest address, not a host pointer. Sizes round up to 16, so Take(20) moves on by
    // 32 and blocks keep the alignment of the start. The block is zeroed, which the callers rely
    // on for the fields they don't set.
    uint32_t Take(uint32_t size) {
        const uint32_t at = next_;
        next_ += (size + 15) & ~15u;
        std::memset(base_ + at, 0, size);
        return at;
    }
    uint32_t Text(std::string_view s) {
        // The extra byte stays zero and ends the string: "en" takes 3 bytes.
        const uint32_t at = Take(uint32_t(s.size()) + 1);
        std::memcpy(base_ + at, s.data(), s.size());
        return at;
    }
    void Word(uint32_t at, uint32_t v) { GuestStore<uint32_t>(base_, at, v); }
    void Half(uint32_t at, uint16_t v) { GuestStore<uint16_t>(base_, at, v); }

private:
    uint8_t* base_;
    // Every new Lay starts again at the same address, so another run overwrites the blocks of the
    // last one.
    uint32_t next_ = kStageFixesData;
};

// A skeleton record of two bones with `flags` each (ids 1 and 2).
void Skeleton(Lay& lay, uint32_t record, uint32_t id, uint16_t flags) {
    // The fields count from 4 bytes into the record. The bones begin at r + 44 and are 112 apart,
    // so a record takes 4 + 44 + 2 * 112 = 272 bytes, the 48 + 2 * 112 that LayMotions reserves
    // for each.
    const uint32_t r = record + 4;
    lay.Word(r, id);
    lay.Half(r + 6, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        lay.Half(r + 44 + 112 * i, uint16_t(i + 1));
        lay.Half(r + 46 + 112 * i, flags);
    }
}

uint32_t Motion(Lay& lay, std::string_view skeletonName, uint32_t skeleton, uint32_t tracks) {
    // A header of 52 bytes and 12 for each track: six tracks make 124 bytes, five make 112.
    const uint32_t size = 52 + 12 * tracks;
    const uint32_t m = lay.Take(size);
    lay.Word(m + 4, skeleton);
    lay.Word(m + 8, size);
    // Copied without a terminator; the zeroed header bytes up to the first track at +52 end the
    // name.
    std::memcpy(GuestMemoryBase + m + 20, skeletonName.data(), skeletonName.size());
    for (uint32_t t = 0; t < tracks; ++t) {
        lay.Word(m + 52 + 12 * t, 12);
        // Set on every track but the last, so the end of the run is marked in the data itself.
        GuestStore<uint8_t>(GuestMemoryBase, m + 52 + 12 * t + 7, t + 1 < tracks ? 1 : 0);
    }
    return m;
}

// A guest address, 0 until LayMotions has placed the object.
uint32_t gMotionObject = 0;

void LayMotions(Lay& lay) {
    // Both skeletons have six channels: pc's bones three transform bits
    // each, en's the three-channel bit.
    const uint32_t records = lay.Take(2 * (48 + 2 * 112)), block = lay.Take(24);
    Skeleton(lay, records, kMainSkeleton, 0x0007);
    Skeleton(lay, records + 48 + 2 * 112, kEnemySkeleton, 0x0400);
    lay.Word(block, 2);
    lay.Word(block + 16, records);
    lay.Word(kSkeletonRecordsWord, block);
    // The names form a linked list through +16: en leads to pc, whose zero word ends it.
    const uint32_t enName = lay.Take(20), pcName = lay.Take(20);
    lay.Word(enName, kEnemySkeleton);
    lay.Word(enName + 4, lay.Text("en"));
    lay.Word(enName + 16, pcName);
    lay.Word(pcName, kMainSkeleton);
    lay.Word(pcName + 4, lay.Text("pc"));
    lay.Word(kSkeletonNamesWord, enName);

    struct Entry {
        std::string_view name, skeletonName;
        uint32_t skeleton, tracks;
    };
    // The order sets the ids, counted up from kFirstDemoMotion: pc_run, en_run, pc_walk, en_walk.
    // en_walk has five tracks against the six channels of its skeleton, while the other three
    // match theirs.
    const Entry entries[] = {{"pc_run", "pc", kMainSkeleton, 6},
                             {"en_run", "en", kEnemySkeleton, 6},
                             {"pc_walk", "pc", kMainSkeleton, 6},
                             {"en_walk", "en", kEnemySkeleton, 5}};
    const uint32_t table = lay.Take(20), list = lay.Take(12 * 4);
    // The table gives the first id at +0, the number of motions at +2 and the list at +16. An id's
    // entry is its distance from the first: the third motion lies at list + 24.
    lay.Half(table, kFirstDemoMotion);
    lay.Half(table + 2, 4);
    lay.Word(table + 16, list);
    for (uint32_t i = 0; i < 4; ++i) {
        lay.Word(list + 12 * i, lay.Text(entries[i].name));
        lay.Word(list + 12 * i + 4, Motion(lay, entries[i].skeletonName, entries[i].skeleton, entries[i].tracks));
    }
    lay.Word(kMotionTablesWord, table);

    // The object's model leads to a record with the id and name of the en skeleton, so asking for
    // a pc motion on this object is a mismatch.
    const uint32_t skeletonName = lay.Take(32), model = lay.Take(16);
    lay.Word(skeletonName, kEnemySkeleton);
    std::memcpy(GuestMemoryBase + skeletonName + 12, "en", 2);
    lay.Word(model + 8, skeletonName);
    gMotionObject = lay.Take(1100);
    lay.Word(gMotionObject + 1000, model);
    lay.Word(gMotionObject + 1092, 0xFFFFFFFF); // no second motion
}

void AskMotion(X86Context& ctx, uint8_t* base, uint16_t id) {
    // The id travels in the object's slot, not as an argument. Reading the slot again after the
    // call shows whether the routine left another id there.
    GuestStore<uint16_t>(base, gMotionObject + 1088, id);
    ctx.ecx = gMotionObject;
    CallGuestFromGuest(ctx, base, kMotionRoutine, {}, GuestConvention::Stdcall);
    LogInfo("Demo", "Motion {} asked: the slot holds {} again", id, GuestLoad<uint16_t>(base, gMotionObject + 1088));
}

void HandOverMesh(X86Context& ctx, uint8_t* base, Lay& lay) {
    const uint32_t mesh = lay.Take(32), data = lay.Take(136), faces = lay.Take(8 * 2), vertices = lay.Take(12 * 3);
    const uint32_t owner = lay.Take(0xC0), state = lay.Take(0xC0);
    lay.Word(mesh + 28, data);
    lay.Word(data, 0xFFFFFFFF);
    lay.Word(data + 4, faces);
    lay.Word(data + 8, vertices);
    // Three vertices of 12 bytes and two faces of 8, matching the blocks taken above; the faces
    // stay zeroed.
    lay.Half(data + 130, 3);
    lay.Half(data + 132, 2);
    // Gives the vertices (0, 1, 2), (3, 4, 5) and (6, 7, 8).
    for (uint32_t i = 0; i < 9; ++i) GuestStore<float>(base, vertices + 4 * i, float(i));
    // The state and the owner's word at +0xB4 start at zero, so a nonzero value in the log was
    // written during the call.
    lay.Word(owner + 0xA8, state);
    const uint32_t result = CallGuestFromGuest(ctx, base, kMeshRoutine, {mesh, owner}, GuestConvention::Cdecl);
    LogInfo("Demo", "Collision mesh handed over: state {}, owner mode {}, result {}", GuestLoad<uint32_t>(base, state),
            GuestLoad<uint32_t>(base, owner + 0xB4), result == owner ? "the owner" : "other");
}

int gHudDrawn = -1; // unknown until the first frame

} // namespace

void RunDemoStageFixes(X86Context& ctx, uint8_t* base) {
    Lay lay(base);
    LayMotions(lay);
    AskMotion(ctx, base, kFirstDemoMotion);     // pc_run on an en model
    AskMotion(ctx, base, kFirstDemoMotion + 2); // pc_walk: en_walk does not fit
    HandOverMesh(ctx, base, lay);
}

bool DemoHudDrawn(const uint8_t* base) {
    const uint32_t flags = GuestLoad<uint32_t>(base, kConfig + offsetof(Config, flags));
    // With the flag off the HUD counts as drawn whatever the display word holds, and nothing is
    // logged.
    if (!(flags & kConfigFlagStageFixes)) return true;
    const bool drawn = GuestLoad<uint8_t>(base, kHudDisplayWord) != 0;
    // Logs on a change only; the starting -1 equals neither 0 nor 1, so the first frame checked
    // logs too.
    if (int(drawn) != gHudDrawn) {
        gHudDrawn = drawn;
        LogInfo("Demo", "{}", drawn ? "HUD shown" : "HUD hidden");
    }
    return drawn;
}

void ReachDemoDeallocatorTrap(X86Context& ctx, uint8_t* base) {
    LogInfo("Demo", "Reaching the deallocator trap");
    CallGuestFromGuest(ctx, base, kDeallocatorTrap, {}, GuestConvention::Cdecl);
    // Reached only if the call comes back, which the trap isn't expected to do.
    LogError("Demo", "The deallocator trap returned.");
}

} // namespace demo

// The game's object motion routine (this-call, no stack arguments): on the
// demo's object it tells which motion it finds in the slot; like the
// stand-in it shares the address with, it records the call.
void sub_0x00093190(X86Context& ctx, uint8_t* base) {
    // The zero test matters before the object is laid: gMotionObject is 0 then, and a null ecx
    // would match it and be read from.
    if (ctx.ecx != 0 && ctx.ecx == demo::gMotionObject)
        LogInfo("Demo", "Motion routine plays motion {}", GuestLoad<uint16_t>(base, ctx.ecx + 1088));
    // Runs for every object, the demo's or not.
    RunStandIn(0x00093190, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x00093190, sub_0x00093190)
