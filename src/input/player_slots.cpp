#include "input/player_slots.h"

uint32_t PlayerSlotObjects[kPlayerSlotCount] = {};
bool PlayerCreateFlag[2] = {};
std::atomic<int32_t> PlayerCreateKind {0};
