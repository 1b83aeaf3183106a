// Makes the UI font atlas image the program embeds: the atlas the run-time
// builder makes from Debian's fonts (ui_font_atlas.h), packed with its
// texels in one channel (font_atlas_image.h).
//
// Usage: tw_make_ui_font_atlas <image file>
// Fails when a font is missing: the program would otherwise embed ImGui's
// built-in font.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/error.h"
#include "ui/font_atlas_image.h"
#include "ui/ui_font_atlas.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image file>\n", argv[0]);
        return 2;
    }
    ImFontAtlas* atlas = BuildUiFontAtlas();
    int merged = 0;
    for (const ImFontConfig& config : atlas->ConfigData) {
        if (std::strncmp(config.Name, "ProggyClean", 11) == 0) {
            std::fprintf(stderr, "The UI fonts are missing (see the log above): install fonts-dejavu-core and "
                                 "fonts-noto-cjk\n");
            return 1;
        }
        merged += config.MergeMode ? 1 : 0;
    }
    if (merged != atlas->Fonts.Size) {
        std::fprintf(stderr, "The Japanese UI fonts are missing (see the log above): install fonts-noto-cjk\n");
        return 1;
    }
    std::string image;
    Error error;
    if (!PackFontAtlasImage(atlas, image, &error)) {
        std::fprintf(stderr, "The UI font atlas cannot be packed: %s\n", error.Message().c_str());
        return 1;
    }
    IM_DELETE(atlas);
    const std::string temporary = std::string(argv[1]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::fprintf(stderr, "Cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
