#include "runtime/game_image.h"

XbeTlsDirectory* GuestTlsDirectory = nullptr;
GameImage LoadedGameImage;
bool MainEntryPending = false;

namespace {
// The copy lives in static storage: the exit routines drop the pointer while
// guest threads may still be starting and reading it, and a freed copy would
// be read after its release.
XbeTlsDirectory gTlsDirectoryCopy;
} // namespace

void SetGuestTlsDirectory(const XbeTlsDirectory& directory) {
    gTlsDirectoryCopy = directory;
    __atomic_store_n(&GuestTlsDirectory, &gTlsDirectoryCopy, __ATOMIC_RELEASE);
}

void FreeGuestTlsDirectory() {
    __atomic_store_n(&GuestTlsDirectory, nullptr, __ATOMIC_RELEASE);
}

const XbeTlsDirectory* CurrentGuestTlsDirectory() {
    return __atomic_load_n(&GuestTlsDirectory, __ATOMIC_ACQUIRE);
}
