// The installer wizard as start-up and the UI frame call it (the install
// engine is install_engine.h).
#pragma once

#include <filesystem>

struct X86Context;

namespace InstallerWizard {

// Runs the first-run wizard on the main thread until the player installs the
// game or leaves; false when the player left without installing. Needs video
// and the guest heaps. This build has no wizard yet: the call says so in the
// log and returns true (the player did not choose to leave), so start-up goes
// on to report the missing game files.
bool Run(const std::filesystem::path& path);

// Loads the wizard's textures and fonts; called by ImGuiInitForVideo before
// OptionsMenu::Init. The wizard's pages come with the installer: nothing to
// load yet.
void Init();

// Draws the wizard's current page into the current UI frame while the wizard
// runs; nothing to draw yet. `context` may be null. The UI-frame thread.
void Draw(X86Context* context);

} // namespace InstallerWizard

namespace InstallerWizard {
// Installs the wizard in its UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void Install();
} // namespace InstallerWizard
