// Laid-out UI scene trees in guest memory for the scene registry and flag
// tests: scene nodes, scenes with layers of casts (with their tree entries
// and cast names), project instances and project file buffers, built by a
// bump allocator in a scratch area.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patches/ui_scene_registry.h"
#include "runtime/guest_memory.h"

namespace scene_test {

inline uint32_t Word(uint32_t address) {
    return GuestLoad<uint32_t>(GuestMemoryBase, address);
}
inline void SetWord(uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(GuestMemoryBase, address, value);
}

// One cast of a layer: its name (none: no cast-name entry) and tree links.
struct CastEntry {
    std::string name;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    bool named = true;
};

struct SceneRecord {
    uint32_t scene = 0;
    std::vector<uint32_t> layers;             // layer record addresses
    std::vector<std::vector<uint32_t>> casts; // per layer, the cast objects
};

struct NodeEntry {
    std::vector<std::pair<std::string, uint32_t>> scenes; // name, scene address
    std::vector<std::pair<std::string, NodeEntry>> children;
};

class SceneTreeBuilder {
public:
    explicit SceneTreeBuilder(uint32_t begin, uint32_t size) : next_(begin), end_(begin + size) {
        std::memset(GuestMemoryBase + begin, 0, size);
    }

    uint32_t Alloc(uint32_t size) {
        next_ = (next_ + 3) & ~3u;
        const uint32_t at = next_;
        next_ += size;
        if (next_ > end_) std::abort();
        return at;
    }
    uint32_t String(std::string_view text) {
        const uint32_t at = Alloc(static_cast<uint32_t>(text.size()) + 1);
        std::memcpy(GuestMemoryBase + at, text.data(), text.size());
        return at;
    }

    // A scene with one layer per list of casts; cast objects are 324-byte
    // records; `root` is each layer's root cast.
    SceneRecord Scene(const std::vector<std::vector<CastEntry>>& layers, int32_t root = 0) {
        SceneRecord out;
        out.scene = Alloc(52);
        const auto layerCount = static_cast<uint32_t>(layers.size());
        const uint32_t layerArray = Alloc(16 * layerCount);
        uint32_t nameCount = 0;
        for (const auto& casts : layers)
            for (const CastEntry& c : casts) nameCount += c.named ? 1 : 0;
        const uint32_t names = Alloc(12 * nameCount);
        uint32_t name = 0;
        for (uint32_t j = 0; j < layerCount; ++j) {
            const auto& entries = layers[j];
            const auto count = static_cast<uint32_t>(entries.size());
            const uint32_t layer = layerArray + 16 * j;
            const uint32_t casts = Alloc(4 * count), tree = Alloc(8 * count), records = Alloc(324 * count);
            out.layers.push_back(layer);
            out.casts.emplace_back();
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t record = records + 324 * i;
                SetWord(casts + 4 * i, record);
                SetWord(tree + 8 * i, static_cast<uint32_t>(entries[i].firstChild));
                SetWord(tree + 8 * i + 4, static_cast<uint32_t>(entries[i].nextSibling));
                out.casts.back().push_back(record);
                if (!entries[i].named) continue;
                SetWord(names + 12 * name, String(entries[i].name));
                SetWord(names + 12 * name + 4, j);
                SetWord(names + 12 * name + 8, i);
                ++name;
            }
            SetWord(layer, count);
            SetWord(layer + 4, casts);
            SetWord(layer + 8, static_cast<uint32_t>(root));
            SetWord(layer + 12, tree);
        }
        SetWord(out.scene + 36, layerCount);
        SetWord(out.scene + 40, layerArray);
        SetWord(out.scene + 44, nameCount);
        SetWord(out.scene + 48, names);
        return out;
    }

    void NodeAt(uint32_t node, const NodeEntry& entry) {
        const auto count = static_cast<uint32_t>(entry.scenes.size());
        const uint32_t scenes = Alloc(4 * count), names = Alloc(8 * count);
        for (uint32_t i = 0; i < count; ++i) {
            SetWord(scenes + 4 * i, entry.scenes[i].second);
            SetWord(names + 8 * i, String(entry.scenes[i].first));
            SetWord(names + 8 * i + 4, i);
        }
        const auto childCount = static_cast<uint32_t>(entry.children.size());
        const uint32_t children = Alloc(24 * childCount), childNames = Alloc(8 * childCount);
        for (uint32_t k = 0; k < childCount; ++k) {
            SetWord(childNames + 8 * k, String(entry.children[k].first));
            SetWord(childNames + 8 * k + 4, k);
            NodeAt(children + 24 * k, entry.children[k].second);
        }
        SetWord(node, count);
        SetWord(node + 4, scenes);
        SetWord(node + 8, names);
        SetWord(node + 12, childCount);
        SetWord(node + 16, children);
        SetWord(node + 20, childNames);
    }
    uint32_t Node(const NodeEntry& entry) {
        const uint32_t node = Alloc(24);
        NodeAt(node, entry);
        return node;
    }

    // A project file buffer: "NXIF" and "nCPJ" at +32 unless told otherwise.
    uint32_t Buffer(bool magic = true, bool marker = true) {
        const uint32_t buffer = Alloc(64);
        SetWord(buffer, magic ? kProjectFileMagic : 0x12345678);
        SetWord(buffer + kProjectMarkerOffset, marker ? kProjectMarker : 0);
        return buffer;
    }
    // A project instance: +4 -> {+4 buffer}, +8 -> {+0 root node}.
    uint32_t Project(uint32_t root, uint32_t buffer) {
        const uint32_t project = Alloc(32);
        SetWord(project + 4, project + 16);
        SetWord(project + 20, buffer);
        SetWord(project + 8, project + 24);
        SetWord(project + 24, root);
        return project;
    }

private:
    uint32_t next_, end_;
};

} // namespace scene_test
