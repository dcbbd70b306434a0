// The utility's load and save routines: routine 20 reads a saved game (or "mini.dat") into one
// of the two images, routine 24 writes an image as a saved game.
#pragma once

#include "runtime/routines.h"

constexpr char kNewAdventureFileName[] = "mini.dat";
constexpr char kPrequelSaveName[] = "KXGAME.DAT";
constexpr char kPrequelBackupName[] = "KXGAME.BAK";

// Routine 20: args image index 0 or 1. Answers 1 when loaded (for image 0 also when the choice
// between the two games was cancelled), -1 when not.
void LoadSavedGame(const FrameWord* args);
// Routine 24: args image index. Writes the image under the slot the player chooses.
void SAVEGAME(const FrameWord* args);
