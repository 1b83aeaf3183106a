// Process-wide flags of the runtime that several subsystems read.
#pragma once

#include <atomic>
#include <cstdint>

// Host thread id of the thread that ran static initialisation (the main
// thread). Set by the main unit's first static initialiser.
extern uint32_t MainThreadId;

// Set (by exchange) when the process has begun to end through
// ShutdownAndExit or RestartProcess; the sound mixer then outputs silence.
extern std::atomic<bool> ProcessExiting;

// Set once when the game's main routine starts (GameMainHook), never
// cleared. Read from any thread (setting callbacks, UI, input).
extern std::atomic<bool> GameStarted;

// Number of players of extended multiplayer (2 to 4). Written once by start-up
// before any guest thread exists, read afterwards without a lock.
extern uint32_t MpPlayerCount;
