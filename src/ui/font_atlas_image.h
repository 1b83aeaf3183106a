// The font atlas as a compressed image: what the build's tool writes from a
// built atlas and the program unpacks at start-up (ui_font_atlas.h).
//
// The image (zstd-compressed, little-endian): a header ("TWFA", version,
// texture size, white-pixel UV), the configurations (name, size, merge flag,
// font index), the fonts (size, ascent, descent, fallback and ellipsis
// characters, ImGui's glyph records as they are) and the texels in one
// channel: the atlas's RGBA texels are that channel in R, G and B with A at
// 255, so nothing else is kept. The glyph records are this ImGui version's
// own: the tool and the program are built from the same headers.
#pragma once

#include <cstddef>
#include <string>

#include <imgui.h>

#include "base/error.h"

// The compressed image of `atlas`, which must be built with every RGBA
// texel grey and opaque (R = G = B, A = 255); false with `error` set
// otherwise. Any thread; `atlas` is only read.
bool PackFontAtlasImage(ImFontAtlas* atlas, std::string& image, Error* error);

// A new atlas (IM_NEW; the caller owns it) from a packed image: its fonts,
// configurations (without font data) and glyphs, its RGBA texels expanded
// from the one channel, built and ready. Null with `error` set when the
// image is damaged or from another ImGui version. Any thread.
ImFontAtlas* UnpackFontAtlasImage(const void* image, size_t size, Error* error);
