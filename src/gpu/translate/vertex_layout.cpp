/*
 * Turns an Xbox vertex description into host vertex elements plus one record per stream that says
 * how its attributes are rewritten. GetVertexDeclaration decodes the handle, hashes the slots and
 * looks the layout up in a locked process-wide map; on a miss BuildVertexLayout sorts the slots by
 * stream and offset and passes each one that holds data to ConvertVertexAttributeType. That order
 * matters, because the conversion step only compares a slot with the last stream record opened and
 * packs the host offsets as it goes.
 */
#include "gpu/translate/vertex_layout.h"

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using namespace vertex_element_type;

// clang-format off
constexpr XboxVertexTypeInfo kXboxVertexTypes[] = {
    // Xbox type, element type, source size, host size, converts
    {0x12, kFloat1,   4,  4,  false}, // one float
    {0x22, kFloat2,   8,  8,  false}, // two floats
    {0x32, kFloat3,   12, 12, false}, // three floats
    {0x42, kFloat4,   16, 16, false}, // four floats
    {0x40, kD3dColor, 4,  4,  false}, // colour, four bytes
    {0x11, kShort2N,  2,  4,  true},  // one normalised short
    {0x21, kShort2N,  4,  4,  false}, // two normalised shorts
    {0x31, kShort4N,  6,  8,  true},  // three normalised shorts
    {0x41, kShort4N,  8,  8,  false}, // four normalised shorts
    {0x15, kShort2,   2,  4,  true},  // one short
    {0x25, kShort2,   4,  4,  false}, // two shorts
    {0x35, kShort4,   6,  8,  true},  // three shorts
    {0x45, kShort4,   8,  8,  false}, // four shorts
    {0x14, kUByte4N,  1,  4,  true},  // one normalised byte
    {0x24, kUByte4N,  2,  4,  true},  // two normalised bytes
    {0x34, kUByte4N,  3,  4,  true},  // three normalised bytes
    {0x44, kUByte4N,  4,  4,  false}, // four normalised bytes
    {0x16, kFloat3,   4,  12, true},  // packed normal, one 32-bit word
    {0x72, kFloat4,   12, 16, true},  // three floats read as a homogeneous four
};

// Indexed by usage code, so the order must follow the Direct3D 9 codes, including 8, 9, 12 and 13,
// which have no constant in vertex_usage.
constexpr std::array<const char*, vertex_usage::kCount> kUsageNames = {
    "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE", "TEXCOORD", "TANGENT",
    "BINORMAL", "TESSFACTOR", "POSITIONT", "COLOR", "FOG", "DEPTH", "SAMPLE"};

// Fixed-function usage and index of each attribute slot.
constexpr std::array<std::array<uint8_t, 2>, kVertexAttributeSlotCount> kFixedFunctionUsages = {{
    {vertex_usage::kPosition, 0}, {vertex_usage::kBlendWeight, 0}, {vertex_usage::kNormal, 0},
    {vertex_usage::kColor, 0}, {vertex_usage::kColor, 1}, {vertex_usage::kFog, 0}, {vertex_usage::kPointSize, 0},
    {vertex_usage::kColor, 2}, {vertex_usage::kColor, 3},
    {vertex_usage::kTexCoord, 0}, {vertex_usage::kTexCoord, 1}, {vertex_usage::kTexCoord, 2},
    {vertex_usage::kTexCoord, 3}, {vertex_usage::kTexCoord, 4}, {vertex_usage::kTexCoord, 5},
    {vertex_usage::kTexCoord, 6}}};
// clang-format on

// Streams the draw entries bind; slots on other streams produce no element.
constexpr uint32_t kVertexStreams = 16;

// The layouts made so far; the map is emptied at exit, the layouts stay.
struct LayoutCache {
    std::mutex lock;
    absl::flat_hash_map<uint64_t, VertexLayout*> layouts;
};

LayoutCache& Cache() {
    static LayoutCache cache;
    return cache;
}

} // namespace

const char* VertexUsageName(uint8_t usage) {
    return usage < kUsageNames.size() ? kUsageNames[usage] : "UNKNOWN";
}

const XboxVertexTypeInfo* FindXboxVertexType(uint32_t xboxType) {
    for (const XboxVertexTypeInfo& info : kXboxVertexTypes) {
        if (info.xboxType == xboxType) return &info;
    }
    return nullptr;
}

uint32_t VertexElementCount(const VertexElement* elements) {
    // Either end mark stops the count and there is no other bound, so the list must be closed the
    // way BuildVertexLayout closes it.
    uint32_t count = 0;
    while (elements[count].stream != kVertexElementEndStream && elements[count].type != kVertexElementEndType) ++count;
    return count;
}

bool ConvertVertexAttributeType(uint32_t slotNumber, const VertexAttributeSlot& slot, bool fixedFunction,
                                VertexLayout* layout, uint32_t* elementCount) {
    const XboxVertexTypeInfo* info = FindXboxVertexType(slot.type);
    // Tested before anything is written, so a refused slot leaves the layout and the count
    // unchanged and takes no room in the host vertex.
    if (!info || slot.stream >= kVertexStreams) return false;
    // Looking at the last record is enough only because slots arrive sorted by stream; unsorted
    // slots could open two records for one stream.
    if (layout->streamCount == 0 || layout->streams[layout->streamCount - 1].stream != slot.stream) {
        VertexStreamLayout& opened = layout->streams[layout->streamCount++];
        opened.flags = 0;
        opened.stream = static_cast<uint16_t>(slot.stream);
        // The guest offset of the stream's first attribute starts the running host offset; later
        // attributes are placed by host sizes alone, not by their own slot offsets.
        opened.hostOffset = static_cast<uint16_t>(slot.offset);
        opened.elementCount = 0;
    }
    VertexStreamLayout& record = layout->streams[layout->streamCount - 1];
    VertexConversionEntry& entry = record.conversions[record.elementCount++];
    entry.xboxType = info->xboxType;
    entry.sourceSize = info->sourceSize;
    entry.elementType = info->elementType;
    entry.hostSize = info->hostSize;
    // One converting attribute marks the whole stream, while the entries of its other attributes
    // still record their equal source and host sizes.
    if (info->converts) record.flags |= kVertexStreamNeedsConversion;

    VertexElement& element = layout->elementStorage[(*elementCount)++];
    element.stream = record.stream;
    element.offset = record.hostOffset;
    element.type = info->elementType;
    element.method = 0;
    // Slot 9 becomes TEXCOORD 0 in the fixed-function form but TEXCOORD 9 in the program form.
    if (fixedFunction) {
        element.usage = kFixedFunctionUsages[slotNumber][0];
        element.usageIndex = kFixedFunctionUsages[slotNumber][1];
    } else {
        element.usage = vertex_usage::kTexCoord;
        element.usageIndex = static_cast<uint8_t>(slotNumber);
    }
    // Three floats at offset 0 followed by one normalised short (0x11) give element offsets 0 and
    // 12 and end at 16, since the short grows from 2 bytes to 4.
    record.hostOffset = static_cast<uint16_t>(record.hostOffset + info->hostSize);
    return true;
}

void BuildVertexLayout(const XboxVertexFormat& format, bool fixedFunction, VertexLayout* layout) {
    // ConvertVertexAttributeType counts up from the zero streamCount, and slots that produce no
    // element must read 0 in `present`.
    std::memset(static_cast<void*>(layout), 0, sizeof *layout);
    // Points into the layout itself, so a plain copy of the struct would still refer to the
    // storage of the one it was copied from.
    layout->elements = layout->elementStorage;
    std::array<uint32_t, kVertexAttributeSlotCount> order;
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so slots that share a stream and an offset keep their slot order and the same
    // description gives the same layout.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const VertexAttributeSlot &x = format.slots[a], &y = format.slots[b];
        return x.stream != y.stream ? x.stream < y.stream : x.offset < y.offset;
    });
    uint32_t count = 0;
    for (uint32_t slot : order) {
        if (format.slots[slot].type <= kXboxVertexTypeNone) continue;
        if (ConvertVertexAttributeType(slot, format.slots[slot], fixedFunction, layout, &count))
            layout->present[slot] = 1;
    }
    // `count` is at most the number of slots, and elementStorage has one place more for this end
    // element, which the sort below leaves out of its range.
    layout->elementStorage[count] = kVertexElementEnd;
    std::stable_sort(layout->elementStorage, layout->elementStorage + count,
                     [](const VertexElement& a, const VertexElement& b) {
                         if (a.stream != b.stream) return a.stream < b.stream;
                         if (a.method != b.method) return a.method < b.method;
                         return a.offset < b.offset;
                     });
}

VertexLayout* GetVertexDeclaration(uint32_t handle, bool fixedFunction) {
    LayoutCache& cache = Cache();
    // The description is the caller's own (an FVF decodes into this buffer),
    // so only the map needs the lock.
    XboxVertexFormat fvf;
    const XboxVertexFormat* format = DecodeVertexFormat(handle, &fvf);
    if (!format) {
        // Zeroed slots have type 0, which BuildVertexLayout skips as no data, so the layout holds
        // just the end element.
        std::memset(&fvf, 0, sizeof fvf);
        format = &fvf;
    }
    // Hashes the decoded slots and not the handle, so different handles with equal slots share one
    // layout per form.
    const uint64_t key = XXH3_64bits(format->slots, sizeof format->slots) ^ (fixedFunction ? 0 : 1);
    // Held through the build as well, so a second thread asking for the same key waits and gets
    // the finished layout.
    std::lock_guard lock(cache.lock);
    // A new key inserts a null pointer that is filled in below. The reference stays valid because
    // nothing else is inserted into the map while the lock is held.
    VertexLayout*& layout = cache.layouts[key];
    if (!layout) {
        layout = new VertexLayout;
        BuildVertexLayout(*format, fixedFunction, layout);
        // Set after the build, which zeroes the whole layout, key included.
        layout->key = key;
    }
    return layout;
}
