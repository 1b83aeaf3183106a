#include "base/process_state.h"

uint32_t MainThreadId = 0;
std::atomic<bool> ProcessExiting {false};
std::atomic<bool> GameStarted {false};
uint32_t MpPlayerCount = 2;
