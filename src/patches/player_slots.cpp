/*
 * Defines the player object table; all slots start free.
 */
#include "patches/player_slots.h"

uint32_t PlayerSlotObjects[4] = {};
