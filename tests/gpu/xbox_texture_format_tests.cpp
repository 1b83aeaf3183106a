// The format table against the console's list, the host formats, the
// Format word's fields, and which formats convert on upload.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "gpu/xbox_format_converter.h"
#include "gpu/xbox_texture_format.h"
#include "support/log_capture.h"

namespace {

// Holds an independent copy of the console's texture format list and checks the program's format
// table and the functions built on it against that copy. Each listed row gives the expected size,
// storage, usage and upload conversion of one code, and the tests walk the rows through the
// lookup, the mapping to host formats and the conversion query. Codes with empty rows and codes
// past the end of the table are tested apart, because their fallbacks differ from function to
// function. The conversion query also writes to the log, so its calls are captured and the text is
// compared along with the answer.
constexpr const char* kMissingConversion = "[*] XBFormatComponentConverter: Missing function conversion for texture!\n";

// What an upload has to do with a code's texels: nothing, expand them through a palette, or a
// conversion that is needed but absent. In the last case NeedsConversion logs the message above
// and still answers false, so the answer alone cannot tell kMissing from kNone.
enum Conversion { kNone, kPalette, kMissing };

// One expected row. The bits are per texel even for block formats, so DXT1 has 4: an 8-byte block
// holds 16 texels.
struct ListedFormat {
    uint32_t code;
    const char* name;
    uint32_t bits;
    XboxTextureStorage storage;
    XboxTextureUsage usage;
    Conversion conversion;
};

// Short names that keep the rows below to two a line: the first three are storage, the next three
// usage.
constexpr auto S = XboxTextureStorage::Swizzled;
constexpr auto L = XboxTextureStorage::Linear;
constexpr auto C = XboxTextureStorage::Compressed;
constexpr auto T = XboxTextureUsage::Texture;
constexpr auto R = XboxTextureUsage::RenderTarget;
constexpr auto D = XboxTextureUsage::DepthBuffer;

// The console's format list, row by row.
// clang-format off
const ListedFormat kListed[] = {
    {0x00, "L8", 8, S, T, kNone},            {0x01, "AL8", 8, S, T, kMissing},
    {0x02, "A1R5G5B5", 16, S, T, kNone},     {0x03, "X1R5G5B5", 16, S, R, kNone},
    {0x04, "A4R4G4B4", 16, S, T, kNone},     {0x05, "R5G6B5", 16, S, R, kNone},
    {0x06, "A8R8G8B8", 32, S, R, kNone},     {0x07, "X8R8G8B8", 32, S, R, kNone},
    {0x0B, "P8", 8, S, T, kPalette},         {0x0C, "DXT1", 4, C, T, kNone},
    {0x0E, "DXT2/DXT3", 8, C, T, kNone},     {0x0F, "DXT4/DXT5", 8, C, T, kNone},
    {0x10, "LIN_A1R5G5B5", 16, L, T, kNone}, {0x11, "LIN_R5G6B5", 16, L, R, kNone},
    {0x12, "LIN_A8R8G8B8", 32, L, R, kNone}, {0x13, "LIN_L8", 8, L, R, kNone},
    {0x16, "LIN_R8B8", 16, L, T, kMissing},  {0x17, "LIN_G8B8", 16, L, R, kMissing},
    {0x19, "A8", 8, S, T, kMissing},         {0x1A, "A8L8", 16, S, T, kNone},
    {0x1B, "LIN_AL8", 8, L, T, kMissing},    {0x1C, "LIN_X1R5G5B5", 16, L, R, kNone},
    {0x1D, "LIN_A4R4G4B4", 16, L, T, kNone}, {0x1E, "LIN_X8R8G8B8", 32, L, R, kNone},
    {0x1F, "LIN_A8", 8, L, T, kMissing},     {0x20, "LIN_A8L8", 16, L, T, kNone},
    {0x24, "YUY2", 16, L, T, kNone},         {0x25, "UYVY", 16, L, T, kNone},
    {0x27, "L6V5U5", 16, S, T, kNone},       {0x28, "V8U8", 16, S, T, kNone},
    {0x29, "R8B8", 16, S, T, kMissing},      {0x2A, "D24S8", 32, S, D, kNone},
    {0x2B, "F24S8", 32, S, D, kNone},        {0x2C, "D16", 16, S, D, kNone},
    {0x2D, "F16", 16, S, D, kNone},          {0x2E, "LIN_D24S8", 32, L, D, kNone},
    {0x2F, "LIN_F24S8", 32, L, D, kNone},    {0x30, "LIN_D16", 16, L, D, kNone},
    {0x31, "LIN_F16", 16, L, D, kNone},      {0x32, "L16", 16, S, T, kNone},
    {0x33, "V16U16", 32, S, T, kNone},       {0x35, "LIN_L16", 16, L, T, kNone},
    {0x36, "LIN_V16U16", 32, L, T, kNone},   {0x37, "LIN_L6V5U5", 16, L, T, kNone},
    {0x38, "R5G5B5A1", 16, S, T, kMissing},  {0x39, "R4G4B4A4", 16, S, T, kMissing},
    {0x3A, "A8B8G8R8", 32, S, T, kNone},     {0x3B, "B8G8R8A8", 32, S, T, kMissing},
    {0x3C, "R8G8B8A8", 32, S, T, kMissing},  {0x3D, "LIN_R5G5B5A1", 16, L, T, kMissing},
    {0x3E, "LIN_R4G4B4A4", 16, L, T, kMissing}, {0x3F, "LIN_A8B8G8R8", 32, L, T, kNone},
    {0x40, "LIN_B8G8R8A8", 32, L, T, kMissing}, {0x41, "LIN_R8G8B8A8", 32, L, T, kMissing},
};
// clang-format on
const std::set<uint32_t> kEmptyRows = {0x08, 0x09, 0x0A, 0x0D, 0x14, 0x15, 0x18, 0x21, 0x22, 0x23, 0x26, 0x34};

} // namespace

TEST(XboxFormatTable, RowsMatchTheConsolesList) {
    // 54 listed codes and 12 empty ones make 66, the codes 0x00 to 0x41. No code is in both lists,
    // so a row added to the table without an entry here fails at once.
    ASSERT_EQ(std::size(kListed) + kEmptyRows.size(), kXboxFormatTableSize);
    for (uint32_t code : kEmptyRows) {
        // Indexed directly, which relies on the row of a code standing at that index.
        const XboxFormatInfo& row = XboxFormatTable[code];
        SCOPED_TRACE(code);
        EXPECT_EQ(row.name, nullptr);
        EXPECT_EQ(row.bitsPerTexel, 0u);
        EXPECT_EQ(row.storage, XboxTextureStorage::None);
        EXPECT_EQ(row.usage, XboxTextureUsage::None);
        EXPECT_EQ(row.encoding, XboxComponentEncoding::None);
        EXPECT_EQ(row.d3d9Format, 0u);
        EXPECT_EQ(row.conversionNote, nullptr);
    }
    uint32_t notes = 0;
    for (const ListedFormat& listed : kListed) {
        const XboxFormatInfo* row = FindXboxFormat(listed.code);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(listed.name);
        EXPECT_EQ(row->code, listed.code);
        EXPECT_STREQ(row->name, listed.name);
        EXPECT_EQ(row->bitsPerTexel, listed.bits);
        EXPECT_EQ(row->storage, listed.storage);
        EXPECT_EQ(row->usage, listed.usage);
        EXPECT_NE(row->d3d9Format, 0u);
        const bool depth = listed.usage == XboxTextureUsage::DepthBuffer;
        // Holds in both directions: depth rows have no component encoding, and the other listed
        // rows must have one.
        EXPECT_EQ(row->encoding == XboxComponentEncoding::None, depth);
        // The note is optional. Where there is one, rfind with position 0 tests only for a prefix,
        // so P8's note must begin with "X_D3DFMT_P8 -> D3DFMT_" while the host name after it is
        // left open.
        if (row->conversionNote) {
            ++notes;
            // "X_D3DFMT_<name> -> D3DFMT_<host name>"
            EXPECT_EQ(std::string(row->conversionNote).rfind(std::string("X_D3DFMT_") + listed.name + " -> D3DFMT_", 0),
                      0u)
                << row->conversionNote;
        }
        // Depth rows are left out because F16 and LIN_F16 carry a note although their conversion
        // is kNone.
        EXPECT_EQ(row->conversionNote != nullptr && !depth, listed.conversion != kNone);
    }
    // 15 missing conversions, 1 palette row and the 2 depth rows.
    EXPECT_EQ(notes, 18u) << "the converted and missing rows, and F16 and LIN_F16";
    for (uint32_t code : {0x42u, 0x45u, 0xFFu, 101u}) EXPECT_EQ(FindXboxFormat(code), nullptr) << code;
}

TEST(XboxFormatTable, SizeAndStorageAsUploadsCountThem) {
    EXPECT_EQ(XboxFormatBitsPerTexel(0x06), 32u);
    EXPECT_EQ(XboxFormatBitsPerTexel(kXboxFormatDXT1), 4u);
    EXPECT_EQ(XboxFormatBitsPerTexel(0x0E), 8u);
    // The row itself stores 0 bits, as the first test checks; the function replaces that with 16,
    // so size calculations do not get a zero.
    EXPECT_EQ(XboxFormatBitsPerTexel(0x08), 16u) << "an empty row";
    EXPECT_EQ(XboxFormatBitsPerTexel(0x45), 16u) << "past the table";
    // Storage falls back differently from size: a code past the table counts as linear, while an
    // empty row keeps its None.
    EXPECT_EQ(XboxFormatStorage(0x45), XboxTextureStorage::Linear);
    EXPECT_EQ(XboxFormatStorage(0x08), XboxTextureStorage::None);
    // A block is 4x4 texels, so 4 bits each give 4 * 16 / 8 = 8 bytes, and 8 bits each give 16.
    EXPECT_EQ(XboxFormatBlockBytes(kXboxFormatDXT1), 8u);
    EXPECT_EQ(XboxFormatBlockBytes(0x0E), 16u);
    EXPECT_EQ(XboxFormatBlockBytes(0x0F), 16u);
}

// Every listed code's host texture holds its texels as the console lays them
// out: a host texel of the guest texel's size (P8 becomes 32-bit colours,
// block formats keep their blocks), or the code is one whose upload logs the
// missing conversion; every depth code is the depth format.
TEST(XboxFormatTable, HostFormatOfEveryCodeHoldsItsTexels) {
    using plume::RenderFormat;
    for (const ListedFormat& listed : kListed) {
        SCOPED_TRACE(listed.name);
        const RenderFormat host = XboxFormatToRenderFormat(listed.code);
        // Depth codes share one 32-bit host format whatever their own size, so the size comparison
        // below would fail for the 16-bit ones.
        if (listed.usage == D) {
            EXPECT_EQ(host, RenderFormat::D32_FLOAT);
            continue;
        }
        // The element of a block format is a whole block, so its bits are divided by 16 texels: 8
        // bytes give 4 bits and 16 bytes give 8. For other formats the element is one texel.
        const uint32_t hostBits = plume::RenderFormatIsBlockCompressed(host)
                                      ? plume::RenderFormatElementSize(host) * 8 / 16
                                      : plume::RenderFormatElementSize(host) * 8;
        const uint32_t uploadedBits = listed.conversion == kPalette ? 32 : listed.bits;
        bool converts = true;
        const std::string log =
            CaptureLog([&] { converts = XBFormatComponentConverter::NeedsConversion(listed.code); });
        // Checked in one direction only: a size mismatch must be reported as a missing conversion,
        // but a missing conversion may also concern texels of equal size, where just the channel
        // order differs.
        if (hostBits != uploadedBits) {
            EXPECT_EQ(log, kMissingConversion) << "host " << plume::RenderFormatName(host) << " of " << hostBits
                                               << " bits for " << listed.bits << "-bit texels";
        }
        EXPECT_EQ(converts, listed.conversion == kPalette);
    }
    // Codes that lay their texels out as another code get its host format.
    const std::pair<uint32_t, RenderFormat> same[] = {
        {0x12, RenderFormat::B8G8R8A8_UNORM}, {0x06, RenderFormat::B8G8R8A8_UNORM},
        {0x3A, RenderFormat::R8G8B8A8_UNORM}, {0x3F, RenderFormat::R8G8B8A8_UNORM},
        {0x03, RenderFormat::R16_UNORM},      {0x10, RenderFormat::R16_UNORM},
        {0x11, RenderFormat::R16_UNORM},      {0x1C, RenderFormat::R16_UNORM},
        {0x1D, RenderFormat::R16_UNORM},      {0x0C, RenderFormat::BC1_UNORM},
        {0x0E, RenderFormat::BC2_UNORM},      {0x0F, RenderFormat::BC3_UNORM},
        {0x00, RenderFormat::R8_UNORM},       {0x13, RenderFormat::R8_UNORM},
    };
    for (const auto& [code, format] : same) EXPECT_EQ(XboxFormatToRenderFormat(code), format) << code;
    // Empty rows and codes past the table read one channel; 101 is the
    // host's own 16-bit unsigned format.
    for (uint32_t code : {0x08u, 0x09u, 0x0Au, 0x0Du, 0x14u, 0x15u, 0x18u, 0x21u, 0x22u, 0x23u, 0x26u, 0x34u, 0x42u,
                          0x45u, 0xFFu, 0x10Cu})
        EXPECT_EQ(XboxFormatToRenderFormat(code), RenderFormat::R8_UNORM) << code;
    EXPECT_EQ(XboxFormatToRenderFormat(kXboxFormatHostR16Uint), RenderFormat::R16_UINT);
}

TEST(XboxFormatTable, FormatWordFields) {
    // Cube bit 2, dimensionality 2, DXT1, six levels.
    const uint32_t word = 0x00060C24;
    // From the low end of 0x00060C24: 0x4 is the cube bit, the next digit 2 the dimensionality,
    // byte 0x0C the format code, and the digit 6 above it the level count.
    EXPECT_TRUE(XboxFormatWordIsCubeMap(word));
    EXPECT_EQ(XboxFormatWordDimensionality(word), 2u);
    EXPECT_EQ(XboxFormatWordCode(word), kXboxFormatDXT1);
    EXPECT_EQ(XboxFormatWordMipLevels(word), 6u);
    // Packing the same fields must give the word back, so the two directions cannot drift apart.
    EXPECT_EQ(MakeXboxFormatWord(kXboxFormatDXT1, 6, 2, true), word);
    // These words have every bit set except those of the field asked for, so a reader that picks
    // up a neighbouring bit returns something other than false or 0.
    EXPECT_FALSE(XboxFormatWordIsCubeMap(0xFFFFFFFB));
    EXPECT_EQ(XboxFormatWordMipLevels(0xFFF0FFFF), 0u);
    EXPECT_EQ(XboxFormatWordCode(0xFFFF00FF), 0u);
}

TEST(XboxFormatConversion, OnlyPaletteConvertsAndMissingConversionsAreReported) {
    for (const ListedFormat& listed : kListed) {
        SCOPED_TRACE(listed.name);
        // Starts as true so that a row without a palette passes only if the call really wrote
        // false.
        bool answer = true;
        const std::string log = CaptureLog([&] { answer = XBFormatComponentConverter::NeedsConversion(listed.code); });
        EXPECT_EQ(answer, listed.conversion == kPalette);
        // The whole log is compared, so a missing conversion is reported exactly once per call,
        // and the other rows must stay silent.
        EXPECT_EQ(log, listed.conversion == kMissing ? kMissingConversion : "");
    }
    // Empty rows and codes outside the table are not treated as missing conversions: they answer
    // false without a message.
    for (uint32_t code : {0x08u, 0x34u, 0x42u, 0x45u, 101u, 0xFFu}) {
        bool answer = true;
        EXPECT_EQ(CaptureLog([&] { answer = XBFormatComponentConverter::NeedsConversion(code); }), "") << code;
        EXPECT_FALSE(answer) << code;
    }
}
