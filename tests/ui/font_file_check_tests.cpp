// The bounds check of font files on Debian's own fonts: every face of the
// installed TrueType and CFF fonts passes; each way of damaging one (cut
// short, tables or glyphs pointing outside, a glyph made of itself, a map
// leaving its table, too few outlines) is refused with its reason; and the
// UI's atlas, given a damaged font, refuses it with a log line and builds
// from ImGui's font instead of reading past the file.
#include "ui/font_file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "font_file_reference.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "ui/ui_font_atlas.h"

namespace fs = std::filesystem;
using namespace font_reference;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t U16(const Bytes& b, size_t at) {
    return uint32_t {b[at]} << 8 | b[at + 1];
}
uint32_t U32(const Bytes& b, size_t at) {
    return U16(b, at) << 16 | U16(b, at + 2);
}
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v);
}

// The directory record of `tag` in the single font `b` (offset of the record).
size_t Record(const Bytes& b, const char* tag) {
    const uint32_t count = U16(b, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + i * 16;
        if (std::memcmp(b.data() + record, tag, 4) == 0) return record;
    }
    ADD_FAILURE() << "no table " << tag;
    return 0;
}
size_t TableAt(const Bytes& b, const char* tag) {
    return U32(b, Record(b, tag) + 8);
}

// A glyph of DejaVu Sans made of other glyphs, and where its loca entry says it is.
size_t FirstCompoundGlyphOffset(const Bytes& b, uint32_t* glyphOut) {
    const size_t loca = TableAt(b, "loca"), glyf = TableAt(b, "glyf");
    const bool longOffsets = U16(b, TableAt(b, "head") + 50) == 1;
    const uint32_t glyphs = U16(b, TableAt(b, "maxp") + 4);
    for (uint32_t g = 0; g < glyphs; ++g) {
        const size_t begin = longOffsets ? U32(b, loca + g * 4) : U16(b, loca + g * 2) * 2;
        const size_t end = longOffsets ? U32(b, loca + g * 4 + 4) : U16(b, loca + g * 2 + 2) * 2;
        if (end > begin && static_cast<int16_t>(U16(b, glyf + begin)) < 0) {
            *glyphOut = g;
            return glyf + begin;
        }
    }
    ADD_FAILURE() << "no compound glyph";
    return 0;
}

std::string Check(const Bytes& b, int index = 0) {
    Error error;
    if (CheckFontFile(b.data(), b.size(), index, &error)) return "passes";
    return error.Message();
}

TEST(FontFileCheck, EveryFaceOfTheInstalledFontsPasses) {
    for (const fs::path& path : {kDejaVu, kDejaVuBold}) {
        const Bytes b = ReadAll(path);
        ASSERT_FALSE(b.empty()) << path;
        EXPECT_EQ(Check(b), "passes") << path;
    }
    for (const fs::path& path : {kNotoRegular, kNotoBold}) {
        const Bytes b = ReadAll(path);
        ASSERT_FALSE(b.empty()) << path;
        const int faces = stbtt_GetNumberOfFonts(b.data());
        EXPECT_GT(faces, 1) << path;
        for (int face = 0; face < faces; ++face) EXPECT_EQ(Check(b, face), "passes") << path << " face " << face;
        EXPECT_EQ(Check(b, faces), "has no face " + std::to_string(faces)) << path;
    }
}

struct Damage {
    const char* name;
    fs::path font;
    std::function<void(Bytes&)> apply;
    const char* reason; // the start of the error
};

TEST(FontFileCheck, EachDamageIsRefusedWithItsReason) {
    const Damage damages[] = {
        {"cut to half", kDejaVu, [](Bytes& b) { b.resize(b.size() / 2); }, "the table "},
        {"cut inside the directory", kDejaVu, [](Bytes& b) { b.resize(40); },
         "the table directory lies outside the file"},
        {"cut to two bytes", kDejaVu, [](Bytes& b) { b.resize(2); }, "shorter than a font header"},
        {"glyf shorter than its glyphs", kDejaVu, [](Bytes& b) { Put32(b, Record(b, "glyf") + 12, 64); }, "glyph "},
        {"a glyph made of itself", kDejaVu,
         [](Bytes& b) {
             uint32_t glyph = 0;
             const size_t at = FirstCompoundGlyphOffset(b, &glyph);
             Put16(b, at + 12, glyph); // the first part's glyph index
         },
         "glyph "},
        {"a part that does not exist", kDejaVu,
         [](Bytes& b) {
             uint32_t glyph = 0;
             Put16(b, FirstCompoundGlyphOffset(b, &glyph) + 12, 0xFFFF);
         },
         "glyph "},
        {"the map's subtable outside its table", kDejaVu,
         [](Bytes& b) {
             const size_t cmap = TableAt(b, "cmap");
             for (uint32_t i = 0; i < U16(b, cmap + 2); ++i) Put32(b, cmap + 4 + i * 8 + 4, 0x7FFFFF00);
         },
         "the character map subtable lies outside its table"},
        {"no long metrics", kDejaVu, [](Bytes& b) { Put16(b, TableAt(b, "hhea") + 34, 0); },
         "the horizontal metrics are shorter than the glyphs"},
        {"more glyphs than metrics and outlines", kDejaVu, [](Bytes& b) { Put16(b, TableAt(b, "maxp") + 4, 0xFFFF); },
         ""},
        {"a collection cut in its first face", kNotoRegular, [](Bytes& b) { b.resize(b.size() / 3); }, "the "},
        {"a collection's face outside the file", kNotoRegular, [](Bytes& b) { Put32(b, 12, 0xFFFFFF00); },
         "the table directory lies outside the file"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Bytes b = ReadAll(damage.font);
        ASSERT_FALSE(b.empty());
        damage.apply(b);
        const std::string result = Check(b, 0);
        EXPECT_NE(result, "passes");
        EXPECT_EQ(result.rfind(damage.reason, 0), 0u) << result;
        // Copied to a buffer of its exact size: a read past it is caught by the
        // sanitizers and by guard pages alike.
        const Bytes exact(b.begin(), b.end());
        EXPECT_NE(Check(exact, 0), "passes");
    }
}

// Every length the DejaVu file can be cut to, in steps, short of the end of
// the last table the reader reads: refused.
TEST(FontFileCheck, EveryCutOfTheFileIsRefused) {
    const Bytes whole = ReadAll(kDejaVu);
    ASSERT_FALSE(whole.empty());
    size_t needed = 0;
    for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf", "name"}) {
        const size_t record = Record(whole, tag);
        needed = std::max<size_t>(needed, size_t {U32(whole, record + 8)} + U32(whole, record + 12));
    }
    for (size_t size = 0; size < needed; size += needed / 97 + 1) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_NE(Check(cut), "passes") << size;
    }
}

TEST(FontFileCheck, TheAtlasRefusesADamagedFontAndUsesImGuisFont) {
    TempDir fonts {"tw-damaged-fonts"};
    const fs::path folder = fonts.path() / "truetype" / "dejavu";
    fs::create_directories(folder);
    for (const fs::path& font : {kDejaVu, kDejaVuBold}) {
        Bytes b = ReadAll(font);
        b.resize(b.size() / 2);
        std::ofstream(folder / font.filename(), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    SetUiFontFolders({fonts.path()});
    ImFontAtlas* atlas = nullptr;
    const std::string log = CaptureLog([&] { atlas = BuildUiFontAtlas(); });
    SetUiFontFolders({"/usr/share/fonts", "/usr/local/share/fonts"});
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(log.find("Cannot use the font DejaVuSans-Bold.ttf of the Debian package fonts-dejavu-core: " +
                       (folder / "DejaVuSans-Bold.ttf").string() + " is not a font file: the table "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the UI uses ImGui's built-in Latin font"), std::string::npos) << log;
    EXPECT_TRUE(atlas->IsBuilt());
    EXPECT_NE(std::string(atlas->ConfigData[0].Name).find("ProggyClean.ttf"), std::string::npos);
    IM_DELETE(atlas);
}

} // namespace
