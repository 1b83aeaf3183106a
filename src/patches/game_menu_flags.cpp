#include "patches/game_menu_flags.h"

bool CoordCentreFlag = false;
