/*
 * Gives the shared menu flags their idle values, false or -1.
 */
#include "patches/game_menu_flags.h"

bool CoordCentreFlag = false;
bool CoordNudgeFlag = false;
bool ConfirmationSkip = false;
bool MessageTextSkipped = false;
int32_t ShownGameMessage = -1;
int32_t GameMessageResult = -1;
