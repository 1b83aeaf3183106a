// The case-insensitive name lookup replaces the game's own at every search
// for a named entry; it must cost little more than a plain walk. Subject:
// FindNamedEntryNoCase through its guest entry on an owner's list of 4,096
// nodes whose names share a 12-character prefix, the searched name (in
// other case) at the last node. Baseline: a plain case-sensitive walk of the
// same list comparing the same bytes. Target: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "patches/stage_fixes.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kOwner = 0x00C00000;
constexpr uint32_t kNodes = kOwner + 0x100;
constexpr uint32_t kNodeSize = 32;
constexpr uint32_t kNodeCount = kNamedEntryNodeLimit;
constexpr uint32_t kQuery = 0x00BF0000;
constexpr uint32_t kExact = 0x00BF0100;
constexpr uint32_t kStack = 0x00BE0000;
constexpr int64_t kRounds = 40;

// The baseline: the game's kind of walk, a byte compare up to the
// terminator, no folding.
[[gnu::noinline]] uint32_t PlainFind(const uint8_t* base, uint32_t head, const char* name) {
    uint32_t node;
    std::memcpy(&node, base + head, 4);
    while (node != head) {
        const char* candidate = reinterpret_cast<const char*>(base + node + 8);
        uint32_t i = 0;
        while (candidate[i] == name[i] && name[i] != 0) ++i;
        if (candidate[i] == name[i]) return node - 8;
        std::memcpy(&node, base + node, 4);
    }
    return 0;
}

double Chunk(bool subject) {
    uint8_t* base = GuestMemoryBase;
    uint32_t found = 0;
    const double s = Seconds([&] {
        if (subject) {
            X86Context ctx {};
            ctx.esp = kStack - 12;
            GuestStore<uint32_t>(base, ctx.esp + 4, kOwner);
            GuestStore<uint32_t>(base, ctx.esp + 8, kQuery);
            FindNamedEntryNoCase(ctx, base);
            found = ctx.eax;
        } else {
            found = PlainFind(base, kOwner + 8, reinterpret_cast<const char*>(base + kExact));
        }
    });
    if (found != kNodes + kNodeSize * (kNodeCount - 1) - 8) std::abort();
    return s;
}

void Lookup(benchmark::State& state) {
    CompareInChunks(
        state, kNodeCount, "no_case", [] { return Chunk(true); }, "plain", [] { return Chunk(false); });
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    uint8_t* base = GuestMemoryBase;
    GuestStore<uint32_t>(base, kOwner + 8, kNodes);
    for (uint32_t i = 0; i < kNodeCount; ++i) {
        const uint32_t node = kNodes + kNodeSize * i;
        GuestStore<uint32_t>(base, node, i + 1 < kNodeCount ? node + kNodeSize : kOwner + 8);
        std::snprintf(reinterpret_cast<char*>(base + node + 8), 24, "stage_object_%04u", i);
    }
    std::snprintf(reinterpret_cast<char*>(base + kQuery), 24, "STAGE_OBJECT_%04u", kNodeCount - 1);
    std::snprintf(reinterpret_cast<char*>(base + kExact), 24, "stage_object_%04u", kNodeCount - 1);
    InChunks(benchmark::RegisterBenchmark("FindNamedEntryNoCase/no_case_vs_plain", Lookup), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
