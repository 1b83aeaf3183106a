// Rich presence: while the game runs, a thread tells the local chat
// application (over its IPC socket, services/discord_ipc.h) what the player
// is doing, every 5 seconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "services/presence_record.h"

// The chat application's id of this program, whose image assets the stage
// keys name. A placeholder: no application is registered yet.
inline constexpr const char* kDiscordApplicationId = "1000000000000000001";

// What the presence thread reads and how it waits; the defaults read the
// real guest memory, CutsceneActive and the system clock and wait 5 s on the
// steady clock. Tests replace them.
struct PresenceSources {
    std::function<PresenceGuestView()> guest;
    std::function<bool()> cutscene;
    std::function<int64_t()> unixNow;
    // Waits under `lock` until 5 s have passed or `stop` is set (checked
    // after every wake-up); called with the presence mutex held.
    std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const bool& stop)> wait;
};

// The defaults described above.
PresenceSources DefaultPresenceSources();

// Starts the presence thread once; does nothing while one exists. Called
// by start-up once the UI font is loaded, on the main thread.
void StartDiscordPresence();
// The same with other sources (tests).
void StartDiscordPresence(PresenceSources sources);

// Sets the stop flag, wakes the thread, joins it (it sends the close frame
// on its way out); does nothing when no thread exists. First step of both
// exit routines; never on the presence thread.
void StopDiscordPresence();
