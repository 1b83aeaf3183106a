// Writes the game's data containers the way the game's own tools lay them
// out, as far as the program reads them: texture dictionaries (engine chunk
// files, Xbox platform), ".one" archives of named members and ".afs" stream
// archives. The demo writer puts them into the demo's game folder; the
// tests build mods and damaged files from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------ texture dictionaries

// A chunk: the 12-byte header (type, size of `data`, version) and `data`.
std::vector<uint8_t> WriteChunk(uint32_t type, uint32_t version, const std::vector<uint8_t>& data);

// One texture as a texture native chunk (type 0x15): a struct child chunk
// holding the platform id, filter word and `name` (32 bytes, NUL-padded; a
// longer name is cut), then `pixels` as the raster: 52 bytes of chunk data
// before the pixels, the least a texture chunk has.
struct DictionaryTexture {
    std::string name;
    std::vector<uint8_t> pixels;
    uint32_t platform = 5; // Xbox
};
std::vector<uint8_t> WriteTextureNative(const DictionaryTexture& texture, uint32_t version);

// A texture dictionary (type 0x16): the struct (texture count and device
// id), then `children` as given (texture natives, extensions, anything).
// `countField` is what the struct claims; the real children are not counted.
struct DictionarySpec {
    uint32_t version = 0x1c020037;
    uint16_t deviceId = 0;
    uint16_t countField = 0;
    std::vector<std::vector<uint8_t>> children;
};
std::vector<uint8_t> WriteTextureDictionary(const DictionarySpec& spec);

// A dictionary of `textures` followed by an empty extension chunk, its count
// field right.
std::vector<uint8_t> WriteSimpleDictionary(const std::vector<DictionaryTexture>& textures,
                                           uint32_t version = 0x1c020037);

// ------------------------------------------------------------------ packing

// `data` packed the way the game stores a compressed ONE member (bit 0 of its
// flags): LZ77 with control bits least significant first, each control byte
// placed where its first bit is needed; literals, short copies (2..5 bytes,
// up to 256 back), long copies (3..9 bytes in the word, or 1..256 with an
// extra byte; up to 8191 back), then the end code (a zero word). Greedy and
// slow: for tests and the demo's small members.
std::vector<uint8_t> PackArchiveMember(const std::vector<uint8_t>& data);

// ------------------------------------------------------------------ archives

struct ArchiveMember {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t flags = 0; // ONE: bit 0 marks data stored compressed
};

// Where the writer placed the parts, for tests that damage them.
struct ArchiveLayout {
    uint32_t countOffset = 0;     // the member count
    uint32_t tableOffset = 0;     // AFS: the name table's offset word; ONE: the first entry
    uint32_t nameTableOffset = 0; // AFS: the name table itself
};

// ONE: a 176-byte header ("TWON", version 1, the count at 28), one 56-byte
// entry per member (name in 44 bytes, u32 size, u32 file offset of the data,
// u32 flags), then the members' data. Names longer than 44 bytes are cut.
std::vector<uint8_t> WriteOneArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layout = nullptr);

// AFS: "AFS\0", the count, {offset, size} per member, the name table's
// offset and size, the members' data (2 KiB aligned), then the name table: a
// 48-byte record per member (name in 32 bytes, six u16 date fields, u32
// size). Names longer than 32 bytes are cut.
std::vector<uint8_t> WriteAfsArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layout = nullptr);
