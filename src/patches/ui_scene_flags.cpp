/*
 * Squeezes the game's 640x480 interface quads to suit the current picture shape and undoes the
 * change after each draw. Static initialisation hashes the path rows into gTable; while the game
 * runs, SelectSceneDrawFlags looks up the scene about to be drawn and leaves its flags in
 * SceneDrawFlags. DrawUiQuadScaledWithFlags then picks the flags for one quad, may hide or shift
 * it, and hands it to TransformUiQuad, which works out the anchors and saves the old coordinates.
 * The flag slots carry over between calls, so a scene's flags must be set before its quads are
 * drawn.
 */
#include "patches/ui_scene_flags.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/process_state.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "patches/pause_menu_overlay.h"
#include "patches/ui_scene_data.h"
#include "patches/ui_scene_registry.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "ui/ui_components.h"

std::optional<UiSceneFlags> SceneDrawFlags;
std::optional<UiSceneFlags> CastDrawFlags;
std::optional<UiSceneFlags> CastInstanceDrawFlags;
bool MpBossGaugeVisible = false;

namespace {

using namespace ui_scene_flag;

constexpr float kDesignWidth = 640.0f, kDesignHeight = 480.0f;
constexpr float kCentreX = 320.0f, kCentreY = 240.0f;
constexpr float kLeftThird = 213.33333f, kRightThird = 426.66666f;
constexpr float kTopThird = 160.0f, kBottomThird = 320.0f;
// Full-width elements reach within a unit of both edges.
constexpr float kLeftEdge = 1.0f, kRightEdge = 639.0f;
constexpr float kSixteenByNine = 1.7777778f;
constexpr float kPauseMove = 30.0f, kTallPauseMove = 15.0f;
// Screen vertices: 28 bytes each; x at +0, y at +4, the diffuse alpha at +19.
constexpr size_t kVertexStride = 28;
constexpr size_t kQuadVertices = 4;
constexpr size_t kAlphaByte = 19;

// The path hash is already a good hash: the table uses it as it is.
struct PathHashIdentity {
    size_t operator()(uint64_t hash) const { return static_cast<size_t>(hash); }
};
using FlagTable = absl::flat_hash_map<uint64_t, UiSceneFlags, PathHashIdentity>;
// Built once by static initialisation, released at exit; never changed in
// between, so lookups read it without a lock.
FlagTable* gTable = nullptr;

void ReleaseAtExit() {
    ReleaseSceneRegistry();
    delete std::exchange(gTable, nullptr);
}

// The path hashes of the scenes three- and four-player mode leaves to the
// extended-multiplayer HUD (the game has 13 two-player scenes), worked out on
// first use.
struct MultiplayerScenes {
    std::vector<uint64_t> hidden;
    uint64_t bossGauge = 0;
};
const MultiplayerScenes& MpScenes() {
    static const MultiplayerScenes scenes = [] {
        MultiplayerScenes s;
        const auto paths = MpHiddenScenePaths();
        for (const char* path : paths) s.hidden.push_back(ScenePathHash(path));
        s.bossGauge = ScenePathHash(MpBossGaugeScenePath());
        return s;
    }();
    return scenes;
}

// An aspect value as the last update left it (one relaxed load: updates may
// come from other threads).
float Current(float& value) {
    return std::atomic_ref<float>(value).load(std::memory_order_relaxed);
}

float& VertexX(uint8_t* quad, size_t i) {
    return *reinterpret_cast<float*>(quad + i * kVertexStride);
}
float& VertexY(uint8_t* quad, size_t i) {
    return *reinterpret_cast<float*>(quad + i * kVertexStride + 4);
}

[[maybe_unused]] const bool gTableBuilt = (InitUiSceneFlagTable(), true);

} // namespace

// A path listed again replaces its earlier row, so 14 rows with one repeat give 13 entries. A
// second call finds gTable set and returns, which keeps the exit handler from being registered
// twice.
void InitUiSceneFlagTable() {
    if (gTable) return;
    auto* table = new FlagTable;
    for (const UiSceneFlagRow& row : UiSceneFlagRows()) table->insert_or_assign(ScenePathHash(row.path), row.flags);
    gTable = table;
    CreateSceneRegistry();
    std::atexit(&ReleaseAtExit);
}

size_t UiSceneFlagTableSize() {
    return gTable ? gTable->size() : 0;
}

// An entry with flags 0 is not the same as no entry: it comes back engaged, and in
// DrawUiQuadScaledWithFlags an engaged 0 on a cast overrides the flags of its scene.
std::optional<UiSceneFlags> LookupSceneFlags(uint32_t address) {
    const std::optional<uint64_t> hash = FindScenePathHash(address);
    if (!hash || !gTable) return std::nullopt;
    const auto it = gTable->find(*hash);
    if (it == gTable->end()) return std::nullopt;
    return it->second;
}

// The first matching bit wins, in the order tested. With a HUD area 560 wide, left is 40: a left
// anchor maps x 0 to 40 and a right anchor maps 640 to 600, so a piece keeps its squeezed distance
// from the HUD edge.
UiAnchor ComputeHudAnchor(UiSceneFlags flags, float minX, float maxX) {
    const float width = HudAreaWidth(flags);
    const float left = (kDesignWidth - width) / 2;
    const float mid = (minX + maxX) / 2;
    if (flags & kAnchorOwnCentre) return {mid, mid};
    if (flags & kAnchorCentreX) return {kCentreX, kCentreX};
    if (flags & kAnchorLeft) return {0.0f, left};
    if (flags & kAnchorRight) return {kDesignWidth, left + width};
    if (flags & kAnchorXByThird) {
        if (mid < kLeftThird) return {0.0f, left};
        if (mid > kRightThird) return {kDesignWidth, left + width};
    }
    return {kCentreX, kCentreX};
}

float ComputeVerticalAnchor(UiSceneFlags flags, float minY, float maxY) {
    if (flags & kAnchorCentreY) return kCentreY;
    if (flags & kAnchorTop) return 0.0f;
    if (flags & kAnchorBottom) return kDesignHeight;
    if (flags & kAnchorYByThird) {
        const float cy = (minY + maxY) / 2;
        if (cy < kTopThird) return 0.0f;
        if (cy > kBottomThird) return kDesignHeight;
    }
    return kCentreY;
}

void TransformUiQuad(uint8_t* quad, UiSceneFlags flags, UiQuadRestore* restore, UiAnchor anchorX, bool anchorXGiven,
                     UiAnchor anchorY, bool anchorYGiven) {
    if (!quad || !(flags & kTransformBits)) return;
    const float hf = Current(AspectParams::horizontalFactor), vf = Current(AspectParams::verticalFactor);
    if (hf >= 1.0f && vf >= 1.0f) return;

    float minX = VertexX(quad, 0), maxX = minX, minY = VertexY(quad, 0), maxY = minY;
    for (size_t i = 1; i < kQuadVertices; ++i) {
        minX = std::min(minX, VertexX(quad, i));
        maxX = std::max(maxX, VertexX(quad, i));
        minY = std::min(minY, VertexY(quad, i));
        maxY = std::max(maxY, VertexY(quad, i));
    }
    const bool fullWidthToo = (flags & kFullWidthToo) != 0;
    if (!fullWidthToo && minX <= kLeftEdge && maxX >= kRightEdge) return;

    const UiAnchor ax = anchorXGiven ? anchorX : ComputeHudAnchor(flags, minX, maxX);
    UiAnchor ay = anchorY;
    if (!anchorYGiven) {
        const float y = ComputeVerticalAnchor(flags, minY, maxY);
        ay = {y, y};
    }
    // Factors above 1 are capped, so an axis is squeezed or keeps its size but is not stretched.
    // With a factor of 0.75 and the anchor {0, 40}, x 100 becomes 0.75 * 100 + 40 = 115.
    const float hs = std::min(hf, 1.0f), vs = std::min(vf, 1.0f);
    const auto X = [&](float x) { return hs * (x - ax.source) + ax.target; };
    const auto Y = [&](float y) { return vs * (y - ay.source) + ay.target; };

    // Waiting off screen (to slide in): the squeeze would show it early.
    const bool offScreen = maxX <= 0.0f || minX >= kDesignWidth || maxY <= 0.0f || minY >= kDesignHeight;
    // At 0.75 about 320, an element from 650 to 700 would land on 567.5 to 605, in view, so it is
    // left where it is.
    if (offScreen && X(maxX) > 0.0f && X(minX) < kDesignWidth && Y(maxY) > 0.0f && Y(minY) < kDesignHeight) return;

    bool collapse = false;
    if (!fullWidthToo) {
        const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        // An element across the edge with its centre outside, say 630 to 700 at 0.75 about 320,
        // would uncover a part that the screen edge cuts off, as x 640 itself moves in to 560. All
        // four vertices then go to one point, which has no area to draw.
        collapse = (cx < 0.0f && X(0.0f) > 0.0f) || (cx > kDesignWidth && X(kDesignWidth) < kDesignWidth) ||
                   (cy < 0.0f && Y(0.0f) > 0.0f) || (cy > kDesignHeight && Y(kDesignHeight) < kDesignHeight);
    }

    for (size_t i = 0; i < kQuadVertices; ++i) {
        restore->x[i] = VertexX(quad, i);
        restore->y[i] = VertexY(quad, i);
    }
    const bool pin = (flags & kPinScreenEdges) != 0;
    const float pointX = X(restore->x[0]), pointY = Y(restore->y[0]);
    for (size_t i = 0; i < kQuadVertices; ++i) {
        const float x = restore->x[i], y = restore->y[i];
        if (collapse) {
            VertexX(quad, i) = pointX;
            VertexY(quad, i) = pointY;
            continue;
        }
        VertexX(quad, i) = pin && (x <= kLeftEdge || x >= kRightEdge) ? x : X(x);
        VertexY(quad, i) = Y(y);
    }
    restore->valid = 1;
}

void DrawUiQuadScaledWithFlags(X86Context& ctx, uint8_t* base, UiQuadDrawRoutine draw, uint8_t* quad) {
    UiSceneFlags flags = 0;
    // The most specific engaged slot wins outright; flags are not merged.
    if (CastInstanceDrawFlags) flags = *CastInstanceDrawFlags;
    else if (CastDrawFlags) flags = *CastDrawFlags;
    else if (SceneDrawFlags) flags = *SceneDrawFlags;
    const float ratio = Current(AspectParams::aspectRatio);
    // A ratio equal to the constant meets both tests, so flags bound to either side are dropped at
    // exactly 16:9.
    if (((flags & kOnlyWiderThan16By9) && ratio <= kSixteenByNine) ||
        ((flags & kOnlyNarrowerThan16By9) && ratio >= kSixteenByNine)) {
        flags = 0;
    }
    // Most quads: nothing to publish, move or squeeze.
    const bool squeezes =
        Current(AspectParams::horizontalFactor) < 1.0f || Current(AspectParams::verticalFactor) < 1.0f;
    if (flags == 0 || (!squeezes && !(flags & (kRecordAlpha | kPauseList | kPauseRelated)))) {
        ctx.esp -= 4;
        draw(ctx, base);
        return;
    }

    float moveOddOnes = 0.0f, moveEvenOnes = 0.0f; // vertices 1, 3 and 2, 4
    if (flags != 0 && quad) {
        if (flags & kRecordAlpha) MessageAlphaReference = quad[kAlphaByte];
        // The quad is hidden by returning before the draw; esp has not been lowered yet, so there
        // is no return slot to take back.
        if (flags & kPauseList) {
            PauseSceneOverlay = (flags & kPauseRelated) != 0;
            PauseSceneTallLayout = (flags & kTallLayout) != 0;
            return;
        }
        if ((flags & kPauseRelated) && OptionsMenuVisible.load(std::memory_order_relaxed)) {
            PauseSceneOverlay = true;
            PauseSceneTallLayout = (flags & kTallLayout) != 0;
            return;
        }
        if ((flags & kPauseRelated) && (flags & (kMoveSecondAndFourth | kMoveAll))) {
            // With both move bits the second and fourth vertices move twice: 60 units against 30
            // in the normal layout, 30 against 15 in the tall one. Flags 0x12025 carry kMoveAll
            // without kMoveSecondAndFourth, so all four move by 30.
            const float m = (flags & kTallLayout) && (flags & kMoveSecondAndFourth) ? kTallPauseMove : kPauseMove;
            moveOddOnes = (flags & kMoveAll) ? m : 0.0f;
            moveEvenOnes = ((flags & kMoveSecondAndFourth) ? m : 0.0f) + ((flags & kMoveAll) ? m : 0.0f);
            for (size_t i = 0; i < kQuadVertices; ++i) VertexY(quad, i) += i % 2 == 0 ? moveOddOnes : moveEvenOnes;
        }
    }

    UiQuadRestore restore;
    // The move is already in the quad here, so the saved coordinates include it. The undo must run
    // backwards, first the saved coordinates and then the move taken off; the other order would
    // leave a squeezed quad shifted.
    TransformUiQuad(quad, flags, &restore, {}, false, {}, false);
    ctx.esp -= 4;
    draw(ctx, base);
    if (restore.valid) {
        for (size_t i = 0; i < kQuadVertices; ++i) {
            VertexX(quad, i) = restore.x[i];
            VertexY(quad, i) = restore.y[i];
        }
    }
    if (moveOddOnes != 0.0f || moveEvenOnes != 0.0f) {
        for (size_t i = 0; i < kQuadVertices; ++i) VertexY(quad, i) -= i % 2 == 0 ? moveOddOnes : moveEvenOnes;
    }
}

void SelectSceneDrawFlags(X86Context& ctx, uint8_t* base) {
    const uint32_t hudWord = GuestLoad<uint32_t>(base, kGuestHudDisplayWord);
    if (hudWord != 0) SavedHudDisplayWord.store(hudWord, std::memory_order_relaxed);
    const uint32_t scene = GuestArg(ctx, base, 0);
    if (Config::ExtendedMultiplayer.ReadValue() && MpPlayerCount >= 3) {
        if (const std::optional<uint64_t> hash = FindScenePathHash(scene)) {
            const MultiplayerScenes& mp = MpScenes();
            // A skipped scene returns to the guest caller without running the game routine, and
            // SceneDrawFlags keeps its previous value. A scene with no registered path is drawn as
            // usual.
            bool skip = *hash == mp.bossGauge;
            if (skip) MpBossGaugeVisible = true;
            for (uint64_t hidden : mp.hidden) skip = skip || *hash == hidden;
            if (skip) {
                GuestReturnCdecl(ctx);
                return;
            }
        }
    }
    // Set before the routine, whose quads read it. A scene without a row stores an empty value,
    // which keeps the last scene's flags from reaching its quads.
    SceneDrawFlags = LookupSceneFlags(scene);
    sub_0x0038B5E0(ctx, base);
}

TW_GUEST_FUNCTION(0x0038B5E0, SelectSceneDrawFlags)
