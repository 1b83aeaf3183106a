/*
 * Keeps one snapshot behind a mutex and hands out copies. Because it is replaced whole, a reader
 * never sees entries from two passes mixed.
 */
#include "input/pad_snapshot.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace input {
namespace {

std::mutex SnapshotMutex;
PadSnapshot Snapshot {}; // guarded by SnapshotMutex

} // namespace

PadSnapshot ReadPadSnapshot() {
    std::lock_guard lock(SnapshotMutex);
    return Snapshot;
}

// Reads the flag in place, sparing the copy of the whole snapshot.
bool ReadGamepadActiveFlag() {
    std::lock_guard lock(SnapshotMutex);
    return Snapshot.gamepadActive != 0;
}

void StorePadSnapshot(const PadSnapshot& snapshot) {
    std::lock_guard lock(SnapshotMutex);
    Snapshot = snapshot;
}

void GetUiPadState(uint32_t port, uint8_t out[kPadLevelCount]) {
    const PadSnapshot snapshot = ReadPadSnapshot();
    if (port < kPortCount && snapshot.entries[port].connected) {
        std::memcpy(out, snapshot.entries[port].levels, kPadLevelCount);
        return;
    }
    std::memset(out, 0, kPadLevelCount);
    // Reached for a port above 3 or one without a gamepad. Trigger levels of 90 and 200 on two
    // connected ports merge to 200.
    for (const PadSnapshotEntry& entry : snapshot.entries) {
        if (!entry.connected) continue;
        for (uint32_t i = 0; i < kPadLevelCount; ++i) out[i] = std::max(out[i], entry.levels[i]);
    }
}

} // namespace input
