// What the presence reads in the running program: kept apart from the
// thread so the thread's tests link without the game patches.
#include <chrono>
#include <ctime>

#include "patches/cutscene_rate.h"
#include "runtime/guest_memory.h"
#include "services/discord_presence.h"

PresenceSources DefaultPresenceSources() {
    PresenceSources s;
    s.guest = [] { return PresenceGuestView {GuestMemoryBase, GuestMemoryBase ? kGuestMemorySize : 0}; };
    s.cutscene = [] { return CutsceneActive.load(std::memory_order_relaxed); };
    s.unixNow = [] { return static_cast<int64_t>(std::time(nullptr)); };
    s.wait = [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const bool& stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(5'000'000'000);
        wake.wait_until(lock, deadline, [&] { return stop; });
    };
    return s;
}

void StartDiscordPresence() {
    StartDiscordPresence(DefaultPresenceSources());
}
