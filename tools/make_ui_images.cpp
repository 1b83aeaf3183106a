// Build step: draws the program's UI images and embeds them.
//
//   tw_make_ui_images <output .cpp> <PNG folder> <font file>
//
// Every image of kImages is drawn with anti-aliased shapes and letters of the
// given font (DejaVu Sans Bold from fonts-dejavu-core), written as a PNG into
// the folder (for tests and for looking at), and embedded zstd-compressed in
// the output source as an `EmbeddedBlob` (res/embedded_image.h) named after
// the image. Output is the same for the same font, byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>
#include <zstd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kZstdLevel = 19;

struct Colour {
    float r, g, b, a; // straight alpha, 0..1
};

Colour Mix(Colour x, Colour y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Signed distance of a point to a shape (negative inside), in pixels.
float CircleDistance(float x, float y, float cx, float cy, float radius) {
    return std::hypot(x - cx, y - cy) - radius;
}

float RoundedRectDistance(float x, float y, float left, float top, float right, float bottom, float radius) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Signed distance to the triangle a, b, c (any winding).
float TriangleDistance(float px, float py, const float (&a)[2], const float (&b)[2], const float (&c)[2]) {
    const float* v[3] = {a, b, c};
    float best = 1e30f;
    int inside = 0;
    for (int i = 0; i < 3; ++i) {
        const float* p0 = v[i];
        const float* p1 = v[(i + 1) % 3];
        float ex = p1[0] - p0[0], ey = p1[1] - p0[1];
        float wx = px - p0[0], wy = py - p0[1];
        float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
        float cross = ex * wy - ey * wx;
        inside += cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    }
    return (inside == 3 || inside == -3) ? -best : best;
}

// Coverage of a pixel by a shape at that distance: a one-pixel ramp across
// the edge.
float Coverage(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Premultiplied RGBA in floats; painted source-over.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4, 0.0f) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Paints `colour(x, y)` over every pixel with `coverage(x, y)`, both
    // sampled at pixel centres.
    template <typename CoverageFn, typename ColourFn>
    void Fill(CoverageFn coverage, ColourFn colour) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float c = coverage(px, py);
                if (c > 0.0f) Blend(x, y, colour(px, py), c);
            }
        }
    }

    // Paints an 8-bit coverage bitmap (a glyph) at (left, top).
    void FillBitmap(const unsigned char* bitmap, int w, int h, int left, int top, Colour colour) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bitmap[y * w + x]) Blend(left + x, top + y, colour, bitmap[y * w + x] / 255.0f);
    }

    // Straight-alpha 8-bit RGBA.
    std::vector<unsigned char> ToRgba8() const {
        std::vector<unsigned char> out(size_t(width_) * height_ * 4);
        for (size_t i = 0; i < out.size(); i += 4) {
            float a = pixels_[i + 3];
            for (int c = 0; c < 3; ++c) out[i + c] = ToByte(a > 0.0f ? pixels_[i + c] / a : 0.0f);
            out[i + 3] = ToByte(a);
        }
        return out;
    }

private:
    static unsigned char ToByte(float v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }

    void Blend(int x, int y, Colour colour, float coverage) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        float* p = &pixels_[(size_t(y) * width_ + x) * 4];
        float a = colour.a * coverage;
        p[0] = colour.r * a + p[0] * (1 - a);
        p[1] = colour.g * a + p[1] * (1 - a);
        p[2] = colour.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    int width_, height_;
    std::vector<float> pixels_;
};

class Font {
public:
    bool Load(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data_.empty()) return false;
        return stbtt_InitFont(&info_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0)) != 0;
    }

    // Paints `codepoint` `pixelHeight` tall (ascent to descent), its ink
    // centred on (cx, cy).
    void PaintCentred(Canvas& canvas, int codepoint, float pixelHeight, float cx, float cy, Colour colour) const {
        float scale = stbtt_ScaleForPixelHeight(&info_, pixelHeight);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBox(&info_, codepoint, scale, scale, &x0, &y0, &x1, &y1);
        float left = cx - (x1 - x0) / 2.0f, top = cy - (y1 - y0) / 2.0f;
        int ileft = static_cast<int>(std::floor(left)), itop = static_cast<int>(std::floor(top));
        int w, h, xoff, yoff;
        unsigned char* bitmap = stbtt_GetCodepointBitmapSubpixel(&info_, scale, scale, left - ileft, top - itop,
                                                                 codepoint, &w, &h, &xoff, &yoff);
        if (!bitmap) return;
        canvas.FillBitmap(bitmap, w, h, ileft, itop, colour);
        stbtt_FreeBitmap(bitmap, nullptr);
    }

    // Paints the UTF-32 `word` as one line centred in the box (left, top,
    // width, height), as tall as fits both the box's height and its width.
    void PaintWordInBox(Canvas& canvas, const std::u32string& word, float left, float top, float width, float height,
                        Colour colour) const {
        int ascent, descent, gap;
        stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
        auto advanceAt = [&](float scale) {
            float total = 0;
            for (size_t k = 0; k < word.size(); ++k) {
                int advance, bearing;
                stbtt_GetCodepointHMetrics(&info_, static_cast<int>(word[k]), &advance, &bearing);
                total += advance * scale;
                if (k + 1 < word.size())
                    total += stbtt_GetCodepointKernAdvance(&info_, static_cast<int>(word[k]),
                                                           static_cast<int>(word[k + 1])) *
                             scale;
            }
            return total;
        };
        float scale = stbtt_ScaleForPixelHeight(&info_, height * 0.92f);
        const float wide = advanceAt(scale);
        if (wide > width * 0.94f) scale *= width * 0.94f / wide;
        float x = left + (width - advanceAt(scale)) / 2;
        const float baseline = top + height / 2 + (ascent + descent) * scale / 2;
        for (size_t k = 0; k < word.size(); ++k) {
            const int codepoint = static_cast<int>(word[k]);
            const int ix = static_cast<int>(std::floor(x));
            int w, h, xoff, yoff;
            unsigned char* bitmap =
                stbtt_GetCodepointBitmapSubpixel(&info_, scale, scale, x - ix, 0, codepoint, &w, &h, &xoff, &yoff);
            if (bitmap) {
                canvas.FillBitmap(bitmap, w, h, ix + xoff, static_cast<int>(std::lround(baseline)) + yoff, colour);
                stbtt_FreeBitmap(bitmap, nullptr);
            }
            int advance, bearing;
            stbtt_GetCodepointHMetrics(&info_, codepoint, &advance, &bearing);
            x += advance * scale;
            if (k + 1 < word.size())
                x += stbtt_GetCodepointKernAdvance(&info_, codepoint, static_cast<int>(word[k + 1])) * scale;
        }
    }

private:
    std::vector<unsigned char> data_;
    stbtt_fontinfo info_ {};
};

// The emblem: a deep-blue rounded tile with a lighter rim, a gold ring and a
// white T with a soft shadow. Our own design; no existing mark.
void DrawGameIcon(Canvas& canvas, const Font& font) {
    const float size = static_cast<float>(canvas.Width());
    const float inset = size * 0.03f, radius = size * 0.22f;
    const Colour top {0.13f, 0.30f, 0.58f, 1}, bottom {0.04f, 0.10f, 0.26f, 1};
    canvas.Fill(
        [&](float x, float y) {
            return Coverage(RoundedRectDistance(x, y, inset, inset, size - inset, size - inset, radius));
        },
        [&](float, float y) { return Mix(top, bottom, y / size); });
    // Rim: a thin lighter band just inside the tile's edge.
    canvas.Fill(
        [&](float x, float y) {
            float d = RoundedRectDistance(x, y, inset, inset, size - inset, size - inset, radius);
            return Coverage(d) * Coverage(-d - size * 0.025f);
        },
        [](float, float) {
            return Colour {0.55f, 0.72f, 0.95f, 0.55f};
        });
    const float c = size / 2, ringOuter = size * 0.36f, ringInner = size * 0.30f;
    canvas.Fill(
        [&](float x, float y) {
            float d = CircleDistance(x, y, c, c, ringOuter);
            return Coverage(std::max(d, -CircleDistance(x, y, c, c, ringInner)));
        },
        [&](float, float y) {
            return Mix({1.0f, 0.85f, 0.40f, 1}, {0.85f, 0.55f, 0.12f, 1}, y / size);
        });
    const float letter = size * 0.50f, shadow = size * 0.02f;
    font.PaintCentred(canvas, 'T', letter, c + shadow, c + shadow, {0, 0, 0.08f, 0.45f});
    font.PaintCentred(canvas, 'T', letter, c, c, {1, 1, 1, 1});
}

// The button icon sheet (114x120): three columns of 35x30 cells, one per
// icon style (PlayStation-like symbols at x 0, GameCube-like keys at x 40,
// letters on discs at x 80), rows X 0, A 30, B 60 and Y 88 (85 in the
// GameCube column). Every icon's ink lies at the same place in its cell,
// rows 6 to 23 and columns 9 to 26, so icons line up across styles and each
// keeps transparent texels to its cell's edges and to the rows that the B
// and Y cells share (2 rows, 5 in the GameCube column).
constexpr float kIconInkCentreX = 17.5f, kIconInkCentreY = 15.0f, kIconInkRadius = 8.5f;

void PaintDisc(Canvas& canvas, float cx, float cy, float radius, Colour rim, Colour face) {
    canvas.Fill([&](float x, float y) { return Coverage(CircleDistance(x, y, cx, cy, radius)); },
                [&](float, float) { return rim; });
    canvas.Fill(
        [&](float x, float y) { return Coverage(CircleDistance(x, y, cx, cy, radius - 1.2f)); },
        [&](float, float y) {
            return Mix(face, {face.r * 0.6f, face.g * 0.6f, face.b * 0.6f, 1}, (y - cy + radius) / (2 * radius));
        });
}

// Distance to a segment, for the strokes of the symbols.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - t * dx, py - t * dy);
}

void DrawSymbolIcon(Canvas& canvas, int row, int symbol) {
    const float cx = kIconInkCentreX, cy = row + kIconInkCentreY;
    PaintDisc(canvas, cx, cy, kIconInkRadius, {0.85f, 0.85f, 0.88f, 1}, {0.22f, 0.22f, 0.26f, 1});
    const Colour ink[] = {
        {0.55f, 0.75f, 1.0f, 1}, {1.0f, 0.45f, 0.45f, 1}, {1.0f, 0.6f, 0.85f, 1}, {0.45f, 0.95f, 0.7f, 1}};
    const float stroke = 0.9f;
    std::function<float(float, float)> distance;
    switch (symbol) {
    case 0: // cross
        distance = [&](float x, float y) {
            return std::min(SegmentDistance(x, y, cx - 3.6f, cy - 3.6f, cx + 3.6f, cy + 3.6f),
                            SegmentDistance(x, y, cx - 3.6f, cy + 3.6f, cx + 3.6f, cy - 3.6f)) -
                   stroke;
        };
        break;
    case 1: // circle
        distance = [&](float x, float y) { return std::fabs(CircleDistance(x, y, cx, cy, 4.2f)) - stroke; };
        break;
    case 2: // square
        distance = [&](float x, float y) {
            return std::fabs(RoundedRectDistance(x, y, cx - 3.8f, cy - 3.8f, cx + 3.8f, cy + 3.8f, 0.3f)) - stroke;
        };
        break;
    default: { // triangle
        const float top = cy - 4.6f, base = cy + 3.4f, half = 4.6f;
        distance = [=](float x, float y) {
            return std::min({SegmentDistance(x, y, cx, top, cx - half, base),
                             SegmentDistance(x, y, cx, top, cx + half, base),
                             SegmentDistance(x, y, cx - half, base, cx + half, base)}) -
                   stroke;
        };
    }
    }
    canvas.Fill([&](float x, float y) { return Coverage(distance(x, y)); }, [&](float, float) { return ink[symbol]; });
}

void DrawButtonIcons(Canvas& canvas, const Font& font) {
    // Rows of X, A, B, Y; the symbols square, cross, circle, triangle.
    const int rows[] = {0, 30, 60, 88};
    const int symbols[] = {2, 0, 1, 3};
    const char letters[] = {'X', 'A', 'B', 'Y'};
    const int gameCubeRows[] = {0, 30, 60, 85};
    for (int i = 0; i < 4; ++i) {
        // PlayStation-like column at x 0.
        DrawSymbolIcon(canvas, rows[i], symbols[i]);
        // Letters on discs at x 80, each disc its own colour.
        const Colour faces[] = {
            {0.25f, 0.45f, 0.95f, 1}, {0.30f, 0.75f, 0.30f, 1}, {0.90f, 0.30f, 0.25f, 1}, {0.95f, 0.80f, 0.25f, 1}};
        const float xx = 80 + kIconInkCentreX, xy = rows[i] + kIconInkCentreY;
        PaintDisc(canvas, xx, xy, kIconInkRadius, {0.92f, 0.92f, 0.95f, 1}, faces[i]);
        font.PaintCentred(canvas, letters[i], 12.5f, xx, xy, {1, 1, 1, 1});
        // GameCube-like column at x 40: A and B on discs, X and Y on
        // kidney-shaped keys (a bean: two discs joined by a bent bar).
        const float gx = 40 + kIconInkCentreX, gy = gameCubeRows[i] + kIconInkCentreY;
        if (letters[i] == 'A' || letters[i] == 'B') {
            const Colour face = letters[i] == 'A' ? Colour {0.20f, 0.70f, 0.55f, 1} : Colour {0.85f, 0.25f, 0.30f, 1};
            PaintDisc(canvas, gx, gy, kIconInkRadius, {0.92f, 0.92f, 0.95f, 1}, face);
        } else {
            const float bend = letters[i] == 'X' ? 1.0f : -1.0f;
            auto bean = [=](float x, float y) {
                // A pill with a round bite taken from one long side.
                float pill = RoundedRectDistance(x, y, gx - 8.4f, gy - 6.6f, gx + 8.4f, gy + 6.6f, 6.0f);
                return std::max(pill, -CircleDistance(x, y, gx, gy + bend * 14.5f, 10.0f));
            };
            canvas.Fill([&](float x, float y) { return Coverage(bean(x, y)); },
                        [](float, float) {
                            return Colour {0.85f, 0.85f, 0.88f, 1};
                        });
            canvas.Fill([&](float x, float y) { return Coverage(bean(x, y) + 1.2f); },
                        [](float, float) {
                            return Colour {0.42f, 0.42f, 0.48f, 1};
                        });
        }
        font.PaintCentred(canvas, letters[i], 11.0f, gx, gy, {1, 1, 1, 1});
    }
}

// One flame of the banner's flipbook, in the cell whose left edge is x0 and
// whose rows are top..bottom: a teardrop whose height and sway follow the
// frame, so the 16 frames loop as a flicker.
void DrawFlameCell(Canvas& canvas, float x0, float top, float bottom, int frame) {
    const float phase = 2.0f * 3.14159265f * frame / 16.0f;
    const float cx = x0 + 16 + 2.0f * std::sin(phase * 2);
    // The base's rounding stays two texels above the row's bottom bound.
    const float baseY = bottom - 7;
    const float height = (bottom - top - 10) * (0.78f + 0.14f * std::sin(phase) + 0.06f * std::sin(phase * 3));
    const float tipY = baseY - height;
    const float halfWidth = 7.5f + 1.0f * std::cos(phase * 2);
    auto distance = [=](float x, float y) {
        if (y > baseY) return std::hypot(x - cx, y - baseY) - halfWidth * 0.6f;
        const float t = (baseY - y) / height; // 0 at the base, 1 at the tip
        if (t > 1) return std::hypot(x - cx, y - tipY);
        const float sway = 2.5f * std::sin(phase + t * 3.0f) * t;
        const float w = halfWidth * std::sqrt(1 - t) * (0.6f + 0.4f * (1 - t));
        return std::fabs(x - cx - sway) - w;
    };
    canvas.Fill([&](float x, float y) { return Coverage(distance(x, y)); },
                [&](float, float y) {
                    const float t = std::clamp((baseY - y) / height, 0.0f, 1.0f);
                    return Mix({1.0f, 0.95f, 0.60f, 1}, {0.95f, 0.30f, 0.05f, 0.7f}, t);
                });
}

// The options menu's banner atlas (512x512): a plain vertical banner where
// the menu samples it (x 0-147, y 0-448) and the flames' flipbook in the
// top-right 128x128 (4 columns of 32, rows bounded by y 0, 31, 63, 95, 128).
void DrawBannerAtlas(Canvas& canvas, const Font&) {
    canvas.Fill([](float x, float y) { return Coverage(RoundedRectDistance(x, y, 0, 0, 147, 448, 0)); },
                [](float x, float y) {
                    Colour c = Mix({0.30f, 0.06f, 0.10f, 0.92f}, {0.10f, 0.02f, 0.06f, 0.92f}, y / 448);
                    return Mix(c, {0.55f, 0.20f, 0.15f, 0.92f}, std::clamp(1 - x / 12, 0.0f, 1.0f) * 0.6f);
                });
    canvas.Fill(
        [](float x, float y) {
            float d = RoundedRectDistance(x, y, 6, 6, 141, 442, 4);
            return Coverage(std::fabs(d) - 0.8f);
        },
        [](float, float) {
            return Colour {0.85f, 0.65f, 0.30f, 0.9f};
        });
    const float rows[] = {0, 31, 63, 95, 128};
    for (int k = 0; k < 16; ++k) DrawFlameCell(canvas, 384.0f + 32 * (k % 4), rows[k / 4], rows[k / 4 + 1], k);
}

// The options menu's panel atlas (512x512): a plain panel in x 0-274,
// y 247-511, and two soft vertical light strips (x 437-459, y 17-503 and
// x 464-486, y 121-503), brightest half-way along and fading to their ends.
void DrawPanelAtlas(Canvas& canvas, const Font&) {
    canvas.Fill([](float x, float y) { return Coverage(RoundedRectDistance(x, y, 0, 247, 275, 512, 0)); },
                [](float, float y) {
                    return Mix({0.05f, 0.08f, 0.20f, 0.85f}, {0.02f, 0.03f, 0.10f, 0.85f}, (y - 247) / 264);
                });
    canvas.Fill(
        [](float x, float y) { return Coverage(std::fabs(RoundedRectDistance(x, y, 3, 250, 272, 509, 3)) - 0.7f); },
        [](float, float) {
            return Colour {0.55f, 0.65f, 0.95f, 0.9f};
        });
    struct Strip {
        float left, right, top, bottom;
    };
    for (const Strip& s : {Strip {437, 459, 17, 503}, Strip {464, 486, 121, 503}}) {
        const float cx = (s.left + s.right) / 2, halfWidth = (s.right - s.left) / 2 - 1;
        const float cy = (s.top + s.bottom) / 2, halfLength = (s.bottom - s.top) / 2 - 1;
        canvas.Fill(
            [&](float x, float y) {
                if (x < s.left || x > s.right || y < s.top || y > s.bottom) return 0.0f;
                const float across = std::max(0.0f, 1 - std::fabs(x - cx) / halfWidth);
                const float along = std::max(0.0f, 1 - std::fabs(y - cy) / halfLength);
                return across * across * std::sqrt(along);
            },
            [](float, float) {
                return Colour {1.0f, 0.97f, 0.85f, 1};
            });
    }
}

// The scroll and value arrows: four 24x24 cells, left, right (top row), up,
// down (bottom row). Each arrow is a white triangle with a dark rim, kept
// two texels inside its cell, so a filtered sample at a cell's edge never
// reads a neighbouring cell.
void DrawArrows(Canvas& canvas, const Font&) {
    constexpr float kCell = 24.0f;
    // Triangles pointing left, right, up and down in cell coordinates.
    // clang-format off
    static constexpr float kTriangles[4][3][2] = {
        {{4, 12}, {19, 4}, {19, 20}},
        {{20, 12}, {5, 4}, {5, 20}},
        {{12, 4}, {4, 19}, {20, 19}},
        {{12, 20}, {4, 5}, {20, 5}},
    };
    // clang-format on
    for (int cell = 0; cell < 4; ++cell) {
        const float ox = (cell % 2) * kCell, oy = (cell / 2) * kCell;
        const auto& t = kTriangles[cell];
        const float a[2] = {t[0][0] + ox, t[0][1] + oy};
        const float b[2] = {t[1][0] + ox, t[1][1] + oy};
        const float c[2] = {t[2][0] + ox, t[2][1] + oy};
        canvas.Fill([&](float x, float y) { return Coverage(TriangleDistance(x, y, a, b, c) - 1.0f); },
                    [](float, float) {
                        return Colour {0.02f, 0.03f, 0.12f, 0.85f};
                    });
        canvas.Fill([&](float x, float y) { return Coverage(TriangleDistance(x, y, a, b, c) + 0.5f); },
                    [&](float, float y) {
                        return Mix({1, 1, 1, 1}, {0.78f, 0.84f, 1.0f, 1}, (y - oy) / kCell);
                    });
    }
}

// The options menu's full-screen background (512x512, opaque; the menu shows
// its top 480 rows): a deep blue-violet field, lighter towards the lower
// right where the flames burn, crossed by faint diagonal bands, darkening
// towards the edges.
void DrawMenuBackground(Canvas& canvas, const Font&) {
    const float w = static_cast<float>(canvas.Width()), h = 480.0f;
    canvas.Fill([](float, float) { return 1.0f; },
                [&](float x, float y) {
                    const Colour deep {0.05f, 0.04f, 0.16f, 1}, light {0.16f, 0.12f, 0.34f, 1};
                    Colour c = Mix(deep, light, std::clamp(0.35f * (x / w) + 0.65f * (y / h), 0.0f, 1.0f));
                    // A warm glow round the flames (design 542..622 x 312..360).
                    const float glow = std::exp(-std::pow(std::hypot(x - 0.9f * w, y - 0.72f * h) / (0.35f * w), 2));
                    c = Mix(c, {0.42f, 0.18f, 0.20f, 1}, 0.55f * glow);
                    // Faint diagonal bands.
                    const float band = 0.5f + 0.5f * std::sin((x + y) * 0.045f);
                    c = Mix(c, {0.22f, 0.20f, 0.45f, 1}, 0.08f * band * band);
                    // Vignette.
                    const float dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
                    const float edge = std::clamp(std::hypot(dx, dy) - 0.6f, 0.0f, 1.0f);
                    return Mix(c, {0.01f, 0.01f, 0.04f, 1}, 0.7f * edge);
                });
}

// The category icons (165x494): two 81-texel columns (normal at x 0.5,
// selected at x 83.5) of rows 83 texels apart from y 0.5 (81 shown, 78 in
// row 5). Each icon is a rounded tile with a glyph, kept one texel inside
// its cell, so a filtered sample at a cell's edge never reads a neighbour.
// Rows: 0 a gear (System), 1 a gamepad (Input), 2 a loudspeaker (Audio),
// 3 a screen (Video), 4 unused (left clear), 5 a keyboard.
constexpr float kIconCellWidth = 81.0f;
constexpr float kIconRowPitch = 83.0f;

float GearDistance(float x, float y) {
    const float r = std::hypot(x, y), angle = std::atan2(y, x);
    const float tooth = std::cos(8.0f * angle) > 0.25f ? 6.0f : 0.0f;
    const float outer = r - (17.0f + tooth);
    return std::max(outer, 7.5f - r);
}

float GamepadDistance(float x, float y) {
    const float body = RoundedRectDistance(x, y, -27, -13, 27, 9, 9);
    const float leftGrip = CircleDistance(x, y, -18, 9, 9);
    const float rightGrip = CircleDistance(x, y, 18, 9, 9);
    const float pad = std::min(RoundedRectDistance(x, y, -22, -5.5f, -10, -1.5f, 0.8f),
                               RoundedRectDistance(x, y, -18, -9.5f, -14, 2.5f, 0.8f));
    const float buttons = std::min({CircleDistance(x, y, 14, -7, 2.6f), CircleDistance(x, y, 20, -3, 2.6f),
                                    CircleDistance(x, y, 8, -3, 2.6f), CircleDistance(x, y, 14, 1, 2.6f)});
    return std::max(std::min({body, leftGrip, rightGrip}), -std::min(pad, buttons));
}

float SpeakerDistance(float x, float y) {
    const float box = RoundedRectDistance(x, y, -24, -7, -13, 7, 1.5f);
    const float a[2] = {-15, -2}, b[2] = {-1, -16}, c[2] = {-1, 16};
    const float a2[2] = {-15, 2};
    const float cone = std::min(TriangleDistance(x, y, a, b, c), TriangleDistance(x, y, a2, b, c));
    float waves = 1e30f;
    for (float radius : {9.0f, 17.0f}) {
        const float ring = std::fabs(CircleDistance(x, y, 0, 0, radius)) - 1.8f;
        waves = std::min(waves, std::max(ring, std::fabs(y) - 0.75f * (x + 1)));
    }
    return std::min({box, cone, waves});
}

float ScreenDistance(float x, float y) {
    const float frame = RoundedRectDistance(x, y, -25, -19, 25, 12, 3);
    const float glass = RoundedRectDistance(x, y, -20.5f, -14.5f, 20.5f, 7.5f, 1);
    const float stand =
        std::min(RoundedRectDistance(x, y, -3, 12, 3, 19, 0.5f), RoundedRectDistance(x, y, -12, 18, 12, 22, 1.5f));
    return std::min(std::max(frame, -glass), stand);
}

float KeyboardDistance(float x, float y) {
    float d = RoundedRectDistance(x, y, -29, -13, 29, 13, 4);
    // Three rows of keys cut out of the plate, the bottom one with a space bar.
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 7; ++k) {
            const float kx = -24 + 8 * k, ky = -8 + 7 * row;
            d = std::max(d, -RoundedRectDistance(x, y, kx - 2.8f, ky - 2.4f, kx + 2.8f, ky + 2.4f, 0.8f));
        }
    return std::max(d, -RoundedRectDistance(x, y, -14, 4.6f, 14, 9.4f, 0.8f));
}

void DrawCategoryIcons(Canvas& canvas, const Font&) {
    using Glyph = float (*)(float, float);
    const Glyph glyphs[] = {GearDistance, GamepadDistance, SpeakerDistance, ScreenDistance, nullptr, KeyboardDistance};
    for (int row = 0; row < 6; ++row) {
        if (!glyphs[row]) continue;
        const float top = 0.5f + kIconRowPitch * row;
        const float shown = row == 5 ? 78.0f : kIconCellWidth;
        for (bool selected : {false, true}) {
            const float left = selected ? 83.5f : 0.5f;
            const float cx = left + kIconCellWidth / 2, cy = top + shown / 2;
            const Colour rim = selected ? Colour {1.0f, 0.93f, 0.55f, 1} : Colour {0.55f, 0.62f, 0.80f, 1};
            const Colour upper = selected ? Colour {0.98f, 0.66f, 0.16f, 1} : Colour {0.20f, 0.26f, 0.44f, 1};
            const Colour lower = selected ? Colour {0.72f, 0.30f, 0.06f, 1} : Colour {0.08f, 0.10f, 0.22f, 1};
            const Colour ink = selected ? Colour {1, 1, 1, 1} : Colour {0.80f, 0.84f, 0.94f, 1};
            auto tile = [&](float x, float y) {
                return RoundedRectDistance(x, y, left + 1, top + 1, left + kIconCellWidth - 1, top + shown - 1, 12);
            };
            canvas.Fill([&](float x, float y) { return Coverage(tile(x, y)); }, [&](float, float) { return rim; });
            canvas.Fill([&](float x, float y) { return Coverage(tile(x, y) + 2.5f); },
                        [&](float, float y) { return Mix(upper, lower, (y - top) / shown); });
            const Glyph glyph = glyphs[row];
            if (selected)
                canvas.Fill([&](float x, float y) { return Coverage(glyph(x - cx, y - cy) - 1.5f) * 0.6f; },
                            [](float, float) {
                                return Colour {0.35f, 0.10f, 0.0f, 1};
                            });
            canvas.Fill([&](float x, float y) { return Coverage(glyph(x - cx, y - cy)); },
                        [&](float, float) { return ink; });
        }
    }
}

// The preview gauge's pieces (128x128), each one texel clear of its
// neighbours: the fill band (texels 98-107), the top strip (1-4) and the
// lower strip (15-20) across the whole width, the same in every column so
// that they tile; the left cap (x 5-52, y 22-55) and the right cap (x 79-127,
// y 56-88), brackets open towards the gauge, with their ink one texel inside
// those rectangles.
void DrawGauge(Canvas& canvas, const Font&) {
    auto rows = [](float first, float last) {
        return [=](float, float y) { return y > first && y < last + 1 ? 1.0f : 0.0f; };
    };
    canvas.Fill(rows(98, 107), [](float, float y) {
        const float t = (y - 98) / 10;
        Colour c = Mix({1.0f, 0.92f, 0.45f, 1}, {0.95f, 0.45f, 0.08f, 1}, t);
        return y < 100 ? Mix(c, {1, 1, 1, 1}, 0.5f) : c;
    });
    canvas.Fill(rows(1, 4), [](float, float y) {
        return Mix({0.95f, 0.95f, 1.0f, 1}, {0.55f, 0.58f, 0.70f, 1}, (y - 1) / 4);
    });
    canvas.Fill(rows(15, 20), [](float, float y) {
        return Mix({0.70f, 0.72f, 0.82f, 1}, {0.30f, 0.32f, 0.42f, 1}, (y - 15) / 6);
    });
    // A cap in its own coordinates (u 0 at the gauge's outer end): a bar at
    // the end, arms along the strips' rows, and a small drop below.
    auto cap = [](float u, float v, float width, float height) {
        const float bar = RoundedRectDistance(u, v, 1, 1, 10, 20, 2);
        const float arms = std::min(RoundedRectDistance(u, v, 1, 1, width - 2, 5, 1.5f),
                                    RoundedRectDistance(u, v, 1, 15, width - 2, 21, 1.5f));
        const float drop = CircleDistance(u, v, 6, height - 7, 5);
        return std::min({bar, arms, drop});
    };
    const Colour gold {0.95f, 0.80f, 0.40f, 1}, shade {0.55f, 0.38f, 0.12f, 1};
    canvas.Fill([&](float x, float y) { return Coverage(cap(x - 5, y - 22, 48, 34)); },
                [&](float, float y) { return Mix(gold, shade, (y - 22) / 34); });
    canvas.Fill([&](float x, float y) { return Coverage(cap(128 - x, y - 56, 49, 33)); },
                [&](float, float y) { return Mix(gold, shade, (y - 56) / 33); });
}

// The installer wizard's background (512x512; the wizard shows the top 480
// rows stretched over the window): a deep blue-green dusk, a low glow on the
// horizon, soft diagonal light bands and a field of faint stars.
void DrawInstallerBackground(Canvas& canvas, const Font&) {
    const float size = static_cast<float>(canvas.Width());
    canvas.Fill([](float, float) { return 1.0f; },
                [&](float x, float y) {
                    const float t = y / size;
                    Colour c = Mix({0.02f, 0.04f, 0.12f, 1}, {0.03f, 0.16f, 0.22f, 1}, t);
                    // The horizon's glow, brightest at two thirds down.
                    const float glow = std::exp(-std::pow((y - size * 0.66f) / (size * 0.12f), 2.0f)) *
                                       (0.6f + 0.4f * std::cos((x / size - 0.5f) * 3.14159265f));
                    return Mix(c, {0.20f, 0.45f, 0.55f, 1}, glow * 0.55f);
                });
    for (int band = 0; band < 3; ++band) {
        const float offset = size * (0.15f + 0.3f * band);
        canvas.Fill(
            [&](float x, float y) {
                const float d = std::fabs((x + y * 0.6f) - offset - size * 0.4f) / (size * 0.05f);
                return std::max(0.0f, 1.0f - d) * 0.08f;
            },
            [](float, float) {
                return Colour {0.75f, 0.90f, 1.0f, 1};
            });
    }
    // Stars from a fixed little generator, so the picture is the same every build.
    uint32_t seed = 0x2545F491u;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(seed & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < 90; ++i) {
        const float sx = next() * size, sy = next() * size * 0.6f, radius = 0.6f + next() * 1.1f;
        const float brightness = 0.35f + 0.5f * next();
        canvas.Fill([&](float x, float y) { return Coverage(CircleDistance(x, y, sx, sy, radius)) * brightness; },
                    [](float, float) {
                        return Colour {0.95f, 0.97f, 1.0f, 1};
                    });
    }
}

// The maker's emblem for the wizard's last page (640x512, transparent; the
// emblem spans texels 71,17 to 591,499): two swept gold wings behind a gold
// ring, a deep-blue disc and a white quill across it. Our own design.
void DrawInstallerLogo(Canvas& canvas, const Font&) {
    const float cx = 331.0f, cy = 258.0f;
    const Colour goldTop {1.0f, 0.86f, 0.45f, 1}, goldBottom {0.80f, 0.52f, 0.14f, 1};
    const auto gold = [&](float, float y) { return Mix(goldTop, goldBottom, (y - 17.0f) / 482.0f); };
    // Wings: a triangle each side, tips at x 75 and 587.
    for (float side : {-1.0f, 1.0f}) {
        const float tip[2] = {cx + side * 256.0f, cy - 6.0f};
        const float upper[2] = {cx + side * 120.0f, cy - 96.0f};
        const float lower[2] = {cx + side * 120.0f, cy + 84.0f};
        canvas.Fill([&](float x, float y) { return Coverage(TriangleDistance(x, y, tip, upper, lower) - 1.5f); }, gold);
    }
    canvas.Fill(
        [&](float x, float y) {
            return Coverage(std::max(CircleDistance(x, y, cx, cy, 236.0f), -CircleDistance(x, y, cx, cy, 210.0f)));
        },
        gold);
    canvas.Fill([&](float x, float y) { return Coverage(CircleDistance(x, y, cx, cy, 210.0f)); },
                [&](float, float y) {
                    return Mix({0.10f, 0.22f, 0.48f, 1}, {0.03f, 0.08f, 0.22f, 1}, (y - 48.0f) / 420.0f);
                });
    // The quill: a slim vane along a tilted shaft, and the shaft's nib.
    const float ax = 240.0f, ay = 392.0f, bx = 420.0f, by = 128.0f;
    const float length = std::hypot(bx - ax, by - ay);
    const float ux = (bx - ax) / length, uy = (by - ay) / length;
    canvas.Fill(
        [&](float x, float y) {
            const float along = (x - ax) * ux + (y - ay) * uy;
            const float across = (x - ax) * -uy + (y - ay) * ux;
            if (along < length * 0.22f || along > length) return 0.0f;
            const float t = (along - length * 0.22f) / (length * 0.78f); // 0 at the vane's foot, 1 at its tip
            const float half = 44.0f * std::sin(t * 3.14159265f) * (0.55f + 0.45f * t);
            return Coverage(std::fabs(across + 6.0f * t) - half);
        },
        [](float, float) {
            return Colour {0.97f, 0.97f, 1.0f, 1};
        });
    canvas.Fill(
        [&](float x, float y) { return Coverage(SegmentDistance(x, y, ax - 12.0f, ay + 18.0f, bx, by) - 3.0f); },
        [](float, float) {
            return Colour {0.78f, 0.84f, 0.95f, 1};
        });
}

// ------------------------------------------------ the split-screen HUD's art

// A flat colour, for Fill.
auto Flat(Colour c) {
    return [c](float, float) { return c; };
}
// Coverage of the axis-aligned rectangle [left, right) x [top, bottom).
auto Rect(float left, float top, float right, float bottom) {
    return [=](float x, float y) { return x >= left && x < right && y >= top && y < bottom ? 1.0f : 0.0f; };
}

// Counter A's icon (40x40): a gold coin, opaque to 3 texels from the edge,
// with a darker rim and a raised star.
void DrawMpCounterIcon(Canvas& canvas, const Font&) {
    PaintDisc(canvas, 20, 20, 17, {0.55f, 0.38f, 0.08f, 1}, {1.0f, 0.84f, 0.25f, 1});
    canvas.Fill([](float x, float y) { return Coverage(CircleDistance(x, y, 20, 20, 9)); },
                Flat({1.0f, 0.93f, 0.55f, 1}));
}

// The character icon for values outside 1..6 (40x40): a grey disc with a
// question mark.
void DrawMpCharacterIcon(Canvas& canvas, const Font& font) {
    PaintDisc(canvas, 20, 20, 17, {0.25f, 0.25f, 0.28f, 1}, {0.62f, 0.62f, 0.66f, 1});
    font.PaintCentred(canvas, '?', 22, 20, 20, {1, 1, 1, 1});
}

// The character icons of values 1..6 (252x42): six 42x42 discs of their own
// colours, each labelled with the character value the HUD shows it for
// (values 1, 2, 3, 4, 5, 6 use columns 1, 2, 3, 4, 0, 5).
void DrawMpCharacterIcons(Canvas& canvas, const Font& font) {
    const Colour faces[6] = {{0.20f, 0.45f, 0.95f, 1}, {0.95f, 0.55f, 0.15f, 1}, {0.90f, 0.20f, 0.25f, 1},
                             {0.25f, 0.80f, 0.35f, 1}, {0.70f, 0.35f, 0.90f, 1}, {0.95f, 0.85f, 0.20f, 1}};
    for (int k = 0; k < 6; ++k) {
        const float cx = 42.0f * k + 21;
        PaintDisc(canvas, cx, 21, 18, {0.08f, 0.08f, 0.12f, 1}, faces[k]);
        font.PaintCentred(canvas, "512346" [k], 20, cx, 21, { 1, 1, 1, 1 });
    }
}

// The digit font (64x64): 16x18 cells, four to a row, the digits 0 to 9,
// then a colon and a slash, white glyphs on transparent texels.
void DrawMpDigitFont(Canvas& canvas, const Font& font) {
    const char glyphs[] = "0123456789:/";
    for (int g = 0; g < 12; ++g) {
        const float cx = 16.0f * (g % 4) + 8, cy = 18.0f * (g / 4) + 9;
        const float size = g == 10 ? 16.0f : g == 11 ? 18.0f : 22.0f; // the slash kept inside its cell
        font.PaintCentred(canvas, glyphs[g], size, cx, cy, {1, 1, 1, 1});
    }
}

// The two top gauges' parts (128x128): a bar segment (texels 0-44, rows
// 1-21: a light frame round a clear middle), the fill band (0-82, rows
// 23-35, white so the fill colour shows as it is), the two end caps (46-54
// and 56-64, rows 1-21) and the two emblems (84-127, rows 0-48 and 50-98).
void DrawMpGauge(Canvas& canvas, const Font& font) {
    const Colour frame {0.86f, 0.88f, 0.95f, 1};
    canvas.Fill(Rect(0, 1, 45, 4), Flat(frame));
    canvas.Fill(Rect(0, 19, 45, 22), Flat(frame));
    canvas.Fill(Rect(0, 23, 83, 36), [](float, float y) {
        return Mix({1, 1, 1, 1}, {0.85f, 0.85f, 0.85f, 1}, (y - 23) / 13);
    });
    canvas.Fill(Rect(46, 1, 55, 22), Flat(frame));
    canvas.Fill(Rect(56, 1, 65, 22), Flat(frame));
    PaintDisc(canvas, 106, 24.5f, 20, {0.55f, 0.08f, 0.08f, 1}, {0.95f, 0.25f, 0.20f, 1});
    font.PaintCentred(canvas, 'A', 22, 106, 24.5f, {1, 1, 1, 1});
    PaintDisc(canvas, 106, 74.5f, 20, {0.05f, 0.25f, 0.45f, 1}, {0.20f, 0.60f, 0.95f, 1});
    font.PaintCentred(canvas, 'B', 22, 106, 74.5f, {1, 1, 1, 1});
}

// The shared counters' emblem (64x128): a white shield, tinted by the HUD.
void DrawMpCounterEmblem(Canvas& canvas, const Font&) {
    const float top[2] = {4, 40}, right[2] = {60, 40}, tip[2] = {32, 124};
    canvas.Fill(
        [&](float x, float y) {
            return Coverage(
                std::min(RoundedRectDistance(x, y, 4, 4, 60, 60, 10), TriangleDistance(x, y, top, right, tip)));
        },
        Flat({1, 1, 1, 1}));
}

// The wide gauge panel's parts (128x128, opaque where drawn): the top strip
// (rows 1-20), the left body (x 15-127, rows 22-54) with its cap (5-14), the
// right body (79-116, rows 56-88) with its cap (117-127) and the fill band
// (rows 98-107).
void DrawMpGaugePanel(Canvas& canvas, const Font&) {
    canvas.Fill(Rect(0, 1, 128, 21), [](float, float y) {
        return Mix({0.90f, 0.92f, 1.0f, 1}, {0.45f, 0.48f, 0.62f, 1}, (y - 1) / 20);
    });
    const Colour body {0.30f, 0.32f, 0.42f, 1}, cap {0.95f, 0.80f, 0.40f, 1};
    canvas.Fill(Rect(15, 22, 128, 55), Flat(body));
    canvas.Fill(Rect(5, 22, 15, 55), Flat(cap));
    canvas.Fill(Rect(79, 56, 117, 89), Flat(body));
    canvas.Fill(Rect(117, 56, 128, 89), Flat(cap));
    canvas.Fill(Rect(0, 98, 128, 108), [](float, float y) {
        return Mix({1.0f, 0.92f, 0.45f, 1}, {0.95f, 0.45f, 0.08f, 1}, (y - 98) / 10);
    });
}

// An achievement's icon (128x128, RGBA): a medal of the achievement's own
// hue (the hue steps round the circle by id) with a lighter rim, a ribbon
// notch at the top and the id in white; id 17's medal is gold with a star
// ring. The default icon (id 0) is a grey medal with a question mark.
void PaintAchievementIcon(Canvas& canvas, const Font& font, int id) {
    constexpr float kCentre = 64, kRadius = 56;
    Colour face {0.55f, 0.55f, 0.58f, 1};
    if (id >= 1 && id <= 16) {
        const float hue = (id - 1) / 16.0f * 6.0f;
        const float x = 1 - std::fabs(std::fmod(hue, 2.0f) - 1);
        const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
        const float* c = rgb[static_cast<int>(hue) % 6];
        face = {0.15f + 0.7f * c[0], 0.15f + 0.7f * c[1], 0.15f + 0.7f * c[2], 1};
    } else if (id == 17) {
        face = {0.95f, 0.75f, 0.20f, 1};
    }
    const Colour dark {face.r * 0.45f, face.g * 0.45f, face.b * 0.45f, 1};
    // The ribbon behind the medal.
    canvas.Fill([](float x, float y) { return y < 40 && std::fabs(x - kCentre) < 22 ? 1.0f : 0.0f; },
                [&](float, float) { return dark; });
    PaintDisc(canvas, kCentre, kCentre + 4, kRadius, dark, face);
    canvas.Fill(
        [&](float x, float y) {
            const float d = CircleDistance(x, y, kCentre, kCentre + 4, kRadius - 8);
            return Coverage(d) * Coverage(-d - 2.5f);
        },
        [](float, float) {
            return Colour {1, 1, 1, 0.55f};
        });
    if (id == 17) {
        for (int k = 0; k < 16; ++k) {
            const float a = k * 3.14159265f / 8;
            canvas.Fill(
                [&](float x, float y) {
                    return Coverage(
                        CircleDistance(x, y, kCentre + 41 * std::cos(a), kCentre + 4 + 41 * std::sin(a), 3.5f));
                },
                [](float, float) {
                    return Colour {1, 1, 0.85f, 1};
                });
        }
    }
    const Colour ink {1, 1, 1, 1}, shade {0, 0, 0, 0.45f};
    if (id < 1 || id > 17) {
        font.PaintCentred(canvas, '?', 64, kCentre + 2, kCentre + 6, shade);
        font.PaintCentred(canvas, '?', 64, kCentre, kCentre + 4, ink);
        return;
    }
    const std::string digits = std::to_string(id);
    const float size = digits.size() == 1 ? 64.0f : 54.0f, advance = 30.0f;
    for (size_t k = 0; k < digits.size(); ++k) {
        const float cx = kCentre + (static_cast<float>(k) - (digits.size() - 1) / 2.0f) * advance;
        font.PaintCentred(canvas, digits[k], size, cx + 2, kCentre + 6, shade);
        font.PaintCentred(canvas, digits[k], size, cx, kCentre + 4, ink);
    }
}

template <int Id>
void DrawAchievementIcon(Canvas& canvas, const Font& font) {
    PaintAchievementIcon(canvas, font, Id);
}

// The achievement menu's backdrop (512x256, written without alpha): a deep
// blue-violet gradient with soft diagonal light bands and a scatter of small
// stars.
void DrawAchievementBackground(Canvas& canvas, const Font&) {
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    canvas.Fill([](float, float) { return 1.0f; },
                [&](float x, float y) {
                    const Colour top {0.10f, 0.08f, 0.26f, 1}, bottom {0.02f, 0.02f, 0.08f, 1};
                    Colour c = Mix(top, bottom, y / h);
                    const float band = 0.5f + 0.5f * std::sin((x + y * 0.6f) / w * 9.0f);
                    return Mix(c, {0.22f, 0.16f, 0.45f, 1}, 0.25f * band * band);
                });
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int k = 0; k < 90; ++k) {
        const float cx = next() * w, cy = next() * h, r = 0.6f + next() * 1.2f, a = 0.4f + next() * 0.5f;
        canvas.Fill([&](float x, float y) { return Coverage(CircleDistance(x, y, cx, cy, r)) * a; },
                    [](float, float) {
                        return Colour {0.9f, 0.9f, 1.0f, 1};
                    });
    }
}

// The achievement menu's frame pieces (512x370): the side bar, a red-gold
// vertical gradient at texels 505-511 x 0-325, and the top strip, a dark red
// band with a gold top edge at 0-512 x 329-339; clear elsewhere.
void DrawAchievementFrame(Canvas& canvas, const Font&) {
    canvas.Fill(Rect(505, 0, 511, 325), [](float x, float y) {
        const Colour edge {0.55f, 0.08f, 0.10f, 1}, middle {0.95f, 0.72f, 0.25f, 1};
        const float across = 1.0f - std::fabs((x - 508.0f) / 3.0f);
        return Mix(Mix(edge, middle, across), {0.70f, 0.10f, 0.12f, 1}, y / 325.0f * 0.5f);
    });
    canvas.Fill(Rect(0, 329, 512, 339), [](float, float y) {
        return y < 331 ? Colour {0.95f, 0.72f, 0.25f, 1} : Colour {0.45f, 0.06f, 0.09f, 0.9f};
    });
}

// The achievement menu's titles (350x350): each language's word for the
// list, white letters with a dark red shadow, in its region.
void DrawAchievementTitles(Canvas& canvas, const Font& font) {
    struct Title {
        std::u32string word;
        float x, y, w, h;
    };
    const Title titles[] = {
        {U"ACHIEVEMENTS", 79, 0, 187, 58}, {U"ERFOLGE", 123, 119, 104, 57},   {U"SUCC\u00C8S", 129, 186, 95, 41},
        {U"LOGROS", 127, 242, 96, 55},     {U"OBIETTIVI", 121, 300, 114, 50},
    };
    for (const Title& t : titles) {
        font.PaintWordInBox(canvas, t.word, t.x + 2, t.y + 2, t.w - 2, t.h - 2, {0.35f, 0.02f, 0.05f, 0.85f});
        font.PaintWordInBox(canvas, t.word, t.x, t.y, t.w - 2, t.h - 2, {1, 0.97f, 0.90f, 1});
    }
}

struct ImageRecipe {
    const char* symbol; // the EmbeddedBlob's name
    const char* file;   // the PNG's name
    int width, height;
    void (*draw)(Canvas&, const Font&);
    int channels = 4; // 3: written without alpha
};

// clang-format off
const ImageRecipe kImages[] = {
    {"GameIconImage", "game_icon.png", 128, 128, DrawGameIcon},
    {"ButtonIconsImage", "button_icons.png", 114, 120, DrawButtonIcons},
    {"OptionsBannerImage", "options_banner.png", 512, 512, DrawBannerAtlas},
    {"OptionsPanelImage", "options_panel.png", 512, 512, DrawPanelAtlas},
    {"ArrowImage", "arrows.png", 48, 48, DrawArrows},
    {"OptionsBackgroundImage", "options_background.png", 512, 512, DrawMenuBackground},
    {"CategoryIconsImage", "category_icons.png", 165, 494, DrawCategoryIcons},
    {"GaugeImage", "gauge.png", 128, 128, DrawGauge},
    {"InstallerBackgroundImage", "installer_background.png", 512, 512, DrawInstallerBackground},
    {"InstallerLogoImage", "installer_logo.png", 640, 512, DrawInstallerLogo},
    {"MpCounterIconImage", "mp_counter_icon.png", 40, 40, DrawMpCounterIcon},
    {"MpCharacterIconImage", "mp_character_icon.png", 40, 40, DrawMpCharacterIcon},
    {"MpCharacterIconsImage", "mp_character_icons.png", 252, 42, DrawMpCharacterIcons},
    {"MpDigitFontImage", "mp_digit_font.png", 64, 64, DrawMpDigitFont},
    {"MpGaugeImage", "mp_gauge.png", 128, 128, DrawMpGauge},
    {"MpCounterEmblemImage", "mp_counter_emblem.png", 64, 128, DrawMpCounterEmblem},
    {"MpGaugePanelImage", "mp_gauge_panel.png", 128, 128, DrawMpGaugePanel},
    {"AchievementIcon1Image", "achievement_icon_01.png", 128, 128, DrawAchievementIcon<1>},
    {"AchievementIcon2Image", "achievement_icon_02.png", 128, 128, DrawAchievementIcon<2>},
    {"AchievementIcon3Image", "achievement_icon_03.png", 128, 128, DrawAchievementIcon<3>},
    {"AchievementIcon4Image", "achievement_icon_04.png", 128, 128, DrawAchievementIcon<4>},
    {"AchievementIcon5Image", "achievement_icon_05.png", 128, 128, DrawAchievementIcon<5>},
    {"AchievementIcon6Image", "achievement_icon_06.png", 128, 128, DrawAchievementIcon<6>},
    {"AchievementIcon7Image", "achievement_icon_07.png", 128, 128, DrawAchievementIcon<7>},
    {"AchievementIcon8Image", "achievement_icon_08.png", 128, 128, DrawAchievementIcon<8>},
    {"AchievementIcon9Image", "achievement_icon_09.png", 128, 128, DrawAchievementIcon<9>},
    {"AchievementIcon10Image", "achievement_icon_10.png", 128, 128, DrawAchievementIcon<10>},
    {"AchievementIcon11Image", "achievement_icon_11.png", 128, 128, DrawAchievementIcon<11>},
    {"AchievementIcon12Image", "achievement_icon_12.png", 128, 128, DrawAchievementIcon<12>},
    {"AchievementIcon13Image", "achievement_icon_13.png", 128, 128, DrawAchievementIcon<13>},
    {"AchievementIcon14Image", "achievement_icon_14.png", 128, 128, DrawAchievementIcon<14>},
    {"AchievementIcon15Image", "achievement_icon_15.png", 128, 128, DrawAchievementIcon<15>},
    {"AchievementIcon16Image", "achievement_icon_16.png", 128, 128, DrawAchievementIcon<16>},
    {"AchievementIcon17Image", "achievement_icon_17.png", 128, 128, DrawAchievementIcon<17>},
    {"AchievementIconDefaultImage", "achievement_icon_default.png", 128, 128, DrawAchievementIcon<0>},
    {"AchievementBackgroundImage", "achievement_background.png", 512, 256, DrawAchievementBackground, 3},
    {"AchievementFrameImage", "achievement_frame.png", 512, 370, DrawAchievementFrame},
    {"AchievementTitlesImage", "achievement_titles.png", 350, 350, DrawAchievementTitles},
};
// clang-format on

void AppendPng(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw_make_ui_images <output .cpp> <PNG folder> <font file>\n");
        return 2;
    }
    const fs::path source = argv[1], folder = argv[2], fontFile = argv[3];
    Font font;
    if (!font.Load(fontFile)) {
        std::fprintf(stderr, "tw_make_ui_images: cannot read the font %s\n", fontFile.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);

    std::string out = "// Generated by tools/make_ui_images.cpp. Do not edit.\n#include \"res/ui_images.h\"\n\n";
    for (const ImageRecipe& image : kImages) {
        Canvas canvas(image.width, image.height);
        image.draw(canvas, font);
        std::vector<unsigned char> rgba = canvas.ToRgba8();
        if (image.channels == 3) {
            std::vector<unsigned char> rgb;
            rgb.reserve(rgba.size() / 4 * 3);
            for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
            rgba = std::move(rgb);
        }
        std::vector<unsigned char> png;
        if (!stbi_write_png_to_func(AppendPng, &png, image.width, image.height, image.channels, rgba.data(),
                                    image.width * image.channels)) {
            std::fprintf(stderr, "tw_make_ui_images: PNG encoding of %s failed\n", image.file);
            return 1;
        }
        std::vector<unsigned char> packed(ZSTD_compressBound(png.size()));
        size_t packedSize = ZSTD_compress(packed.data(), packed.size(), png.data(), png.size(), kZstdLevel);
        if (ZSTD_isError(packedSize)) {
            std::fprintf(stderr, "tw_make_ui_images: %s\n", ZSTD_getErrorName(packedSize));
            return 1;
        }
        if (!WriteFile(folder / image.file, std::string(png.begin(), png.end()))) {
            std::fprintf(stderr, "tw_make_ui_images: cannot write %s\n", (folder / image.file).c_str());
            return 1;
        }
        out += "static const uint8_t k" + std::string(image.symbol) + "Data[] = {";
        for (size_t i = 0; i < packedSize; ++i) {
            if (i % 16 == 0) out += "\n   ";
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02X,", packed[i]);
            out += byte;
        }
        out += "\n};\nconst EmbeddedBlob " + std::string(image.symbol) + " = {k" + image.symbol + "Data, " +
               std::to_string(packedSize) + ", " + std::to_string(png.size()) + "};\n\n";
    }
    if (!WriteFile(source, out)) {
        std::fprintf(stderr, "tw_make_ui_images: cannot write %s\n", source.c_str());
        return 1;
    }
    return 0;
}
