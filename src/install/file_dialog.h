// The installer's file-open dialog for a game source: zenity when it is on
// PATH (started by argument vector, never through a shell), otherwise GTK 3's
// file chooser in this process. One filter, "Xbox ISO or default.xbe", shows
// files ending in .iso or .xbe in any letter case.
//
// What the dialog answers is the player's choice and is treated as outside
// input by its users: the wizard checks the file before it opens it.
#pragma once

#include <string>
#include <vector>

#include "os/os.h"

// The filter's name and the patterns of its files.
inline constexpr const char* kGameSourceFilterName = "Xbox ISO or default.xbe";
inline constexpr const char* kGameSourcePatterns[] = {"*.[iI][sS][oO]", "*.[xX][bB][eE]"};

struct FileDialogResult {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    std::string path;  // the chosen file, UTF-8 (Chosen)
    std::string error; // why no dialog could be shown or what it reported (Failed)
};

// Shows the dialog and waits until the player chooses a file or cancels;
// Failed, with a text for the player, when no dialog can be shown (zenity
// that does not start or fails, GTK without a display). Modal: the calling
// thread waits. Main thread (GTK's chooser belongs to it).
FileDialogResult OpenGameSourceDialog();

// The argument vector zenity is started with (after its own name).
std::vector<std::string> ZenityArguments();

// What a finished zenity run means: exit code 0 with the path on its
// standard output (one line; an empty one counts as a cancel), 1 a cancel,
// anything else a failure with its standard error (or the exit code when
// that is empty) as the text.
FileDialogResult InterpretZenityRun(const os::ProgramOutput& run);

// Test seam: a dialog that answers in place of the real ones (null: the real
// ones again). Main thread, while no dialog is open.
using FileDialogRunner = FileDialogResult (*)();
void SetFileDialogForTesting(FileDialogRunner runner);
