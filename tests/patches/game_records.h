// What the patch tests share: guest memory with the heaps, contexts of
// several guest threads on stacks of their own, calls of patch entries as a
// translated call site makes them, and builders that lay out the game's
// records (frames, the pointer stack, cameras, the story-event table) in
// scratch guest memory.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/x86_context.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"

namespace patch_test {

constexpr uint32_t kStackTop = 0x00F00000; // thread 0's; each further thread 64 KiB lower
constexpr uint32_t kStackSpacing = 0x10000;
constexpr uint32_t kThreadBlocks = 0x00D00000; // thread t's thread block: + 0x1000 * t
constexpr uint32_t kScratch = 0x00E00000;      // records of the tests
constexpr uint32_t kEaxMarker = 0xEAEAEAEA;

// A context of guest thread `thread`: its own stack and thread block.
inline X86Context ThreadContext(uint32_t thread) {
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop - kStackSpacing * thread;
    ctx.fsBase = kThreadBlocks + 0x1000 * thread;
    return ctx;
}

// A guest call of `entry` on `ctx`, as a translated call site makes it: the
// arguments pushed below esp, then the return slot; eax a marker unless
// given. Returns the esp at the call (the return slot), so the entry's stack
// effect is ctx.esp - the result.
inline uint32_t Call(GuestFunction* entry, X86Context& ctx, std::initializer_list<uint32_t> args, uint32_t ecx = 0,
                     uint32_t eax = kEaxMarker) {
    uint32_t esp = ctx.esp;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) {
        esp -= 4;
        GuestStore<uint32_t>(GuestMemoryBase, esp, *it);
    }
    esp -= 4;
    ctx.esp = esp;
    ctx.ecx = ecx;
    ctx.eax = eax;
    entry(ctx, GuestMemoryBase);
    return esp;
}

inline uint32_t Word(uint32_t address) {
    return GuestLoad<uint32_t>(GuestMemoryBase, address);
}
inline void SetWord(uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(GuestMemoryBase, address, value);
}
inline float Float(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
inline void SetFloat(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
// A float's bits, as a stack argument carries it.
inline uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
inline uint8_t Byte(uint32_t address) {
    return GuestLoad<uint8_t>(GuestMemoryBase, address);
}
inline void Zero(uint32_t address, uint32_t size) {
    std::memset(GuestMemoryBase + address, 0, size);
}

// ------------------------------------------------------------ frames (A)

constexpr uint32_t kFrameSize = 0xA4;

// A frame at `address` whose root is `root` (itself for a root), with the
// flag byte given.
inline void MakeFrame(uint32_t address, uint32_t root, uint8_t flags = 0) {
    Zero(address, kFrameSize);
    GuestStore<uint8_t>(GuestMemoryBase, address + 3, flags);
    SetWord(address + 0xA0, root);
}

// An empty list at `head` (both words point to it).
inline void MakeEmptyList(uint32_t head) {
    SetWord(head, head);
    SetWord(head + 4, head);
}

// The nodes of the list at `head`, from the head on (at most 64).
inline std::vector<uint32_t> ListNodes(uint32_t head) {
    std::vector<uint32_t> nodes;
    for (uint32_t n = Word(head); n != head && nodes.size() < 64; n = Word(n)) nodes.push_back(n);
    return nodes;
}

// -------------------------------------------------- the pointer stack (B)

// The stack object at `object` with entries from `entries`, `count` of them.
inline void MakePointerStack(uint32_t object, uint32_t entries, uint32_t count) {
    Zero(object, 12);
    SetWord(object + 4, entries);
    SetWord(object + 8, entries + 4 * count);
    for (uint32_t i = 0; i < count; ++i) SetWord(entries + 4 * i, 0x5C000000 + i);
}

// ------------------------------------------------------ story events (6.102)

// Lays story-event records into the game's table: one record per Put, the
// records from `recordArea` on.
class StoryTable {
public:
    StoryTable(uint32_t table, uint32_t rows, uint32_t rowSize, uint32_t recordArea)
        : table_(table), rows_(rows), rowSize_(rowSize), next_(recordArea) {
        Zero(table_, rows_ * rowSize_);
    }
    // A record {id, parameter} in row `row`, slot `slot` (0-13).
    void Put(uint32_t row, uint32_t slot, uint32_t id, uint32_t parameter) {
        SetWord(next_, id);
        SetWord(next_ + 4, parameter);
        SetWord(table_ + row * rowSize_ + 4 * slot, next_);
        next_ += 8;
    }
    // A word of a row past its record pointers (other game data).
    void PutOther(uint32_t row, uint32_t word, uint32_t value) { SetWord(table_ + row * rowSize_ + 4 * word, value); }

private:
    uint32_t table_, rows_, rowSize_, next_;
};

} // namespace patch_test
