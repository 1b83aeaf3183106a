// The reader of texture dictionaries: the game engine's chunk files (Xbox
// platform), stored as ".txd" members of the game's archives and as
// dictionary files in mod folders. Textures are never decoded: each is
// carried as the opaque bytes of its chunk, so any Xbox raster format passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest dictionary file of a mod that is read.
constexpr uint64_t kModDictionaryFileLimit = 64u << 20;

// Engine chunk header: type, size of the data after the header, version stamp.
constexpr size_t kChunkHeaderSize = 12;
constexpr uint32_t kChunkStruct = 0x01;
constexpr uint32_t kChunkExtension = 0x03;
constexpr uint32_t kChunkTextureNative = 0x15;
constexpr uint32_t kChunkTextureDictionary = 0x16;

// A texture native chunk as the reader needs it: a struct child chunk first,
// the platform id at +24 (5: Xbox), the 32-byte name at +32.
constexpr uint32_t kTextureNativeMinSize = 52;
constexpr size_t kTexturePlatformOffset = 24;
constexpr size_t kTextureNameOffset = 32;
constexpr size_t kTextureNameSize = 32;
constexpr uint32_t kPlatformXbox = 5;

// The version stamp of the game's own dictionaries.
constexpr uint32_t kGameDictionaryVersion = 0x1c020037;

struct TextureNative {
    std::string name;          // lower-cased byte by byte
    std::vector<uint8_t> data; // the whole texture native chunk, header included
};

struct TextureDictionary {
    uint32_t version = 0; // the dictionary chunk's version stamp
    uint16_t deviceId = 0;
    std::vector<TextureNative> textures; // in file order
    std::vector<uint8_t> extension;      // the last extension chunk, header included; empty when none
};

// Where a dictionary's parts lie in its bytes, for readers that take them
// from there: each texture chunk (header included) and the last extension
// chunk (size 0: none), as offsets into the bytes read.
struct TextureChunkPlace {
    std::string name; // lower-cased byte by byte
    size_t offset = 0;
    size_t size = 0;
};
struct TextureDictionaryLayout {
    uint32_t version = 0;
    uint16_t deviceId = 0;
    std::vector<TextureChunkPlace> textures; // in file order
    size_t extensionOffset = 0;
    size_t extensionSize = 0;
};

// Reads where the parts of the dictionary in the `size` bytes at `data` lie,
// checking it as ReadTextureDictionary does (the same messages), without
// copying any chunk. No state: any thread.
bool ReadTextureDictionaryLayout(const uint8_t* data, size_t size, TextureDictionaryLayout& out, std::string& message);

// Parses the `size` bytes at `data` (never reading outside them) into `out`.
// On failure returns false with the reason in `message` ("not a texture
// dictionary", "chunk goes past the end of the file", "broken texture
// chunk", "texture is not Xbox platform (platform N)") and `out` empty.
// Logs nothing; the caller reports the message. No state: any thread.
bool ReadTextureDictionary(const uint8_t* data, size_t size, TextureDictionary& out, std::string& message);
