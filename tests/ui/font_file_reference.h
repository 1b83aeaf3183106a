// The Debian font files the UI's atlas is made from, opened for the tests
// with stb_truetype, and stb_truetype's own rasterisation of a glyph as the
// reference the distance fields are held against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_truetype.h>

namespace font_reference {

inline const std::filesystem::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kNotoBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
inline const std::filesystem::path kNotoRegular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A font file read whole, with one face opened.
struct FontFile {
    std::vector<unsigned char> data;
    stbtt_fontinfo info {};

    // `family` picks a face of a collection by name (the Japanese face of the
    // Noto collections); null takes the first.
    explicit FontFile(const std::filesystem::path& path, const char* family = nullptr, int style = 0) {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
        if (data.empty()) return;
        const int offset =
            family ? stbtt_FindMatchingFont(data.data(), family, style) : stbtt_GetFontOffsetForIndex(data.data(), 0);
        if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) data.clear();
    }
    bool ok() const { return !data.empty(); }

    // ImGui's scale for a font `pixels` high (ascent to descent).
    float Scale(float pixels) const { return stbtt_ScaleForPixelHeight(&info, pixels); }
    int Glyph(int codepoint) const { return stbtt_FindGlyphIndex(&info, codepoint); }
};

inline FontFile& DejaVuBold() {
    static FontFile file(kDejaVuBold);
    return file;
}
inline FontFile& NotoBoldJapanese() {
    static FontFile file(kNotoBold, "Noto Sans CJK JP", STBTT_MACSTYLE_BOLD);
    return file;
}

// stb_truetype's coverage of `glyph` at `scale` (0..1 per pixel) over its
// bitmap box, whose top-left corner relative to the glyph's origin is
// (left, top).
struct Coverage {
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<float> values;

    float At(int x, int y) const {
        x -= left;
        y -= top;
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        return values[static_cast<size_t>(y) * width + x];
    }
};

inline Coverage Rasterise(const stbtt_fontinfo& font, int glyph, float scale) {
    Coverage coverage;
    int x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &coverage.left, &coverage.top, &x1, &y1);
    coverage.width = x1 - coverage.left;
    coverage.height = y1 - coverage.top;
    if (coverage.width <= 0 || coverage.height <= 0) return coverage;
    std::vector<unsigned char> bytes(static_cast<size_t>(coverage.width) * coverage.height);
    stbtt_MakeGlyphBitmap(&font, bytes.data(), coverage.width, coverage.height, coverage.width, scale, scale, glyph);
    coverage.values.reserve(bytes.size());
    for (unsigned char b : bytes) coverage.values.push_back(b / 255.0f);
    return coverage;
}

} // namespace font_reference
