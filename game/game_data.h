// The game's data as a whole: its release between games, and the program's global objects
// that live from before the main entry to its exit.
#pragma once

// Frees the graphics, the DSA definitions, the active groups, the texts, the game
// information, the square-object list, the indirect index and every database, stops and
// frees the sound, and closes every file slot; a trace switch that is on goes on in a new
// trace file (or turns off when none opens).
void FreeGameData();

// The keyed record store and the DSA table, built in that order by a global object of this
// module; the clean-ups run at exit in the reverse order. Both may also be called directly
// (the clean-up leaves the objects empty and can run again).
void ConstructGlobalObjects();
void DestroyGlobalObjects();
