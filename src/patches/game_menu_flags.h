// Flags the game's menu hooks and the game fixes share on the game-loop
// thread. The menu hooks read them; the fixes set them around the game
// routines that need the menus' host behaviour changed.
#pragma once

// True while the movie overlay's colour refresh runs its game routine: the
// menu's coordinate hook then centres vertical positions for the narrower
// view instead of only nudging them. Game-loop thread only.
extern bool CoordCentreFlag;
