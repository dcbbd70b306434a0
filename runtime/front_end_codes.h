// Codes of the host's front-end routines that the game calls by code: the game's dialog box
// (routine 5, always answered through routine 62), the choice of a saved-game file (routine 9)
// and the end of a game (routine 80). The host binds them; callers below the host need only
// the codes.
#pragma once

constexpr int kShowDialogBoxRoutine = 5;
constexpr int kWaitForDialogChoiceRoutine = 62;
constexpr int kSelectGameFileRoutine = 9;
constexpr int kEndGameRoutine = 80;
