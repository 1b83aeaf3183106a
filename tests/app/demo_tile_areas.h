// Where the demo draws its tiles (the fixed-function tiles, the shader tiles,
// the vertex-program tiles, the lit tiles and the format tiles): tests of the rest of the frame leave these
// areas to the tiles' own tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "guest/demo_drawing.h"
#include "guest/demo_format_tiles.h"
#include "guest/demo_lit_tiles.h"
#include "guest/demo_program_tiles.h"
#include "guest/demo_shader_tiles.h"

// Whether (x, y) lies in a row of `count` tiles of `width` x `height` pixels,
// `step` apart from (left, top), each grown by `margin` pixels on every side.
inline bool InTileRow(int x, int y, uint32_t left, uint32_t top, uint32_t step, uint32_t width, uint32_t height,
                      uint32_t count, int margin) {
    for (uint32_t t = 0; t < count; ++t) {
        const int l = int(left + t * step), r = l + int(width), b = int(top + height);
        if (x >= l - margin && x < r + margin && y >= int(top) - margin && y < b + margin) return true;
    }
    return false;
}

// Whether (x, y) lies on one of the demo's format tiles (rows of
// kFormatTileColumns) grown by `margin` pixels.
inline bool OnAFormatTile(int x, int y, int margin) {
    for (uint32_t row = 0; row * demo::kFormatTileColumns < demo::kFormatTileCount; ++row) {
        const uint32_t first = row * demo::kFormatTileColumns;
        const uint32_t count = std::min(demo::kFormatTileColumns, demo::kFormatTileCount - first);
        if (InTileRow(x, y, demo::FormatTileLeft(first), demo::FormatTileTop(first), demo::kFormatTileStep,
                      demo::kFormatTileWidth, demo::kFormatTileHeight, count, margin))
            return true;
    }
    return false;
}

// Whether (x, y) lies on one of the demo's tiles grown by `margin` pixels.
inline bool OnADemoTile(int x, int y, int margin = 0) {
    return InTileRow(x, y, demo::kTileLeft, demo::kTileTop, demo::kTileStep, demo::kTileSide, demo::kTileSide,
                     demo::kTileCount, margin) ||
           InTileRow(x, y, demo::kShaderTileLeft, demo::kShaderTileTop, demo::kShaderTileStep, demo::kShaderTileWidth,
                     demo::kShaderTileHeight, demo::kShaderTileCount, margin) ||
           InTileRow(x, y, demo::kProgramTileLeft, demo::kProgramTileTop, demo::kProgramTileStep,
                     demo::kProgramTileWidth, demo::kProgramTileHeight, demo::kProgramTileCount, margin) ||
           OnAFormatTile(x, y, margin) || demo::OnALitTile(x, y, margin);
}
