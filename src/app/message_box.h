// The start-up message boxes.
//
// A box is an SDL message box over the game window (or alone while there is
// none). Where no box can be shown, the text goes to standard error instead,
// so a run without a display never blocks: when neither DISPLAY nor
// WAYLAND_DISPLAY is set, when SDL's video cannot start, or when the
// environment variable TARNWICK_NO_MESSAGE_BOXES is set to a non-empty value
// other than "0" (the tests set it, since a box under Xvfb would wait for a
// click that never comes).
#pragma once

#include <string_view>

enum class MessageBoxKind { Information, Error };

// Whether a box may be shown at all in this environment (see above).
bool MessageBoxesAvailable();

// Shows `text` in a box of `kind` with the program's title. Without a box the
// text and a newline go to standard error, unless `textAlreadyPrinted` says
// the caller wrote it there itself. Main thread; blocks until the box is
// closed. Returns whether a box was shown.
bool ShowMessageBox(MessageBoxKind kind, std::string_view text, bool textAlreadyPrinted = false);
