// The UI's font atlas made from Debian's fonts (BuildUiFontAtlas), and the
// one the build embeds (LoadEmbeddedFontAtlas, the same atlas unpacked): its two fonts by name, a real
// glyph for every character of the UI and option texts, the glyph set's
// blocks, glyph metrics and texels from the right font file, the texture's
// channels and white pixel, the fallbacks when fonts are missing or damaged,
// a later build, and the same atlas from one thread as from many.
#include "ui/ui_font_atlas.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "font_file_reference.h"
#include "locale/achievement_texts.h"
#include "locale/locale_table.h"
#include "support/log_capture.h"
#include "support/option_text_catalog.h"
#include "support/temp_dir.h"
#include "ui/font_atlas_builder.h"
#include "ui/font_atlas_image.h"
#include "ui/glyph_distance_field.h"

namespace fs = std::filesystem;
using namespace font_reference;

namespace {

// The atlas a test made, destroyed with the test.
struct AtlasDeleter {
    // IM_DELETE runs the destructor and frees through ImGui's allocator, the counterpart of
    // IM_NEW. A plain delete would not match memory taken from that allocator.
    void operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }
};
using AtlasPtr = std::unique_ptr<ImFontAtlas, AtlasDeleter>;

// Builds the atlas from the font files while the log is captured. The caller owns the result. A
// non-null `log` is overwritten, not appended to, so a test can use the same string for several
// loads.
AtlasPtr Load(std::string* log = nullptr) {
    ImFontAtlas* atlas = nullptr;
    const std::string out = CaptureLog([&] { atlas = BuildUiFontAtlas(); });
    if (log) *log = out;
    return AtlasPtr(atlas);
}

// UTF-8 to code points (the texts are valid UTF-8; the tables' tests say so).
std::vector<uint32_t> CodePoints(std::string_view text) {
    // The lead byte gives the length, and its mask keeps the payload bits. For the bytes E3 81 82
    // the length is 3 and the mask 0x3F >> 2 = 0x0F, so the point grows from 3 to 0xC1 to 0x3042.
    // Nothing checks the continuation bytes or the end of the text: a sequence cut short would be
    // read past its end.
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? b : b & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

// Every character of every UI text and option text, line feeds aside.
std::set<uint32_t> TextCharacters() {
    // A set, so a character that occurs in thousands of texts is looked up once per font by the
    // test that walks it.
    std::set<uint32_t> points;
    auto add = [&](std::string_view text) {
        for (uint32_t point : CodePoints(text)) {
            // The cut is by value, so tabs and the other control characters below 0x20 are dropped
            // together with the line feeds, and no glyph is demanded for them.
            if (point >= 0x20) points.insert(point);
        }
    };
    for (const auto& [key, texts] : GetLocaleTable()) {
        for (const std::string& text : texts.texts) add(text);
    }
    option_text_catalog::ForEachText([&](std::string_view, ELanguage, const std::string& text, bool) { add(text); });
    for (const auto& [id, languages] : AchievementTextTable) {
        for (const auto& [language, text] : languages) {
            add(text.name);
            add(text.lockedText);
            add(text.unlockedText);
        }
    }
    return points;
}

// Rows are stored top to bottom without padding. The texture must already exist in its 32-bit
// form, since the pointer is not checked. Red is the low byte of the result and alpha the high
// byte.
uint32_t Texel(const ImFontAtlas& atlas, int x, int y) {
    return atlas.TexPixelsRGBA32[static_cast<size_t>(y) * atlas.TexWidth + x];
}

// The glyph's texels in the texture: its rectangle, found from its UVs.
struct GlyphTexels {
    int x, y, width, height;
};
// The UVs are texel edges divided by the texture's size, so multiplying gives back whole numbers
// except for float error. Rounding matters: an edge that comes out as 99.99999 must become 100,
// where a cast would give 99. Width and height are differences of rounded edges, which keeps them
// exact as well.
GlyphTexels TexelsOf(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
    const int x = static_cast<int>(std::lround(glyph.U0 * atlas.TexWidth));
    const int y = static_cast<int>(std::lround(glyph.V0 * atlas.TexHeight));
    return {x, y, static_cast<int>(std::lround(glyph.U1 * atlas.TexWidth)) - x,
            static_cast<int>(std::lround(glyph.V1 * atlas.TexHeight)) - y};
}

// Restores the font folders after a test that moved them.
class FontFolders : public testing::Test {
protected:
    // The folder list outlives the test that set it. GoogleTest calls TearDown after a failed
    // ASSERT too, so later tests search the system's folders again and not the temporary ones.
    void TearDown() override { SetUiFontFolders({"/usr/share/fonts", "/usr/local/share/fonts"}); }

    // A font folder holding links to the named real files, at `subfolder`.
    static void Link(const fs::path& folder, const fs::path& subfolder, const std::vector<fs::path>& files) {
        // These filesystem calls throw on failure. The link keeps the real file's name, so linking
        // the same file twice into one subfolder throws as well.
        fs::create_directories(folder / subfolder);
        for (const fs::path& file : files) fs::create_symlink(file, folder / subfolder / file.filename());
    }
};

TEST(UiFontAtlas, HoldsTheTwoFontsUnderTheirNamesAndTellsWhatItBuilt) {
    std::string log;
    AtlasPtr atlas = Load(&log);
    ASSERT_EQ(atlas->Fonts.Size, 2);
    // The configuration's name carries the size after the file name, while FindUiFont below is
    // given the file name alone.
    EXPECT_STREQ(atlas->ConfigData[0].Name, "FOT-SeuratPro-DB.otf, 18px");
    EXPECT_STREQ(atlas->Fonts[1]->ConfigData->Name, "DFPZongYiW5-B5.ttc, 18px");
    EXPECT_EQ(FindUiFont(atlas.get(), "FOT-SeuratPro-DB.otf"), atlas->Fonts[0]);
    EXPECT_EQ(FindUiFont(atlas.get(), "DFPZongYiW5-B5.ttc"), atlas->Fonts[1]);
    for (const ImFont* font : atlas->Fonts) {
        EXPECT_EQ(font->FontSize, 18.0f);
        EXPECT_EQ(font->ConfigDataCount, 2) << "the Latin file and the Japanese file";
    }
    EXPECT_TRUE(atlas->IsBuilt());

    std::smatch m;
    // The search is not anchored, so other log lines may stand around this one. The matches in `m`
    // point into `log`, which must not change while they are read.
    ASSERT_TRUE(std::regex_search(log, m,
                                  std::regex(R"(\[LoadEmbeddedFontAtlas\] Built the UI font atlas: (\d+) glyphs in 2 )"
                                             R"(fonts, (\d+)x(\d+) texels, in \d+ ms\n)")))
        << log;
    // The logged count is the sum over both fonts: a character held by each of them counts twice.
    EXPECT_EQ(std::stoi(m[1]), atlas->Fonts[0]->Glyphs.Size + atlas->Fonts[1]->Glyphs.Size);
    EXPECT_EQ(std::stoi(m[2]), atlas->TexWidth);
    EXPECT_EQ(std::stoi(m[3]), atlas->TexHeight);
    EXPECT_LE(atlas->TexWidth, 4096);
    EXPECT_LE(atlas->TexHeight, 4096);
    // As small as the glyphs allow: the packed height, not a power of two.
    EXPECT_GT(atlas->TexWidth * atlas->TexHeight, 2'000'000);
    // A 2048 x 2048 texture has 4,194,304 texels and would already break this upper bound, which
    // is how rounding up to a power of two would show.
    EXPECT_LT(atlas->TexWidth * atlas->TexHeight, 4'000'000);
}

TEST(UiFontAtlas, EveryCharacterOfTheUiOptionAndAchievementTextsHasARealGlyphInBothFonts) {
    AtlasPtr atlas = Load();
    const std::set<uint32_t> characters = TextCharacters();
    // Guards the loop below, which would pass without checking anything if the text tables came
    // back empty.
    ASSERT_GT(characters.size(), 400u); // Latin, kana, kanji and marks
    FontFile& latin = DejaVuBold();
    FontFile& japanese = NotoBoldJapanese();
    for (uint32_t point : characters) {
        // Asks the font files themselves. A failure here means neither file can draw the
        // character; a failure of the lookup below alone means the file has it but the atlas lacks
        // it.
        EXPECT_TRUE(latin.Glyph(int(point)) || japanese.Glyph(int(point))) << "U+" << std::hex << point;
        for (const ImFont* font : atlas->Fonts) {
            // The lookup must be the one without a fallback: FindGlyph would return the
            // replacement glyph for a missing character and hide the gap.
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(point));
            ASSERT_NE(glyph, nullptr) << font->ConfigData->Name << " U+" << std::hex << point;
            // The space and the ideographic space have a glyph record with an advance but no ink,
            // so they must be present and yet not visible.
            const bool blank = point == 0x20 || point == 0x3000;
            EXPECT_EQ(glyph->Visible, !blank) << font->ConfigData->Name << " U+" << std::hex << point;
        }
    }
}

TEST(UiFontAtlas, QuotesAndJapaneseMarksLeaveInk) {
    AtlasPtr atlas = Load();
    for (uint32_t point : {0x201Eu, 0x201Cu, 0xABu, 0xBBu, 0x300Cu, 0x300Du, 0x3001u, 0x3002u}) {
        for (const ImFont* font : atlas->Fonts) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(point));
            ASSERT_NE(glyph, nullptr) << std::hex << point;
            ASSERT_TRUE(glyph->Visible);
            const GlyphTexels t = TexelsOf(*atlas, *glyph);
            int inside = 0;
            for (int y = 0; y < t.height; ++y) {
                // A field value of 128 or more counts as inside the outline. A rectangle that
                // holds nothing but the lower values around an outline therefore does not pass as
                // ink.
                for (int x = 0; x < t.width; ++x) inside += (Texel(*atlas, t.x + x, t.y + y) & 0xFF) >= 128;
            }
            EXPECT_GE(inside, 2) << font->ConfigData->Name << " U+" << std::hex << point;
        }
    }
}

TEST(UiFontAtlas, TheGlyphSetCoversItsBlocks) {
    AtlasPtr atlas = Load();
    // ASCII, Latin-1, Latin Extended-A, General Punctuation, CJK symbols,
    // hiragana, katakana, full-width forms, kanji of ImGui's Japanese ranges.
    for (uint32_t point : {0x41u,   0x7Eu,   0xE9u,   0xFFu,   0x100u,  0x152u,  0x17Fu,  0x2013u, 0x2026u, 0x203Bu,
                           0x3007u, 0x3042u, 0x3093u, 0x30A2u, 0x30FCu, 0xFF01u, 0xFF1Fu, 0x4E00u, 0x6F22u, 0x9F8Du}) {
        // Both fonts are checked because each has its own glyph list, even though they share one
        // texture.
        for (const ImFont* font : atlas->Fonts) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(point)), nullptr)
                << font->ConfigData->Name << " U+" << std::hex << point;
        }
    }
    // Nothing outside the set: a Korean syllable is not in it.
    EXPECT_EQ(atlas->Fonts[0]->FindGlyphNoFallback(0xAC00), nullptr);
}

TEST(UiFontAtlas, GlyphsTakeTheirFieldsAndMetricsFromTheFirstFileThatHasThem) {
    AtlasPtr atlas = Load();
    const ImFont& font = *atlas->Fonts[0];
    FontFile& latin = DejaVuBold();
    FontFile& japanese = NotoBoldJapanese();
    // ImGui's rounding of the ascent: up from the first file's ascent in pixels.
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&latin.info, &ascent, &descent, &gap);
    // Truncation goes towards zero, so adding 1 to the ascent and taking 1 from the negative
    // descent moves both outwards. An ascent of 14.2 pixels becomes trunc(15.2) = 15, and a
    // descent of -3.6 becomes trunc(-4.6) = -4.
    EXPECT_EQ(font.Ascent, std::trunc(ascent * latin.Scale(18) + 1));
    EXPECT_EQ(font.Descent, std::trunc(descent * latin.Scale(18) - 1));

    for (int point : {0x41, 0x67, 0xE9, 0x2026, 0x3042, 0x6F22, 0x300C}) {
        // Index 0 means the file has no glyph for the point. The Latin file is asked first, in the
        // order the atlas merges its files, so a point found in both must carry the Latin metrics.
        FontFile& file = latin.Glyph(point) ? latin : japanese;
        const int index = file.Glyph(point);
        const float scale = file.Scale(18);
        const ImFontGlyph* glyph = font.FindGlyphNoFallback(static_cast<ImWchar>(point));
        ASSERT_NE(glyph, nullptr);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&file.info, index, &advance, &bearing);
        // The advance is in font units until scaled. It is expected unrounded, because this font's
        // configuration does not snap advances to whole pixels.
        EXPECT_FLOAT_EQ(glyph->AdvanceX, advance * scale) << std::hex << point;

        // The expected field is computed again from the font file at the same scale, so the
        // comparison does not depend on anything the atlas stored.
        const GlyphDistanceField field = MakeGlyphDistanceField(file.info, index, scale);
        EXPECT_EQ(glyph->X0, field.left);
        // The field's top is measured from the baseline and the glyph's from the top of the line,
        // hence the added ascent: a top of -13 with an ascent of 15 gives Y0 = 2.
        EXPECT_EQ(glyph->Y0, field.top + std::round(font.Ascent));
        EXPECT_EQ(glyph->X1 - glyph->X0, field.width);
        EXPECT_EQ(glyph->Y1 - glyph->Y0, field.height);
        const GlyphTexels t = TexelsOf(*atlas, *glyph);
        // These two must stop the test: the loop below indexes the field with the size found in
        // the texture, and a larger rectangle would read past the field's texels.
        ASSERT_EQ(t.width, field.width);
        ASSERT_EQ(t.height, field.height);
        for (int y = 0; y < t.height; ++y) {
            for (int x = 0; x < t.width; ++x) {
                const uint32_t v = field.texels[size_t(y) * field.width + x];
                // The field byte is repeated in red, green and blue under full alpha, so 0x80 is
                // stored as 0xFF808080.
                ASSERT_EQ(Texel(*atlas, t.x + x, t.y + y), v | v << 8 | v << 16 | 0xFF000000u)
                    << std::hex << point << std::dec << " texel " << x << "," << y;
            }
        }
    }
}

TEST(UiFontAtlas, TheTextureIsTheFieldInEveryColourChannelOpaqueWithAWhitePixel) {
    AtlasPtr atlas = Load();
    ASSERT_NE(atlas->TexPixelsRGBA32, nullptr);
    // With no 8-bit copy present, ImGui has nothing to convert into the 32-bit texture, and the
    // field stays in the colour channels instead of moving to alpha.
    EXPECT_EQ(atlas->TexPixelsAlpha8, nullptr);
    for (int y = 0; y < atlas->TexHeight; ++y) {
        for (int x = 0; x < atlas->TexWidth; ++x) {
            const uint32_t texel = Texel(*atlas, x, y);
            const uint32_t r = texel & 0xFF;
            // ASSERT, not EXPECT: a wrong channel would otherwise print one failure for each of
            // millions of texels.
            ASSERT_EQ(texel, r | r << 8 | r << 16 | 0xFF000000u) << x << "," << y;
        }
    }
    // Every sample of the font texture takes the distance-field path: the
    // white pixel is wholly inside, and no coverage-ramp lines are baked.
    const int wx = static_cast<int>(atlas->TexUvWhitePixel.x * atlas->TexWidth);
    // ImGui puts this UV at the centre of the white pixel, so cutting off the fraction finds its
    // texel: 10.5 becomes 10.
    const int wy = static_cast<int>(atlas->TexUvWhitePixel.y * atlas->TexHeight);
    EXPECT_EQ(Texel(*atlas, wx, wy), 0xFFFFFFFFu);
    EXPECT_TRUE(atlas->Flags & ImFontAtlasFlags_NoBakedLines);
    // The id stays negative until a rectangle for the line texture is registered, which the flag
    // above prevents.
    EXPECT_LT(atlas->PackIdLines, 0);
}

TEST_F(FontFolders, WithoutTheLatinFontsTheUiUsesImGuisBuiltInFontUnderBothNames) {
    TempDir empty {"tw-no-fonts"};
    SetUiFontFolders({empty.path()});
    std::string log;
    AtlasPtr atlas = Load(&log);
    // The whole log is compared. The folder lacks the Japanese fonts too, but the missing Latin
    // font alone is reported, and no line tells of a built atlas.
    EXPECT_EQ(log, "[LoadEmbeddedFontAtlas] Cannot use the font DejaVuSans-Bold.ttf of the Debian package "
                   "fonts-dejavu-core: not found in " +
                       empty.path().string() + "; the UI uses ImGui's built-in Latin font\n");
    ASSERT_EQ(atlas->Fonts.Size, 2);
    EXPECT_TRUE(atlas->IsBuilt());
    // The glyphs come from ImGui's own font, yet the lookups below must still find two separate
    // fonts under the names the UI asks for.
    EXPECT_NE(std::string(atlas->ConfigData[0].Name).find("ProggyClean"), std::string::npos);
    EXPECT_EQ(FindUiFont(atlas.get(), "FOT-SeuratPro-DB.otf"), atlas->Fonts[0]);
    EXPECT_EQ(FindUiFont(atlas.get(), "DFPZongYiW5-B5.ttc"), atlas->Fonts[1]);
    EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback('A'), nullptr);
    // ImGui's coverage texture reads as "inside" in every colour channel.
    unsigned char* texels = nullptr;
    int width = 0, height = 0;
    // Where the atlas holds a coverage texture, ImGui converts it to white texels with the
    // coverage in alpha, so alpha is left out of the check below. The atlas owns the returned
    // memory, which must not be freed here.
    atlas->GetTexDataAsRGBA32(&texels, &width, &height);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(texels[0] | texels[1] << 8 | texels[2] << 16, 0xFFFFFF);
}

TEST_F(FontFolders, WithoutTheJapaneseFontsJapaneseIsLeftOut) {
    TempDir folder {"tw-latin-fonts"};
    Link(folder.path(), "truetype/dejavu", {kDejaVuBold, kDejaVu});
    SetUiFontFolders({folder.path()});
    std::string log;
    AtlasPtr atlas = Load(&log);
    // The two weights are reported in lines of their own. The log is searched and not compared
    // whole, because the line about the built atlas follows them in it.
    for (const char* file : {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"}) {
        EXPECT_NE(log.find(std::string("[LoadEmbeddedFontAtlas] Cannot use the font ") + file +
                           " of the Debian package fonts-noto-cjk: not found in " + folder.path().string() +
                           "; Japanese text cannot be shown\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(log.find("Built the UI font atlas"), std::string::npos) << log;
    ASSERT_EQ(atlas->Fonts.Size, 2);
    for (const ImFont* font : atlas->Fonts) {
        // The low quotation mark comes from the Latin file, which shows that the missing Japanese
        // files take away their own characters and do not bring in the built-in font.
        EXPECT_NE(font->FindGlyphNoFallback(0x201E), nullptr);
        EXPECT_EQ(font->FindGlyphNoFallback(0x3042), nullptr);
    }
}

TEST_F(FontFolders, FontFilesAreFoundAnywhereBelowAFontFolder) {
    TempDir folder {"tw-moved-fonts"};
    Link(folder.path(), "a/b", {kDejaVuBold, kDejaVu});
    Link(folder.path(), "c", {kNotoBold, kNotoRegular});
    // The first folder does not exist. It must be passed over without ending the search, or the
    // fonts in the second would be reported as not found.
    SetUiFontFolders({folder.path() / "missing", folder.path()});
    std::string log;
    AtlasPtr atlas = Load(&log);
    EXPECT_EQ(log.find("Cannot use"), std::string::npos) << log;
    // The hiragana letter shows that the Noto file was found as well, under a folder unlike the
    // Latin file's.
    for (const ImFont* font : atlas->Fonts) EXPECT_NE(font->FindGlyphNoFallback(0x3042), nullptr);
}

TEST_F(FontFolders, DamagedFontFilesAreRefusedWithTheirReason) {
    TempDir folder {"tw-damaged-fonts"};
    // The bold file must not be linked here: the stream below would write through the link into
    // the system's own font.
    Link(folder.path(), "truetype/dejavu", {kDejaVu});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the atlas is loaded. Its ten bytes are fewer than the 12 that start a font's table
    // directory.
    std::ofstream(folder.path() / "truetype/dejavu/DejaVuSans-Bold.ttf") << "not a font";
    SetUiFontFolders({folder.path()});
    std::string log;
    AtlasPtr atlas = Load(&log);
    EXPECT_NE(log.find("Cannot use the font DejaVuSans-Bold.ttf of the Debian package fonts-dejavu-core: " +
                       (folder.path() / "truetype/dejavu/DejaVuSans-Bold.ttf").string() +
                       " is not a font file: the table directory lies outside the file; the UI uses ImGui's "
                       "built-in Latin font\n"),
              std::string::npos)
        << log;

    // A collection without the Japanese face.
    TempDir other {"tw-wrong-collection"};
    Link(other.path(), "truetype/dejavu", {kDejaVuBold, kDejaVu});
    fs::create_directories(other.path() / "opentype/noto");
    // A sound font under the collection's name, so the refusal has to come from the missing face
    // and not from a broken file. It is copied because Link would keep the original file name.
    fs::copy_file(kDejaVu, other.path() / "opentype/noto/NotoSansCJK-Bold.ttc");
    SetUiFontFolders({other.path()});
    // The assignment destroys the first atlas, and Load replaces the log, so the search below sees
    // the messages of this load alone.
    atlas = Load(&log);
    EXPECT_NE(log.find("Cannot use the font NotoSansCJK-Bold.ttc of the Debian package fonts-noto-cjk: " +
                       (other.path() / "opentype/noto/NotoSansCJK-Bold.ttc").string() +
                       " has no face \"Noto Sans CJK JP\"; Japanese text cannot be shown\n"),
              std::string::npos)
        << log;
}

TEST(UiFontAtlas, AFontAddedLaterIsBuiltTheSameWayWithoutDoublingTheGlyphs) {
    AtlasPtr atlas = Load();
    // A copy, not a pointer: building again refills the font's glyph list, and a pointer into the
    // old one would dangle.
    const ImFontGlyph before = *atlas->Fonts[0]->FindGlyphNoFallback('A');
    // ImGui keeps the pointer to the ranges and reads them at build time, so the array must
    // outlive this call.
    static const ImWchar kDigits[] = {'0', '9', 0};
    ImFont* added = atlas->AddFontFromFileTTF(kDejaVu.c_str(), 36.0f, nullptr, kDigits);
    ASSERT_TRUE(atlas->Build());
    ASSERT_EQ(atlas->Fonts.Size, 3);
    int visible = 0;
    for (const ImFont* font : atlas->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) visible += glyph.Visible;
    }
    int glyphRects = 0;
    // Rectangles that belong to a glyph name their font; others, such as the one for the white
    // pixel, have none and are left out. Leftovers of the first build would make this count larger
    // than the visible glyphs.
    for (const ImFontAtlasCustomRect& rect : atlas->CustomRects) glyphRects += rect.Font != nullptr;
    EXPECT_EQ(glyphRects, visible) << "one rectangle per visible glyph, none left from the first build";
    const ImFontGlyph* digit = added->FindGlyphNoFallback('5');
    ASSERT_NE(digit, nullptr);
    EXPECT_TRUE(digit->Visible);
    EXPECT_GT(digit->Y1 - digit->Y0, 30) << "a 36-pixel figure with its padding";
    const ImFontGlyph* after = atlas->Fonts[0]->FindGlyphNoFallback('A');
    // Position and advance must survive the second build. The UVs are not compared, since packing
    // the new glyphs may move the old ones within the texture.
    EXPECT_EQ(after->X0, before.X0);
    EXPECT_EQ(after->AdvanceX, before.AdvanceX);
}

// A small atlas of both kinds of font file, for the tests that build it
// several times.
AtlasPtr SmallAtlas(const ImFontConfig& latinTemplate = ImFontConfig()) {
    // Pairs of first and last character, both included, ended by a zero. The array is static
    // because the atlas keeps the pointer and is built after this function has returned.
    static const ImWchar kRanges[] = {0x20, 0x7E, 0x3040, 0x309F, 0x4E00, 0x4FFF, 0};
    AtlasPtr atlas(IM_NEW(ImFontAtlas)());
    atlas->Flags |= ImFontAtlasFlags_NoBakedLines | ImFontAtlasFlags_NoMouseCursors;
    // Makes the atlas's own Build() use the distance-field builder. The atlas is returned unbuilt,
    // so the caller chooses between Build() and the builder with a thread count.
    atlas->FontBuilderIO = DistanceFieldFontBuilder();
    ImFontConfig latin = latinTemplate;
    atlas->AddFontFromFileTTF(kDejaVuBold.c_str(), 18.0f, &latin, kRanges);
    ImFontConfig japanese;
    // Merging adds the glyphs to the font added just before, so the Latin file has to come first.
    // The result is one font with two configurations.
    japanese.MergeMode = true;
    atlas->AddFontFromFileTTF(kNotoBold.c_str(), 18.0f, &japanese, kRanges);
    return atlas;
}

TEST(FontAtlasBuilder, OneThreadAndManyBuildTheSameAtlas) {
    AtlasPtr one = SmallAtlas(), many = SmallAtlas();
    ASSERT_TRUE(BuildDistanceFieldFontAtlas(one.get(), 1));
    ASSERT_TRUE(BuildDistanceFieldFontAtlas(many.get(), 8));
    // The sizes must agree before the bytes are compared, or memcmp could run past the smaller
    // texture.
    ASSERT_EQ(one->TexWidth, many->TexWidth);
    ASSERT_EQ(one->TexHeight, many->TexHeight);
    EXPECT_EQ(std::memcmp(one->TexPixelsRGBA32, many->TexPixelsRGBA32, size_t(one->TexWidth) * one->TexHeight * 4), 0);
    const ImFont& a = *one->Fonts[0];
    const ImFont& b = *many->Fonts[0];
    ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
    // The ranges ask for at most 95 + 96 + 512 = 703 characters, so more than 500 glyphs means the
    // kanji from the second file are in.
    EXPECT_GT(a.Glyphs.Size, 500);
    // Comparing bytes demands the same glyph order and identical floats, so the order in which
    // threads finish must not show in the result.
    EXPECT_EQ(std::memcmp(a.Glyphs.Data, b.Glyphs.Data, a.Glyphs.size_in_bytes()), 0);
}

TEST(FontAtlasBuilder, HonoursTheGlyphOffsetSpacingAndSnapOfAConfiguration) {
    AtlasPtr plain = SmallAtlas();
    ImFontConfig shifted;
    // The three settings go to the Latin file alone. SmallAtlas gives the merged file a default
    // configuration, which the loop below checks with the hiragana letter.
    shifted.GlyphOffset = ImVec2(2, 3);
    shifted.GlyphExtraSpacing = ImVec2(1.5f, 0);
    shifted.PixelSnapH = true;
    AtlasPtr moved = SmallAtlas(shifted);
    ASSERT_TRUE(plain->Build());
    ASSERT_TRUE(moved->Build());
    for (ImWchar point : {ImWchar('A'), ImWchar('g'), ImWchar(0x3042)}) {
        const ImFontGlyph* a = plain->Fonts[0]->FindGlyphNoFallback(point);
        const ImFontGlyph* b = moved->Fonts[0]->FindGlyphNoFallback(point);
        ASSERT_TRUE(a && b);
        if (point < 0x80) {
            // The Latin file's configuration moves, snaps and spaces its glyphs.
            EXPECT_EQ(b->X0, a->X0 + 2);
            EXPECT_EQ(b->Y0, a->Y0 + 3);
            // The advance is rounded first and the spacing added afterwards: 12.53 becomes 13 and
            // then 14.5. Rounding the sum would give 14.
            EXPECT_EQ(b->AdvanceX, std::round(a->AdvanceX) + 1.5f);
        } else {
            // The merged Japanese file keeps its own (default) configuration.
            EXPECT_EQ(b->X0, a->X0);
            EXPECT_EQ(b->AdvanceX, a->AdvanceX);
        }
    }
}

} // namespace

// ------------------------------------------------- the embedded atlas

namespace {

// The counterpart of Load for the embedded image. The returned pointer deletes the atlas, so tests
// that load twice rely on getting a separate atlas each time.
AtlasPtr LoadEmbedded(std::string* log = nullptr) {
    ImFontAtlas* atlas = nullptr;
    const std::string out = CaptureLog([&] { atlas = LoadEmbeddedFontAtlas(); });
    if (log) *log = out;
    return AtlasPtr(atlas);
}

// `image` unpacked, changed by `change` and packed again.
std::string Repack(const std::string& image, const std::function<void(std::string&)>& change) {
    // The size comes from the zstd frame's header, so `image` must be an intact frame that records
    // it. For other input zstd returns huge error values here.
    std::string raw(ZSTD_getFrameContentSize(image.data(), image.size()), '\0');
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_EQ(ZSTD_decompress(raw.data(), raw.size(), image.data(), image.size()), raw.size());
    change(raw);
    std::string packed(ZSTD_compressBound(raw.size()), '\0');
    // The size is read after the change, which may have shortened or lengthened the data. The
    // result is a valid zstd frame again, so the damage gets past decompression and reaches the
    // checks on the contents.
    packed.resize(ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 1));
    return packed;
}

} // namespace

// The build's tool made the embedded atlas with the run-time builder from the
// same Debian fonts this machine has: every glyph record, metric, name and
// texel is the same.
TEST(EmbeddedFontAtlas, IsTheAtlasTheFontsBuildAndTellsWhatItLoaded) {
    std::string log;
    AtlasPtr embedded = LoadEmbedded(&log);
    AtlasPtr built = Load();
    ASSERT_TRUE(embedded->IsBuilt());
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(log, m,
                          std::regex(R"(^\[LoadEmbeddedFontAtlas\] Loaded the UI font atlas: (\d+) glyphs in 2 )"
                                     R"(fonts, (\d+)x(\d+) texels, in (\d+) ms\n$)")))
        << log;
    // The logged numbers are held against the atlas built from the font files, not against the
    // loaded one, so a wrong image cannot confirm itself.
    EXPECT_EQ(std::stoi(m[1]), built->Fonts[0]->Glyphs.Size + built->Fonts[1]->Glyphs.Size);
    EXPECT_EQ(std::stoi(m[2]), built->TexWidth);
    EXPECT_EQ(std::stoi(m[3]), built->TexHeight);

    // Ends the test on a mismatch, since the texel comparison below takes its length from the
    // built atlas alone.
    ASSERT_EQ(embedded->TexWidth, built->TexWidth);
    ASSERT_EQ(embedded->TexHeight, built->TexHeight);
    EXPECT_EQ(embedded->TexUvWhitePixel.x, built->TexUvWhitePixel.x);
    EXPECT_EQ(embedded->TexUvWhitePixel.y, built->TexUvWhitePixel.y);
    EXPECT_EQ(embedded->TexUvScale.x, built->TexUvScale.x);
    EXPECT_EQ(embedded->Flags, built->Flags);
    EXPECT_EQ(0, std::memcmp(embedded->TexPixelsRGBA32, built->TexPixelsRGBA32,
                             static_cast<size_t>(built->TexWidth) * built->TexHeight * 4));
    ASSERT_EQ(embedded->ConfigData.Size, built->ConfigData.Size);
    for (int i = 0; i < built->ConfigData.Size; ++i) {
        EXPECT_STREQ(embedded->ConfigData[i].Name, built->ConfigData[i].Name);
        EXPECT_EQ(embedded->ConfigData[i].MergeMode, built->ConfigData[i].MergeMode);
    }
    ASSERT_EQ(embedded->Fonts.Size, built->Fonts.Size);
    for (int f = 0; f < built->Fonts.Size; ++f) {
        const ImFont& a = *embedded->Fonts[f];
        const ImFont& b = *built->Fonts[f];
        SCOPED_TRACE(b.ConfigData->Name);
        // Each font has two configurations in a row, so font 1 starts at index 2. The pointer must
        // lead into the loaded atlas's own array, which a plain copy of the built font would not
        // give.
        EXPECT_EQ(a.ConfigData, &embedded->ConfigData[f * 2]);
        EXPECT_EQ(a.ConfigDataCount, b.ConfigDataCount);
        EXPECT_EQ(a.ContainerAtlas, embedded.get());
        EXPECT_EQ(a.FontSize, b.FontSize);
        EXPECT_EQ(a.Ascent, b.Ascent);
        EXPECT_EQ(a.Descent, b.Descent);
        EXPECT_EQ(a.FallbackChar, b.FallbackChar);
        EXPECT_EQ(a.EllipsisChar, b.EllipsisChar);
        EXPECT_EQ(a.FallbackAdvanceX, b.FallbackAdvanceX);
        // This map marks which blocks of characters hold glyphs. A missing bit could make ImGui
        // treat a block as empty although its glyphs are there.
        EXPECT_EQ(0, std::memcmp(a.Used4kPagesMap, b.Used4kPagesMap, sizeof a.Used4kPagesMap));
        ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
        EXPECT_EQ(0, std::memcmp(a.Glyphs.Data, b.Glyphs.Data, sizeof(ImFontGlyph) * b.Glyphs.Size));
        ASSERT_EQ(a.IndexAdvanceX.Size, b.IndexAdvanceX.Size);
        // ImGui makes the tab's glyph itself from the space, so it checks a glyph that no font
        // file supplies. The others stand for Latin, kana, kanji and punctuation.
        for (ImWchar c : {ImWchar('A'), ImWchar('\t'), ImWchar(0x3042), ImWchar(0x65E5), ImWchar(0x201E)}) {
            EXPECT_EQ(a.GetCharAdvance(c), b.GetCharAdvance(c)) << c;
            // Must stop the test on null, because the next line reads the glyph's bytes.
            ASSERT_NE(a.FindGlyphNoFallback(c), nullptr) << c;
            EXPECT_EQ(0, std::memcmp(a.FindGlyphNoFallback(c), b.FindGlyphNoFallback(c), sizeof(ImFontGlyph))) << c;
        }
    }
    EXPECT_EQ(FindUiFont(embedded.get(), kUiFontFile), embedded->Fonts[0]);
    EXPECT_EQ(FindUiFont(embedded.get(), kPauseOverlayFontFile), embedded->Fonts[1]);
}

// Packing the unpacked atlas again gives an image that unpacks to the same
// atlas; damaged images are refused with their reason, never read past.
TEST(EmbeddedFontAtlas, DamagedImagesAreRefusedWithTheirReason) {
    AtlasPtr embedded = LoadEmbedded();
    std::string image;
    Error error;
    // The undamaged image has to pack and unpack first. Only then can the refusals below be put
    // down to the change each case makes.
    ASSERT_TRUE(PackFontAtlasImage(embedded.get(), image, &error)) << error.Message();
    AtlasPtr again(UnpackFontAtlasImage(image.data(), image.size(), &error));
    ASSERT_TRUE(again) << error.Message();
    EXPECT_EQ(0, std::memcmp(again->TexPixelsRGBA32, embedded->TexPixelsRGBA32,
                             static_cast<size_t>(embedded->TexWidth) * embedded->TexHeight * 4));
    EXPECT_EQ(again->Fonts[1]->Glyphs.Size, embedded->Fonts[1]->Glyphs.Size);

    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        const char* reason;
    };
    // The offsets follow the unpacked layout: 40 bytes come before the configurations, and the
    // four of them take 52 bytes each. Byte 40 + 48 = 88 thus starts the last four bytes of the
    // first one, and the cut at 40 + 208 + 1000 = 1248 falls 1000 bytes behind them. A change of
    // the layout has to be followed here.
    const Case cases[] = {
        {"magic", [](std::string& raw) { raw[0] = 'X'; }, "not a font atlas image"},
        {"version", [](std::string& raw) { raw[4] = 9; }, "an image of version 9"},
        {"width", [](std::string& raw) { std::memset(&raw[12], 0xFF, 4); }, "the header's sizes are out of range"},
        {"config font", [](std::string& raw) { std::memset(&raw[40 + 48], 0x7F, 4); }, "a configuration is damaged"},
        {"texels short", [](std::string& raw) { raw.pop_back(); }, "the texels do not fill the texture"},
        {"texels long", [](std::string& raw) { raw.push_back(0); }, "the texels do not fill the texture"},
        {"cut in the glyphs", [](std::string& raw) { raw.resize(40 + 4 * 52 + 1000); }, "a font is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = Repack(image, c.change);
        Error refused;
        EXPECT_EQ(UnpackFontAtlasImage(damaged.data(), damaged.size(), &refused), nullptr);
        // rfind with position 0 tests for a prefix: it gives 0 if the message starts with the
        // reason and npos otherwise, so details may follow the reason.
        EXPECT_EQ(refused.Message().rfind(c.reason, 0), 0u) << refused.Message();
    }
    Error refused;
    // Half of the packed bytes is a broken zstd frame, so this fails in decompression, a step the
    // repacked cases above get through.
    EXPECT_EQ(UnpackFontAtlasImage(image.data(), image.size() / 2, &refused), nullptr);
    EXPECT_NE(refused.Message().find("zstd"), std::string::npos) << refused.Message();

    // A texture that is not one grey opaque channel cannot be packed.
    embedded->TexPixelsRGBA32[5] ^= 0x00000100u;
    // Index 5 is the texel at x = 5, y = 0, and the flipped bit is the lowest of its green byte,
    // so green differs from red by one. This comes last because it changes the atlas the earlier
    // checks used.
    EXPECT_FALSE(PackFontAtlasImage(embedded.get(), image, &refused));
    EXPECT_EQ(refused.Message(), "the texel 5,0 is not grey and opaque");
}
