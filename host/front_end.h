// The front-end routines: the main menu (routine 1) that runs from window creation to the end
// of the program, one game (routine 2), the game's start-up (routine 79), the play-or-dump
// menu that follows a load (routine 57) and the choice of one of the four saved-game files
// (routine 9); and the switch that turns the debug traces off for scrambled games.
#pragma once

#include <cstdint>

#include "render/sound.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"

constexpr int kGameFileCount = 4;
constexpr int kGameFileEntryBytes = 20;
constexpr int kBackupNameBytes = 13;
constexpr int32_t kBadGameFileChoiceCode = 132354;
constexpr uint64_t kNoFileTime = ~0ull;

// Item-562 byte offsets of the interface tables the front end reads.
constexpr int kInterfacePaletteOffset = 1470;   // 16 colour words
constexpr int kEntranceFillRectsOffset = 1754;  // three Rect16 cleared on a new game

// The game-file table: four 20-byte entries, rebuilt at every step of SelectGameFile.
extern char GameFileTable[kGameFileCount][kGameFileEntryBytes];
// The backup name that the chosen save-file name gets (d.BackupFileName points here).
extern char BackupFileNameBuffer[kBackupNameBytes];
// The button labels SelectGameFile shows (pointers into GameFileTable).
extern const char* GameFileLabels[kGameFileCount];

// Fills the table with its four plain entries ("  QVFGAME.DAT" ...).
void RebuildGameFileTable();
// Looks at the four files and marks the table as SelectGameFile does: with hideMissing a
// missing file's entry becomes three spaces; with markAge the present files get 'A' (oldest)
// onwards. Then the four labels are set.
void MarkGameFiles(bool hideMissing, bool markAge);
// The backup name of a save-file name: the name up to and including its '.', then "BAK".
void MakeBackupName(const char* saveName, char* backup, int size);

// The routines.
void RunMainMenu(const FrameWord* args);
void PlayGame(const FrameWord* args);
void StartGame(const FrameWord* args);
void RunPlayOrDumpMenu(const FrameWord* args);
void SelectGameFile(const FrameWord* args);  // style, hide-missing flag, mark-age flag

void SwitchTracesOff();

// Binds every routine code of the host front end, dialog box, title and entrance sequences
// (1, 2, 5, 6, 9, 11, 57, 62, 70, 77, 79, 84) and of the load routine (63).
void BindHostFrontEndRoutines();

// Routine states back to idle (tests).
void ResetFrontEnd();

// The interface palette of the game tables (16 colour words in item 562).
const uint16_t* InterfacePalette();
