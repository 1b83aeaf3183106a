// The installer's file dialog: zenity's argument vector and answers, a fake
// zenity on PATH (started without a shell, its output taken as it is), one
// that cannot start, and GTK's chooser without a display.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "install/file_dialog.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Outcome = FileDialogResult::Outcome;

// The bar parts the filter's label from its patterns, and a space parts the patterns. The brackets
// accept either letter case, so GAME.ISO is offered too. The whole filter is one argument, spaces
// included, with no quoting added.
TEST(FileDialog, ZenityIsAskedForOneFileWithTheGameSourceFilter) {
    EXPECT_EQ(ZenityArguments(),
              (std::vector<std::string> {"--file-selection", "--file-filter=Xbox ISO or default.xbe | "
                                                             "*.[iI][sS][oO] *.[xX][bB][eE]"}));
}

// Code 0 counts as a choice only if a path was printed, and code 1 is a cancel. Any other code is
// a failure told by the error output or, if that is empty, by a text made from the code.
TEST(FileDialog, ZenitysExitCodeAndOutputMakeTheAnswer) {
    struct Case {
        int exitCode;
        const char* output;
        const char* errors;
        Outcome outcome;
        const char* text; // the path or the error
    };
    // Error output beside a chosen path is ignored, and the newline that ends the output is not
    // part of the path.
    const Case cases[] = {
        {0, "/discs/my game.iso\n", "Gtk-Message: no transient parent\n", Outcome::Chosen, "/discs/my game.iso"},
        {0, "", "", Outcome::Cancelled, ""},
        {1, "", "", Outcome::Cancelled, ""},
        {5, "", "cannot open display: :99\n", Outcome::Failed, "cannot open display: :99"},
        {2, "", "", Outcome::Failed, "The file dialog ended with code 2."},
        {-1, "", "", Outcome::Failed, "The file dialog ended without an answer."},
    };
    for (const Case& c : cases) {
        os::ProgramOutput run;
        run.exitCode = c.exitCode;
        run.output = c.output;
        run.errors = c.errors;
        const FileDialogResult result = InterpretZenityRun(run);
        EXPECT_EQ(result.outcome, c.outcome) << c.exitCode << c.output;
        // A cancelled run is compared by its path, which must be empty.
        EXPECT_EQ(c.outcome == Outcome::Failed ? result.error : result.path, c.text);
    }
}

class FakeZenityTest : public testing::Test {
protected:
    // A "zenity" in a folder of its own that is all of PATH.
    void Write(const std::string& script, mode_t mode = 0755) {
        // The temporary stream closes the file at the end of its statement. Linux refuses to
        // execute a file that is still open for writing, so this must happen before the dialog is
        // opened.
        const fs::path file = dir.path() / "zenity";
        std::ofstream(file) << script;
        // A newly created file has no execute permission, and without it the script is not taken
        // for a program.
        chmod(file.c_str(), mode);
    }

    // Must be declared before the PATH member, whose initialiser uses this folder; members are
    // also destroyed in reverse order.
    TempDir dir;
    // No other program can be found by name, so the scripts give /bin/sh in full and use only what
    // the shell has built in.
    ScopedEnv path {"PATH", dir.path().c_str()};
    // GTK's chooser must never open a window here.
    ScopedEnv noDisplay {"DISPLAY", ""};
    // GTK can also connect through Wayland, so clearing DISPLAY alone would not be enough.
    ScopedEnv noWayland {"WAYLAND_DISPLAY", ""};
};

TEST_F(FakeZenityTest, ItsArgumentsArriveAsGivenAndItsPathComesBackAsPrinted) {
    const std::string odd = "/discs/a b; rm -rf x $(id) `id` 'q\"/game.ISO";
    // The script writes one argument a line. The '"'"' sequence closes the single quotes, adds a
    // quoted apostrophe and opens them again, so the shell prints the path without expanding
    // $(id).
    Write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir.path() / "args").string() +
          "\"\nprintf '%s\\n' '" + std::string("/discs/a b; rm -rf x $(id) `id` ") + "'\"'\"'q\"/game.ISO'\n");
    const FileDialogResult result = OpenGameSourceDialog();
    ASSERT_EQ(result.outcome, Outcome::Chosen) << result.error;
    EXPECT_EQ(result.path, odd);
    // Two lines mean two arguments: a filter split at its spaces would give more.
    EXPECT_EQ(ReadFileText(dir.path() / "args"),
              "--file-selection\n--file-filter=Xbox ISO or default.xbe | *.[iI][sS][oO] *.[xX][bB][eE]\n");
}

TEST_F(FakeZenityTest, ACancelAndAFailureAreTold) {
    Write("#!/bin/sh\nexit 1\n");
    EXPECT_EQ(OpenGameSourceDialog().outcome, Outcome::Cancelled);
    Write("#!/bin/sh\necho 'zenity: no file chooser here' >&2\nexit 255\n");
    const FileDialogResult failed = OpenGameSourceDialog();
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, "zenity: no file chooser here");
}

TEST_F(FakeZenityTest, OneThatCannotStartGivesATextAndNoHang) {
    // The file exists and is executable, so the search of PATH finds it, but starting it fails
    // because its interpreter is absent.
    Write("#!/nonexistent/interpreter\n");
    const FileDialogResult result = OpenGameSourceDialog();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_NE(result.error.find("The file dialog could not be opened: "), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("zenity cannot be started"), std::string::npos) << result.error;
}

TEST_F(FakeZenityTest, WithoutZenityGtksChooserNeedsADisplay) {
    Write("#!/bin/sh\nexit 0\n", 0644); // not executable: not a program on PATH
    const FileDialogResult result = OpenGameSourceDialog();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // Had the script run, its exit code 0 without output would have been a cancel, so this error
    // shows that the GTK path was taken.
    EXPECT_EQ(result.error, "The file dialog could not be opened: GTK cannot reach the display.");
}

} // namespace
