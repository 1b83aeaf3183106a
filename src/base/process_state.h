// Process-wide flags of the runtime that several subsystems read.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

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

// ------------------------------------------------------------ boot options
// What the command line asks of the game's start (--quickboot, --level,
// --event). Written once by start-up before any guest thread exists, read
// afterwards without a lock by the boot-option patches.
extern bool CommandLineQuickBoot;
extern int32_t CommandLineStartLevel;            // -1 when absent
extern std::vector<int32_t> CommandLineEventIds; // in the order given; may repeat ids
extern bool CommandLinePlayAllEvents;            // --event all

// ------------------------------------------------------------ frame values
// Published once per game frame by the per-frame hook on the game-loop thread,
// before the game's frame routine runs; read from any thread.
extern std::atomic<double> GuestFrameDeltaTime; // the frame's (snapped) frame time, seconds
extern std::atomic<double> GuestFrameTimeTotal; // sum of every GuestFrameDeltaTime so far, never reset
extern std::atomic<int32_t> GuestFrameGameMode; // the game mode word at the frame's start; 0 before the first
