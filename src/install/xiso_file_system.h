// An Xbox disc image (the XDVDFS volume, bare or inside a full disc dump) as
// a game source: the volume is found, its directory tree read once into the
// catalogue, and the image kept open to stream files from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <absl/container/flat_hash_set.h>

#include "install/virtual_file_system.h"
#include "os/os.h"

namespace xiso {

constexpr uint64_t kSectorSize = 2048;
// The volume descriptor lies 0x10000 bytes into the volume: 20 bytes of
// magic, then the root table's sector and size (u32 each, little-endian).
constexpr uint64_t kDescriptorOffset = 0x10000;
constexpr uint64_t kRootFieldsOffset = kDescriptorOffset + 20;
constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";
constexpr size_t kMagicLength = sizeof kMagic - 1;
// Where full disc dumps hold the game volume, tried in this order.
constexpr uint64_t kKnownBases[] = {0, 0x18300000, 0xFD90000, 0x2080000};
// Failing those, magic is looked for every kScanStep bytes from kScanStart,
// in images larger than kScanStart only.
constexpr uint64_t kScanStart = 0x20000;
constexpr uint64_t kScanStep = 0x10000;

// A directory entry: left and right child offsets (u16, in 4-byte units from
// the table's start; 0 none; left 0xFFFF marks padding), start sector (u32),
// size (u32), attributes (u8), name length (u8), the name.
constexpr uint32_t kEntryHeaderSize = 14;
constexpr uint16_t kPadding = 0xFFFF;
constexpr uint8_t kAttributeDirectory = 0x10;

// Limits. The image: at most 10 GiB, that size included. Nesting: 64 levels
// below the root. Each directory table: at most 16 MiB, and no table may be
// reached twice (shared or looping subtrees would otherwise be walked once
// per reference). The whole catalogue: at most kMaxEntries names of at most
// kMaxPathBytes bytes together.
constexpr uint64_t kMaxImageSize = 10ull << 30;
constexpr uint32_t kMaxDepth = 64;
constexpr uint32_t kMaxTableSize = 16u << 20;
constexpr uint64_t kMaxEntries = 1u << 18;
constexpr uint64_t kMaxPathBytes = 64u << 20;
// Child offsets reach at most 0xFFFF * 4, and an entry there ends at most a
// header and a 255-byte name later: bytes of a table past this are never read.
constexpr uint32_t kReachableTableBytes = 0xFFFF * 4 + kEntryHeaderSize + 255;

} // namespace xiso

class XisoFileSystem final : public VirtualFileSystem {
public:
    // Opens the image at `path`: a regular file of at most 10 GiB (the open
    // never blocks), with the volume at one of the known bases or found by
    // the scan, a root other than sector 0 of size 0, and a directory tree
    // inside the image and the limits. Null on any failure: never a partial
    // catalogue.
    static std::unique_ptr<VirtualFileSystem> create(const std::filesystem::path& path);

    // Streams the entry's bytes from the image. False when the data does not
    // lie inside the image, on a read failure or on a false answer.
    bool load(const Entry& entry, std::span<uint8_t> buffer, const ChunkCallback& callback) const override;

    os::FileReader image;
    uint64_t imageSize = 0;
};

// Reads the directory table of `size` bytes at `sector` of the volume at
// `base` in `image` (of `imageSize` bytes), and every table below it, into
// `entries`: files as `prefix` + name (lower-cased), folders walked with
// `prefix` + name + "/" at `depth` + 1. `walk` counts what the whole image
// has read so far (the limits above); start it empty. False when the tree is
// unreadable.
struct XisoWalk {
    uint64_t entries = 0;
    uint64_t pathBytes = 0;
    absl::flat_hash_set<uint32_t> tablesRead; // start sectors of the non-empty tables read
};
bool ReadXisoDirectory(const os::FileReader& image, uint64_t imageSize, uint64_t base, uint32_t sector, uint32_t size,
                       const std::string& prefix, absl::flat_hash_map<std::string, VirtualFileSystem::Entry>& entries,
                       uint32_t depth, XisoWalk& walk);

// Called with the range of every read the reader makes of an image: tests
// check that none reaches outside it. Null: none. Tests only; not thread-safe.
using XisoReadObserver = void (*)(uint64_t offset, uint64_t length);
void SetXisoReadObserverForTesting(XisoReadObserver observer);
