#include "ui/font_atlas_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "base/log.h"
#include "ui/font_file_check.h"
#include "ui/glyph_distance_field.h"

namespace {

// Height the packer may use before the texture's height is known (ImGui's
// own builder packs into the same).
constexpr int kPackingHeight = 1024 * 32;
// Glyphs each worker takes from the shared list at a time.
constexpr int kGlyphsPerTake = 8;
// Texels between glyphs and around ImGui's white pixels: far outside.
constexpr unsigned int kOutsideTexel = IM_COL32(0, 0, 0, 255);

LogOnce gHelperStartFailure;

// One font file (face) of the atlas, ready to read.
struct SourceFont {
    stbtt_fontinfo info {};
    float scale = 0;
};

// One glyph to make: where it goes, and once made its field and advance.
struct GlyphJob {
    ImFont* font = nullptr;
    const ImFontConfig* config = nullptr;
    const SourceFont* source = nullptr;
    ImWchar codepoint = 0;
    int glyph = 0;
    GlyphDistanceField field;
    float advance = 0;
    int rect = -1; // the custom rectangle, for a glyph with texels
};

bool OpenSourceFont(const ImFontConfig& config, SourceFont& source) {
    const auto* data = static_cast<const unsigned char*>(config.FontData);
    // The reader trusts the file's offsets: a damaged file is refused whole.
    if (config.FontDataSize <= 0 || !CheckFontFile(data, static_cast<size_t>(config.FontDataSize), config.FontNo))
        return false;
    const int offset = stbtt_GetFontOffsetForIndex(data, config.FontNo);
    if (offset < 0 || !stbtt_InitFont(&source.info, data, offset)) return false;
    source.scale = config.SizePixels > 0 ? stbtt_ScaleForPixelHeight(&source.info, config.SizePixels)
                                         : stbtt_ScaleForMappingEmToPixels(&source.info, -config.SizePixels);
    return true;
}

// The font's ascent and descent in pixels, rounded away from the baseline
// as ImGui's own builder rounds them (so the lines sit where they would).
void SetUpDestinationFont(ImFontAtlas* atlas, ImFontConfig& config, const SourceFont& source) {
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&source.info, &ascent, &descent, &lineGap);
    const float pixelAscent = ImFloor(ascent * source.scale + (ascent > 0 ? 1.0f : -1.0f));
    const float pixelDescent = ImFloor(descent * source.scale + (descent > 0 ? 1.0f : -1.0f));
    ImFontAtlasBuildSetupFont(atlas, config.DstFont, &config, pixelAscent, pixelDescent);
}

// Every code point of every configuration, in configuration order; a code
// point goes to the first file of its font that has a glyph for it.
std::vector<GlyphJob> ListGlyphs(ImFontAtlas* atlas, const std::vector<SourceFont>& sources) {
    std::vector<GlyphJob> jobs;
    std::unordered_map<const ImFont*, std::vector<bool>> taken;
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        const ImFontConfig& config = atlas->ConfigData[i];
        std::vector<bool>& fontTaken = taken[config.DstFont];
        fontTaken.resize(IM_UNICODE_CODEPOINT_MAX + 1);
        const ImWchar* ranges = config.GlyphRanges ? config.GlyphRanges : atlas->GetGlyphRangesDefault();
        for (const ImWchar* range = ranges; range[0] && range[1]; range += 2) {
            for (unsigned codepoint = range[0]; codepoint <= range[1]; ++codepoint) {
                if (fontTaken[codepoint]) continue;
                const int glyph =
                    stbtt_FindGlyphIndex(&sources[static_cast<size_t>(i)].info, static_cast<int>(codepoint));
                // A map that names a glyph the font does not hold has it read
                // from outside the outlines.
                if (glyph == 0 || glyph >= sources[static_cast<size_t>(i)].info.numGlyphs) continue;
                fontTaken[codepoint] = true;
                GlyphJob job;
                job.font = config.DstFont;
                job.config = &config;
                job.source = &sources[static_cast<size_t>(i)];
                job.codepoint = static_cast<ImWchar>(codepoint);
                job.glyph = glyph;
                jobs.push_back(std::move(job));
            }
        }
    }
    return jobs;
}

void MakeGlyph(GlyphJob& job) {
    const SourceFont& source = *job.source;
    job.field = MakeGlyphDistanceField(source.info, job.glyph, source.scale);
    int advance = 0, leftBearing = 0;
    stbtt_GetGlyphHMetrics(&source.info, job.glyph, &advance, &leftBearing);
    job.advance = advance * source.scale;
}

// Makes every glyph, on `threads` threads taking glyphs from one list.
void MakeGlyphs(std::vector<GlyphJob>& jobs, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const size_t takes = (jobs.size() + kGlyphsPerTake - 1) / kGlyphsPerTake;
    threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(takes, 1)));
    std::atomic<size_t> next {0};
    auto work = [&] {
        for (size_t first; (first = next.fetch_add(kGlyphsPerTake, std::memory_order_relaxed)) < jobs.size();) {
            const size_t last = std::min(jobs.size(), first + kGlyphsPerTake);
            for (size_t i = first; i < last; ++i) MakeGlyph(jobs[i]);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    // A helper the system cannot start (threads or memory exhausted) leaves
    // its glyphs to the others; the calling thread alone makes them all.
    try {
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::system_error& failure) {
        gHelperStartFailure.Warning("BuildDistanceFieldFontAtlas",
                                    "Could not start a thread for the font atlas ({}); it is built on {} thread(s)",
                                    failure.what(), helpers.size() + 1);
    }
    work();
    for (std::thread& helper : helpers) helper.join();
}

// Adds the glyph to its font as ImGui's AddGlyph would with its
// configuration: advance clamped (the glyph re-centred), snapped and spaced.
void RegisterGlyph(ImFontAtlas* atlas, GlyphJob& job) {
    const ImFontConfig& config = *job.config;
    float advance = ImClamp(job.advance, config.GlyphMinAdvanceX, config.GlyphMaxAdvanceX);
    float shift = 0;
    if (advance != job.advance) {
        shift = (advance - job.advance) * 0.5f;
        if (config.PixelSnapH) shift = ImFloor(shift);
    }
    if (config.PixelSnapH) advance = IM_ROUND(advance);
    advance += config.GlyphExtraSpacing.x;
    const float x = config.GlyphOffset.x + shift;
    const float y = config.GlyphOffset.y + IM_ROUND(job.font->Ascent);
    if (job.field.width == 0) {
        job.font->AddGlyph(nullptr, job.codepoint, x, y, x, y, 0, 0, 0, 0, advance);
        return;
    }
    job.rect = atlas->AddCustomRectFontGlyph(job.font, job.codepoint, job.field.width, job.field.height, advance,
                                             ImVec2(x + job.field.left, y + job.field.top));
}

// Removes the glyph rectangles an earlier build added, keeping ImGui's own
// rectangles (and the indices that name them) intact.
void RemoveGlyphRects(ImFontAtlas* atlas) {
    ImVector<ImFontAtlasCustomRect> kept;
    for (int i = 0; i < atlas->CustomRects.Size; ++i) {
        if (atlas->CustomRects[i].Font != nullptr) continue;
        if (atlas->PackIdMouseCursors == i) atlas->PackIdMouseCursors = kept.Size;
        if (atlas->PackIdLines == i) atlas->PackIdLines = kept.Size;
        kept.push_back(atlas->CustomRects[i]);
    }
    atlas->CustomRects.swap(kept);
}

// ImGui's width rule: 512, 1024, 2048 or 4096, the first whose double is
// more than the side of a square of the rectangles' area, less 30 %.
int TextureWidth(const ImFontAtlas* atlas) {
    if (atlas->TexDesiredWidth > 0) return atlas->TexDesiredWidth;
    double area = 0;
    for (const ImFontAtlasCustomRect& rect : atlas->CustomRects) {
        area += double(rect.Width + atlas->TexGlyphPadding) * (rect.Height + atlas->TexGlyphPadding);
    }
    const double side = std::sqrt(area) + 1;
    for (int width : {512, 1024, 2048}) {
        if (side < 2 * width * 0.7) return width;
    }
    return kMaxFontAtlasSide;
}

// Packs every rectangle; false when one does not fit.
bool PackRects(ImFontAtlas* atlas) {
    atlas->TexWidth = TextureWidth(atlas);
    atlas->TexHeight = 0;
    const int padding = atlas->TexGlyphPadding;
    std::vector<stbrp_node> nodes(static_cast<size_t>(atlas->TexWidth - padding));
    stbrp_context context {};
    stbrp_init_target(&context, atlas->TexWidth - padding, kPackingHeight - padding, nodes.data(),
                      static_cast<int>(nodes.size()));
    ImFontAtlasBuildPackCustomRects(atlas, &context);
    for (const ImFontAtlasCustomRect& rect : atlas->CustomRects) {
        if (!rect.IsPacked()) return false;
    }
    atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? atlas->TexHeight + 1
                                                                            : ImUpperPowerOfTwo(atlas->TexHeight);
    return atlas->TexWidth <= kMaxFontAtlasSide && atlas->TexHeight <= kMaxFontAtlasSide;
}

void DrawTexture(ImFontAtlas* atlas, const std::vector<GlyphJob>& jobs) {
    const size_t width = static_cast<size_t>(atlas->TexWidth);
    const size_t texels = width * static_cast<size_t>(atlas->TexHeight);
    atlas->TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(texels * sizeof(unsigned int)));
    std::fill_n(atlas->TexPixelsRGBA32, texels, kOutsideTexel);
    atlas->TexPixelsUseColors = true;
    for (const GlyphJob& job : jobs) {
        if (job.rect < 0) continue;
        const ImFontAtlasCustomRect& rect = atlas->CustomRects[job.rect];
        for (int y = 0; y < job.field.height; ++y) {
            unsigned int* row = atlas->TexPixelsRGBA32 + (rect.Y + y) * width + rect.X;
            const uint8_t* field = job.field.texels.data() + static_cast<size_t>(y) * job.field.width;
            for (int x = 0; x < job.field.width; ++x) row[x] = IM_COL32(field[x], field[x], field[x], 255);
        }
    }
}

// Leaves the atlas without a texture and without the glyph rectangles.
bool Fail(ImFontAtlas* atlas) {
    RemoveGlyphRects(atlas);
    atlas->ClearTexData();
    atlas->TexWidth = atlas->TexHeight = 0;
    atlas->TexReady = false;
    return false;
}

bool BuildWithAllCores(ImFontAtlas* atlas) {
    return BuildDistanceFieldFontAtlas(atlas, 0);
}

constexpr ImFontBuilderIO kDistanceFieldBuilder {BuildWithAllCores};

} // namespace

const ImFontBuilderIO* DistanceFieldFontBuilder() {
    return &kDistanceFieldBuilder;
}

bool BuildDistanceFieldFontAtlas(ImFontAtlas* atlas, unsigned threads) {
    atlas->TexID = nullptr;
    atlas->TexWidth = atlas->TexHeight = 0;
    atlas->TexUvScale = ImVec2(0, 0);
    atlas->TexUvWhitePixel = ImVec2(0, 0);
    atlas->ClearTexData();
    RemoveGlyphRects(atlas);
    ImFontAtlasBuildInit(atlas);

    std::vector<SourceFont> sources(static_cast<size_t>(atlas->ConfigData.Size));
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        ImFontConfig& config = atlas->ConfigData[i];
        SourceFont& source = sources[static_cast<size_t>(i)];
        if (!config.DstFont || !OpenSourceFont(config, source)) return Fail(atlas);
        if (!config.MergeMode) {
            SetUpDestinationFont(atlas, config, source);
        } else {
            ImFontAtlasBuildSetupFont(atlas, config.DstFont, &config, 0, 0);
        }
    }

    std::vector<GlyphJob> jobs = ListGlyphs(atlas, sources);
    MakeGlyphs(jobs, threads);
    for (GlyphJob& job : jobs) RegisterGlyph(atlas, job);
    if (!PackRects(atlas)) return Fail(atlas);
    atlas->TexUvScale = ImVec2(1.0f / atlas->TexWidth, 1.0f / atlas->TexHeight);
    DrawTexture(atlas, jobs);
    ImFontAtlasBuildFinish(atlas);
    atlas->TexReady = true;
    return true;
}
