/*
 * Picks a scale pair for a drawn object and stretches its four-vertex mesh in guest memory just
 * before the game draws it. SelectPictureModelScale wraps a game routine and publishes the pair in
 * a thread-local for the length of that call; draws that run on the same thread meanwhile hand
 * their object to ScalePictureModel, which does nothing while the pair is null. The new positions
 * and radius overwrite the game's own values, so a second pass over the same mesh with a pair set
 * multiplies them again.
 */
#include "patches/picture_models.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <xxhash.h>

#include "gpu/aspect_ratio.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace picture_model;

thread_local const float* PictureModelScale = nullptr;

namespace {

// The pair of the row matching the drawn object's model and part, or null.
const float* MatchPictureModel(uint8_t* base, uint32_t object) {
    const uint32_t model = GuestLoad<uint32_t>(base, object + kModel);
    if (model == 0) return nullptr;
    const int32_t index = GuestLoad<int32_t>(base, object + kNameIndex);
    const uint32_t names = GuestLoad<uint32_t>(base, model + kNameList);
    // Valid indexes start at 2, so the limit is the count plus 2: with 3 names, 2, 3 and 4 pass.
    // Without a name list the limit is 2 and no index passes, which keeps the name address below
    // from being built on a null list. The sum is 64-bit so a huge count can't wrap.
    const int64_t limit = (names != 0 ? int64_t(GuestLoad<uint32_t>(base, names + kNameCount)) : 0) + 2;
    const bool named = index >= 2 && index < limit &&
                       (GuestLoad<uint32_t>(base, model + kModelWord) != 0 || GuestLoad<uint8_t>(base, model) != 0);
    const uint32_t part = GuestLoad<uint32_t>(base, object + kPartName);
    const uint32_t partLength = GuestLoad<uint32_t>(base, object + kPartNameLength);
    if (!named || part == 0 || partLength == 0) return nullptr;
    const char* name = reinterpret_cast<const char*>(base + names + kNameEntrySize * uint32_t(index) + kNameText);
    // Hashed at the first row whose file name matches and then kept, since several rows can share
    // a file name.
    std::optional<uint64_t> partHash;
    for (const PictureModelScaleRow& row : PictureModelScaleTable()) {
        if (std::strncmp(row.modelName, name, kPictureModelNameCompare) != 0) continue;
        if (!partHash) partHash = XXH3_64bits(base + part, partLength);
        // Readers take pair[0] and pair[1] through this pointer, so scaleY must directly follow
        // scaleX in the row.
        if (row.partHash == *partHash) return &row.scaleX;
    }
    return nullptr;
}

} // namespace

void SelectPictureModelScale(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const int32_t kind = GuestLoad<int32_t>(base, object + kKind);
    if (kind != kPictureKind) {
        sub_0x0001FE00(ctx, base);
        // The unsigned test clears the pair for kinds above 4 and for negative ones (-1 becomes
        // 0xFFFFFFFF); kinds 0 to 3 leave it as it was.
        if (static_cast<uint32_t>(kind) > uint32_t(kPictureKind)) PictureModelScale = nullptr;
        return;
    }
    PictureModelScale = MatchPictureModel(base, object);
    sub_0x0001FE00(ctx, base);
    // Cleared so that a later draw on this thread doesn't pick up this object's pair.
    PictureModelScale = nullptr;
}

void ScalePictureModel(uint32_t object, uint8_t* base) {
    const float* pair = PictureModelScale;
    if (pair == nullptr) return;
    const uint32_t mesh = GuestLoad<uint32_t>(base, object + kMesh);
    if (GuestLoad<int32_t>(base, mesh + kMeshVertexCount) != 4 || GuestLoad<int32_t>(base, mesh + kMeshKind) != 1)
        return;
    const uint32_t data = GuestLoad<uint32_t>(base, mesh + kMeshData);
    if (data == 0) return;
    const uint32_t positions = GuestLoad<uint32_t>(base, data + kPositions);
    float minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const float y = GuestLoad<float>(base, positions + 12 * i + 4);
        const float z = GuestLoad<float>(base, positions + 12 * i + 8);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
        minZ = i == 0 ? z : std::min(minZ, z);
        maxZ = i == 0 ? z : std::max(maxZ, z);
    }
    float sx = pair[0];
    const float sy = pair[1];
    const float aspect = AspectParams::aspectRatio;
    // A factor of 1.6 stays 1.6 at 16:9 and becomes 1.2 at 4:3; 1.1 at 4:3 would give 0.825 and is
    // raised to 1. Without a positive aspect ratio the table's factor is used as it is.
    if (aspect > 0.0f) sx = std::max(1.0f, sx * aspect / (16.0f / 9.0f));
    // Byte offset of the second axis within a position: 8 is z, 4 is y. Equal extents choose y.
    const uint32_t second = (maxZ - minZ) > (maxY - minY) ? 8 : 4;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t v = positions + 12 * i;
        GuestStore<float>(base, v, GuestLoad<float>(base, v) * sx);
        GuestStore<float>(base, v + second, GuestLoad<float>(base, v + second) * sy);
    }
    // The radius takes the larger of the two factors and never shrinks.
    if (const float t = std::max(sx, sy); t > 1.0f)
        GuestStore<float>(base, data + kRadius, GuestLoad<float>(base, data + kRadius) * t);
}

void ScalePictureModelThenDraw(X86Context& ctx, uint8_t* base) {
    ScalePictureModel(GuestArg(ctx, base, 0), base);
    sub_0x0029EB20(ctx, base);
}

namespace {

// The two model passes' own steps: the object drawn through the model draw's
// translated routine (not its hook, so the mesh is scaled once), its result
// left in eax.
void DrawModelPass(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    ScalePictureModel(object, base);
    ctx.eax = CallGuestInPlace(ctx, base, &sub_0x0029EB20, {object}, GuestConvention::Cdecl);
    GuestReturnCdecl(ctx);
}

} // namespace

void ScalePictureModelThenDrawFirstPass(X86Context& ctx, uint8_t* base) {
    DrawModelPass(ctx, base);
}

void ScalePictureModelThenDrawSecondPass(X86Context& ctx, uint8_t* base) {
    DrawModelPass(ctx, base);
}

TW_GUEST_FUNCTION(0x0001FE00, SelectPictureModelScale)
TW_GUEST_FUNCTION(0x0029EB20, ScalePictureModelThenDraw)
TW_GUEST_FUNCTION(0x000261A0, ScalePictureModelThenDrawFirstPass)
TW_GUEST_FUNCTION(0x00025DF0, ScalePictureModelThenDrawSecondPass)
