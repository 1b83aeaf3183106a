/*
 * Runs one background thread that builds a presence record from the sources, passes it to a client
 * living on the thread's own stack, and waits for the next round. PresenceMutex guards the stop
 * flag, and PresenceThread being joinable marks the thread as existing.
 */
#include "services/discord_presence.h"

#include <chrono>
#include <thread>

#include "services/discord_ipc.h"

namespace {

std::mutex PresenceMutex;
std::condition_variable PresenceWake;
bool PresenceStop = false; // guarded by PresenceMutex
std::thread PresenceThread;

void DiscordPresenceThread(PresenceSources sources) {
    DiscordIpcClient client(kDiscordApplicationId);
    std::unique_lock lock(PresenceMutex);
    while (!PresenceStop) {
        // Released while sending, since socket calls can block and StopDiscordPresence needs the
        // mutex to set the flag.
        lock.unlock();
        const PresenceRecord record = BuildPresenceRecord(sources.guest(), sources.cutscene(), sources.unixNow());
        client.Update(record);
        client.RunCallbacks();
        lock.lock();
        if (PresenceStop) break;
        sources.wait(lock, PresenceWake, PresenceStop);
    }
    client.Shutdown();
}

} // namespace

void StartDiscordPresence(PresenceSources sources) {
    if (PresenceThread.joinable()) return;
    {
        std::lock_guard lock(PresenceMutex);
        PresenceStop = false;
    }
    PresenceThread = std::thread(&DiscordPresenceThread, std::move(sources));
}

void StopDiscordPresence() {
    if (!PresenceThread.joinable()) return;
    {
        std::lock_guard lock(PresenceMutex);
        PresenceStop = true;
    }
    PresenceWake.notify_all();
    PresenceThread.join();
}
