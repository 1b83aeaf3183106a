// Rich presence as start-up and the exit routines drive it.
#pragma once

// Starts the presence thread once. Called just before the game's entry point
// runs. No presence client in this build yet: nothing starts.
void StartDiscordPresence();

// Asks the presence thread to stop and waits for it. First step of both exit
// routines; does nothing when it never started.
void StopDiscordPresence();
