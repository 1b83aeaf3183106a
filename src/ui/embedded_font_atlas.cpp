// The run's font atlas from the image the build embeds (ui_font_atlas.h).
#include <chrono>

#include "base/error.h"
#include "base/log.h"
#include "res/ui_font_atlas_image.h"
#include "ui/font_atlas_image.h"
#include "ui/ui_font_atlas.h"

// An embedded image that does not unpack is not fatal: the reason is logged and the result of
// BuildUiFontAtlas is returned as it is, without the timing line below.
ImFontAtlas* LoadEmbeddedFontAtlas() {
    const auto start = std::chrono::steady_clock::now();
    Error error;
    ImFontAtlas* atlas = UnpackFontAtlasImage(kUiFontAtlasImage.data, kUiFontAtlasImage.size, &error);
    if (!atlas) {
        LogError("LoadEmbeddedFontAtlas", "The embedded UI font atlas cannot be read: {}; building it from the fonts",
                 error.Message());
        return BuildUiFontAtlas();
    }
    int glyphs = 0;
    // Font files merged into one font share its glyph array, so they add to the glyph count but
    // not to the number of fonts logged.
    for (const ImFont* font : atlas->Fonts) glyphs += font->Glyphs.Size;
    const auto milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LogInfo("LoadEmbeddedFontAtlas", "Loaded the UI font atlas: {} glyphs in {} fonts, {}x{} texels, in {:.0f} ms",
            glyphs, atlas->Fonts.Size, atlas->TexWidth, atlas->TexHeight, milliseconds);
    return atlas;
}
