// 2D drawing on images that are not 4:3: the texel fix of scaled UI quads
// (and, to come, the movie's fit to the window). Game's rendering thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace movie_aspect {
// The movie player M (pointer at 0x541808): frame size and the texture
// coordinates of the movie quad's corners (u, v).
constexpr uint32_t kFrameWidth = 0xC4;
constexpr uint32_t kFrameHeight = 0xC8;
constexpr uint32_t kCornerTopLeft = 0x44;
constexpr uint32_t kCornerTopRight = 0x60;
constexpr uint32_t kCornerBottomLeft = 0x7C;
constexpr uint32_t kCornerBottomRight = 0x98;
// The current camera's raster (u32 at camera + 0x60): s32 width and height.
constexpr uint32_t kCameraRaster = 0x60;
constexpr uint32_t kRasterWidth = 0x0C;
constexpr uint32_t kRasterHeight = 0x10;
} // namespace movie_aspect

// 0x24CF0, wrapper ([esp+4] s32 x, [esp+8] s32 y, [esp+12] f32 scale x,
// [esp+16] f32 scale y: the movie quad's placement, changed in place):
// publishes the movie's frame size (PublishMovieFrameSize, also 0 x 0 without
// a movie player), then fits the movie to the current camera's raster as
// FMVAspectRatio asks: Stretched leaves it; Fit shows the whole frame with
// bars (placement and scale written); Fill crops the frame's texture
// coordinates. A placement other than (0, 0, 1.0f, 1.0f) is the game's own:
// the full frame is shown there. Then the game routine.
void ApplyMovieAspectRatio(X86Context& ctx, uint8_t* base);

// Turns the pixel offset of a 2D textured quad into a shift of its texture
// coordinates, the offset corrected for the UI squeeze (horizontalFactor,
// verticalFactor), so scaled UI images stay sharp and aligned. `args` are the
// routine's eight f32 arguments in place: offset x, offset y, width, height,
// uA, vA, uB, vB. A size of 0 leaves its axis (a NaN size counts as not 0).
void FixUiTexCoordArguments(float args[8]);

// 0x3258A0, wrapper ([esp+4] .. [esp+32] the eight f32 arguments):
// FixUiTexCoordArguments on them in place, then the game routine.
void FixScaledUiTexCoords(X86Context& ctx, uint8_t* base);
