// The UI shaders and pipelines on lavapipe with the validation layer on (any
// message fails), drawn from ImGui draw lists the way DrawImGui draws them:
// the effects through AddImGuiEffectCallback, the blocks applied by
// ApplyImGuiDrawCallback, each draw's texture and the pending push bytes.
// Every picture is read back and held against a CPU reference of the UI
// shaders' formulas written here: every modifier, the gradients and gold
// edges, the fades, greyscale, the patterns on displays of three shapes,
// scaling and slant, texture multiply and descriptor 0, distance-field
// coverage with Outline and the lit modes, the additive pipeline, and text
// of both fonts at 18 and 36 pixels against stb_truetype's rasterisation.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "font_file_reference.h"
#include "gpu/host_texture.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_video.h"
#include "ui/ui_font_atlas.h"
#include "ui/ui_push_constants.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

using namespace plume;

namespace {

// Channels within two steps of the reference.
constexpr int kTolerance = 2;

struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};

Colour Unpack(uint32_t packed) {
    return {float(packed & 0xFF) / 255, float(packed >> 8 & 0xFF) / 255, float(packed >> 16 & 0xFF) / 255,
            float(packed >> 24) / 255};
}

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}
Colour Mix(Colour a, Colour b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
float Saturate(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
float Smooth(float x) {
    x = Saturate(x);
    return x * x * (3 - 2 * x);
}

// The effect values a draw is made with.
struct Effects {
    uint32_t modifier = 0;
    float boundsMin[2] = {0, 0};
    float boundsMax[2] = {0, 0};
    uint32_t gradient[4] = {0, 0, 0, 0}; // top left, top right, bottom right, bottom left
    float origin[2] = {0, 0};
    float scale[2] = {1, 1};
    float proceduralOrigin[2] = {0, 0};
    float outline = 0;
    bool additive = false;
    // Bounds given afterwards with −5 (the gradient's colours stay).
    bool laterBounds = false;
    float newBoundsMin[2] = {0, 0};
    float newBoundsMax[2] = {0, 0};
};

// Puts every effect of `e` on the background draw list, as UI code does.
void AddEffects(const Effects& e) {
    float* gradient = AddImGuiEffectCallback(ImGuiEffect::Gradient);
    std::memcpy(gradient, e.boundsMin, 8);
    std::memcpy(gradient + 2, e.boundsMax, 8);
    std::memcpy(gradient + 4, e.gradient, 16);
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ShaderModifier), &e.modifier, 4);
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::Origin), e.origin, 8);
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::Scale), e.scale, 8);
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::ProceduralOrigin), e.proceduralOrigin, 8);
    std::memcpy(AddImGuiEffectCallback(ImGuiEffect::Outline), &e.outline, 4);
    reinterpret_cast<uint8_t*>(AddImGuiEffectCallback(ImGuiEffect::Pipeline))[0] = e.additive ? 1 : 0;
    if (e.laterBounds) {
        float* bounds = AddImGuiEffectCallback(ImGuiEffect::Bounds);
        std::memcpy(bounds, e.newBoundsMin, 8);
        std::memcpy(bounds + 2, e.newBoundsMax, 8);
    }
}

// What the font path of the pixel shader samples and its derivatives.
struct FieldSample {
    Colour texel;      // the sample (all four channels)
    float screenRange; // 0.5 * dot(8 / texture size, 1 / fwidth(uv)), at least 1
    float slope[2];    // ddx and ddy of the median - 0.5
};

// The pattern of modifiers 1-3 at pixel centre (px, py).
Colour PatternCell(int x, int y, uint32_t modifier) {
    const bool even = y % 2 == 0;
    if (modifier == 1) return even ? Colour {1, 1, 1, 0} : Colour {1, 1, 1, 1};
    if (modifier == 2) {
        Colour v = (x % 9 == 0 || y % 9 == 0) ? Colour {1, 1, 1, 0} : Colour {1, 1, 1, 1};
        if (even) v.r = v.g = v.b = 0.5f;
        return v;
    }
    return even ? Colour {1, 1, 1, 0.5f} : Colour {1, 1, 1, 1};
}

Colour Pattern(float px, float py, const Effects& e, float width, float height) {
    const float k = width / height >= 4.0f / 3.0f ? 720.0f / height : 960.0f / width;
    float qp[2] = {(px - e.proceduralOrigin[0]) * k, (py - e.proceduralOrigin[1]) * k};
    int cell[2];
    float t[2];
    for (int i = 0; i < 2; ++i) {
        const float c = std::floor(qp[i] + 0.5f);
        // fwidth of q is k: q grows by k a pixel along its own axis only.
        const float q2 = std::clamp((qp[i] - c) / k + c, c - 0.5f, c + 0.5f) - 0.5f;
        cell[i] = int(std::floor(q2));
        t[i] = q2 - std::floor(q2);
    }
    const uint32_t m = e.modifier;
    const Colour top = Mix(PatternCell(cell[0], cell[1], m), PatternCell(cell[0] + 1, cell[1], m), t[0]);
    const Colour bottom = Mix(PatternCell(cell[0], cell[1] + 1, m), PatternCell(cell[0] + 1, cell[1] + 1, m), t[0]);
    return Mix(top, bottom, t[1]);
}

// The UI pixel shader's colour for a pixel of a draw: vertex colour `c`, the
// texture sampled as `texel` (bit 31 clear) or `field` (bit 31 set), or no
// texture.
Colour ShadePixel(float px, float py, Colour c, const Effects& e, float width, float height, const Colour* texel,
                  const FieldSample* field) {
    const uint32_t m = e.modifier;
    if (m >= 1 && m <= 3) c = c * Pattern(px, py, e, width, height);
    if (texel) c = c * *texel;
    if (field) {
        const Colour s = field->texel;
        const float median = std::max(std::min(s.r, s.g), std::min(std::max(s.r, s.g), s.b));
        const float d = median - 0.5f;
        const float opacity = Saturate(field->screenRange * (d + e.outline / 12) + 0.5f);
        auto lit = [&](float z) {
            const float length =
                std::sqrt(field->slope[0] * field->slope[0] + field->slope[1] * field->slope[1] + z * z);
            return (field->slope[0] + field->slope[1]) / length * std::sqrt(0.5f);
        };
        const float keep = std::pow(Saturate(median + 0.27f), 32.0f);
        const Colour rgb = c;
        if (m == 8) {
            const float light = lit(0.01f);
            const Colour gold = light >= 0 ? Colour {1, 0.8f, 0.29f, 0} : Colour {0.84f, 0.57f, 0, 0};
            const Colour shaded = Mix(rgb, gold, std::abs(light));
            c = Mix(shaded, rgb, keep);
        } else if (m == 9) {
            const float light = lit(0.25f);
            c = {Saturate(rgb.r * (1 + 0.5f * light)), Saturate(rgb.g * (1 + 0.5f * light)),
                 Saturate(rgb.b * (1 + 0.5f * light)), rgb.a};
        } else if (m == 4) {
            const float f = Saturate(1 + lit(0.5f));
            c = Mix({rgb.r * f, rgb.g * f, rgb.b * f, rgb.a}, rgb, keep);
        }
        c.a = rgb.a * opacity * s.a;
    }
    const float* lo = e.laterBounds ? e.newBoundsMin : e.boundsMin;
    const float* hi = e.laterBounds ? e.newBoundsMax : e.boundsMax;
    if (m == 5) {
        c.a *= Saturate((px - lo[0]) / e.scale[0]) * Saturate((hi[0] - px) / e.scale[1]);
    } else if (m == 6) {
        c.a *= Saturate((py - lo[1]) / e.scale[0]) * Saturate((hi[1] - py) / e.scale[1]);
    } else if (lo[0] != hi[0] || lo[1] != hi[1]) {
        const float u[2] = {Saturate((px - lo[0]) / (hi[0] - lo[0])), Saturate((py - lo[1]) / (hi[1] - lo[1]))};
        if (m == 10) {
            const float a = std::max(Saturate((u[0] - 0.9f) * 10), Saturate((u[1] - 0.9f) * 10));
            const float b = std::max(Saturate((0.1f - u[0]) * 10), Saturate((0.1f - u[1]) * 10));
            const float alpha = c.a;
            c = Mix(c, {1, 0.8f, 0.29f, 0}, Smooth(b));
            c = Mix(c, {0.84f, 0.57f, 0, 0}, Smooth(a));
            c.a = alpha;
        } else {
            const Colour top = Mix(Unpack(e.gradient[0]), Unpack(e.gradient[1]), Smooth(u[0]));
            const Colour bottom = Mix(Unpack(e.gradient[3]), Unpack(e.gradient[2]), Smooth(u[0]));
            c = c * Mix(top, bottom, Smooth(u[1]));
        }
    }
    if (m == 7) c.r = c.g = c.b = c.r * 0.2126f + c.g * 0.7152f + c.b * 0.0722f;
    return c;
}

// Source-alpha blending onto `destination` (additive: onto it unchanged),
// alpha by one and inverse source alpha, as the two UI pipelines blend.
Colour Blend(Colour source, Colour destination, bool additive) {
    const float keep = additive ? 1 : 1 - source.a;
    return {source.r * source.a + destination.r * keep, source.g * source.a + destination.g * keep,
            source.b * source.a + destination.b * keep, source.a + destination.a * (1 - source.a)};
}

// A B8G8R8A8 texel read back, as a colour.
Colour FromTarget(uint32_t texel) {
    return {Channel(texel, 16) / 255.0f, Channel(texel, 8) / 255.0f, Channel(texel, 0) / 255.0f,
            Channel(texel, 24) / 255.0f};
}

bool Near(uint32_t got, Colour want, int tolerance = kTolerance) {
    const Colour g = FromTarget(got);
    const float w[4] = {want.r, want.g, want.b, want.a}, h[4] = {g.r, g.g, g.b, g.a};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(std::lround(Saturate(w[i]) * 255) - std::lround(h[i] * 255)) > tolerance) return false;
    }
    return true;
}

std::string Describe(uint32_t got, Colour want) {
    const Colour g = FromTarget(got);
    auto bytes = [](Colour c) {
        return std::to_string(std::lround(Saturate(c.r) * 255)) + "," +
               std::to_string(std::lround(Saturate(c.g) * 255)) + "," +
               std::to_string(std::lround(Saturate(c.b) * 255)) + "," +
               std::to_string(std::lround(Saturate(c.a) * 255));
    };
    return "got " + bytes(g) + " want " + bytes(want);
}

class UiPipelineTest : public ui_draw_harness::Harness<VulkanDeviceTest> {
protected:
    // Renders the frame and draws its draw data as DrawImGui does into a new
    // target of the display's size cleared to `clear`; returns its texels.
    std::vector<uint32_t> DrawUiFrame(Colour clear) {
        ImGui::Render();
        return DrawUi(*ImGui::GetDrawData(), {clear.r, clear.g, clear.b, clear.a}, fieldTextures);
    }

    // A texture of the test's own, in the texture table.
    GuestTexture* MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
        GuestTexture* texture = nullptr;
        log += CaptureLog([&] {
            texture = CreateHostTexture(width, height, RenderFormat::R8G8B8A8_UNORM, texels.data(), width * 4);
        });
        made.push_back(texture);
        return texture;
    }

    void TearDown() override {
        log += CaptureLog([&] {
            for (GuestTexture* texture : made) DestroyHostTexture(texture);
        });
        VulkanDeviceTest::TearDown();
    }

    // Textures drawn with bit 31 (read as distance fields) besides the font.
    std::set<const GuestTexture*> fieldTextures;
    std::vector<GuestTexture*> made;
};

// A filled rectangle with one of the draw effects, drawn over a clear colour.
struct RectCase {
    const char* name;
    uint32_t width, height; // display
    int x0, y0, x1, y1;     // the rectangle, in pixels
    uint32_t colour;        // IM_COL32 order
    Effects effects;
};

Effects Modifier(uint32_t modifier) {
    Effects e;
    e.modifier = modifier;
    return e;
}

std::vector<RectCase> RectCases() {
    std::vector<RectCase> cases;
    const uint32_t colour = IM_COL32(200, 150, 100, 230);
    auto add = [&](const char* name, uint32_t w, uint32_t h, Effects e, uint32_t c) {
        cases.push_back({name, w, h, 4, 4, 60, 44, c, e});
    };
    add("none", 64, 48, Modifier(0), colour);
    // Patterns: one cell a pixel (720 tall, 4:3), cells of two pixels (1440
    // tall), and a narrow display whose width sets the cells (two a pixel).
    Effects rows = Modifier(1);
    add("pattern rows, one cell a pixel", 960, 720, rows, colour);
    rows.proceduralOrigin[0] = 0.3f, rows.proceduralOrigin[1] = 0.7f;
    add("pattern rows, cells between pixels", 960, 720, rows, colour);
    Effects grid = Modifier(2);
    grid.proceduralOrigin[0] = 3, grid.proceduralOrigin[1] = 5;
    add("pattern grid, cells of two pixels", 1920, 1440, grid, colour);
    add("pattern grid, narrow display", 480, 720, grid, colour);
    Effects negative = grid;
    negative.proceduralOrigin[0] = 30, negative.proceduralOrigin[1] = 25; // cells on both sides of 0
    add("pattern grid about a procedural origin", 960, 720, negative, colour);
    Effects half = Modifier(3);
    half.proceduralOrigin[1] = 1.25f;
    add("pattern half alpha", 1920, 1440, half, colour);
    // The lit text modes leave solid shapes (the white pixel) as they are.
    add("lit text on a solid shape", 64, 48, Modifier(4), colour);
    add("gold bevel on a solid shape", 64, 48, Modifier(8), colour);
    add("emboss on a solid shape", 64, 48, Modifier(9), colour);
    // Fades: Scale holds the fade-in and fade-out widths (and scales nothing).
    Effects fadeX = Modifier(5);
    fadeX.boundsMin[0] = 10, fadeX.boundsMax[0] = 50, fadeX.scale[0] = 8, fadeX.scale[1] = 12;
    add("horizontal fade", 64, 48, fadeX, colour);
    Effects fadeY = Modifier(6);
    fadeY.boundsMin[1] = 8, fadeY.boundsMax[1] = 40, fadeY.scale[0] = 6, fadeY.scale[1] = 10;
    add("vertical fade", 64, 48, fadeY, colour);
    add("greyscale", 64, 48, Modifier(7), IM_COL32(220, 60, 30, 255));
    Effects gradient = Modifier(0);
    gradient.boundsMin[0] = 4, gradient.boundsMin[1] = 4, gradient.boundsMax[0] = 60, gradient.boundsMax[1] = 44;
    gradient.gradient[0] = IM_COL32(255, 0, 0, 255), gradient.gradient[1] = IM_COL32(0, 255, 0, 200);
    gradient.gradient[2] = IM_COL32(0, 0, 255, 255), gradient.gradient[3] = IM_COL32(255, 255, 0, 100);
    add("four-corner gradient", 64, 48, gradient, IM_COL32(255, 255, 255, 255));
    Effects greyGradient = gradient;
    greyGradient.modifier = 7;
    add("gradient, then grey", 64, 48, greyGradient, IM_COL32(255, 255, 255, 255));
    Effects gold = gradient;
    gold.modifier = 10;
    add("gold edges", 64, 48, gold, IM_COL32(60, 80, 200, 255));
    Effects equal = gradient;
    equal.boundsMin[0] = equal.boundsMax[0] = 20, equal.boundsMin[1] = equal.boundsMax[1] = 20;
    add("equal bounds: no gradient", 64, 48, equal, colour);
    Effects replaced = gradient;
    replaced.boundsMin[0] = replaced.boundsMin[1] = 0, replaced.boundsMax[0] = replaced.boundsMax[1] = 10;
    replaced.laterBounds = true;
    replaced.newBoundsMin[0] = 20, replaced.newBoundsMin[1] = 4, replaced.newBoundsMax[0] = 60,
    replaced.newBoundsMax[1] = 30;
    add("-1 then -5: bounds replaced, colours kept", 64, 48, replaced, IM_COL32(255, 255, 255, 255));
    Effects additive = Modifier(0);
    additive.additive = true;
    add("additive pipeline", 64, 48, additive, IM_COL32(100, 50, 25, 128));
    return cases;
}

TEST_F(UiPipelineTest, EveryModifierGradientFadeAndPipelineMatchesTheReference) {
    const Colour clear {0.2f, 0.25f, 0.3f, 1.0f};
    // Solid shapes sample the font texture's white pixel: wholly inside.
    const FieldSample whitePixel {{1, 1, 1, 1}, INFINITY, {0, 0}};
    for (const RectCase& c : RectCases()) {
        SCOPED_TRACE(c.name);
        BeginUiFrame(c.width, c.height);
        AddEffects(c.effects);
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(float(c.x0), float(c.y0)),
                                                      ImVec2(float(c.x1), float(c.y1)), c.colour);
        const std::vector<uint32_t> got = DrawUiFrame(clear);
        int checked = 0;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const bool inside = int(x) >= c.x0 && int(x) < c.x1 && int(y) >= c.y0 && int(y) < c.y1;
                Colour want = clear;
                if (inside) {
                    const Colour shaded = ShadePixel(x + 0.5f, y + 0.5f, Unpack(c.colour), c.effects, float(c.width),
                                                     float(c.height), nullptr, &whitePixel);
                    want = Blend(shaded, clear, c.effects.additive);
                }
                const uint32_t texel = got[size_t(y) * c.width + x];
                ASSERT_TRUE(Near(texel, want)) << x << "," << y << ": " << Describe(texel, want);
                checked += inside;
            }
        }
        EXPECT_EQ(checked, (c.x1 - c.x0) * (c.y1 - c.y0));
    }
}

TEST_F(UiPipelineTest, ScalingAboutTheOriginAndTheSlantMoveTheVertices) {
    const Colour clear {0, 0, 0, 1};
    const uint32_t colour = IM_COL32(255, 255, 255, 255);
    // Scaled 2x about (16, 16): (8, 8)-(24, 24) covers (0, 0)-(32, 32).
    Effects scaled;
    scaled.origin[0] = scaled.origin[1] = 16, scaled.scale[0] = scaled.scale[1] = 2;
    // Modifier 4: the vertices above Origin.y move right by Scale.x, nothing
    // is scaled: a parallelogram from (12, 8)-(28, 8) down to (8, 24)-(24, 24).
    Effects slanted = Modifier(4);
    slanted.origin[1] = 16, slanted.scale[0] = 4, slanted.scale[1] = 3;
    for (const Effects& e : {scaled, slanted}) {
        BeginUiFrame(40, 32);
        AddEffects(e);
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(8, 8), ImVec2(24, 24), colour);
        const std::vector<uint32_t> got = DrawUiFrame(clear);
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 40; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float left = 0, right = 32, top = 0, bottom = 32;
                if (e.modifier == 4) {
                    // The left and right edges run from x + 4 at y = 8 to x at y = 24.
                    const float shift = (24 - py) / 16 * 4;
                    left = 8 + shift, right = 24 + shift, top = 8, bottom = 24;
                }
                const float margin = std::min({px - left, right - px, py - top, bottom - py});
                if (std::abs(margin) < 1) continue; // edges: rasterisation rules, not the shader
                const bool inside = margin > 0;
                const uint32_t texel = got[size_t(y) * 40 + x];
                EXPECT_EQ(texel, inside ? 0xFFFFFFFFu : 0xFF000000u)
                    << "modifier " << e.modifier << " " << x << "," << y;
            }
        }
    }
}

TEST_F(UiPipelineTest, TexturesMultiplyTheColourAndDescriptorZeroDrawsTheColourAlone) {
    const Colour clear {0, 0, 0, 1};
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 16; ++i) texels.push_back(Rgba8(16 * i, 255 - 16 * i, 100 + 8 * i, 128 + 8 * i));
    GuestTexture* texture = MakeTexture(4, 4, texels);
    ASSERT_NE(texture, nullptr);
    const uint32_t colour = IM_COL32(250, 200, 150, 255);
    BeginUiFrame(16, 8);
    AddEffects(Effects());
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // One texel a pixel: the samples fall on the texel centres.
    list->AddImage(static_cast<ImTextureID>(texture), ImVec2(0, 0), ImVec2(4, 4), ImVec2(0, 0), ImVec2(1, 1), colour);
    // Descriptor 0: its UVs would land in a glyph of the font texture; they are not read.
    list->AddImage(nullptr, ImVec2(8, 0), ImVec2(16, 8), ImVec2(0.1f, 0.1f), ImVec2(0.2f, 0.2f), colour);
    const std::vector<uint32_t> got = DrawUiFrame(clear);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const Colour texel = Unpack(texels[y * 4 + x]);
            const Colour want =
                Blend(ShadePixel(x + 0.5f, y + 0.5f, Unpack(colour), Effects(), 16, 8, &texel, nullptr), clear, false);
            EXPECT_TRUE(Near(got[y * 16 + x], want)) << x << "," << y << ": " << Describe(got[y * 16 + x], want);
        }
    }
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 8; x < 16; ++x)
            EXPECT_EQ(got[y * 16 + x], 0xFF000000u | 250u << 16 | 200u << 8 | 150u) << x << "," << y;
    }
}

// A distance field that rises by 8 steps a texel from left to right (the
// same in every row): a straight edge with known slope.
std::vector<uint32_t> RampField(uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = 40 + 8 * x;
            texels.push_back(Rgba8(v, v, v, 255));
        }
    }
    return texels;
}

TEST_F(UiPipelineTest, DistanceFieldsGiveCoverageWithOutlineAndLighting) {
    constexpr uint32_t kWidth = 24, kHeight = 4;
    GuestTexture* texture = MakeTexture(kWidth, kHeight, RampField(kWidth, kHeight));
    ASSERT_NE(texture, nullptr);
    fieldTextures.insert(texture);
    const Colour clear {0.1f, 0.1f, 0.1f, 1};
    const uint32_t colour = IM_COL32(180, 120, 60, 255);
    struct FieldCase {
        const char* name;
        uint32_t modifier;
        float outline;
        uint32_t magnification;
    };
    for (const FieldCase& c :
         {FieldCase {"plain", 0, 0, 1}, FieldCase {"outline out", 0, 2, 1}, FieldCase {"outline in", 0, -1.5f, 1},
          FieldCase {"lit text", 4, 0, 1}, FieldCase {"gold bevel", 8, 0, 1}, FieldCase {"emboss", 9, 0.5f, 1},
          FieldCase {"plain, twice the size", 0, 0, 2}, FieldCase {"gold bevel, twice", 8, 1, 2}}) {
        SCOPED_TRACE(c.name);
        const uint32_t w = kWidth * c.magnification, h = kHeight * c.magnification;
        BeginUiFrame(w, h);
        Effects e = Modifier(c.modifier);
        e.outline = c.outline;
        AddEffects(e);
        ImGui::GetBackgroundDrawList()->AddImage(static_cast<ImTextureID>(texture), ImVec2(0, 0),
                                                 ImVec2(float(w), float(h)), ImVec2(0, 0), ImVec2(1, 1), colour);
        const std::vector<uint32_t> got = DrawUiFrame(clear);
        const float m = float(c.magnification);
        for (uint32_t y = 0; y < h; ++y) {
            // The first and last texel columns mix with the far side when
            // magnified (the sampler wraps): the inner ones only.
            for (uint32_t x = c.magnification; x < w - c.magnification; ++x) {
                // The linear filter reads the ramp at the pixel's texel position.
                const float u = (x + 0.5f) / m - 0.5f;
                const float v = (40 + 8 * u) / 255;
                FieldSample field {{v, v, v, 1},
                                   0.5f * (8.0f / kWidth * kWidth * m + 8.0f / kHeight * kHeight * m),
                                   {8 / 255.0f / m, 0}};
                const Colour want =
                    Blend(ShadePixel(x + 0.5f, y + 0.5f, Unpack(colour), e, float(w), float(h), nullptr, &field), clear,
                          false);
                const uint32_t texel = got[size_t(y) * w + x];
                ASSERT_TRUE(Near(texel, want)) << x << "," << y << ": " << Describe(texel, want);
            }
        }
    }
}

// The font a code point's glyph comes from in a font of the atlas.
font_reference::FontFile& SourceFile(bool bold, int point) {
    using namespace font_reference;
    static FontFile regularLatin(kDejaVu);
    static FontFile regularJapanese(kNotoRegular, "Noto Sans CJK JP", STBTT_MACSTYLE_NONE);
    FontFile& latin = bold ? DejaVuBold() : regularLatin;
    FontFile& japanese = bold ? NotoBoldJapanese() : regularJapanese;
    return latin.Glyph(point) ? latin : japanese;
}

// How far a glyph's drawn coverage may stray from stb_truetype's: the mean
// difference a pixel over the glyph's box (and two pixels around it), and the
// ratio of the ink (the coverage summed). The field draws each edge as a
// one-pixel ramp where stb_truetype measures the area, so they differ a
// little at edges and corners. At 36 pixels the 18-pixel fields are
// magnified: strokes thinner than a texel (the regular Japanese face) come
// out thinner than a 36-pixel rasterisation draws them, so the bounds there
// are wider. A glyph placed a pixel off, a wrong scale or a wrong channel
// exceeds both sizes' bounds (0.08 to 0.9 at 18 pixels); a distance range
// of 4 or 16 texels instead of 8 exceeds the 18-pixel bounds.
struct TextTolerance {
    float size;
    double meanDifference, inkLow, inkHigh;
};
constexpr TextTolerance kTextTolerances[] = {{18, 0.045, 0.85, 1.15}, {36, 0.16, 0.5, 1.2}};

TEST_F(UiPipelineTest, TextOfBothFontsCoversWhatStbTruetypeRasterisesAt18And36Pixels) {
    // Latin letters, marks and quotes, and Japanese kana, kanji and marks.
    const std::vector<int> points = {'A',  'g',    'W',    '@',    '%',    0xE9,   0x201E, 0x201C, 0xAB,
                                     0xBB, 0x300C, 0x300D, 0x3001, 0x3002, 0x3042, 0x30AB, 0x6F22, 0x8A2D};
    constexpr uint32_t kCell = 64, kColumns = 6;
    const uint32_t rows = uint32_t(points.size() + kColumns - 1) / kColumns;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const char* name : {kUiFontFile, kPauseOverlayFontFile}) {
        ImFont* font = FindUiFont(atlas, name);
        ASSERT_NE(font, nullptr);
        const bool bold = font == atlas->Fonts[0];
        for (const TextTolerance& tolerance : kTextTolerances) {
            const float size = tolerance.size;
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(size)) + " px");
            const float scale = size / font->FontSize;
            BeginUiFrame(kCell * kColumns, kCell * rows);
            AddEffects(Effects());
            for (size_t i = 0; i < points.size(); ++i) {
                char text[5] = {};
                ImTextCharToUtf8(text, points[i]);
                const ImVec2 pen(float(i % kColumns * kCell + 8), float(i / kColumns * kCell + 8));
                ImGui::GetBackgroundDrawList()->AddText(font, size, pen, IM_COL32_WHITE, text);
            }
            const std::vector<uint32_t> got = DrawUiFrame({0, 0, 0, 1});
            for (size_t i = 0; i < points.size(); ++i) {
                font_reference::FontFile& file = SourceFile(bold, points[i]);
                const font_reference::Coverage want =
                    font_reference::Rasterise(file.info, file.Glyph(points[i]), file.Scale(18) * scale);
                // The glyph's origin: the pen, down by the ascent.
                const int ox = int(i % kColumns * kCell + 8);
                const int oy = int(i / kColumns * kCell + 8 + std::round(font->Ascent) * scale);
                double difference = 0, inkGot = 0, inkWant = 0;
                int pixels = 0;
                for (int y = want.top - 2; y < want.top + want.height + 2; ++y) {
                    for (int x = want.left - 2; x < want.left + want.width + 2; ++x) {
                        const uint32_t texel = got[size_t(oy + y) * kCell * kColumns + size_t(ox + x)];
                        const double coverage = Channel(texel, 16) / 255.0;
                        difference += std::abs(coverage - want.At(x, y));
                        inkGot += coverage;
                        inkWant += want.At(x, y);
                        ++pixels;
                    }
                }
                EXPECT_LT(difference / pixels, tolerance.meanDifference) << "U+" << std::hex << points[i];
                EXPECT_GT(inkGot / inkWant, tolerance.inkLow) << "U+" << std::hex << points[i];
                EXPECT_LT(inkGot / inkWant, tolerance.inkHigh) << "U+" << std::hex << points[i];
            }
        }
    }
}

} // namespace
