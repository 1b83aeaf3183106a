#include "services/discord_presence.h"

void StartDiscordPresence() {
}

void StopDiscordPresence() {
}
