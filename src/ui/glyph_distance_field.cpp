#include "ui/glyph_distance_field.h"

#include <algorithm>
#include <cmath>

#include <stb_truetype.h>

namespace {

// Largest distance of a flattened curve from the true one, in texels: below
// the 1/32 texel that one step of the field's bytes stands for.
constexpr float kFlatness = 0.02f;
// Upper bound on the pieces of one curve (a glyph's curves need a few each).
constexpr int kMaxCurvePieces = 256;

struct Point {
    float x, y;
};

struct Segment {
    Point a, b;
};

// A crossing of a texel row's centre line by the outline: where, and which
// way the outline runs there (+1 down, -1 up).
struct Crossing {
    float x;
    int direction;
};

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

int PiecesFor(float secondDifference, float factor) {
    const float pieces = std::ceil(std::sqrt(secondDifference * factor / kFlatness));
    return std::clamp(static_cast<int>(pieces), 1, kMaxCurvePieces);
}

// The outline of `vertices` as closed polygons of line segments, in field
// texels (origin at the field's top-left corner, y down).
class OutlineFlattener {
public:
    OutlineFlattener(float scale, float left, float top) : scale_(scale), left_(left), top_(top) {}

    std::vector<Segment> Flatten(const stbtt_vertex* vertices, int count) {
        for (int i = 0; i < count; ++i) {
            const stbtt_vertex& v = vertices[i];
            const Point to = Map(v.x, v.y);
            switch (v.type) {
            case STBTT_vmove:
                Close();
                start_ = current_ = to;
                open_ = true;
                break;
            case STBTT_vline: Line(to); break;
            case STBTT_vcurve: Quadratic(Map(v.cx, v.cy), to); break;
            case STBTT_vcubic: Cubic(Map(v.cx, v.cy), Map(v.cx1, v.cy1), to); break;
            default: break;
            }
        }
        Close();
        return std::move(segments_);
    }

private:
    Point Map(float x, float y) const { return {x * scale_ - left_, -y * scale_ - top_}; }

    void Line(Point to) {
        if (to.x != current_.x || to.y != current_.y) segments_.push_back({current_, to});
        current_ = to;
    }

    // Uniform pieces: the chord error of a quadratic is |P0 - 2P1 + P2| / (4 n^2).
    void Quadratic(Point control, Point to) {
        const Point from = current_;
        const int n = PiecesFor(Length(from.x - 2 * control.x + to.x, from.y - 2 * control.y + to.y), 0.25f);
        for (int k = 1; k <= n; ++k) {
            const float t = static_cast<float>(k) / n, s = 1 - t;
            Line(k == n ? to
                        : Point {s * s * from.x + 2 * s * t * control.x + t * t * to.x,
                                 s * s * from.y + 2 * s * t * control.y + t * t * to.y});
        }
    }

    // A cubic's second derivative is at most 6 max(|P0 - 2P1 + P2|, |P1 - 2P2 + P3|),
    // so its chord error is at most 3/4 of that over n^2.
    void Cubic(Point c1, Point c2, Point to) {
        const Point from = current_;
        const float d1 = Length(from.x - 2 * c1.x + c2.x, from.y - 2 * c1.y + c2.y);
        const float d2 = Length(c1.x - 2 * c2.x + to.x, c1.y - 2 * c2.y + to.y);
        const int n = PiecesFor(std::max(d1, d2), 0.75f);
        for (int k = 1; k <= n; ++k) {
            const float t = static_cast<float>(k) / n, s = 1 - t;
            const float w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
            Line(k == n ? to
                        : Point {w0 * from.x + w1 * c1.x + w2 * c2.x + w3 * to.x,
                                 w0 * from.y + w1 * c1.y + w2 * c2.y + w3 * to.y});
        }
    }

    // Fonts close their contours themselves; a contour that does not is
    // closed with a straight line, as the rasteriser closes it.
    void Close() {
        if (open_) Line(start_);
        open_ = false;
    }

    float scale_, left_, top_;
    Point start_ {}, current_ {};
    bool open_ = false;
    std::vector<Segment> segments_;
};

// Whether each texel centre lies inside the outline (non-zero winding).
std::vector<uint8_t> InsideMask(const std::vector<Segment>& segments, int width, int height) {
    std::vector<std::vector<Crossing>> rows(static_cast<size_t>(height));
    for (const Segment& s : segments) {
        if (s.a.y == s.b.y) continue;
        const float low = std::min(s.a.y, s.b.y), high = std::max(s.a.y, s.b.y);
        // Rows whose centre y + 0.5 lies in [low, high).
        const int first = std::max(0, static_cast<int>(std::ceil(low - 0.5f)));
        const int last = std::min(height - 1, static_cast<int>(std::ceil(high - 0.5f)) - 1);
        const float slope = (s.b.x - s.a.x) / (s.b.y - s.a.y);
        const int direction = s.b.y > s.a.y ? 1 : -1;
        for (int y = first; y <= last; ++y) {
            rows[static_cast<size_t>(y)].push_back({s.a.x + (y + 0.5f - s.a.y) * slope, direction});
        }
    }
    std::vector<uint8_t> inside(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        std::vector<Crossing>& row = rows[static_cast<size_t>(y)];
        std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        size_t next = 0;
        for (int x = 0; x < width; ++x) {
            const float centre = x + 0.5f;
            while (next < row.size() && row[next].x <= centre) winding += row[next++].direction;
            inside[static_cast<size_t>(y) * width + x] = winding != 0;
        }
    }
    return inside;
}

// The squared distance from each texel centre to the nearest segment, capped
// at the padding (farther texels take the field's limit anyway). Each segment
// visits only the texels within the cap of its bounding box.
std::vector<float> SquaredDistances(const std::vector<Segment>& segments, int width, int height) {
    const float reach = static_cast<float>(kGlyphFieldPadding);
    std::vector<float> squared(static_cast<size_t>(width) * height, reach * reach);
    for (const Segment& s : segments) {
        const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
        const float inverseLength = 1.0f / (dx * dx + dy * dy);
        const int x0 = std::max(0, static_cast<int>(std::ceil(std::min(s.a.x, s.b.x) - reach - 0.5f)));
        const int x1 = std::min(width - 1, static_cast<int>(std::floor(std::max(s.a.x, s.b.x) + reach - 0.5f)));
        const int y0 = std::max(0, static_cast<int>(std::ceil(std::min(s.a.y, s.b.y) - reach - 0.5f)));
        const int y1 = std::min(height - 1, static_cast<int>(std::floor(std::max(s.a.y, s.b.y) + reach - 0.5f)));
        for (int y = y0; y <= y1; ++y) {
            const float py = y + 0.5f - s.a.y;
            float* row = &squared[static_cast<size_t>(y) * width];
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f - s.a.x;
                const float t = std::clamp((px * dx + py * dy) * inverseLength, 0.0f, 1.0f);
                const float ex = px - t * dx, ey = py - t * dy;
                row[x] = std::min(row[x], ex * ex + ey * ey);
            }
        }
    }
    return squared;
}

} // namespace

GlyphDistanceField MakeGlyphDistanceField(const stbtt_fontinfo& font, int glyph, float scale) {
    GlyphDistanceField field;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) return field;
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&font, glyph, &vertices);
    if (count <= 0) return field;

    field.left = x0 - kGlyphFieldPadding;
    field.top = y0 - kGlyphFieldPadding;
    field.width = x1 - x0 + 2 * kGlyphFieldPadding;
    field.height = y1 - y0 + 2 * kGlyphFieldPadding;
    const std::vector<Segment> segments =
        OutlineFlattener(scale, static_cast<float>(field.left), static_cast<float>(field.top)).Flatten(vertices, count);
    stbtt_FreeShape(&font, vertices);

    const std::vector<uint8_t> inside = InsideMask(segments, field.width, field.height);
    const std::vector<float> squared = SquaredDistances(segments, field.width, field.height);
    field.texels.resize(squared.size());
    for (size_t i = 0; i < squared.size(); ++i) {
        const float distance = std::sqrt(squared[i]) * (inside[i] ? 1.0f : -1.0f);
        const float value = std::round(kGlyphFieldOnEdge + kGlyphFieldPerTexel * distance);
        field.texels[i] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
    }
    return field;
}
