// The texture dictionary reader on dictionaries from the builder, whole and
// damaged in the ways its messages name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "modloader/texture_dictionary.h"
#include "support/guarded_bytes.h"

namespace {

constexpr uint32_t kVersion = 0x1c020037;

using Bytes = std::vector<uint8_t>;

Bytes Texture(const std::string& name, uint8_t fill = 0x11, uint32_t platform = 5) {
    return WriteTextureNative({name, Bytes(16, fill), platform}, kVersion);
}

Bytes Dictionary(std::vector<Bytes> children, uint16_t count = 0, uint32_t version = kVersion) {
    return WriteTextureDictionary({version, 7, count, std::move(children)});
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A texture chunk whose data is `dataBytes` long: a struct child of the rest.
Bytes TextureOfDataSize(uint32_t dataBytes, uint32_t childType = 0x01) {
    Bytes data(dataBytes, 0);
    PutU32(data, 0, childType);
    PutU32(data, 4, dataBytes - 12);
    PutU32(data, 8, kVersion);
    PutU32(data, 12, 5);
    std::memcpy(data.data() + 20, "short", 5);
    return WriteChunk(0x15, kVersion, data);
}

struct Read {
    bool ok = false;
    TextureDictionary dictionary;
    std::string message;
};

// Reads `bytes` from memory that ends at a page that faults.
Read ReadGuarded(const Bytes& bytes) {
    GuardedSource guarded(bytes);
    Read r;
    r.ok = ReadTextureDictionary(guarded.data(), bytes.size(), r.dictionary, r.message);
    return r;
}

std::vector<std::string> Names(const TextureDictionary& d) {
    std::vector<std::string> names;
    for (const TextureNative& t : d.textures) names.push_back(t.name);
    return names;
}

TEST(TextureDictionary, ReadsTexturesAsTheirChunkBytes) {
    const Bytes ring = Texture("Ring", 0x22), panel = Texture("panel", 0x33);
    const Bytes extension = WriteChunk(0x03, kVersion, {1, 2, 3, 4});
    Read r = ReadGuarded(Dictionary({ring, panel, extension}, 2, 0x1c020065));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.dictionary.version, 0x1c020065u);
    EXPECT_EQ(r.dictionary.deviceId, 7u);
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"ring", "panel"}));
    EXPECT_EQ(r.dictionary.textures[0].data, ring);
    EXPECT_EQ(r.dictionary.textures[1].data, panel);
    EXPECT_EQ(r.dictionary.extension, extension);
}

struct BadCase {
    const char* what;
    Bytes bytes;
    std::string message;
};

TEST(TextureDictionary, EachBrokenDictionarySaysWhy) {
    Bytes good = Dictionary({Texture("a")}, 1);
    Bytes notDictionary = good;
    PutU32(notDictionary, 0, 0x15);
    Bytes notStruct = good;
    PutU32(notStruct, 12, 0x03);
    Bytes smallStruct = good;
    PutU32(smallStruct, 16, 3);
    Bytes childPastEnd = good;
    PutU32(childPastEnd, 32, 1000); // the texture chunk's size
    // A size that wraps 32 bits back below the end: position + 12 + size
    // = 2^32 + 4 would pass a 32-bit check.
    Bytes wraps = Dictionary({Texture("a"), WriteChunk(0x99, kVersion, Bytes(4))});
    const size_t secondChild = wraps.size() - 16;
    PutU32(wraps, secondChild + 4, static_cast<uint32_t>(0x100000000ull - secondChild - 12 + 4));
    const BadCase cases[] = {
        {"27 bytes", Bytes(good.begin(), good.begin() + 27), "not a texture dictionary"},
        {"empty", {}, "not a texture dictionary"},
        {"first chunk not a dictionary", notDictionary, "not a texture dictionary"},
        {"second chunk not a struct", notStruct, "not a texture dictionary"},
        {"struct of 3 bytes", smallStruct, "not a texture dictionary"},
        {"child past the end", childPastEnd, "chunk goes past the end of the file"},
        {"child size wrapping 32 bits", wraps, "chunk goes past the end of the file"},
        {"texture of 51 bytes", Dictionary({TextureOfDataSize(51)}), "broken texture chunk"},
        {"texture without struct", Dictionary({TextureOfDataSize(64, 0x03)}), "broken texture chunk"},
        {"platform 8", Dictionary({Texture("a", 1, 8)}), "texture is not Xbox platform (platform 8)"},
        {"platform 4294967295", Dictionary({Texture("a", 1, 0xFFFFFFFF)}),
         "texture is not Xbox platform (platform 4294967295)"},
    };
    for (const BadCase& c : cases) {
        Read r = ReadGuarded(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_TRUE(r.dictionary.textures.empty() && r.dictionary.extension.empty()) << c.what;
    }
}

TEST(TextureDictionary, EdgesThatStillRead) {
    // 52 data bytes: the least a texture has.
    Read r = ReadGuarded(Dictionary({TextureOfDataSize(52)}));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"short"}));

    // The count is not trusted: 10 claimed, 3 there.
    r = ReadGuarded(Dictionary({Texture("a"), Texture("b"), Texture("c")}, 10));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.dictionary.textures.size(), 3u);

    // Other chunk types (a second struct) are skipped; of two extensions the
    // second is kept.
    const Bytes first = WriteChunk(0x03, kVersion, {1}), second = WriteChunk(0x03, kVersion, {2, 2});
    r = ReadGuarded(Dictionary({first, WriteChunk(0x01, kVersion, {9, 9, 9, 9}), Texture("x"), second}));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"x"}));
    EXPECT_EQ(r.dictionary.extension, second);

    // A name filling all 32 bytes is taken whole, lower-cased.
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    r = ReadGuarded(Dictionary({Texture(full)}));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"abcdefghijklmnopqrstuvwxyz012345"}));

    // A header size past the end of the data: read up to the end; fewer
    // trailing bytes than a chunk header are ignored.
    Bytes longHeader = Dictionary({Texture("a")});
    PutU32(longHeader, 4, 0xFFFFFFFF);
    longHeader.insert(longHeader.end(), {0, 0, 0, 0, 0});
    r = ReadGuarded(longHeader);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"a"}));

    // A header size shorter than the data ends the dictionary there.
    Bytes shortHeader = Dictionary({Texture("a"), Texture("b")});
    PutU32(shortHeader, 4, static_cast<uint32_t>(shortHeader.size() - 12 - Texture("b").size()));
    r = ReadGuarded(shortHeader);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Names(r.dictionary), (std::vector<std::string> {"a"}));

    // No children at all, and 28 bytes exactly.
    r = ReadGuarded(Dictionary({}));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.dictionary.textures.empty());
    EXPECT_TRUE(r.dictionary.extension.empty());
}

} // namespace
