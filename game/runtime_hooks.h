// The game's side of the runtime's hook tables (runtime/hooks.h).
#pragma once

// Fills GameHook and ReplayHook with the game's routines and the words of `d`. Run by the
// construction of `d`, before the program's entry; running it again changes nothing.
void BindGameHooks();
