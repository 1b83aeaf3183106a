/*
 * Asks the player for a game source and reduces every way of asking to one FileDialogResult.
 * OpenGameSourceDialog picks the way; the zenity route builds its arguments and interprets the
 * finished run in functions that start nothing themselves, so each can be tested alone. A
 * default-constructed result means cancelled, which is why paths without a choice or an error
 * return it untouched.
 */
#include "install/file_dialog.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include "base/error.h"

namespace {

constexpr const char* kZenity = "zenity";
constexpr int kZenityChosen = 0;
constexpr int kZenityCancelled = 1;

FileDialogRunner gTestRunner = nullptr;

FileDialogResult Failed(std::string text) {
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Failed;
    result.error = std::move(text);
    return result;
}

FileDialogResult Chosen(std::string path) {
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Chosen;
    result.path = std::move(path);
    return result;
}

// Strips line ends only, since a file name may itself end in a space.
std::string TrimLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

FileDialogResult RunZenity(const std::filesystem::path& zenity) {
    os::ProgramOutput run;
    Error error;
    // This branch covers a run that could not be made; the exit code of a finished one is judged
    // by InterpretZenityRun.
    if (!os::RunProgramCollectingOutput(zenity, ZenityArguments(), run, &error))
        return Failed(fmt::format("The file dialog could not be opened: {}.", error.Message()));
    return InterpretZenityRun(run);
}

// GTK's chooser in this process. GTK is started on first use; the chooser
// is destroyed and its events run out before the call returns, so no window
// of it stays on the screen while the wizard goes on.
FileDialogResult RunGtkChooser() {
    // Unlike gtk_init, this check returns false instead of ending the process when no display can
    // be opened.
    if (!gtk_init_check(nullptr, nullptr))
        return Failed("The file dialog could not be opened: GTK cannot reach the display.");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, kGameSourceFilterName);
    for (const char* pattern : kGameSourcePatterns) gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter); // the chooser owns the filter

    // Stays cancelled if the player dismisses the dialog, or if GTK accepts but gives no file
    // name.
    FileDialogResult result;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        GError* conversion = nullptr;
        // GLib's file names need not be UTF-8, while the result's path must be. A name that cannot
        // be converted sets the error and becomes a failure, not a silent cancel.
        gchar* utf8 = name ? g_filename_to_utf8(name, -1, nullptr, nullptr, &conversion) : nullptr;
        if (utf8) {
            result = Chosen(utf8);
        } else if (conversion) {
            result = Failed(fmt::format("The chosen file's name cannot be read: {}.", conversion->message));
        }
        // g_free accepts null, so the two frees below need no check; g_error_free does not.
        if (conversion) g_error_free(conversion);
        g_free(utf8);
        g_free(name);
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return result;
}

} // namespace

std::vector<std::string> ZenityArguments() {
    // Zenity expects the name, a bar, then patterns separated by spaces. The whole filter travels
    // as one argument, so its spaces and brackets need no quoting.
    std::string filter = std::string(kGameSourceFilterName) + " |";
    for (const char* pattern : kGameSourcePatterns) filter += std::string(" ") + pattern;
    return {"--file-selection", "--file-filter=" + filter};
}

FileDialogResult InterpretZenityRun(const os::ProgramOutput& run) {
    if (run.exitCode == kZenityChosen) {
        std::string path = TrimLineEnd(run.output);
        if (path.empty()) return {};
        return Chosen(std::move(path));
    }
    if (run.exitCode == kZenityCancelled) return {};
    std::string text = TrimLineEnd(run.errors);
    // With no error text, exit code 5 reads "The file dialog ended with code 5."; a negative code
    // gets a sentence without the number.
    if (text.empty()) {
        text = run.exitCode < 0 ? "The file dialog ended without an answer."
                                : fmt::format("The file dialog ended with code {}.", run.exitCode);
    }
    return Failed(std::move(text));
}

FileDialogResult OpenGameSourceDialog() {
    if (gTestRunner) return gTestRunner();
    const std::filesystem::path zenity = os::FindProgramOnPath(kZenity);
    // Finding zenity settles the choice: if it then fails, that failure is returned and GTK is not
    // tried.
    if (!zenity.empty()) return RunZenity(zenity);
    return RunGtkChooser();
}

void SetFileDialogForTesting(FileDialogRunner runner) {
    gTestRunner = runner;
}
