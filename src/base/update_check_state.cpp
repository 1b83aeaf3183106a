#include "base/update_check_state.h"

#include "base/log.h"
#include "base/release_host.h"
#include "os/os.h"

std::atomic<uint32_t> UpdateCheckResult {kUpdateCheckNoResult};
std::atomic<bool> UpdateCheckDone {false};

void OpenReleasePage() {
    const std::string url = ReleasePageUrl();
    if (!IsReleasePageUrl(url)) {
        LogError("OpenReleasePage", "The release page's address has an unexpected form: nothing is opened.");
        return;
    }
    // The opener's result is not the player's business: the program ends
    // right after the prompt either way.
    if (!os::OpenUrl(url)) LogError("OpenReleasePage", "The release page could not be handed to the desktop.");
}
