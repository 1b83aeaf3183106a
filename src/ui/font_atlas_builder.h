// The builder of the UI's font atlas: ImGui's own atlas (fonts, merged font
// files, glyph ranges, custom rectangles, packing, lookup tables) with every
// glyph drawn as a signed distance field instead of a coverage mask.
//
// An atlas whose FontBuilderIO is DistanceFieldFontBuilder() builds this way
// whenever ImGui builds it (Build, GetTexData*), so a font added later is
// built the same way as the first ones. Every font configuration is honoured
// as ImGui's own builder honours it: the font file and face (FontData,
// FontNo), the size (SizePixels; negative for an em size), merging into the
// previous font (MergeMode; the first font file with a glyph for a code
// point wins), GlyphRanges (ImGui's default ranges when null), GlyphOffset,
// the advance limits, PixelSnapH and GlyphExtraSpacing. Oversampling and
// RasterizerMultiply do not apply to a distance field.
//
// The texture is RGBA (TexPixelsRGBA32; no alpha texture is made): each
// glyph's field in R, G and B with A = 255, everything between the glyphs
// at 0 (far outside) with A = 255, and ImGui's white pixels at 255 in all
// channels (fully inside), so that every sample of the texture can take the
// UI pixel shader's distance-field path. The texture's width follows ImGui's
// rule (TexDesiredWidth, else by total area); its height is the packed
// height (a power of two unless ImFontAtlasFlags_NoPowerOfTwoHeight). Each
// glyph is one of the atlas's custom glyph rectangles; a build removes the
// glyph rectangles of an earlier one first.
#pragma once

#include <cstdint>

struct ImFontAtlas;
struct ImFontBuilderIO;

// The largest side of the font texture the builder makes; a build whose
// glyphs do not fit fails.
constexpr int kMaxFontAtlasSide = 4096;

// The builder to store in ImFontAtlas::FontBuilderIO. It builds with all of
// the machine's cores.
const ImFontBuilderIO* DistanceFieldFontBuilder();

// Builds `atlas` as described above, making the glyph fields on `threads`
// threads (0: as many as the machine has cores). False when a font's data
// cannot be read or the glyphs do not fit the largest texture; the atlas
// then holds no texture. The caller's thread, which must be the only one
// using the atlas (ImGui's atlas is not thread-safe).
bool BuildDistanceFieldFontAtlas(ImFontAtlas* atlas, unsigned threads = 0);
