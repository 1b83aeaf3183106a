// One glyph's signed distance field as the UI's font texture stores it: the
// distance from each texel centre to the glyph's outline, 128 on the outline,
// 32 per texel (inside above, outside below), clamped to 0..255, so the field
// spans 8 texels (±4 around the outline) as the UI pixel shader expects.
//
// The field is exact for the outline as the font draws it: TrueType's
// quadratic and CFF's cubic curves are flattened finely (closer than the
// 1/32 texel the bytes can tell apart), the sign is the outline's non-zero
// winding at the texel centre (the rule stb_truetype's own rasteriser uses),
// and the distance is the true Euclidean distance to the nearest segment.
#pragma once

#include <cstdint>
#include <vector>

struct stbtt_fontinfo;

// Texels of the field around the glyph's ink box on every side: the field
// reaches its limits (0 and 255) 4 texels from the outline.
constexpr int kGlyphFieldPadding = 4;
// The byte on the outline and the bytes per texel of distance.
constexpr float kGlyphFieldOnEdge = 128.0f;
constexpr float kGlyphFieldPerTexel = 32.0f;

struct GlyphDistanceField {
    // Size in texels, padding included; 0 x 0 for a glyph without an
    // outline (a blank).
    int width = 0;
    int height = 0;
    // Position of the field's top-left corner relative to the glyph's origin
    // on the baseline, in pixels, y pointing down: the ink box as
    // stb_truetype's stbtt_GetGlyphBitmapBox gives it, less the padding.
    int left = 0;
    int top = 0;
    // Row-major, width * height bytes.
    std::vector<uint8_t> texels;
};

// The field of glyph `glyph` (a glyph index of `font`) at `scale` (font units
// to pixels). Reads the font only; safe to call from several threads on the
// same font. A glyph without an outline gives an empty field.
GlyphDistanceField MakeGlyphDistanceField(const stbtt_fontinfo& font, int glyph, float scale);
