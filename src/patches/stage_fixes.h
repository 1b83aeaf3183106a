// Stage collision and stage-object fixes: extra wall tests for fast players
// at high frame rates with a short hold of the contact they find, the repair
// of two known broken collision meshes identified by the hash of their
// vertices, the correction of one named stage object, and a case-insensitive
// name lookup in place of the game's own. All on the game-loop thread,
// unlocked.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "patches/patch_conventions.h"
#include "runtime/x86_context.h"

// ----------------------------------------------------- side-wall contacts

// The extra hit the side probe found this step: the object (0 = none) and the
// unit normal of the hit.
struct ContactHitRecord {
    uint32_t object;
    float normal[3];
};
extern ContactHitRecord ContactHit;

// An object's held contact: when it last ended, how long it has been held
// and whether it is held now (times in seconds of the frame-time mirrors).
struct ContactState {
    double leaveTime;
    double heldTime;
    bool inContact;
};
// Emptied whole at its 4097th object; an object's entry goes when its player
// slot is freed (0x96B50), so a new object at that address starts afresh.
using ContactStateTable = ObjectStateMap<ContactState, 4096>;
extern ContactStateTable ContactStateMap;

// The longest a contact is held in a row, and the gap after it ended before
// it is held afresh.
constexpr double kContactHoldSeconds = 0.0125;
constexpr double kContactRearmSeconds = 0.025;

// Guest constants of the probe.
constexpr uint32_t kProbeReachAddress = 0x00448F68;     // f32, x speed: how far the probe reaches
constexpr uint32_t kProbeClampAddress = 0x00429F74;     // f32, x speed: the hit distance kept at most
constexpr uint32_t kProbeMinFacingAddress = 0x00448F00; // f32: least cosine between the motion and a wall's normal
// The game's segment test (cdecl), as the probe calls it: (start point,
// end point, kind 2, f32 with bits 0x40000, world (ebp), result record,
// object slot); the result record is {f32 distance, three f32 hit point,
// three f32 normal}, the distance negative when nothing was hit. The probe
// lays its points and the record below the 16-aligned esp of the step.
constexpr uint32_t kSegmentTestRoutine = 0x00082AD0;
constexpr uint32_t kSegmentTestKind = 2;
constexpr uint32_t kSegmentTestRadiusBits = 0x00040000;

// Erases the object's contact state (its player slot was freed). Game-loop
// thread.
void ForgetContactState(uint32_t object);

// (ProbeSideWalls and DebounceContactState, compiled into 0x84E50, and
// FixNamedStageObject, compiled into 0x1700E0, are in game_entries.h.)

// -------------------------------------------------------- collision meshes

// One face repair: face A's expected vertex indices, and the face B whose
// record is copied over A's.
struct FaceRepair {
    uint16_t faceA;
    uint16_t expectedA[4];
    uint16_t faceB;
    uint16_t expectedB[4];
};
static_assert(sizeof(FaceRepair) == 20);

struct KnownCollisionMesh {
    const char* name;
    uint16_t vertexCount;
    uint16_t faceCount;
    uint64_t vertexHash; // XXH3-64, seed 0, over vertexCount x 12 bytes
    std::span<const FaceRepair> repairs;
};
// The two meshes, the first tried first.
std::span<const KnownCollisionMesh> KnownCollisionMeshes();

// Guest collision-mesh data D = [mesh + 28]: u32 -1 for this format, face
// records (four u16) from [D + 4], vertices (three f32) from [D + 8], u16
// vertex count at D + 130 and face count at D + 132.
constexpr uint32_t kMeshDataOffset = 28;
constexpr uint32_t kMeshFormatHandled = 0xFFFFFFFFu;

// Repairs `mesh` when its data matches one of `known` (counts, then the
// vertex hash; the first matching record decides): every listed face is
// checked as a set of four indices before any face is copied, and nothing
// changes at the first mismatch. True when the faces were copied. Game-loop
// thread.
bool RepairCollisionMesh(uint8_t* base, uint32_t mesh, std::span<const KnownCollisionMesh> known);

// 0x1B010 (cdecl: mesh, owner), replacement: repairs a known broken mesh
// (every listed face checked as a set before any is copied), then the
// routine's own body (the owner's state record at [owner + 0xA8] gets the
// mesh at +0xB8 and state 5, the owner 12 at +0xB4; eax the owner, edx the
// mesh, ecx the state record).
void PatchKnownCollisionMeshes(X86Context& ctx, uint8_t* base);

// -------------------------------------------------------- named lookups

// The name of the stage object FixNamedStageObject corrects (game data).
constexpr std::string_view kFixedStageObjectName = "stg_lift_a";

// Names are compared up to this many characters.
constexpr uint32_t kNamedEntryCompareLength = 64;
constexpr uint32_t kNamedEntryNodeLimit = 4096;
constexpr uint32_t kNamedEntryGroupLimit = 256;
constexpr uint32_t kNamedGroupBase = 0x0057DE00;
constexpr uint32_t kNamedGroupOffsetWord = 0x0055F634;
constexpr uint32_t kSkippedGroupNode = 16;

// Whether the names at `a` (guest) and `b` (host) match without regard to
// ASCII case, over at most 64 characters.
bool NamesMatchNoCase(const uint8_t* base, uint32_t a, const char* b);

// 0x2D8400 (cdecl: list owner or 0, name), replacement: the entry of that
// name in the owner's list (its nodes' names at +8; the entry is the node's
// address - 8), else in the game's groups (a circular list from 0x57DE00 +
// [0x55F634], each group's entries headed at its node - 8); eax 0 when none.
void FindNamedEntryNoCase(X86Context& ctx, uint8_t* base);

// Forgets the contact states, the hit and the one-time reports. For tests.
void ResetStageFixes();
