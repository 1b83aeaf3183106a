#include "patches/pause_menu_overlay.h"

void DrawPauseMenuOverlay(X86Context*) {
}
