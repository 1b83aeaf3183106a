// Fills heap blocks with content that depends on a seed and checks it later,
// at memcpy speed, for the heap model tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline const uint8_t* BlockPattern(uint32_t seed, size_t n) {
    constexpr size_t kOffsets = 1 << 16;
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> p((1 << 20) + kOffsets);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + (i >> 16));
        return p;
    }();
    size_t offset = (seed * 2654435761u) % kOffsets;
    return n + offset <= pattern.size() ? pattern.data() + offset : nullptr;
}

inline void FillBlock(uint8_t* p, size_t n, uint32_t seed) {
    std::memcpy(p, BlockPattern(seed, n), n);
}

inline bool BlockHolds(const uint8_t* p, size_t n, uint32_t seed) {
    return std::memcmp(p, BlockPattern(seed, n), n) == 0;
}
