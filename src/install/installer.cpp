/*
 * Gives a build without an installer the wizard's functions: Run logs a warning and returns true,
 * and Install registers an Init and Draw that do nothing.
 */
#include "install/installer.h"

#include "base/log.h"
#include "ui/ui_frame.h"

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

void InstallerWizard::Install() {
    SetUiComponent(UiComponentSlot::InstallerWizard, &Init, &Draw);
}
