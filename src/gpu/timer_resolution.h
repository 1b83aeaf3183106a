// The finest system timer resolution, asked for at start-up and given back
// at exit.
#pragma once

// Asks for the finest timer resolution; only the first call does work, later
// calls return the stored value. Returns the resolution in milliseconds (0.5
// until the first call). Main thread at start-up; any thread afterwards.
double EnsureTimerResolution();

// Gives the resolution back when EnsureTimerResolution set it; the stored
// value returns to 0.5 ms. Called by both exit routines.
void RestoreTimerResolution();
