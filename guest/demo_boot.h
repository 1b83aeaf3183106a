// The demo's boot and story, as the game runs them: the boot sequence shows
// logos 0 to 2 (one per step of the boot owner, 0x29EA60, which forwards to
// the sequence's step 0x29E960), then the opening, then the title; the game
// start (0x5C5E0) is called with state 4 and starts a level or the story
// events when it finds state 5; the lives record changes through 0x22D120;
// the story events are fetched (0x23BF90), dequeued one per frame (0x23C410,
// and every other frame through the demo's event step 0x237460, into which
// the playback top-up is compiled) and ended (0x28C180). Every step is
// logged. The game-loop thread.
#pragma once

#include "runtime/x86_context.h"

// Lays out the story-event table with its records, the boot owner and
// sequence, the sequence-state word (the opening), the movie player and a
// lives record of 3.
void SetUpDemoBoot(uint8_t* base);

// Runs the boot up to the title, one of the game's always-succeeding
// routines, four lives changes (-1, +150, -200, 0) and the game start with
// state 4.
void RunDemoBoot(X86Context& ctx, uint8_t* base);

// One frame of the story while it plays: the fetch of the first batch, then
// one event per frame, then the end of the event sequence.
void StepDemoStory(X86Context& ctx, uint8_t* base, uint32_t frame);
