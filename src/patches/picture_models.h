// Picture models: flat four-vertex models that show pictures in 3D scenes.
// Known models (by file name and part name) are widened by a table's scale
// pair, corrected for the image's shape, while the game draws them. Game's
// drawing thread; the selected pair is per thread.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/x86_context.h"

// A known picture model: its file name (compared on at most 44 bytes), the
// XXH3-64 of its part name, and its scale pair.
struct PictureModelScaleRow {
    const char* modelName;
    uint64_t partHash;
    float scaleX;
    float scaleY;
};
constexpr uint32_t kPictureModelNameCompare = 44;

// The rows of this build's game (picture_model_data.cpp: the demo's own).
std::span<const PictureModelScaleRow> PictureModelScaleTable();

// The scale pair {x, y} of the row matched for the model the calling thread
// draws, null otherwise.
extern thread_local const float* PictureModelScale;

namespace picture_model {
// Drawn object.
constexpr uint32_t kKind = 0x28;
constexpr int32_t kPictureKind = 4;
constexpr uint32_t kNameIndex = 0x34;
constexpr uint32_t kPartName = 0x38;
constexpr uint32_t kModel = 0x40;
constexpr uint32_t kPartNameLength = 0x48;
// Model record and its name list (56-byte entries, text at +0x34).
constexpr uint32_t kModelWord = 0x2C;
constexpr uint32_t kNameList = 0x34;
constexpr uint32_t kNameCount = 0x10;
constexpr uint32_t kNameEntrySize = 56;
constexpr uint32_t kNameText = 0x34;
// Draw argument: its mesh (word +24): vertex count, a word that must be 1,
// and the record with the radius and the positions (three f32 each).
constexpr uint32_t kMesh = 24;
constexpr uint32_t kMeshVertexCount = 0x14;
constexpr uint32_t kMeshKind = 0x18;
constexpr uint32_t kMeshData = 0x5C;
constexpr uint32_t kRadius = 0x10;
constexpr uint32_t kPositions = 0x14;
} // namespace picture_model

// 0x1FE00, wrapper (ecx = drawn object): selects PictureModelScale for the
// game routine when the object is a picture model of the table.
void SelectPictureModelScale(X86Context& ctx, uint8_t* base);

// Widens the four-vertex mesh of the draw argument at guest `object` by the
// selected pair (x by max(1, sx x aspectRatio / (16/9)), the longer of y
// and z by sy) and grows its radius; nothing without a pair or for another
// mesh shape. The change stays in the game's data.
void ScalePictureModel(uint32_t object, uint8_t* base);

// 0x29EB20, wrapper ([esp+4] object): ScalePictureModel, then the game
// routine.
void ScalePictureModelThenDraw(X86Context& ctx, uint8_t* base);

// 0x261A0 and 0x25DF0, whole replacements (cdecl, [esp+4] object):
// ScalePictureModel, then the game routines' own steps compiled in: in this
// build each of the two model passes draws the object through the model
// draw's translated routine (0x29EB20; not its hook, so the mesh is scaled
// once) and leaves its eax.
void ScalePictureModelThenDrawFirstPass(X86Context& ctx, uint8_t* base);
void ScalePictureModelThenDrawSecondPass(X86Context& ctx, uint8_t* base);
