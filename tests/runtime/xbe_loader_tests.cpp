/*
 * Runs the loader against executables built in memory by WriteXbe from the demo spec, so no real
 * file is needed. The entry point decoding and the guest address window are tested alone first.
 * The loader tests then take a file through two steps: ParseXbe checks it and fills an XbeLayout,
 * and CopyXbeIntoGuest copies by that layout, so the copy may follow only a parse that succeeded.
 * Refusals come from a table of single corruptions and from a seeded random run. Guest memory and
 * the published TLS directory are shared by the whole process, so what one load leaves there is
 * visible to later code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "guest/demo_layout.h"
#include "runtime/game_image.h"
#include "runtime/guest_memory.h"
#include "runtime/xbe_format.h"
#include "runtime/xbe_loader.h"
#include "support/test_names.h"
#include "xbe_writer.h"

namespace {

// Built into the demo image that the tests here write. DemoExecutableLoads reads it back from
// guest memory and compares frameCount to show that section data arrived.
constexpr demo::Config kConfig {demo::kConfigMagic, 9, 60, 3, 0};

// The function-local static makes the reservation happen once per process. Null means the
// reservation failed, so each caller asserts on the result before using it.
uint8_t* Guest() {
    static bool reserved = ReserveGuestMemory();
    return reserved ? GuestMemoryBase : nullptr;
}

const GuestImageWindow kWindow = ComputeGuestImageWindow(nullptr);

// Overwrites four bytes in host byte order and does no bounds check: offset + 4 must not exceed
// f.size(). memcpy allows an offset that is not aligned.
void Put32(std::vector<uint8_t>& f, uint32_t offset, uint32_t value) {
    std::memcpy(f.data() + offset, &value, 4);
}

// The default window has no lookup table, so a test that wants the overlap check passes a window
// of its own.
bool Parse(const std::vector<uint8_t>& f, XbeLayout& layout, Error& error, const GuestImageWindow& window = kWindow) {
    return ParseXbe(f, window, layout, &error);
}

TEST(XbeEntryPoint, RetailAndDebugDecoding) {
    const uint32_t imageSize = demo::kImageSize;
    bool debug = true;
    // XOR is its own inverse, so applying the key to a plain address yields the encoded word the
    // decoder expects. The flag starts out true so that the retail case has to clear it.
    EXPECT_EQ(DecodeXbeEntryPoint(0x2AFB53 ^ xbe::kEntryKeyRetail, imageSize, &debug), 0x2AFB53u);
    EXPECT_FALSE(debug);
    EXPECT_EQ(DecodeXbeEntryPoint(0x2AFB53 ^ xbe::kEntryKeyDebug, imageSize, &debug), 0x2AFB53u);
    EXPECT_TRUE(debug);
    // Neither decoding below size - 1000.
    EXPECT_EQ(DecodeXbeEntryPoint((imageSize - 1000) ^ xbe::kEntryKeyRetail, imageSize, &debug), 0u);
    // One below the limit is the largest address accepted. The call also leaves out the flag
    // pointer, which is optional.
    EXPECT_EQ(DecodeXbeEntryPoint((imageSize - 1001) ^ xbe::kEntryKeyRetail, imageSize), imageSize - 1001);
    // When both pass, the debug decoding wins.
    EXPECT_EQ(DecodeXbeEntryPoint(0x10 ^ xbe::kEntryKeyDebug, 0xFFFFFFFF, &debug), 0x10u);
    EXPECT_TRUE(debug);
    // The limit is u32 arithmetic: a size below 1000 wraps to a huge limit.
    EXPECT_EQ(DecodeXbeEntryPoint(0x10 ^ xbe::kEntryKeyRetail, 500, &debug),
              0x10u ^ xbe::kEntryKeyRetail ^ xbe::kEntryKeyDebug);
    // 500 - 1000 wraps to 0xFFFFFE0C, so the debug decoding passes and is chosen although the word
    // was encoded with the retail key.
    EXPECT_TRUE(debug);
}

TEST(XbeLoader, DemoExecutableLoads) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    std::vector<uint8_t> file = WriteXbe(MakeDemoXbeSpec(kConfig));
    XbeLayout layout;
    Error reason;
    ASSERT_TRUE(Parse(file, layout, reason)) << reason.Message();
    EXPECT_EQ(layout.image.baseAddress, demo::kBaseAddress);
    EXPECT_EQ(layout.image.imageSize, demo::kImageSize);
    EXPECT_EQ(layout.image.entryPoint, demo::kStartupRoutine);
    EXPECT_FALSE(layout.image.debugEntryKey);
    EXPECT_EQ(layout.image.sectionCount, 3u);
    // The headers are mapped from the base address up to the first section, so their size equals
    // the distance between the two.
    EXPECT_EQ(layout.image.headerSize, demo::kTextAddress - demo::kBaseAddress);
    ASSERT_TRUE(layout.hasTls);

    // The data section past its raw part is not touched.
    const uint32_t pastRawData = demo::kDataAddress + demo::kDataRawSize + 0x100;
    // The marker has to be stored before the copy and is read back after it. A copy that cleared
    // the section up to its virtual size would erase it.
    GuestStore<uint32_t>(base, pastRawData, 0xDEADBEEF);
    CopyXbeIntoGuest(file, layout, base);
    EXPECT_EQ(LoadedGameImage.entryPoint, demo::kStartupRoutine);
    // The start of the file lands at the base address byte for byte, so the entry point word in
    // the guest's headers is still in its encoded form.
    EXPECT_EQ(std::memcmp(base + demo::kBaseAddress, file.data(), 0x1000), 0);
    // The import slots stay exactly as loaded.
    for (uint32_t i = 0; i < demo::kImportSlotCount; ++i)
        EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kImportSlots + 4 * i), 0x80000001u + i);
    // The word after the last slot is zero and ends the list.
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kImportSlots + 4 * demo::kImportSlotCount), 0u);
    demo::Config loaded;
    std::memcpy(&loaded, base + demo::kConfig, sizeof loaded);
    EXPECT_EQ(loaded.frameCount, kConfig.frameCount);
    EXPECT_EQ(GuestLoad<uint32_t>(base, pastRawData), 0xDEADBEEFu);
    // Its raw part holds the image's language words.
    EXPECT_EQ(GuestLoad<uint32_t>(base, Config::kGuestLanguageWord), demo::kImageLanguage);
    EXPECT_EQ(GuestLoad<uint32_t>(base, Config::kGuestLanguageWordCopy), demo::kImageLanguage);

    ASSERT_NE(GuestTlsDirectory, nullptr);
    EXPECT_EQ(GuestTlsDirectory->rawDataStart, demo::kTlsTemplate);
    EXPECT_EQ(GuestTlsDirectory->rawDataEnd, demo::kTlsTemplate + demo::kTlsTemplateSize);
    EXPECT_EQ(GuestTlsDirectory->indexAddress, demo::kTlsIndexVariable);
    EXPECT_EQ(GuestTlsDirectory->zeroFillSize, demo::kTlsZeroFillSize);
    // The published directory must hold the same bytes that the parse put into the layout.
    EXPECT_EQ(std::memcmp(&layout.tls, GuestTlsDirectory, sizeof layout.tls), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + demo::kTlsTemplate), "Tarnwick TLS");
}

TEST(XbeLoader, DebugKeys) {
    XbeLayout layout;
    Error reason;
    // The second argument makes the writer encode with the debug key. The decoded routine is the
    // same as in the retail image, and only the flag tells them apart.
    ASSERT_TRUE(Parse(WriteXbe(MakeDemoXbeSpec(kConfig, true)), layout, reason)) << reason.Message();
    EXPECT_EQ(layout.image.entryPoint, demo::kStartupRoutine);
    EXPECT_TRUE(layout.image.debugEntryKey);
}

TEST(XbeLoader, TlsDirectoryOnlyWhenASectionHoldsIt) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    XbeWriterSpec spec = MakeDemoXbeSpec(kConfig);
    // Only the first pass of the loop starts from this copy. It shows that loading an image
    // without a TLS directory resets the pointer instead of leaving the old one in place.
    SetGuestTlsDirectory(XbeTlsDirectory {}); // a stale copy from an earlier load
    for (uint32_t address : {0u, 0x00010010u /* in the headers */, 0x00700000u /* beyond the image */}) {
        spec.tlsAddress = address;
        std::vector<uint8_t> file = WriteXbe(spec);
        XbeLayout layout;
        Error reason;
        ASSERT_TRUE(Parse(file, layout, reason)) << reason.Message();
        EXPECT_FALSE(layout.hasTls);
        CopyXbeIntoGuest(file, layout, base);
        EXPECT_EQ(GuestTlsDirectory, nullptr); // an earlier copy is freed
    }
    // A TLS directory in the zero-filled part of a section reads as zeros.
    spec.tlsAddress = demo::kDataAddress + 0x40;
    XbeLayout layout;
    Error reason;
    ASSERT_TRUE(Parse(WriteXbe(spec), layout, reason)) << reason.Message();
    EXPECT_TRUE(layout.hasTls);
    // The file was a temporary and is gone by now. The layout keeps the directory by value, so it
    // can still be read.
    EXPECT_EQ(layout.tls.rawDataEnd, 0u);
}

TEST(XbeLoader, LookupTableWindow) {
    GuestImageWindow empty = ComputeGuestImageWindow(nullptr);
    // Without a function table the lookup range is empty, so no image can overlap it.
    EXPECT_EQ(empty.lookupBegin, empty.lookupEnd);
    auto fn = +[](X86Context&, uint8_t*) {};
    // The row with address 0 ends the table. The row with a null function lies between the two
    // others, so it cannot move either end of the window.
    const GuestFunctionRow table[] = {{0x11000, fn}, {0x20000, nullptr}, {0x429C94, fn}, {0, nullptr}};
    GuestImageWindow w = ComputeGuestImageWindow(table);
    EXPECT_EQ(w.begin, 0x1000u);
    EXPECT_EQ(w.end, kGuestRegularHeapBegin);
    // The lookup table takes two bytes per byte of guest address. The first function gives
    // 0x67E8C0 + 0x22000 = 0x6A08C0, and the end adds 8 to cover the last function's own entry.
    EXPECT_EQ(w.lookupBegin, 0x67E8C0u + 2 * 0x11000);
    EXPECT_EQ(w.lookupEnd, 0x67E8C0u + 2 * 0x429C94 + 8);
}

// One way to spoil a good file. The damage function edits the bytes in place, using the offsets
// the writer reported, and reason is a substring the error message must contain.
struct Corruption {
    const char* name;
    std::function<void(std::vector<uint8_t>& file, const XbeWriterLayout& at)> damage;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for a failing
// parameter instead of its raw bytes.
void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

// Gives the file offset of a field in a section's header, for use with Put32. Section 1 is the one
// at kRdataAddress and section 2 the one at kDataAddress.
uint32_t SectionField(const XbeWriterLayout& at, uint32_t section, uint32_t field) {
    return at.sectionHeadersOffset + section * xbe::kSectionHeaderSize + field;
}

// Some cases break more than one rule, so the expected text also fixes which check reports first.
// An image size of 0xFFFFFFF0 reaches past the heaps too, but must be refused for passing 4 GiB.
const Corruption kCorruptions[] = {
    {"shorter than the image header", [](auto& f, auto&) { f.resize(0x100); }, "truncated"},
    {"cut inside a section's data", [](auto& f, auto& at) { f.resize(at.rawOffsets[1] + 8); }, "truncated"},
    {"no signature", [](auto& f, auto&) { f[0] = 'M'; }, "XBEH"},
    {"header size beyond the file", [](auto& f, auto&) { Put32(f, xbe::kOffSizeOfHeaders, 0x100000); }, "header size"},
    {"image header size too small", [](auto& f, auto&) { Put32(f, xbe::kOffSizeOfImageHeader, 0x100); },
     "image header size"},
    {"image header size beyond the headers",
     [](auto& f, auto& at) { Put32(f, xbe::kOffSizeOfImageHeader, at.sizeOfHeaders + 4); }, "image header size"},
    {"header size beyond the first section",
     [](auto& f, auto& at) { Put32(f, xbe::kOffSizeOfHeaders, at.rawOffsets[0] + 4); }, "overlaps the"},
    {"no sections", [](auto& f, auto&) { Put32(f, xbe::kOffSectionCount, 0); }, "no sections"},
    {"section count beyond the headers", [](auto& f, auto&) { Put32(f, xbe::kOffSectionCount, 0x40000000); },
     "section headers"},
    {"section headers below the base", [](auto& f, auto&) { Put32(f, xbe::kOffSectionHeadersAddress, 0x8000); },
     "section headers"},
    {"base in page 0", [](auto& f, auto&) { Put32(f, xbe::kOffBaseAddress, 0x800); }, "page 0"},
    {"image size into the heaps", [](auto& f, auto&) { Put32(f, xbe::kOffSizeOfImage, 0x40000000); }, "guest heaps"},
    {"image beyond 4 GiB", [](auto& f, auto&) { Put32(f, xbe::kOffSizeOfImage, 0xFFFFFFF0); }, "4 GiB"},
    {"section beyond 4 GiB",
     [](auto& f, auto& at) {
         // 0xFFFFF000 + 0x2000 is 0x100001000, which would wrap to 0x1000 in 32 bits and look like
         // a low, harmless end address.
         Put32(f, SectionField(at, 2, xbe::kSecOffVirtualAddress), 0xFFFFF000);
         Put32(f, SectionField(at, 2, xbe::kSecOffVirtualSize), 0x2000);
     },
     "4 GiB"},
    {"section in page 0", [](auto& f, auto& at) { Put32(f, SectionField(at, 2, xbe::kSecOffVirtualAddress), 0x800); },
     "page 0"},
    {"section in the heaps",
     [](auto& f, auto& at) { Put32(f, SectionField(at, 2, xbe::kSecOffVirtualAddress), 0x20000000); }, "guest heaps"},
    {"section outside the image",
     [](auto& f, auto& at) { Put32(f, SectionField(at, 2, xbe::kSecOffVirtualSize), demo::kDataSize + 0x1000); },
     "outside the image"},
    {"raw data beyond the file",
     [](auto& f, auto& at) { Put32(f, SectionField(at, 1, xbe::kSecOffRawSize), 0x100000); }, "truncated"},
    {"raw data offset wraps",
     [](auto& f, auto& at) { Put32(f, SectionField(at, 1, xbe::kSecOffRawAddress), 0xFFFFFFF0); }, "truncated"},
    {"huge raw size", [](auto& f, auto& at) { Put32(f, SectionField(at, 0, xbe::kSecOffRawSize), 0xFFFFFF00); },
     "truncated"},
    {"entry point out of range", [](auto& f, auto&) { Put32(f, xbe::kOffEntryPoint, 0x0); }, "entry point"},
    {"entry point in no section",
     [](auto& f, auto&) { Put32(f, xbe::kOffEntryPoint, 0x00010100 ^ xbe::kEntryKeyRetail); }, "lies in no section"},
    {"TLS directory past its section's end", [](auto& f, auto&) { Put32(f, xbe::kOffTlsAddress, demo::kImageEnd - 8); },
     "TLS directory"},
    {"TLS template reversed",
     [](auto& f, auto& at) {
         // The directory's file offset is its section's raw offset plus its distance from the
         // section's start. The word at +4 is the template's end, set here to 4 bytes before its
         // start.
         Put32(f, at.rawOffsets[1] + (demo::kTlsDirectory - demo::kRdataAddress) + 4, demo::kTlsTemplate - 4);
     },
     "TLS template"},
    {"TLS template outside the image",
     [](auto& f, auto& at) {
         // The template still starts inside the image, and only its end is moved out.
         Put32(f, at.rawOffsets[1] + (demo::kTlsDirectory - demo::kRdataAddress) + 4, 0x90000000);
     },
     "TLS template"},
    {"TLS zero fill larger than the image",
     [](auto& f, auto& at) {
         // The word at +16 is the size of the zero fill that follows the template.
         Put32(f, at.rawOffsets[1] + (demo::kTlsDirectory - demo::kRdataAddress) + 16, 0x7FFFFFFF);
     },
     "TLS data"},
};

class XbeCorruption : public testing::TestWithParam<Corruption> {};

TEST_P(XbeCorruption, RefusedWithAReason) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    XbeWriterLayout at;
    std::vector<uint8_t> file = WriteXbe(MakeDemoXbeSpec(kConfig), &at);
    GetParam().damage(file, at);
    XbeLayout layout;
    Error reason;
    EXPECT_FALSE(Parse(file, layout, reason));
    EXPECT_NE(reason.Message().find(GetParam().reason), std::string::npos) << reason.Message();
    // Nothing reached guest memory.
    Error loadReason;
    // LoadXbe does the whole job in one call: on a refusal it returns 0 as the entry point and
    // gives the same message as the parse.
    EXPECT_EQ(LoadXbe(file, base, &loadReason), 0u);
    EXPECT_EQ(loadReason.Message(), reason.Message());
    // Zero means untouched only while nothing has been loaded at these addresses earlier in the
    // process.
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kBaseAddress), 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kImportSlots), 0u);
}

// GoogleTest accepts only letters, digits and underscores in a test name, so the readable case
// names are converted first. They must remain distinct after that.
INSTANTIATE_TEST_SUITE_P(Table, XbeCorruption, testing::ValuesIn(kCorruptions),
                         [](const testing::TestParamInfo<Corruption>& info) { return TestNameFrom(info.param.name); });

TEST(XbeLoader, ImageOverlappingTheLookupTableIsRefused) {
    auto fn = +[](X86Context&, uint8_t*) {};
    // Functions up to 0x100000 use lookup entries up to 0x67E8C0 + 0x200000.
    const GuestFunctionRow table[] = {{0x00011000, fn}, {0x00100000, fn}, {0, nullptr}};
    XbeWriterSpec spec = MakeDemoXbeSpec(kConfig);
    // The image now ends at 0x700000, past the first lookup entry at 0x67E8C0 + 2 * 0x11000 =
    // 0x6A08C0. The last section grows with it to fill the space.
    spec.imageSize = 0x00700000 - demo::kBaseAddress;
    spec.sections[2].virtualSize = 0x00700000 - demo::kDataAddress;
    XbeLayout layout;
    Error reason;
    EXPECT_FALSE(Parse(WriteXbe(spec), layout, reason, ComputeGuestImageWindow(table)));
    EXPECT_NE(reason.Message().find("function lookup table"), std::string::npos) << reason.Message();
    // The same file passes without a table, so the overlap is the only reason for the refusal
    // above.
    EXPECT_TRUE(Parse(WriteXbe(spec), layout, reason, ComputeGuestImageWindow(nullptr))) << reason.Message();
}

// Random damage never crashes the loader, and what it accepts copies into
// guest memory without touching anything outside the image.
TEST(XbeLoader, RandomDamageIsRefusedOrLoadedSafely) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    XbeWriterLayout at;
    const std::vector<uint8_t> good = WriteXbe(MakeDemoXbeSpec(kConfig), &at);
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> f = good;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Mostly the header fields and section headers, where damage matters.
            uint32_t limit = (rng() % 4) ? at.sizeOfHeaders : static_cast<uint32_t>(f.size());
            uint32_t offset = rng() % limit;
            // Either one byte or one aligned word changes. Rounding down turns offset 0x102 into
            // 0x100, and a word edit that would start in the last three bytes is dropped.
            if (rng() % 2) f[offset] = static_cast<uint8_t>(rng());
            else if (offset + 4 <= f.size()) Put32(f, offset & ~3u, rng());
        }
        // One file in eight is cut to a random shorter length, possibly 0. This comes after the
        // edits, which need the full size for their offsets.
        if (rng() % 8 == 0) f.resize(rng() % f.size());
        XbeLayout layout;
        Error reason;
        if (!Parse(f, layout, reason)) {
            EXPECT_FALSE(reason.Message().empty());
            ++refused;
            continue;
        }
        ASSERT_GE(layout.image.baseAddress, kGuestPageZeroSize);
        // The sum is taken in 64 bits, because in 32 bits it could wrap and pass. Both bounds are
        // asserted before the copy writes anything.
        ASSERT_LE(uint64_t(layout.image.baseAddress) + layout.image.imageSize, kGuestRegularHeapBegin);
        CopyXbeIntoGuest(f, layout, base);
    }
    // Without this the test would still pass if the damage hardly ever led to a refusal.
    EXPECT_GT(refused, 100);
}

} // namespace
