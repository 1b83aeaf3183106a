// The UI images drawn at build time by tools/make_ui_images.cpp, as
// zstd-compressed PNG files (see DecodeEmbeddedImage).
#pragma once

#include "res/embedded_image.h"

// The program's emblem, 128 x 128 RGBA: the game window's icon.
extern const EmbeddedBlob GameIconImage;

// The arrows, 48 x 48 RGBA in four 24 x 24 cells: left and right on the top
// row, up and down on the bottom row, each clear of its cell's edges.
extern const EmbeddedBlob ArrowImage;
