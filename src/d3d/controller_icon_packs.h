// Controller-icon packs: replacement images for the game's button icons,
// keyed by the XXH3-64 of the game texture level they replace. A pack is
// little-endian: the entry table's offset (u32) and entry count (u32), then
// entries of 24 bytes sorted by hash {u64 hash, u32 image offset, u32 image
// size, u32 width, u32 height}; offsets count from the pack's start and the
// images are PNG files. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "locale/option_enums.h"

constexpr uint32_t kControllerIconEntrySize = 24;
constexpr uint32_t kControllerIconPackHeaderSize = 8;

// Which pack replaces icons: pack 0 holds the "Gamecube" icons, pack 1 the
// "PlayStation2" ones.
enum class ControllerIconPackChoice : int8_t {
    None = -1,
    Gamecube = 0,
    PlayStation2 = 1,
};

// The pack for the `ControllerIcons` setting and the kind of the gamepad made
// active last (0 unknown, 3 Xbox-style, 4 PlayStation-style): "Xbox" none;
// "Auto" none for 0 and 3, PlayStation2 for 4, Gamecube for other kinds;
// "PlayStation2" PlayStation2; "Gamecube" and any other value Gamecube.
ControllerIconPackChoice ChooseControllerIconPack(EControllerIcons setting, uint32_t lastGamepadKind);

// The image of the entry whose hash is `hash`, found by binary search.
// Nothing when no entry has the hash, or when the entry table does not lie
// inside the pack (a damaged pack replaces nothing). An entry whose image
// does not lie inside the pack is found with an empty image, which no image
// decoder accepts. Never reads outside `pack`.
std::optional<std::span<const uint8_t>> FindControllerIcon(std::span<const uint8_t> pack, uint64_t hash);
