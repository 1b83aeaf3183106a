#include "runtime/game_image.h"

XbeTlsDirectory* GuestTlsDirectory = nullptr;
bool MainEntryPending = false;
