#include "install/installer.h"

#include "base/log.h"

namespace InstallerWizard {

bool Run(const std::filesystem::path&) {
    LogWarning("InstallerWizard::Run",
               "No installer in this build: game files must be placed in the game folder by hand.");
    return true;
}

void Init() {
}

void Draw(X86Context*) {
}

} // namespace InstallerWizard
