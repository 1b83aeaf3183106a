/*
 * The body is empty: the context goes unread and nothing is queued.
 */
#include "gpu/ui_frame.h"

void DrawUiFrame(X86Context*) {
}
