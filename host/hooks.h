// The host's side of the hook tables through which the lower layers reach up
// (runtime/hooks.h).
#pragma once

// Fills HostHook with the UI dispatcher's gate and key ring and the presentation's routines.
void BindHostHooks();
// Every hook table of the program: the game's (BindGameHooks) and the host's. Run at the
// program's start-up, before the routines are bound; running it again changes nothing.
void BindProgramHooks();
