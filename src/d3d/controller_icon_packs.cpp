/*
 * Picks which set of replacement button icons suits the player's setting and last used gamepad,
 * and looks up single icons in a pack by texture hash. The two steps are independent: the choice
 * gives only a pack number, and the lookup works on the bytes it is handed. Table and image ranges
 * are checked against the pack before anything is read through them.
 */
#include "d3d/controller_icon_packs.h"

#include <cstring>

#include "input/input_state.h"

namespace {

constexpr uint32_t kEntryImageOffset = 8;
constexpr uint32_t kEntryImageSize = 12;

// Copies through memcpy because an offset taken from the pack need not be aligned for T. It checks
// no bounds, so the caller must have shown that the bytes lie inside.
template <typename T>
T Read(std::span<const uint8_t> bytes, uint64_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

ControllerIconPackChoice ChooseControllerIconPack(EControllerIcons setting, uint32_t lastGamepadKind) {
    switch (setting) {
    case EControllerIcons::Xbox: return ControllerIconPackChoice::None;
    case EControllerIcons::Auto:
        if (lastGamepadKind == input::kInputDeviceOtherGamepad || lastGamepadKind == input::kInputDeviceXboxGamepad)
            return ControllerIconPackChoice::None;
        return lastGamepadKind == input::kInputDevicePlayStationGamepad ? ControllerIconPackChoice::PlayStation2
                                                                        : ControllerIconPackChoice::Gamecube;
    case EControllerIcons::PlayStation2: return ControllerIconPackChoice::PlayStation2;
    case EControllerIcons::Gamecube: return ControllerIconPackChoice::Gamecube;
    }
    return ControllerIconPackChoice::Gamecube;
}

std::optional<std::span<const uint8_t>> FindControllerIcon(std::span<const uint8_t> pack, uint64_t hash) {
    if (pack.size() < kControllerIconPackHeaderSize) return std::nullopt;
    const uint64_t table = Read<uint32_t>(pack, 0);
    const uint64_t count = Read<uint32_t>(pack, 4);
    // Dividing the space left gives the number of whole entries that fit: 56 bytes with the table
    // at 8 hold (56 - 8) / 24 = 2.
    if (table > pack.size() || count > (pack.size() - table) / kControllerIconEntrySize) return std::nullopt;

    uint64_t low = 0, high = count;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        const uint64_t entry = table + middle * kControllerIconEntrySize;
        const uint64_t entryHash = Read<uint64_t>(pack, entry);
        if (entryHash < hash) {
            low = middle + 1;
        } else if (entryHash > hash) {
            high = middle;
        } else {
            const uint64_t offset = Read<uint32_t>(pack, entry + kEntryImageOffset);
            const uint64_t size = Read<uint32_t>(pack, entry + kEntryImageSize);
            if (offset > pack.size() || size > pack.size() - offset) return std::span<const uint8_t> {};
            return pack.subspan(offset, size);
        }
    }
    return std::nullopt;
}
