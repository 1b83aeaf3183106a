#include "runtime/game_image.h"

XbeTlsDirectory* GuestTlsDirectory = nullptr;
GameImage LoadedGameImage;
bool MainEntryPending = false;

void FreeGuestTlsDirectory() {
    delete GuestTlsDirectory;
    GuestTlsDirectory = nullptr;
}
