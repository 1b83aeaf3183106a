/*
 * Stores a built ImGui font atlas as one zstd frame and makes an atlas from such a frame without
 * reading font files. The unpacked bytes are a header, the configurations, each font followed
 * directly by its glyphs, and one byte per texel. Packing and unpacking walk this order
 * separately, so a change to one needs the same change in the other and a new kVersion. Records
 * are copied as raw memory, so both sides must agree on byte order and structure layout.
 */
#include "ui/font_atlas_image.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <zstd.h>

namespace {

constexpr uint32_t kMagic = 0x41465754; // "TWFA"
// Bumped with the layout; also tells the glyph record's size apart.
constexpr uint32_t kVersion = 1;
// An unpacked image above this is refused (the real one is about 3 MiB).
constexpr uint64_t kMaxUnpackedBytes = 64ull << 20;

// Ten 4-byte fields, so the structure has no padding and takes 40 bytes.
struct Header {
    uint32_t magic;
    uint32_t version;
    // Glyphs are stored as ImGui lays them out in memory. This catches a change of their size
    // only; a reordering at the same size needs a new kVersion.
    uint32_t glyphRecordSize;
    int32_t width;
    int32_t height;
    int32_t flags;
    // Texture coordinates of the white pixel ImGui samples for solid shapes. They come from the
    // build, so they have to be carried along.
    float whiteU;
    float whiteV;
    int32_t configCount;
    int32_t fontCount;
};

struct ConfigRecord {
    char name[40];
    float sizePixels;
    int32_t mergeMode;
    int32_t font; // index into the fonts
};

struct FontRecord {
    float fontSize;
    float ascent;
    float descent;
    // The characters are widened to 32 bits, so the record's size does not depend on whether
    // ImWchar has 16 or 32.
    uint32_t fallbackChar;
    uint32_t ellipsisChar;
    uint32_t dotChar;
    int32_t metricsTotalSurface;
    int32_t glyphCount;
};

// Names are copied whole in both directions, so a different array size in ImGui would overrun one
// of them.
static_assert(sizeof(ConfigRecord::name) == sizeof(ImFontConfig::Name));

// T must be trivially copyable, as its bytes are written unchanged.
template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads from the unpacked image, refusing to run past its end.
class Reader {
public:
    // Only a reference is kept: the vector must outlive the reader.
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        return Bytes(&value, sizeof value);
    }
    bool Bytes(void* out, size_t count) {
        // Comparing with what is left, rather than adding to at_, cannot overflow. A refused read
        // moves nothing and leaves `out` as it was.
        if (count > bytes_.size() - at_) return false;
        std::memcpy(out, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }
    size_t Left() const { return bytes_.size() - at_; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

int FontIndex(const ImFontAtlas* atlas, const ImFont* font) {
    for (int i = 0; i < atlas->Fonts.Size; ++i) {
        if (atlas->Fonts[i] == font) return i;
    }
    return -1;
}

} // namespace

// Every check comes before `image` is touched, so a refused atlas leaves it unchanged; a zstd
// failure does not.
bool PackFontAtlasImage(ImFontAtlas* atlas, std::string& image, Error* error) {
    unsigned char* rgba = nullptr;
    int width = 0, height = 0;
    // ImGui builds the atlas here if it has no pixels yet, so this must come before the fonts,
    // glyphs and white pixel are read.
    atlas->GetTexDataAsRGBA32(&rgba, &width, &height);
    if (!rgba || width <= 0 || height <= 0) {
        Error::Set(error, "the atlas has no texture");
        return false;
    }
    std::string raw;
    Put(raw, Header {kMagic, kVersion, sizeof(ImFontGlyph), width, height, atlas->Flags, atlas->TexUvWhitePixel.x,
                     atlas->TexUvWhitePixel.y, atlas->ConfigData.Size, atlas->Fonts.Size});
    for (const ImFontConfig& config : atlas->ConfigData) {
        ConfigRecord record {};
        std::memcpy(record.name, config.Name, sizeof record.name);
        record.sizePixels = config.SizePixels;
        record.mergeMode = config.MergeMode ? 1 : 0;
        record.font = FontIndex(atlas, config.DstFont);
        if (record.font < 0) {
            Error::SetFmt(error, "the configuration \"{}\" has no font of the atlas", config.Name);
            return false;
        }
        Put(raw, record);
    }
    for (const ImFont* font : atlas->Fonts) {
        Put(raw, FontRecord {font->FontSize, font->Ascent, font->Descent, font->FallbackChar, font->EllipsisChar,
                             font->DotChar, font->MetricsTotalSurface, font->Glyphs.Size});
        raw.append(reinterpret_cast<const char*>(font->Glyphs.Data), sizeof(ImFontGlyph) * font->Glyphs.Size);
    }
    const size_t texels = static_cast<size_t>(width) * height;
    const size_t channelAt = raw.size();
    raw.resize(channelAt + texels);
    for (size_t i = 0; i < texels; ++i) {
        const unsigned char* texel = rgba + i * 4;
        // One channel can stand for the texel only if R, G and B are equal and A is 255, as the
        // distance-field builder writes them. Anything else would be lost, so it is refused. A
        // 2048x1024 texture thus shrinks from 8 MiB to 2 MiB before compression.
        if (texel[1] != texel[0] || texel[2] != texel[0] || texel[3] != 255) {
            Error::SetFmt(error, "the texel {},{} is not grey and opaque", i % width, i / width);
            return false;
        }
        raw[channelAt + i] = static_cast<char>(texel[0]);
    }
    // Room for the worst case, cut to the real size once the frame is written.
    image.resize(ZSTD_compressBound(raw.size()));
    const size_t packed = ZSTD_compress(image.data(), image.size(), raw.data(), raw.size(), 19);
    if (ZSTD_isError(packed)) {
        Error::SetFmt(error, "zstd: {}", ZSTD_getErrorName(packed));
        return false;
    }
    image.resize(packed);
    return true;
}

// The atlas returned is allocated with IM_NEW and belongs to the caller.
ImFontAtlas* UnpackFontAtlasImage(const void* image, size_t size, Error* error) {
    const unsigned long long unpacked = ZSTD_getFrameContentSize(image, size);
    // The size is tested before the buffer is allocated, so a damaged frame cannot ask for more
    // than kMaxUnpackedBytes.
    if (unpacked == ZSTD_CONTENTSIZE_ERROR || unpacked == ZSTD_CONTENTSIZE_UNKNOWN || unpacked > kMaxUnpackedBytes) {
        Error::Set(error, "not a zstd frame of a known size");
        return nullptr;
    }
    std::vector<uint8_t> bytes(unpacked);
    const size_t got = ZSTD_decompress(bytes.data(), bytes.size(), image, size);
    if (ZSTD_isError(got) || got != bytes.size()) {
        Error::SetFmt(error, "zstd: {}", ZSTD_isError(got) ? ZSTD_getErrorName(got) : "short frame");
        return nullptr;
    }
    Reader reader(bytes);
    Header header {};
    if (!reader.Get(header) || header.magic != kMagic) {
        Error::Set(error, "not a font atlas image");
        return nullptr;
    }
    if (header.version != kVersion || header.glyphRecordSize != sizeof(ImFontGlyph)) {
        Error::SetFmt(error, "an image of version {} with {}-byte glyphs, not {} with {}", header.version,
                      header.glyphRecordSize, kVersion, sizeof(ImFontGlyph));
        return nullptr;
    }
    // Each font needs at least one configuration, hence fontCount may not exceed configCount.
    // Negative counts must stop here, before they are converted to container sizes.
    if (header.width <= 0 || header.height <= 0 || header.width > 16384 || header.height > 16384 ||
        header.configCount < 0 || header.fontCount <= 0 || header.fontCount > header.configCount) {
        Error::Set(error, "the header's sizes are out of range");
        return nullptr;
    }
    std::vector<ConfigRecord> configs(header.configCount);
    for (ConfigRecord& config : configs) {
        // The range test here is what lets record.font index atlas->Fonts unchecked further down.
        if (!reader.Get(config) || config.font < 0 || config.font >= header.fontCount) {
            Error::Set(error, "a configuration is damaged");
            return nullptr;
        }
        config.name[sizeof config.name - 1] = 0;
    }
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    // From here on a failure has to free the atlas; deleting it also deletes the fonts already in
    // its list.
    auto fail = [&](const char* what) {
        Error::Set(error, what);
        IM_DELETE(atlas);
        return nullptr;
    };
    atlas->Flags = header.flags;
    for (int i = 0; i < header.fontCount; ++i) {
        ImFont* font = IM_NEW(ImFont)();
        // Added before its record is read, so that `fail` frees this font too.
        atlas->Fonts.push_back(font);
        FontRecord record {};
        // Dividing what is left avoids an overflowing product: 100 bytes left with 40-byte glyphs
        // allow a glyphCount of 2 at most.
        if (!reader.Get(record) || record.glyphCount < 0 ||
            static_cast<size_t>(record.glyphCount) > reader.Left() / sizeof(ImFontGlyph)) {
            return fail("a font is damaged");
        }
        font->FontSize = record.fontSize;
        font->Ascent = record.ascent;
        font->Descent = record.descent;
        font->FallbackChar = static_cast<ImWchar>(record.fallbackChar);
        font->EllipsisChar = static_cast<ImWchar>(record.ellipsisChar);
        font->DotChar = static_cast<ImWchar>(record.dotChar);
        font->MetricsTotalSurface = record.metricsTotalSurface;
        font->ContainerAtlas = atlas;
        font->Glyphs.resize(record.glyphCount);
        reader.Bytes(font->Glyphs.Data, sizeof(ImFontGlyph) * record.glyphCount);
    }
    // The configurations name the fonts (the UI finds its fonts by them);
    // their font data stays with the build.
    atlas->ConfigData.reserve(header.configCount);
    for (const ConfigRecord& record : configs) {
        ImFontConfig config;
        std::memcpy(config.Name, record.name, sizeof config.Name);
        config.SizePixels = record.sizePixels;
        config.MergeMode = record.mergeMode != 0;
        // ImGui's default is true, but there is no font data here for the atlas to free.
        config.FontDataOwnedByAtlas = false;
        config.DstFont = atlas->Fonts[record.font];
        atlas->ConfigData.push_back(config);
    }
    // A second pass, because pointers into ConfigData hold only once the vector has stopped
    // growing. The first configuration becomes the font's ConfigData and merged ones raise the
    // count: if 0 and 1 name font 0 and 2 names font 1, the counts are 2 and 1.
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        ImFont* font = atlas->ConfigData[i].DstFont;
        if (!font->ConfigData) font->ConfigData = &atlas->ConfigData[i];
        ++font->ConfigDataCount;
    }
    const size_t texels = static_cast<size_t>(header.width) * header.height;
    // The texels come last, so exactly this many bytes must remain; both a cut image and trailing
    // bytes are refused.
    if (reader.Left() != texels) return fail("the texels do not fill the texture");
    atlas->TexWidth = header.width;
    atlas->TexHeight = header.height;
    atlas->TexUvScale = ImVec2(1.0f / header.width, 1.0f / header.height);
    atlas->TexUvWhitePixel = ImVec2(header.whiteU, header.whiteV);
    std::vector<uint8_t> channel(texels);
    reader.Bytes(channel.data(), texels);
    // Allocated with IM_ALLOC because the atlas releases its pixels with ImGui's own free.
    atlas->TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(texels * 4));
    for (size_t i = 0; i < texels; ++i) {
        const uint32_t value = channel[i];
        // The byte goes back into R, G and B with full alpha: 0x80 becomes 0xFF808080.
        atlas->TexPixelsRGBA32[i] = value | value << 8 | value << 16 | 0xFF000000u;
    }
    // The lookup tables are not stored but derived from the glyphs, so the glyphs and the fallback
    // character must be in place first.
    for (ImFont* font : atlas->Fonts) font->BuildLookupTable();
    // Marks the atlas as built, so ImGui does not try to build it from configurations that have no
    // font data.
    atlas->TexReady = true;
    return atlas;
}
