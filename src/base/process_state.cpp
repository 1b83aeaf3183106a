/*
 * Defines the process-wide values as they stand before start-up writes them: two players, start
 * level -1, no event ids, frame values zero.
 */
#include "base/process_state.h"

uint32_t MainThreadId = 0;
std::atomic<bool> ProcessExiting {false};
std::atomic<bool> GameStarted {false};
uint32_t MpPlayerCount = 2;

bool CommandLineQuickBoot = false;
int32_t CommandLineStartLevel = -1;
std::vector<int32_t> CommandLineEventIds;
bool CommandLinePlayAllEvents = false;

std::atomic<double> GuestFrameDeltaTime {0.0};
std::atomic<double> GuestFrameTimeTotal {0.0};
std::atomic<int32_t> GuestFrameGameMode {0};
