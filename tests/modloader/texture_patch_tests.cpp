// Texture additions merged into dictionaries built by the archive writer,
// checked byte for byte against the dictionary the rewrite must produce, and
// the unpacking of packed members: round trips through the writer's packer
// and one hand-made stream per way a stream can be broken.
#include <gtest/gtest.h>

#include <numeric>

#include "archive_writer.h"
#include "mod_test_support.h"
#include "modloader/texture_patch.h"

namespace fs = std::filesystem;

namespace {

// Builds each base dictionary and its expected result with the same writer, so the patch tests
// compare whole byte vectors. PatchMember puts the base into a pretend guest memory buffer, points
// a member view at it and passes it to PatchTextureDictionary with the additions, inside
// CaptureLog wherever the messages matter. A failed patch is a null result, so tests assert the
// pointer before they read through it. The unpack tests call UnpackArchiveMember directly, first
// on the packer's output and then on short streams written by hand.
constexpr uint32_t kVersion = kGameDictionaryVersion;

// Byte i is seed + 7 * i modulo 256, so Pixels(250, 3) is 250, 1, 8. The same call gives the same
// bytes, which lets a base and its expected dictionary be built apart. The pattern repeats after
// 256 bytes, so Pixels(1, 500) also gives the packer something to copy.
std::vector<uint8_t> Pixels(uint8_t seed, size_t count) {
    std::vector<uint8_t> pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = uint8_t(seed + 7 * i);
    return pixels;
}

std::vector<uint8_t> Texture(const std::string& name, uint8_t seed, size_t size = 16) {
    return WriteTextureNative({name, Pixels(seed, size)}, kVersion);
}

// The name is lower-cased but the chunk keeps the case it was given: Native("X", 3, 30) is matched
// as "x" while its bytes still say "X". Expected dictionaries must therefore use the spelling in
// the chunk.
TextureNative Native(const std::string& name, uint8_t seed, size_t size = 16) {
    return {LowerAscii(name), Texture(name, seed, size)};
}

ReplaceEntry Addition(std::string name, std::vector<TextureNative> textures) {
    ReplaceEntry e = Entry("data/demo", std::move(name));
    e.isTextureAddition = true;
    e.addedTextures = std::move(textures);
    return e;
}

std::vector<uint8_t> Extension(uint8_t seed) {
    return WriteChunk(kChunkExtension, kVersion, Pixels(seed, 6));
}

// The patch of `base` as an unpacked member of a buffer standing in for
// guest memory (the member at address 64).
SharedBytes PatchMember(const std::vector<uint8_t>& base, uint32_t flags, const std::vector<ReplaceEntry>& additions,
                        const ReplaceEntry* replacement = nullptr, uint32_t size = 0) {
    // The 64 bytes ahead of the member are filled with 0xEE, so code that ignored the member's
    // address would not find a dictionary at the start.
    std::vector<uint8_t> memory(64 + base.size(), 0xEE);
    std::copy(base.begin(), base.end(), memory.begin() + 64);
    std::vector<const ReplaceEntry*> list;
    // The list holds pointers into `additions`, so the loop must take references; a copy per step
    // would leave the pointers dangling.
    for (const ReplaceEntry& e : additions) list.push_back(&e);
    // The size is the unpacked one. For a plain member that is the base's own length, which 0
    // selects; for a packed member the caller must pass the length before packing.
    const ArchiveMemberView member {size ? size : uint32_t(base.size()), 64, flags};
    return PatchTextureDictionary("data/demo", replacement, memory.data(), member, list);
}

TEST(TexturePatch, RewritesInPlaceAndAppendsByteForByte) {
    // Claims 10 textures, holds 3, a second struct and two extensions.
    DictionarySpec base {kVersion, 0x0203, 10, {}};
    base.children = {Texture("Ring", 1),  WriteChunk(kChunkStruct, kVersion, Pixels(9, 4)),
                     Texture("b", 2),     Extension(3),
                     Texture("c", 4, 40), Extension(5)};
    // "ring" meets the base's "Ring" regardless of case and takes its place, while "new" and
    // "late" match nothing and are appended in the order of the additions.
    const std::vector<ReplaceEntry> additions = {
        Addition("demo.txd", {Native("ring", 11, 24), Native("new", 12)}),
        Addition("demo.txd", {Native("late", 13)}),
    };
    SharedBytes out;
    const std::string log = CaptureLog([&] { out = PatchMember(WriteTextureDictionary(base), 0, additions); });
    ASSERT_TRUE(out) << log;
    // The count is what is really there, 3 kept or replaced plus 2 appended = 5, not the 10 the
    // base claimed. The device id is carried over.
    DictionarySpec expected {kVersion, 0x0203, 5, {}};
    // The stray struct and the first extension are gone, and the last extension moves behind the
    // appended textures.
    expected.children = {Texture("ring", 11, 24), Texture("b", 2),     Texture("c", 4, 40),
                         Texture("new", 12),      Texture("late", 13), Extension(5)};
    EXPECT_EQ(*out, WriteTextureDictionary(expected));
    EXPECT_NE(log.find("[data/demo] demo.txd: texture ring replaced"), std::string::npos) << log;
    // Equal first and last positions mean the word occurs once, so only ring was reported as
    // replaced.
    EXPECT_EQ(log.find("replaced"), log.rfind("replaced")) << log;
    EXPECT_NE(log.find("[data/demo] demo.txd: 5 textures, 2 added by mods"), std::string::npos) << log;
}

TEST(TexturePatch, WithoutExtensionEndsWithAnEmptyOneAndATwiceListedTextureReplacesItself) {
    const std::vector<uint8_t> base = WriteTextureDictionary({kVersion, 0, 1, {Texture("a", 1)}});
    // The first entry is appended as x; the second then finds it there and replaces it. The result
    // has 2 textures of which 1 counts as added, and the bytes are those of the later, 30-byte
    // "X".
    const std::vector<ReplaceEntry> additions = {Addition("x.txd", {Native("x", 2), Native("X", 3, 30)})};
    SharedBytes out;
    const std::string log = CaptureLog([&] { out = PatchMember(base, 0, additions); });
    ASSERT_TRUE(out) << log;
    const std::vector<uint8_t> expected = WriteTextureDictionary(
        {kVersion, 0, 2, {Texture("a", 1), Texture("X", 3, 30), WriteChunk(kChunkExtension, kVersion, {})}});
    EXPECT_EQ(*out, expected);
    EXPECT_NE(log.find("x.txd: texture x replaced"), std::string::npos) << log;
    EXPECT_NE(log.find("x.txd: 2 textures, 1 added by mods"), std::string::npos) << log;
}

TEST(TexturePatch, PackedMembersAndReplacementFilesAreBases) {
    const std::vector<uint8_t> game = WriteSimpleDictionary({{"a", Pixels(1, 64)}, {"b", Pixels(1, 64)}});
    const std::vector<ReplaceEntry> additions = {Addition("demo.txd", {Native("c", 5)})};
    const std::vector<uint8_t> expected =
        WriteSimpleDictionary({{"a", Pixels(1, 64)}, {"b", Pixels(1, 64)}, {"c", Pixels(5, 16)}});

    // Here the buffer holds the packed bytes while the size names the unpacked length, which the
    // unpacker needs to know when the output is complete.
    SharedBytes packed = PatchMember(PackArchiveMember(game), loaded_archive::kMemberCompressed, additions, nullptr,
                                     uint32_t(game.size()));
    ASSERT_TRUE(packed);
    EXPECT_EQ(*packed, expected);

    // A replacement file is the base whatever the member holds.
    TempDir dir("tw-txd");
    // The file shares no texture with the member, so an "a" or "b" in the output would show that
    // the member's bytes were used.
    const std::vector<uint8_t> modBase = WriteSimpleDictionary({{"m", Pixels(8, 8)}});
    WriteBytes(dir.path() / "base.txd", modBase);
    const ReplaceEntry replacement = Entry("data/demo", "demo.txd", dir.path() / "base.txd");
    SharedBytes fromFile;
    const std::string log = CaptureLog([&] { fromFile = PatchMember(game, 0, additions, &replacement); });
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(*fromFile, WriteSimpleDictionary({{"m", Pixels(8, 8)}, {"c", Pixels(5, 16)}}));
    // With a replacement, the message names the file's path instead of the member's name.
    EXPECT_NE(log.find("[data/demo] " + (dir.path() / "base.txd").string() + ": 2 textures, 1 added by mods"),
              std::string::npos)
        << log;
}

TEST(TexturePatch, FailuresProduceNothingAndSayWhy) {
    TempDir dir("tw-txd");
    const std::vector<uint8_t> game = WriteSimpleDictionary({{"a", Pixels(1, 8)}});
    const std::vector<ReplaceEntry> additions = {Addition("demo.txd", {Native("c", 5)})};
    const ReplaceEntry missing = Entry("data/demo", "demo.txd", dir.path() / "missing.txd");
    // A directory gives a path that exists and yet cannot be read as a file, unlike the missing
    // one.
    fs::create_directories(dir.path() / "folder.txd");
    const ReplaceEntry folder = Entry("data/demo", "demo.txd", dir.path() / "folder.txd");

    struct Case {
        const char* what;
        std::vector<uint8_t> base;
        uint32_t flags;
        uint32_t size; // 0: the base's
        const ReplaceEntry* replacement;
        std::string message; // empty: nothing logged
    };
    const Case cases[] = {
        {"missing file", game, 0, 0, &missing, ""},
        {"folder", game, 0, 0, &folder, ""},
        // The member claims one byte more than the stream holds.
        {"broken pack", PackArchiveMember(game), 1, uint32_t(game.size() + 1), nullptr,
         "[data/demo] demo.txd: could not unpack the original file"},
        {"no dictionary", std::vector<uint8_t>(40, 0x11), 0, 0, nullptr,
         "[data/demo] demo.txd: can't add textures, not a texture dictionary"},
    };
    for (const Case& c : cases) {
        SharedBytes out;
        const std::string log =
            CaptureLog([&] { out = PatchMember(c.base, c.flags, additions, c.replacement, c.size); });
        EXPECT_FALSE(out) << c.what;
        // In the cases without a message the result is still null, but the log must hold no text
        // of the loader itself.
        if (c.message.empty()) EXPECT_EQ(log.find("Mod Loader"), std::string::npos) << c.what << log;
        else EXPECT_NE(log.find(c.message), std::string::npos) << c.what << log;
    }
}

TEST(UnpackMember, RoundTripsThroughThePacker) {
    std::vector<uint8_t> far(9000);
    // The low 8 bits after the shift come from bits 13 to 20 of the product, so the sequence is
    // fixed and does not depend on the width of size_t.
    for (size_t i = 0; i < far.size(); ++i) far[i] = uint8_t((i * 2654435761u) >> 13);
    std::copy(far.begin(), far.begin() + 300, far.end() - 300); // a match 8700 back: too far, kept as literals
    std::copy(far.begin() + 1000, far.begin() + 1200, far.begin() + 8000); // 7000 back: a long copy
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {'a'},
        std::vector<uint8_t>(1000, 'a'), // overlapping copies
        WriteSimpleDictionary({{"a", Pixels(1, 500)}, {"b", Pixels(1, 500)}}),
        far,
    };
    // The size passed in must match exactly, even 0 for the empty input, whose packed form still
    // has to unpack successfully.
    for (const std::vector<uint8_t>& input : inputs) {
        const std::vector<uint8_t> packed = PackArchiveMember(input);
        std::vector<uint8_t> out;
        std::string why;
        ASSERT_TRUE(UnpackArchiveMember(packed, uint32_t(input.size()), out, &why)) << input.size() << why;
        EXPECT_EQ(out, input);
        if (input.size() == 1000) {
            EXPECT_LT(packed.size(), 20u); // copies, not literals
        }
    }
}

TEST(UnpackMember, HandMadeStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint32_t size;
        std::string result; // the bytes, or "!" + the start of the reason
    };
    // Control bits are taken from the lowest bit up: 0x15 reads 1, 0 1, 0 1. A long copy's word
    // holds the distance as 8192 - (w >> 3) and the length as (w & 7) + 2, so 0xFFFF is distance
    // 1, length 7 + 2 = 9. A short copy has two length bits plus 2 and distance 256 - c. A zero
    // word ends the stream.
    const Case cases[] = {
        // bits 1 | 0 1 (long: w = 0xFFF8, n from the extra byte 0: one byte) | 0 1 end
        {"long copy of one", {0x15, 'a', 0xF8, 0xFF, 0x00, 0x00, 0x00}, 2, "aa"},
        // bits 1 | 0 1 (w = 0xFFFF: distance 1, n 9) | 0 1 end: overlapping
        {"overlapping", {0x15, 'a', 0xFF, 0xFF, 0x00, 0x00}, 10, "aaaaaaaaaa"},
        // bits 1 1 | 0 0 1 1 (short: n 5; c 254: distance 2) | 0 1 end
        {"short copy", {0xB3, 'a', 'b', 0xFE, 0x00, 0x00}, 7, "abababa"},
        {"end code early", {0x02, 0x00, 0x00}, 1, "!the end code comes after 0 of 1"},
        {"literal past size", {0x01, 'a'}, 0, "!a literal goes past"},
        {"copy past size", {0x15, 'a', 0xFF, 0xFF}, 5, "!a copy goes past"},
        {"copy before start", {0x00, 0xFF}, 4, "!a copy reaches before"},
        {"no end code", {0x03, 'a', 'b'}, 2, "!the packed data ends"},
        {"cut in a word", {0x15, 'a', 0xF8}, 2, "!the packed data ends"},
        {"empty", {}, 0, "!the packed data ends"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string why;
        const bool ok = UnpackArchiveMember(c.stream, c.size, out, &why);
        // The leading "!" marks a stream that must fail; the rest is compared only as the start of
        // the reason, so the end of a message may change freely.
        if (c.result.starts_with("!")) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_TRUE(why.starts_with(c.result.substr(1))) << c.what << ": " << why;
        } else {
            ASSERT_TRUE(ok) << c.what << ": " << why;
            EXPECT_EQ(std::string(out.begin(), out.end()), c.result) << c.what;
        }
    }
}

} // namespace
