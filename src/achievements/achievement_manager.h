// The achievement state and its data file beside the game's save, as the
// game's save routines keep it up to date.
#pragma once

namespace AchievementManager {

// Reads the achievement data file into the achievement state. Returns false
// only when a valid file was read, true otherwise (then the caller writes a
// fresh file with Save(false)). A file that exists but cannot be used is
// recorded as a load failure. Game threads. This build has no achievement
// data yet: nothing is read, no failure is recorded, the result is true.
bool Load();

// Writes the achievement data file. With `force` false and a load failure
// recorded by the last Load, logs that achievement data will not be saved
// and writes nothing. Returns whether the file was written; this build has
// no achievement data to write, so the result is false.
bool Save(bool force);

// Decodes the embedded achievement icons into the textures the achievement
// UI draws. Called once, first thing when the game creates its device. This
// build embeds no icons: nothing is decoded.
void LoadIcons();
// Installs the save follower (the data file follows every read or write of
// the save: Load, then Save(false) when Load says so) and LoadIcons at the
// game's device creation. Main thread, at start-up.
void Install();

} // namespace AchievementManager
