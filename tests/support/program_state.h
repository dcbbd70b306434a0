// One reset of everything the program keeps between two tests.
#pragma once

// Puts the program back at its start state: the headless backend on a virtual clock at 0, the
// routine engine with only its own routines bound, the VBL clock, the UI dispatcher, the
// diagnostics, the generators, the record log and playback, the command dispatcher, the main
// step, the front end, the saved-game writer, party movement, the timed-event dispatch and the
// dungeon switches; every game file closed and no data or program folder set; the game state
// `d` cleared. Blocks that `d` points at are not freed: tests often point `d` at their own.
void ResetProgramState();
