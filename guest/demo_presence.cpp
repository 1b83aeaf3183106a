#include "guest/demo_presence.h"

#include <bit>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "runtime/guest_memory.h"

namespace demo {

namespace {

// One presence pass is 5 s; a little more makes sure one pass falls inside.
constexpr auto kPresenceHold = std::chrono::milliseconds(6500);

} // namespace

void RunDemoPresence(uint8_t* base) {
    GuestStore<uint32_t>(base, kPresenceMenuRecord, 0);
    GuestStore<uint32_t>(base, kPresenceMenuRecordWord, kPresenceMenuRecord);
    GuestStore<uint32_t>(base, kPresenceCutsceneWord, 0);
    GuestStore<uint8_t>(base, kPresencePauseByte, 0);
    GuestStore<int32_t>(base, kPresenceStageWord, kPresenceStage);
    GuestStore<uint32_t>(base, kTimers, std::bit_cast<uint32_t>(kPresenceStageSeconds));
    GuestStore<uint32_t>(base, kPresenceMissionRecord + 0x20, kPresenceMissionKind);
    GuestStore<uint32_t>(base, kPresenceMissionWord, kPresenceMissionRecord);
    // The stage's row is the table's third: the presence searches from the
    // first. Rows without missions around it.
    for (uint32_t row = 0; row < 59; ++row) {
        const uint32_t at = kPresenceStageTable + row * 80;
        GuestStore<int32_t>(base, at, row == 2 ? kPresenceStage : 9000 + static_cast<int32_t>(row));
        for (uint32_t kind = 0; kind < 3; ++kind)
            GuestStore<uint32_t>(base, at + 0x20 + 12 * kind,
                                 row == 2 && kind == kPresenceMissionKind ? 1u : 0xFFFFFFFFu);
    }
    // The mode last: until now the presence saw the demo's own state.
    GuestStore<int32_t>(base, kGameMode, kPresenceGameMode);
    LogInfo("Demo", "Presence words laid out");
    std::this_thread::sleep_for(kPresenceHold);
}

} // namespace demo
