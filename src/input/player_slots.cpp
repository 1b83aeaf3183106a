/*
 * Holds the player-creation state, which starts with no creation in progress.
 */
#include "input/player_slots.h"

std::atomic<int32_t> PlayerCreateKind {0};
