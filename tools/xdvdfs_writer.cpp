/*
 * Lays out a disc volume in memory before creating the file. Paths become a tree of nodes, each
 * folder's children are sorted and placed as a binary tree, and then sectors are handed out.
 * WriteImage runs these steps in that order, because table sizes depend on entry offsets and
 * sectors on table sizes. The result is copied into an ImageLayout, through which the table hooks
 * find the bytes to change just before a table is written. PatchFile works on a finished file
 * instead.
 */
#include "xdvdfs_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

namespace xdvdfs {

namespace {

constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";
// Leaves out the terminating zero, giving 20 bytes; the root table's fields follow directly at
// offset 20.
constexpr uint32_t kMagicLength = sizeof kMagic - 1;
constexpr uint32_t kTrailingMagicOffset = 0x7EC;
// Child links are 16-bit counts of 4-byte units, so the furthest reachable entry lies at 262140.
constexpr uint32_t kMaxChildOffset = 0xFFFF * 4;
constexpr uint8_t kPaddingByte = 0xFF;

// `children` owns the nodes and `byName` only points at them. Sorting moves the unique_ptrs and
// not the nodes, so those pointers stay valid.
struct Node {
    std::string name;
    bool directory = false;
    const FileSpec* file = nullptr;
    std::vector<std::unique_ptr<Node>> children; // sorted for the tree
    std::map<std::string, Node*, std::less<>> byName;
    // Placement.
    uint32_t offset = 0; // in the parent's table
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t sector = 0;
    uint32_t size = 0;
    std::string folder; // path of a folder node ("" root)
};

// Changes ASCII letters only, whatever the locale; other bytes keep their value.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// "abc" comes before "ABD", and "A" before "a" through the tie-break. Names in a folder are
// unique, so the order has no equal entries.
bool NameBefore(const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
    const std::string ua = Upper(a->name), ub = Upper(b->name);
    return ua != ub ? ua < ub : a->name < b->name;
}

// Rounds up to 4 bytes: a 5-byte name needs 19 and takes 20. Links can be stored divided by four
// only because of this.
uint32_t EntryBytes(const Node& node) {
    return (kNameField + static_cast<uint32_t>(node.name.size()) + 3) & ~3u;
}

uint32_t SectorsFor(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

// Finds or adds the child `name` of `parent` (names compared exactly).
Node* ChildNode(Node& parent, std::string_view name, bool directory, std::string& error) {
    if (auto it = parent.byName.find(name); it != parent.byName.end()) {
        // A folder may be named again, since several paths pass through it; a file may not.
        if (it->second->directory != directory || !directory) {
            error = "\"" + std::string(name) + "\" is given twice or as both a file and a folder";
            return nullptr;
        }
        return it->second;
    }
    auto node = std::make_unique<Node>();
    node->name = name;
    node->directory = directory;
    node->folder = parent.folder.empty() ? std::string(name) : parent.folder + "/" + std::string(name);
    parent.byName.emplace(node->name, node.get());
    parent.children.push_back(std::move(node));
    return parent.children.back().get();
}

// Adds the path's components below `root`; the last is a file unless `folder`.
bool AddPath(Node& root, std::string_view path, const FileSpec* file, std::string& error) {
    Node* at = &root;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Without a slash the length is huge, and substr cuts it at the end of the path.
        const std::string_view component = path.substr(start, slash - start);
        // The length must fit the entry's one-byte field. The empty test also rejects leading,
        // trailing and doubled slashes.
        if (component.empty() || component.size() > 255) {
            error = "\"" + std::string(path) + "\" has an empty component or one longer than 255 bytes";
            return false;
        }
        const bool last = slash == std::string_view::npos;
        at = ChildNode(*at, component, !last || !file, error);
        if (!at) return false;
        if (last) {
            at->file = file;
            return true;
        }
        start = slash + 1;
    }
}

// Lays out the entries of `children[first, last)` as a balanced tree in
// pre-order from `cursor`; returns the subtree root's offset.
uint32_t PlaceTree(std::vector<std::unique_ptr<Node>>& children, size_t first, size_t last, uint32_t& cursor) {
    // The middle child becomes the root, which keeps the depth logarithmic: of four children,
    // index 2 is the root, 0 and 1 go left, 3 goes right. The range must not be empty.
    const size_t middle = first + (last - first) / 2;
    Node& node = *children[middle];
    const uint32_t bytes = EntryBytes(node);
    // An entry that would cross a sector moves to the next one: 20 bytes at 2040 go to 2048. The
    // largest entry is 272 bytes, so it fits in a fresh sector.
    if (cursor % kSectorSize + bytes > kSectorSize) cursor = (cursor / kSectorSize + 1) * kSectorSize;
    node.offset = cursor;
    cursor += bytes;
    // 0 can stand for no child because offset 0 belongs to the root entry, which is nobody's
    // child.
    node.left = middle > first ? PlaceTree(children, first, middle, cursor) : 0;
    node.right = middle + 1 < last ? PlaceTree(children, middle + 1, last, cursor) : 0;
    return node.offset;
}

void Collect(Node& node, std::vector<Node*>& folders) {
    folders.push_back(&node);
    for (auto& child : node.children)
        if (child->directory) Collect(*child, folders);
}

bool Write(std::fstream& out, uint64_t offset, const void* data, size_t length) {
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

} // namespace

const EntryLayout* TableLayout::Find(std::string_view name) const {
    for (const EntryLayout& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

const TableLayout* ImageLayout::Table(std::string_view folder) const {
    for (const TableLayout& table : tables)
        if (table.folder == folder) return &table;
    return nullptr;
}

uint64_t ImageLayout::DataOffset(std::string_view path) const {
    const size_t slash = path.rfind('/');
    const TableLayout* table = Table(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
    // For a path without a slash, npos + 1 wraps to 0 and the whole path is the name. A path that
    // is not found gives 0.
    const EntryLayout* entry = table ? table->Find(path.substr(slash + 1)) : nullptr;
    return entry ? SectorOffset(entry->sector) : 0;
}

void PutU16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value) {
    // A field that would pass the end is dropped, so a hook cannot write outside the table through
    // this function.
    if (at + 2 > bytes.size()) return;
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    if (at + 4 > bytes.size()) return;
    // Lowest byte first, whatever the host's order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string U32Bytes(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

bool WriteImage(const std::filesystem::path& path, const ImageSpec& spec, ImageLayout* layoutOut, std::string* error) {
    std::string problem;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    Node root;
    root.directory = true;
    // Nodes keep pointers into spec.files, and these addresses later serve as map keys.
    for (const FileSpec& file : spec.files)
        if (!AddPath(root, file.path, &file, problem)) return fail(problem);
    for (const std::string& folder : spec.folders)
        if (!AddPath(root, folder, nullptr, problem)) return fail(problem);

    // Tables: sizes first, then sectors (tables breadth first, then data).
    std::vector<Node*> folders;
    Collect(root, folders);
    // Sorts by depth: the root is 0, "a" is 1, "a/b" is 2. Within a depth the order from Collect
    // stays.
    std::stable_sort(folders.begin(), folders.end(), [](const Node* a, const Node* b) {
        return std::count(a->folder.begin(), a->folder.end(), '/') + !a->folder.empty() <
               std::count(b->folder.begin(), b->folder.end(), '/') + !b->folder.empty();
    });
    for (Node* folder : folders) {
        // PlaceTree splits by position, so the children must be in name order first for the result
        // to be a search tree.
        std::sort(folder->children.begin(), folder->children.end(), NameBefore);
        uint32_t cursor = 0;
        if (!folder->children.empty()) PlaceTree(folder->children, 0, folder->children.size(), cursor);
        for (auto& child : folder->children)
            if (child->offset > kMaxChildOffset)
                return fail("the folder \"" + folder->folder + "\" has too many entries");
        folder->size = SectorsFor(cursor) * kSectorSize;
    }
    uint32_t next = kFirstFreeSector;
    for (Node* folder : folders) {
        // An empty root still gets a sector number, though it takes no space there; other empty
        // folders get 0.
        folder->sector = folder->size ? next : (folder == &root ? next : 0);
        next += SectorsFor(folder->size);
    }
    std::map<const FileSpec*, Node*> fileNodes;
    for (Node* folder : folders)
        for (auto& child : folder->children)
            if (!child->directory) fileNodes[child->file] = child.get();
    // Runs over the spec and not the tree, so data follows the order in which the files were
    // given.
    for (const FileSpec& file : spec.files) {
        Node* node = fileNodes[&file];
        node->size = static_cast<uint32_t>(file.data.size());
        node->sector = next;
        next += SectorsFor(file.data.size());
    }

    ImageLayout layout;
    layout.base = spec.base;
    for (Node* folder : folders) {
        TableLayout table {folder->folder, folder->sector, folder->size, {}};
        for (auto& child : folder->children) {
            table.entries.push_back(
                {child->name, child->offset, child->directory, child->sector, child->size, child->left, child->right});
        }
        // Entries were placed root first, so name order is not the order in which they lie in the
        // table.
        std::sort(table.entries.begin(), table.entries.end(),
                  [](const EntryLayout& a, const EntryLayout& b) { return a.offset < b.offset; });
        layout.tables.push_back(std::move(table));
    }
    // At least up to the end of the last used sector, even when the spec asks for less.
    layout.fileSize = std::max(spec.fileSize, layout.SectorOffset(next));

    std::error_code ec;
    // The result is ignored because there may be no old file; the open below reports an unusable
    // path.
    std::filesystem::remove(path, ec);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!out) return fail("cannot create " + path.string());

    std::vector<uint8_t> descriptor(kSectorSize, 0);
    std::memcpy(descriptor.data(), kMagic, kMagicLength);
    PutU32(descriptor, 20, root.sector);
    PutU32(descriptor, 24, root.size);
    std::memcpy(descriptor.data() + kTrailingMagicOffset, kMagic, kMagicLength);
    bool ok = Write(out, layout.SectorOffset(kDescriptorSector), descriptor.data(), descriptor.size());

    // layout.tables was filled from `folders` in the same order, so index i means the same folder
    // in both.
    for (size_t i = 0; i < folders.size(); ++i) {
        const Node& folder = *folders[i];
        if (folder.size == 0) continue;
        // Filling first means that the gaps PlaceTree left at sector ends are already padding.
        std::vector<uint8_t> bytes(folder.size, kPaddingByte);
        for (const auto& child : folder.children) {
            // Byte offset 20 is stored as 5. The kMaxChildOffset check above keeps the result
            // within 16 bits.
            PutU16(bytes, child->offset + kLeftField, static_cast<uint16_t>(child->left / 4));
            PutU16(bytes, child->offset + kRightField, static_cast<uint16_t>(child->right / 4));
            PutU32(bytes, child->offset + kSectorField, child->sector);
            PutU32(bytes, child->offset + kSizeField, child->size);
            bytes[child->offset + kAttributesField] = child->directory ? kAttributeDirectory : kAttributeFile;
            bytes[child->offset + kNameLengthField] = static_cast<uint8_t>(child->name.size());
            std::memcpy(bytes.data() + child->offset + kNameField, child->name.data(), child->name.size());
        }
        if (spec.editTable) spec.editTable(layout, layout.tables[i], bytes);
        // Undoes a size change by the hook, so the write cannot run into the next table.
        bytes.resize(folder.size, kPaddingByte);
        ok = ok && Write(out, layout.SectorOffset(folder.sector), bytes.data(), bytes.size());
    }
    for (const FileSpec& file : spec.files)
        if (!file.data.empty())
            ok = ok && Write(out, layout.SectorOffset(fileNodes[&file]->sector), file.data.data(), file.data.size());
    // Closing flushes buffered data, so a late write error shows up in the test below.
    out.close();
    if (!ok || out.fail()) return fail("cannot write " + path.string());
    // Extends the file over the unwritten tail, including the rest of the last file's sector,
    // which then reads as zeros.
    std::filesystem::resize_file(path, layout.fileSize, ec);
    if (ec) return fail("cannot size " + path.string() + ": " + ec.message());
    // Done last, so a failed call leaves the caller's layout untouched.
    if (layoutOut) *layoutOut = std::move(layout);
    return true;
}

bool PatchFile(const std::filesystem::path& path, uint64_t offset, const std::string& bytes) {
    // Opening without trunc keeps the contents and fails when the file does not exist.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    return out && Write(out, offset, bytes.data(), bytes.size()) && out.flush();
}

namespace {

// A hook that runs `change(bytes, entry)` on the entry `name` of `folder`'s table.
template <typename Change>
TableHook OnEntry(std::string folder, std::string name, Change change) {
    // Captures by value, because the hook outlives the arguments it was made from.
    return [=](const ImageLayout& image, const TableLayout& table, std::vector<uint8_t>& bytes) {
        if (table.folder != folder) return;
        if (const EntryLayout* entry = table.Find(name)) change(image, table, *entry, bytes);
    };
}

} // namespace

TableHook PointChildAt(std::string folder, std::string name, Child child, std::string target) {
    return OnEntry(
        std::move(folder), std::move(name),
        [=](const ImageLayout&, const TableLayout& table, const EntryLayout& entry, std::vector<uint8_t>& bytes) {
            const EntryLayout* to = table.Find(target);
            const uint32_t field = entry.offset + (child == Child::Left ? kLeftField : kRightField);
            // An unknown target leaves the link as it was laid out.
            if (to) PutU16(bytes, field, static_cast<uint16_t>(to->offset / 4));
        });
}

TableHook MarkPadding(std::string folder, std::string name) {
    return OnEntry(std::move(folder), std::move(name),
                   [](const ImageLayout&, const TableLayout&, const EntryLayout& entry, std::vector<uint8_t>& bytes) {
                       // Only the left link changes; the entry's other fields and name stay in
                       // place.
                       PutU16(bytes, entry.offset + kLeftField, 0xFFFF);
                   });
}

TableHook SetNameLength(std::string folder, std::string name, uint8_t length) {
    return OnEntry(std::move(folder), std::move(name),
                   [=](const ImageLayout&, const TableLayout&, const EntryLayout& entry, std::vector<uint8_t>& bytes) {
                       bytes[entry.offset + kNameLengthField] = length;
                   });
}

TableHook ShareTable(std::string folder, std::string name, std::string otherFolder) {
    return OnEntry(
        std::move(folder), std::move(name),
        [=](const ImageLayout& image, const TableLayout&, const EntryLayout& entry, std::vector<uint8_t>& bytes) {
            // Needs the whole image's layout, as the other table lies outside `bytes`. An unknown
            // folder changes nothing.
            if (const TableLayout* other = image.Table(otherFolder)) {
                PutU32(bytes, entry.offset + kSectorField, other->sector);
                PutU32(bytes, entry.offset + kSizeField, other->size);
            }
        });
}

TableHook Combine(std::vector<TableHook> hooks) {
    return [hooks = std::move(hooks)](const ImageLayout& image, const TableLayout& table, std::vector<uint8_t>& bytes) {
        // The hooks edit the same bytes, so a later one wins where two overlap. Each must hold a
        // function: calling an empty std::function throws.
        for (const TableHook& hook : hooks) hook(image, table, bytes);
    };
}

} // namespace xdvdfs
