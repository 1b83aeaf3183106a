// Writes Xbox disc images (an XDVDFS volume at any byte offset of the file):
// the installer's tests and benchmarks make their images with it, and hooks
// break the directory tables in the ways a damaged or hostile image can.
//
// The volume: its descriptor at 0x10000 ("MICROSOFT*XBOX*MEDIA", the root
// table's sector and size, the magic again at +0x7EC), then every directory
// table (root first, breadth first), then the files' data in the order given,
// each at a sector boundary. A table is a binary tree of entries ordered by
// name without regard to ASCII case (byte order breaks ties), balanced, root
// entry at offset 0; entries are 4-byte aligned, never cross a sector, and
// the rest of a sector is padding (0xFF). An empty folder has sector 0 and
// size 0. Only written ranges take space: the rest of the file is a hole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xdvdfs {

constexpr uint32_t kSectorSize = 2048;
constexpr uint32_t kDescriptorSector = 32;
constexpr uint32_t kFirstFreeSector = kDescriptorSector + 1;

// Field offsets of a directory entry.
constexpr uint32_t kLeftField = 0;
constexpr uint32_t kRightField = 2;
constexpr uint32_t kSectorField = 4;
constexpr uint32_t kSizeField = 8;
constexpr uint32_t kAttributesField = 12;
constexpr uint32_t kNameLengthField = 13;
constexpr uint32_t kNameField = 14;
constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeFile = 0x20;

struct FileSpec {
    std::string path; // '/'-separated components, written as given (any case)
    std::string data;
};

// Where an entry was placed in its table, and what it points at.
struct EntryLayout {
    std::string name;
    uint32_t offset = 0; // from the table's start
    bool directory = false;
    uint32_t sector = 0; // of the file's data or the folder's table
    uint32_t size = 0;
    uint32_t left = 0;  // child offsets as written (bytes; 0 none)
    uint32_t right = 0; //
};

struct TableLayout {
    std::string folder; // "" for the root, else "a/b" as written
    uint32_t sector = 0;
    uint32_t size = 0;                // bytes; 0 for an empty folder
    std::vector<EntryLayout> entries; // in the order they lie in the table

    const EntryLayout* Find(std::string_view name) const;
};

struct ImageLayout {
    uint64_t base = 0; // the volume's byte offset in the file
    uint64_t fileSize = 0;
    std::vector<TableLayout> tables; // root first

    const TableLayout* Table(std::string_view folder) const;
    // The byte offset in the file of `sector` of the volume.
    uint64_t SectorOffset(uint32_t sector) const { return base + uint64_t {sector} * kSectorSize; }
    // The byte offset in the file of the descriptor's root sector field.
    uint64_t RootFieldsOffset() const { return SectorOffset(kDescriptorSector) + 20; }
    // The byte offset in the file of a file's data.
    uint64_t DataOffset(std::string_view path) const;
};

// Changes a table's bytes before they are written: called once per
// non-empty table with the whole layout, the table's own and its bytes
// (exactly the table's size; changes of the size are not written).
using TableHook = std::function<void(const ImageLayout& image, const TableLayout& table, std::vector<uint8_t>& bytes)>;

struct ImageSpec {
    uint64_t base = 0;     // any byte offset
    uint64_t fileSize = 0; // the file is made at least this long (the tail stays a hole)
    std::vector<FileSpec> files;
    std::vector<std::string> folders; // folders kept even when empty ("a/b" makes "a" too)
    TableHook editTable;              // none: the tables as laid out
};

// Writes the image of `spec` to `path`, replacing any file there. False with
// `error` set when a component is empty or longer than 255 bytes, a path is
// both a file and a folder, a table outgrows its 16-bit child offsets, or the
// file cannot be written. `layout`, when given, receives where everything went.
bool WriteImage(const std::filesystem::path& path, const ImageSpec& spec, ImageLayout* layout = nullptr,
                std::string* error = nullptr);

// Writes `bytes` at `offset` of the existing file at `path`.
bool PatchFile(const std::filesystem::path& path, uint64_t offset, const std::string& bytes);

// Little-endian field values, for hooks and patches.
void PutU16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value);
void PutU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value);
std::string U32Bytes(uint32_t value);

// Hooks for the damage tests make. Each acts on the entry `name` of the table
// of `folder` only, and does nothing elsewhere.
enum class Child { Left, Right };
// The entry's child link points at the entry `target` of the same table (a
// cycle when the target is the entry itself or lies above it).
TableHook PointChildAt(std::string folder, std::string name, Child child, std::string target);
// The entry becomes a padding slot (left = 0xFFFF).
TableHook MarkPadding(std::string folder, std::string name);
// The entry's name length becomes `length` (past the table's end when large).
TableHook SetNameLength(std::string folder, std::string name, uint8_t length);
// The entry (a folder) points at the table of `otherFolder` instead of its own.
TableHook ShareTable(std::string folder, std::string name, std::string otherFolder);
// Runs every hook in turn.
TableHook Combine(std::vector<TableHook> hooks);

} // namespace xdvdfs
