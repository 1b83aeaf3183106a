/*
 * Corrects stage collision and stage data in guest memory, working on the registers and stack
 * frames of the guest routines that call in. Within a movement step ProbeSideWalls has to run
 * before DebounceContactState: the first leaves a wall hit in ContactHit, the second decides from
 * the object's ContactStateMap entry whether that contact still holds. Mesh repair recognises a
 * loaded mesh from tables of known ones and copies faces before the mesh is handed to its owner.
 * The name lookup folds its query once, then compares it with the owner's entries and, failing
 * that, with the groups' entries.
 */
#include "patches/stage_fixes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "base/log.h"
#include "base/process_state.h"
#include "patches/game_entries.h"
#include "patches/guest_lists.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

ContactHitRecord ContactHit = {};
ContactStateTable ContactStateMap;

namespace {

// Unlike mp::Word, this and Float make no range test of their own, so the callers below check a
// pointer for 0 before reading through it.
uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}

struct Vec3 {
    float x, y, z;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
};
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(Vec3 v) {
    return std::sqrt(Dot(v, v));
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 LoadVec(const uint8_t* base, uint32_t address) {
    return {Float(base, address), Float(base, address + 4), Float(base, address + 8)};
}
void StoreVec(uint8_t* base, uint32_t address, Vec3 v) {
    GuestStore<float>(base, address, v.x);
    GuestStore<float>(base, address + 4, v.y);
    GuestStore<float>(base, address + 8, v.z);
}

// The movement step's object and frame (0x84E50; the object slot in esi).
constexpr uint32_t kObjectFlagsOffset = 168, kObjectProbeFlag = 0x4;
constexpr uint32_t kObjectSpeedOffset = 628;
constexpr uint32_t kObjectVelocityOffset = 456;
// Compared with the length of the velocity vector, not with the speed field at 628, which scales
// the reach and the clamp instead.
constexpr float kProbeMinSpeed = 0.7f;
constexpr float kProbeOffset = 0.05f;
constexpr uint32_t kStepHitDistance = 20;   // f32, negative when nothing was hit
constexpr uint32_t kStepStart = 116;        // three f32
constexpr uint32_t kStepEnd = 128;          // three f32
constexpr uint32_t kStepHitPoint = 140;     // three f32
constexpr uint32_t kStepHitNormal = 104;    // three f32
constexpr uint32_t kStepContactNormal = 76; // three f32 the kept contact uses
constexpr uint32_t kStepSavedNormal = 24;   // three f32 copied to the hit normal when a contact is kept

// The probe's scratch below the step's 16-aligned esp: start, end, and the
// result record (distance, hit point, normal); the call's own frame below
// it.
constexpr uint32_t kProbeScratchSize = 0x40;
// The result record starts at 0x18 and its normal ends at 0x34, so points and record fit in the
// 0x40 bytes of scratch.
constexpr uint32_t kProbeStartAt = 0x00, kProbeEndAt = 0x0C, kProbeDistanceAt = 0x18, kProbePointAt = 0x1C,
                   kProbeNormalAt = 0x28;

struct ProbeResult {
    float distance;
    Vec3 point, normal;
};

// One segment test on a copy of the step's registers.
ProbeResult TestSegment(const X86Context& ctx, uint8_t* base, Vec3 start, Vec3 end) {
    // The called routine works on this copy, so the step's own registers are unchanged when the
    // probe returns.
    X86Context copy = ctx;
    // Rounded down before the subtraction: an esp of 0x1238 gives 0x1230 - 0x40 = 0x11F0, below
    // the frame the step is still using.
    const uint32_t scratch = (ctx.esp & ~15u) - kProbeScratchSize;
    StoreVec(base, scratch + kProbeStartAt, start);
    StoreVec(base, scratch + kProbeEndAt, end);
    // Preset to a miss, so a record the routine leaves alone reads as no hit. The point and normal
    // may then be leftover stack bytes, so callers must look at the distance first.
    GuestStore<float>(base, scratch + kProbeDistanceAt, -1.0f);
    copy.esp = scratch - 16;
    CallGuestAddressInPlace(copy, base, kSegmentTestRoutine,
                            {scratch + kProbeStartAt, scratch + kProbeEndAt, kSegmentTestKind, kSegmentTestRadiusBits,
                             ctx.ebp, scratch + kProbeDistanceAt, ctx.esi},
                            GuestConvention::Cdecl);
    return {Float(base, scratch + kProbeDistanceAt), LoadVec(base, scratch + kProbePointAt),
            LoadVec(base, scratch + kProbeNormalAt)};
}

} // namespace

void ForgetContactState(uint32_t object) {
    ContactStateMap.Erase(object);
}

// Works in two ways: when the step already has a hit, that hit is only judged; when it has none,
// four shifted copies of the step's segment are tested. Either way an accepted wall ends up in
// ContactHit and the step's hit distance is capped.
void ProbeSideWalls(X86Context* ctx, uint8_t* base) {
    // Cleared ahead of every early return, so a hit from an earlier step or another object can't
    // be taken for this one's.
    ContactHit.object = 0;
    const uint32_t object = Word(base, ctx->esi);
    if (object == 0 || !(Word(base, object + kObjectFlagsOffset) & kObjectProbeFlag)) return;
    const float speed = Float(base, object + kObjectSpeedOffset);
    // The negated comparison also turns away a NaN, which a plain "speed <= 0" would let through;
    // the length and the hit tests below use the same form.
    if (!(speed > 0.0f)) return;
    const Vec3 v = LoadVec(base, object + kObjectVelocityOffset);
    const float length = Length(v);
    // Besides skipping slow objects, this keeps the division by the length below away from zero.
    if (!(length >= kProbeMinSpeed)) return;
    const Vec3 n = v * (1.0f / length);
    const float reach = speed * Float(base, kProbeReachAddress);
    const float clamp = speed * Float(base, kProbeClampAddress);
    const float minFacing = Float(base, kProbeMinFacingAddress);
    const uint32_t distanceAt = ctx->esp + kStepHitDistance;
    const float m = Float(base, distanceAt);
    Vec3 normal;
    if (m < 0.0f) {
        // The helper axis must not be nearly parallel to the motion, or the cross product shrinks
        // towards zero and can't be normalised. With |n.y| up to 0.9 its length is at least about
        // 0.43; steeper motion takes the x axis.
        const Vec3 axis = std::fabs(n.y) > 0.9f ? Vec3 {1, 0, 0} : Vec3 {0, 1, 0};
        Vec3 p = Cross(n, axis);
        p = p * (1.0f / Length(p));
        const Vec3 q = Cross(n, p);
        // Four points 0.05 from the path, at right angles to the motion and to each other. Their
        // order counts: the first accepted hit ends the loop, even if a later offset would find a
        // nearer wall.
        const Vec3 offsets[4] = {p * kProbeOffset, q * kProbeOffset, p * -kProbeOffset, q * -kProbeOffset};
        const Vec3 start = LoadVec(base, ctx->esp + kStepStart), end = LoadVec(base, ctx->esp + kStepEnd);
        bool hit = false;
        for (const Vec3& offset : offsets) {
            const ProbeResult r = TestSegment(*ctx, base, start + offset, end + offset);
            const float normalLength = Length(r.normal);
            // The order of the conditions matters: the distance rules out a miss, whose normal may
            // be stale, and the length rules out a division by almost nothing before the facing is
            // worked out.
            if (!(r.distance >= 0.0f && r.distance <= reach && normalLength >= 0.5f &&
                  Dot(n, r.normal) / normalLength >= minFacing))
                continue;
            // The offset is taken off again so that the point belongs to the step's own path. The
            // normal is not written to the frame here; it travels in ContactHit until
            // DebounceContactState stores it.
            StoreVec(base, ctx->esp + kStepHitPoint, r.point - offset);
            GuestStore<float>(base, distanceAt, r.distance);
            normal = r.normal;
            hit = true;
            break;
        }
        if (!hit) return;
    } else {
        // The step's own hit has to pass the same reach and facing limits as a probed one, but its
        // distance and point are already in the frame.
        if (m > reach) return;
        normal = LoadVec(base, ctx->esp + kStepHitNormal);
        const float normalLength = Length(normal);
        if (!(normalLength >= 0.5f) || Dot(n, normal) / normalLength < minFacing) return;
    }
    const float normalLength = Length(normal);
    const Vec3 unit = normalLength == 0.0f ? normal : normal * (1.0f / normalLength);
    ContactHit = {object, {unit.x, unit.y, unit.z}};
    // Only ever shortens the distance: with a clamp of 0.3, a hit at 0.5 becomes 0.3 and one at
    // 0.2 stays.
    if (clamp < Float(base, distanceAt)) GuestStore<float>(base, distanceAt, clamp);
}

// Returns true only when the contact is kept for this step, and only then changes the frame's
// normals. The time budget is per object and is spent by the calls that return true.
bool DebounceContactState(X86Context* ctx, uint8_t* base) {
    const uint32_t object = Word(base, ctx->esi);
    ContactState& e = ContactStateMap[object];
    const double now = GuestFrameTimeTotal.load(std::memory_order_relaxed);
    // A nonzero low byte of eax ends the contact. The leave time is stamped only on the change
    // from held to free, so further free steps don't push the rearm gap forward.
    if ((ctx->eax & 0xFF) != 0) {
        if (e.inContact) {
            e.inContact = false;
            e.leaveTime = now;
        }
        return false;
    }
    if (ContactHit.object != object || object == 0) return false;
    if (!e.inContact) {
        e.inContact = true;
        // A contact that flickers goes on with its old budget. After 0.010 s held, a return 0.016
        // s later keeps the 0.010; a return 0.030 s later starts again from 0.
        if (now - e.leaveTime >= kContactRearmSeconds) e.heldTime = 0.0;
    }
    // Tested before the frame time is added, so a fresh contact is kept at least once however long
    // the frame. With one call per 5 ms frame it is kept at 0, 0.005 and 0.010 s and refused at
    // 0.015. A refused contact stays marked as held, so it must end before it can rearm.
    if (e.heldTime >= kContactHoldSeconds) return false;
    e.heldTime += GuestFrameDeltaTime.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < 3; ++i) {
        GuestStore<uint32_t>(base, ctx->esp + kStepHitNormal + 4 * i, Word(base, ctx->esp + kStepSavedNormal + 4 * i));
        GuestStore<float>(base, ctx->esp + kStepContactNormal + 4 * i, ContactHit.normal[i]);
    }
    return true;
}

// --------------------------------------------------------- collision meshes

namespace {

// clang-format off
constexpr FaceRepair kFirstMeshRepairs[] = {
    {1, {2, 3, 4, 0}, 3, {6, 2, 4, 0}},
    {2, {3, 2, 5, 0}, 4, {2, 1, 4, 0}},
    {5, {2, 4, 5, 0}, 3, {6, 2, 4, 0}},
    {6, {3, 5, 4, 0}, 4, {2, 1, 4, 0}},
    {8, {4, 5, 8, 0}, 7, {7, 6, 4, 0}},
    {9, {5, 4, 8, 0}, 12, {9, 7, 4, 0}},
    {10, {7, 4, 8, 0}, 7, {7, 6, 4, 0}},
    {11, {4, 7, 8, 0}, 12, {9, 7, 4, 0}},
};
// The first entry says that face 693, if it has the vertices 522, 523, 524 and 3 in any order, is
// overwritten with face 696.
constexpr FaceRepair kSecondMeshRepairs[] = {
    {693, {522, 523, 524, 3}, 696, {523, 527, 524, 3}},
    {694, {523, 522, 524, 3}, 698, {529, 523, 524, 3}},
};
// clang-format on
const KnownCollisionMesh kKnownMeshes[] = {
    {"first broken stage mesh", 592, 764, 0x02A16541D0C519C4ull, kFirstMeshRepairs},
    {"second broken stage mesh", 624, 790, 0xC896D1BFBB3E4CABull, kSecondMeshRepairs},
};

constexpr uint32_t kMeshFacesOffset = 4, kMeshVerticesOffset = 8;
constexpr uint32_t kMeshVertexCountOffset = 130, kMeshFaceCountOffset = 132;
constexpr uint32_t kFaceSize = 8, kVertexSize = 12;
// The routine's body.
constexpr uint32_t kOwnerStateOffset = 0xA8, kStateMeshOffset = 0xB8, kOwnerModeOffset = 0xB4;
constexpr uint32_t kStateLoaded = 5, kOwnerModeLoaded = 12;

std::array<uint16_t, 4> Sorted(const uint16_t (&v)[4]) {
    std::array<uint16_t, 4> s {v[0], v[1], v[2], v[3]};
    std::sort(s.begin(), s.end());
    return s;
}
// Both sides are sorted, so {4, 2, 3, 0} equals {2, 3, 4, 0}. The face number must already be
// checked against the mesh's face count.
bool FaceIs(const uint8_t* base, uint32_t faces, uint16_t face, const uint16_t (&expected)[4]) {
    uint16_t actual[4];
    std::memcpy(actual, base + faces + kFaceSize * face, sizeof actual);
    return Sorted(actual) == Sorted(expected);
}

} // namespace

// A second call on a repaired mesh changes nothing: the vertices still hash the same, but face A
// now has face B's indices and fails its check.
bool RepairCollisionMesh(uint8_t* base, uint32_t mesh, std::span<const KnownCollisionMesh> known) {
    const uint32_t data = mesh ? Word(base, mesh + kMeshDataOffset) : 0;
    if (data == 0 || Word(base, data) != kMeshFormatHandled) return false;
    const uint32_t faces = Word(base, data + kMeshFacesOffset), vertices = Word(base, data + kMeshVerticesOffset);
    if (faces == 0 || vertices == 0) return false;
    const uint16_t vertexCount = GuestLoad<uint16_t>(base, data + kMeshVertexCountOffset);
    const uint16_t faceCount = GuestLoad<uint16_t>(base, data + kMeshFaceCountOffset);
    uint64_t hash = 0;
    bool hashed = false;
    for (const KnownCollisionMesh& record : known) {
        if (record.vertexCount != vertexCount || record.faceCount != faceCount) continue;
        // Hashed at most once, and only for a mesh whose counts fit a record; 592 vertices make
        // 7104 bytes.
        if (!hashed) hash = XXH3_64bits(base + vertices, size_t(vertexCount) * kVertexSize), hashed = true;
        if (record.vertexHash != hash) continue;
        // Checking every pair before the first copy means a mesh is either repaired whole or left
        // as it was.
        for (const FaceRepair& r : record.repairs) {
            if (r.faceA >= faceCount || r.faceB >= faceCount || !FaceIs(base, faces, r.faceA, r.expectedA) ||
                !FaceIs(base, faces, r.faceB, r.expectedB))
                return false;
        }
        // In the tables here no source face is also a target, so the order of the copies doesn't
        // matter. Face A becomes a duplicate of B, which keeps the face count and the other faces'
        // numbers unchanged.
        for (const FaceRepair& r : record.repairs)
            std::memmove(base + faces + kFaceSize * r.faceA, base + faces + kFaceSize * r.faceB, kFaceSize);
        LogInfo("*", "Repaired the {} ({} faces).", record.name, record.repairs.size());
        return true;
    }
    return false;
}

std::span<const KnownCollisionMesh> KnownCollisionMeshes() {
    return kKnownMeshes;
}

void PatchKnownCollisionMeshes(X86Context& ctx, uint8_t* base) {
    const uint32_t mesh = GuestArg(ctx, base, 0), owner = GuestArg(ctx, base, 1);
    // The result is ignored on purpose: a mesh that needs no repair must still be registered with
    // its owner below.
    RepairCollisionMesh(base, mesh, kKnownMeshes);
    const uint32_t state = owner ? Word(base, owner + kOwnerStateOffset) : 0;
    if (state != 0) {
        GuestStore<uint32_t>(base, state + kStateMeshOffset, mesh);
        GuestStore<uint32_t>(base, state, kStateLoaded);
    }
    if (owner != 0) GuestStore<uint32_t>(base, owner + kOwnerModeOffset, kOwnerModeLoaded);
    ctx.eax = owner;
    ctx.edx = mesh;
    ctx.ecx = state;
    GuestReturnCdecl(ctx);
}

// ------------------------------------------------------------ stage object

namespace {

constexpr uint32_t kStageListOffset = 20;
constexpr uint32_t kStageEntryKindBroken = 35, kStageEntryKindFixed = 34;
constexpr uint32_t kStageEntryNameOffset = 44, kStageEntryBodyOffset = 8;
constexpr uint32_t kStageEntryHeightOffset = 4, kStageEntryFloorOffset = 36;
LogOnce gStageListTold, gOwnerListTold, gGroupListTold, gGroupEntriesTold;

// Case counts here, unlike in the lookup further down, and the final zero is required, so a longer
// name with the same start doesn't match.
bool GuestNameIs(const uint8_t* base, uint32_t address, std::string_view name) {
    if (address == 0) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (GuestLoad<uint8_t>(base, address + uint32_t(i)) != uint8_t(name[i])) return false;
    return GuestLoad<uint8_t>(base, address + uint32_t(name.size())) == 0;
}

} // namespace

void FixNamedStageObject(X86Context* ctx, uint8_t* base) {
    const uint32_t level = ctx->eax;
    if (level == 0) return;
    const uint32_t list = Word(base, level + kStageListOffset);
    if (list == 0) return;
    uint32_t entry = 0;
    for (uint32_t i = 0;; ++i) {
        // The list ends at a zero word; the limit is tested before the read so that a list without
        // one can't run on.
        if (i == kGuestListNodeLimit) {
            gStageListTold.Warning("*", "A stage's object list has more than {} entries; the search stops there.",
                                   kGuestListNodeLimit);
            return;
        }
        const uint32_t e = Word(base, list + 4 * i);
        if (e == 0) return;
        if (Word(base, e) == kStageEntryKindBroken &&
            GuestNameIs(base, Word(base, e + kStageEntryNameOffset), kFixedStageObjectName)) {
            entry = e;
            break;
        }
    }
    const uint32_t body = Word(base, entry + kStageEntryBodyOffset);
    if (body == 0) return;
    // Has to come before the body's word at 1080 is zeroed below, since that value is what the
    // height is lowered by.
    GuestStore<float>(base, entry + kStageEntryHeightOffset,
                      Float(base, entry + kStageEntryHeightOffset) - Float(base, body + 1080));
    for (uint32_t i = 0; i < 3; ++i) GuestStore<uint32_t>(base, body + 1068 + 4 * i, Word(base, body + 1036 + 4 * i));
    GuestStore<float>(base, body + 1080, 0.0f);
    GuestStore<float>(base, body + 1084, 0.0f);
    float lowest = std::min(Float(base, body + 4), Float(base, body + 36));
    // Together with +4 and +36 this covers 34 floats spaced 32 bytes apart, the last at +1060,
    // just short of the words rewritten from +1068 on.
    for (uint32_t i = 0; i < 32; ++i) lowest = std::min(lowest, Float(base, body + 68 + 32 * i));
    GuestStore<float>(base, entry + kStageEntryFloorOffset, lowest);
    // With the kind changed, the search above no longer finds the entry, so a repeated call can't
    // lower its height twice.
    GuestStore<uint32_t>(base, entry, kStageEntryKindFixed);
}

// ------------------------------------------------------------ named lookup

namespace {

constexpr uint32_t kNodeNameOffset = 8;
constexpr uint32_t kNoMatchNode = 8; // its entry would be at address 0

inline uint8_t FoldAscii(uint8_t c) {
    // The unsigned subtraction wraps for characters below 'a', so one comparison covers both ends
    // of the range.
    return static_cast<uint8_t>(c - 'a') < 26 ? static_cast<uint8_t>(c - 32) : c;
}

// The query, folded, with its terminator (a cut at 64 characters compares
// no terminator), also as eight-byte words padded with zeros.
struct FoldedName {
    union {
        uint8_t chars[kNamedEntryCompareLength + 8];
        uint64_t words[(kNamedEntryCompareLength + 8) / 8];
    };
    uint32_t length; // compared characters, the terminator included when within 64
};
// "abc" gives length 4, its terminator included, so it can't match "abcd". A name of 64 characters
// or more gives 64, and whatever follows is ignored.
FoldedName Fold(const uint8_t* name) {
    FoldedName f {};
    uint32_t i = 0;
    for (; i < kNamedEntryCompareLength; ++i) {
        f.chars[i] = FoldAscii(name[i]);
        if (name[i] == 0) {
            ++i;
            break;
        }
    }
    f.length = i;
    return f;
}

// Eight characters folded at once: a byte with its top bit clear in 'a' to
// 'z' loses 0x20 (the sums stay within their byte, so no carry crosses).
inline uint64_t FoldAsciiWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t low7 = x & ~kHigh;
    // Adding 0x1F sets a byte's top bit from 'a' up, and adding 5 on the next line sets it from
    // '{' up. For 'k' (0x6B) the sums are 0x8A and 0x70, so it counts as lower case and becomes
    // 0x4B, 'K'.
    const uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
    const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = atLeastA & ~pastZ & ~x & kHigh;
    return x ^ (lower >> 2);
}

// The lookup runs for every named search of the game: the candidate is
// compared eight characters at a time, the last word masked to the query's
// length. Bytes past a candidate's terminator are read but never decide.
bool Matches(const uint8_t* base, uint32_t candidate, const FoldedName& query) {
    const uint8_t* at = base + candidate;
    // Close to the top of the 32-bit address range an eight-byte read could pass the end, so there
    // the comparison goes byte by byte and stops at the first difference.
    if (candidate > 0xFFFFFFFFu - (kNamedEntryCompareLength + 8)) {
        for (uint32_t i = 0; i < query.length; ++i)
            if (FoldAscii(at[i]) != query.chars[i]) return false;
        return true;
    }
    for (uint32_t i = 0; i < query.length; i += 8) {
        uint64_t word;
        std::memcpy(&word, at + i, 8);
        const uint32_t left = query.length - i;
        // With length 11 the second word has 3 characters left and the mask is 0xFFFFFF, the low
        // bytes holding the first characters. A full word is handled apart because shifting by 64
        // is undefined.
        const uint64_t mask = left >= 8 ? ~0ull : (1ull << (8 * left)) - 1;
        if ((FoldAsciiWord(word) ^ query.words[i / 8]) & mask) return false;
    }
    return true;
}

// The matching node of the circular list headed at `head`, 0 when none.
// Node 8 would hold the entry at address 0: it is no match, and the walk
// stops there (its name and link lie in the guest's unmapped first page).
uint32_t FindInList(const uint8_t* base, uint32_t head, const FoldedName& query, LogOnce& told, const char* what) {
    uint32_t found = 0;
    WalkGuestList(
        base, Word(base, head), head, 0, told, what,
        [&](uint32_t node) {
            if (node == kNoMatchNode) return true;
            if (!Matches(base, node + kNodeNameOffset, query)) return false;
            found = node;
            return true;
        },
        kNamedEntryNodeLimit);
    return found;
}

} // namespace

bool NamesMatchNoCase(const uint8_t* base, uint32_t a, const char* b) {
    return Matches(base, a, Fold(reinterpret_cast<const uint8_t*>(b)));
}

void FindNamedEntryNoCase(X86Context& ctx, uint8_t* base) {
    const uint32_t owner = GuestArg(ctx, base, 0), name = GuestArg(ctx, base, 1);
    ctx.eax = 0;
    if (name != 0) {
        const FoldedName query = Fold(base + name);
        uint32_t node = owner ? FindInList(base, owner + 8, query, gOwnerListTold, "An owner's entry list") : 0;
        // An entry in the owner's list hides one of the same name in the groups, which are
        // searched only when the owner is 0 or has no match.
        if (node == 0) {
            const uint32_t head = kNamedGroupBase + Word(base, kNamedGroupOffsetWord);
            // Group node 16 is skipped; its link lies in the guest's unmapped
            // first page, so the walk ends there.
            WalkGuestList(
                base, Word(base, head), head, 0, gGroupListTold, "The group list",
                [&](uint32_t group) {
                    if (group == kSkippedGroupNode) return true;
                    // Stored in the outer variable, so the match outlives the walk; a nonzero
                    // result also ends it.
                    node = FindInList(base, group - 8, query, gGroupEntriesTold, "A group's entry list");
                    return node != 0;
                },
                kNamedEntryGroupLimit);
        }
        // Without this test a failed search would return 0 - 8, a nonzero address, instead of 0.
        if (node != 0) ctx.eax = node - kNodeNameOffset;
    }
    GuestReturnCdecl(ctx);
}

void ResetStageFixes() {
    ContactHit = {};
    ContactStateMap.Clear();
    for (LogOnce* told : {&gStageListTold, &gOwnerListTold, &gGroupListTold, &gGroupEntriesTold}) told->Reset();
}

TW_GUEST_FUNCTION(0x0001B010, PatchKnownCollisionMeshes)
TW_GUEST_FUNCTION(0x002D8400, FindNamedEntryNoCase)
