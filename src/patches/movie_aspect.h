// 2D drawing on images that are not 4:3: the texel fix of scaled UI quads
// (and, to come, the movie's fit to the window). Game's rendering thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Turns the pixel offset of a 2D textured quad into a shift of its texture
// coordinates, the offset corrected for the UI squeeze (horizontalFactor,
// verticalFactor), so scaled UI images stay sharp and aligned. `args` are the
// routine's eight f32 arguments in place: offset x, offset y, width, height,
// uA, vA, uB, vB. A size of 0 leaves its axis (a NaN size counts as not 0).
void FixUiTexCoordArguments(float args[8]);

// 0x3258A0, wrapper ([esp+4] .. [esp+32] the eight f32 arguments):
// FixUiTexCoordArguments on them in place, then the game routine.
void FixScaledUiTexCoords(X86Context& ctx, uint8_t* base);
