// The new-adventure utility: routine 3, started by the main menu's "UTILITY". It loads a saved
// game, shows its party, and from that saved game and "mini.dat" writes a new saved game with
// the same champions re-set for a fresh start. Its routines (15-28) are started only by itself.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int32_t kRefusalFormatCode = 0x9a8;
constexpr int kUtilityImagesBytes = 8224;

// The dialog texts.
constexpr char kUniqueNamesText[] = "\nEACH CHAMPION MUST\nHAVE A UNIQUE FIRST NAME!";
constexpr char kNoSavedGameText[] =
    "THE NEW ADVENTURE\nCAN ONLY BE MADE AFTER\nA SAVED GAME IS LOADED.";
constexpr char kAlreadyUtilizedText[] =
    "\nCAN'T MAKE NEW ADVENTURE\nFROM THIS SAVED GAME.\nALREADY UTILIZED.";
constexpr char kChooseSlotText[] = "\nPLEASE CHOOSE A\nSAVE GAME SLOT";
constexpr char kSlotLabels[] = "QVFGAME\nQVFGAME2\nQVFGAME3\nQVFGAME4\nCANCEL";
constexpr char kBlankDiskText[] = "\nPUT A BLANK DISK\nIN @";
constexpr char kBlankDiskLabels[] = "MAKE NEW ADVENTURE\nFORMAT\nCANCEL";
constexpr char kReplaceText[] = "\n\nREPLACE EXISTING SAVED GAME?";

// The slot's file name (slot 1-4).
const char* SaveSlotFileName(int slot);

// Routine 3 (no arguments).
void UtilityMain(const FrameWord* args);
// Zero-fills the state block and converts the built-in portrait-frame image.
void ResetUtilityState();
// The refusal box: what the utility is for, with the code in hexadecimal.
void ShowRefusalBox(int32_t code);
// A tap at game point (x, y), for the utility's active button lists.
void QueueUtilityClick(int32_t x, int32_t y, int32_t count);

// Routines 17 (mode, name buffer), 18, 19 (mode), 22 and 23 (image).
void ChooseSaveSlot(const FrameWord* args);
void CheckUniqueNames(const FrameWord* args);
void ChooseLoadSlot(const FrameWord* args);
void CanMakeNewAdventure(const FrameWord* args);
void CheckNewAdventureImage(const FrameWord* args);

// Binds routines 3 and 15-28.
void BindUtilityRoutines();
