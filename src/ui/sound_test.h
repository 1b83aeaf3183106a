// The sound test's side in the game: the title menu's hook carries out what
// the track list asked for (SoundTestRequest, ui/options_menu.h) by running
// the game's own music routines on the game thread.
#pragma once

#include "runtime/x86_context.h"

// Takes the pending request (swapping kSoundTestNothing in) and carries it
// out: nothing pending returns at once; otherwise the game's music manager
// (made on first use as the game's accessor makes it, with its exception
// record linked for the time) stops its music (kSoundTestStop) or prepares
// for a new track, and a track is then started by its file name on the
// game's sound system (created by the game's own routine while there is
// none, and kept where the game and the interface cues find it). Each game
// routine runs on a fresh register record below `context`'s stack. Game
// thread, called first thing by the title menu's Options entry hook.
void ProcessSoundTestRequest(X86Context& context);
