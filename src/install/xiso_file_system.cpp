/*
 * Locates a game volume inside a disc image, walks its directory tables into a flat map from path
 * key to byte offset and size, and later streams file data from those ranges.
 * XisoFileSystem::create runs the steps in order: open, size check, volume search, root fields,
 * tree walk. ReadXisoDirectory calls itself for subfolders, with one XisoWalk shared by the whole
 * tree so its limits apply to the total. The image and imageSize kept by create are what load
 * reads and checks against later. Reads go through ReadImage, after a range check with Inside.
 */
#include "install/xiso_file_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct ReaderState {
    XisoReadObserver observer = nullptr;
};

ReaderState& Reader() {
    static ReaderState state;
    return state;
}

// Reads exactly `length` bytes at `offset` of the image.
bool ReadImage(const os::FileReader& image, uint64_t offset, void* buffer, size_t length) {
    // The observer is told before the read is made, so it also sees reads that then fail.
    if (Reader().observer) Reader().observer(offset, length);
    return image.ReadAt(offset, buffer, length) == static_cast<int64_t>(length);
}

// Whether [offset, offset + length) lies inside an image of `imageSize` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t imageSize) {
    // Subtracting instead of adding keeps a huge offset or length from wrapping past 64 bits. With
    // an image of 100 bytes, offset 90 and length 20 fail because 20 > 10; offset 100 with length
    // 0 passes.
    return offset <= imageSize && length <= imageSize - offset;
}

// Whether the volume descriptor's magic lies at `offset`.
bool MagicAt(const os::FileReader& image, uint64_t imageSize, uint64_t offset) {
    char magic[xiso::kMagicLength];
    return Inside(offset, sizeof magic, imageSize) && ReadImage(image, offset, magic, sizeof magic) &&
           std::memcmp(magic, xiso::kMagic, sizeof magic) == 0;
}

// The byte offset of the volume inside the image, or false when there is none.
bool FindVolumeBase(const os::FileReader& image, uint64_t imageSize, uint64_t& base) {
    for (uint64_t known : xiso::kKnownBases) {
        if (MagicAt(image, imageSize, known + xiso::kDescriptorOffset)) {
            base = known;
            return true;
        }
    }
    if (imageSize <= xiso::kScanStart) return false;
    // Here `at` is the place of the magic, not of the volume: a hit at 0x20000 gives base 0x10000.
    // Starting above kDescriptorOffset keeps that subtraction from going below zero.
    for (uint64_t at = xiso::kScanStart; at < imageSize; at += xiso::kScanStep) {
        if (MagicAt(image, imageSize, at)) {
            base = at - xiso::kDescriptorOffset;
            return true;
        }
    }
    return false;
}

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // Each byte is widened before its shift; a plain int shifted by 24 could run into the sign
    // bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void SetXisoReadObserverForTesting(XisoReadObserver observer) {
    Reader().observer = observer;
}

bool ReadXisoDirectory(const os::FileReader& image, uint64_t imageSize, uint64_t base, uint32_t sector, uint32_t size,
                       const std::string& prefix, absl::flat_hash_map<std::string, VirtualFileSystem::Entry>& entries,
                       uint32_t depth, XisoWalk& walk) {
    // An empty folder succeeds before its sector is checked or recorded, so several empty folders
    // may name the same sector.
    if (size == 0) return true;
    if (depth > xiso::kMaxDepth) return false;
    // The sector is widened first: in 32 bits, sector 0x200000 times 2048 would wrap to 0.
    const uint64_t start = base + uint64_t {sector} * xiso::kSectorSize;
    if (!Inside(start, size, imageSize)) return false;
    if (size > xiso::kMaxTableSize || !walk.tablesRead.insert(sector).second) return false;

    // Only the part that child offsets can reach is ever looked at.
    std::vector<uint8_t> table(std::min(size, xiso::kReachableTableBytes));
    if (!ReadImage(image, start, table.data(), table.size())) return false;

    // Offsets are multiples of 4 below 0x40000: one flag per slot.
    std::vector<bool> handled(0x10000);
    // Sibling links use this explicit stack, so a long one-sided chain costs no call depth; only
    // subfolders recurse.
    std::vector<uint32_t> stack {0};
    while (!stack.empty()) {
        const uint32_t o = stack.back();
        stack.pop_back();
        // A link past the table's end is skipped, while a name running over the end fails the
        // walk. In a table of 2048 bytes, an entry at 2040 would need its header to reach 2054, so
        // it is passed over.
        if (uint64_t {o} + xiso::kEntryHeaderSize > size) continue;
        // A slot reached again is ignored, which ends loops among the child links.
        if (handled[o / 4]) continue;
        handled[o / 4] = true;
        const uint8_t* e = table.data() + o;
        const uint16_t left = U16(e);
        if (left == xiso::kPadding) continue;
        const uint8_t nameLength = e[13];
        if (uint64_t {o} + xiso::kEntryHeaderSize + nameLength > size) return false;
        const uint16_t right = U16(e + 2);
        const uint32_t childSector = U32(e + 4);
        const uint32_t childSize = U32(e + 8);
        const uint8_t attributes = e[12];
        // The right subtree is handled first.
        if (left != 0) stack.push_back(uint32_t {left} * 4);
        if (right != 0) stack.push_back(uint32_t {right} * 4);

        const std::string name(reinterpret_cast<const char*>(e + xiso::kEntryHeaderSize), nameLength);
        // The children are already on the stack, so dropping a name here does not lose its
        // subtrees.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) continue;
        // Files and folders both count here, while pathBytes grows by file keys alone.
        if (++walk.entries > xiso::kMaxEntries) return false;
        const std::string childPath = prefix + name;
        if (attributes & xiso::kAttributeDirectory) {
            // Folders get no catalogue entry of their own. A failure below ends the whole walk.
            if (!ReadXisoDirectory(image, imageSize, base, childSector, childSize, childPath + "/", entries, depth + 1,
                                   walk))
                return false;
            continue;
        }
        std::string key = CatalogueKey(childPath);
        walk.pathBytes += key.size();
        if (walk.pathBytes > xiso::kMaxPathBytes) return false;
        // When two names give the same key, the one handled last stays. The file's range is not
        // checked against the image here; load does that before reading.
        entries.insert_or_assign(std::move(key), VirtualFileSystem::Entry {
                                                     {}, base + uint64_t {childSector} * xiso::kSectorSize, childSize});
    }
    return true;
}

std::unique_ptr<VirtualFileSystem> XisoFileSystem::create(const std::filesystem::path& path) {
    auto fileSystem = std::make_unique<XisoFileSystem>();
    os::FileReader& image = fileSystem->image;
    if (!image.Open(path)) return nullptr;
    const uint64_t imageSize = image.Size();
    if (imageSize > xiso::kMaxImageSize) return nullptr;
    fileSystem->imageSize = imageSize;

    uint64_t base = 0;
    if (!FindVolumeBase(image, imageSize, base)) return nullptr;
    uint8_t root[8];
    const uint64_t rootAt = base + xiso::kRootFieldsOffset;
    if (!Inside(rootAt, sizeof root, imageSize) || !ReadImage(image, rootAt, root, sizeof root)) return nullptr;
    const uint32_t rootSector = U32(root);
    const uint32_t rootSize = U32(root + 4);
    // Only both fields being zero is refused: a nonzero sector with size 0 gives an empty
    // catalogue.
    if (rootSector == 0 && rootSize == 0) return nullptr;
    XisoWalk walk;
    if (!ReadXisoDirectory(image, imageSize, base, rootSector, rootSize, {}, fileSystem->entries, 0, walk))
        return nullptr;
    return fileSystem;
}

bool XisoFileSystem::load(const Entry& entry, std::span<uint8_t> buffer, const ChunkCallback& callback) const {
    // This test comes first, so an empty buffer fails even for an empty file. An empty file with a
    // usable buffer succeeds without calling the callback.
    if (buffer.empty()) return false;
    if (entry.size == 0) return true;
    // Data past the end of the image would be read short.
    if (!Inside(entry.offset, entry.size, imageSize)) return false;
    // `position` counts from the start of the file, so the entry's offset turns it into an image
    // position.
    return StreamChunks(entry.size, buffer, callback, [&](uint64_t position, uint8_t* into, size_t length) {
        return ReadImage(image, entry.offset + position, into, length);
    });
}
