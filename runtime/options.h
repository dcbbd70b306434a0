// The program's option values and the shell state that every layer reads: plain values, set
// by the host's command line, config.txt, menus and presentation, and read by the game and
// the record log. They live here so that readers below the host need no host header.
#pragma once

#include <cstdint>

#include "runtime/display_modes.h"

// Options of the command line and config.txt (host/config.h sets them).
constexpr int kFileNameBufferSize = 80;
extern char DungeonFileName[80];   // "dungeon.dat"
extern char PlaybackFileName[80];  // "Playfile.log"
extern int32_t RepeatOption;
extern int32_t PlayOption;
extern int32_t RecordOption;
extern int32_t NoRecordOption;
extern int32_t DirectXOption;
extern int32_t ExtraTicks;    // 1 at start
extern int32_t DisplayScale;  // 1..4
extern int32_t RecordPlaybackAllowed;
extern int32_t WindowWidth;   // 652; stored, not used
extern int32_t WindowHeight;  // 460; stored, not used
extern int32_t WindowX;       // 0; stored, not used
extern int32_t WindowY;       // 0; stored, not used

// The window shell's state (host/shell.h).
extern int32_t TaskBarHidden;        // 0 at start
extern int32_t OverlappedText;       // 0 at start
extern int32_t MainMenuChoice;       // 0 quit, 1 dungeon, 2 utility, 3 hint
extern int32_t GameSpeedIndex;       // 0..6, 4 at start
extern const int32_t SpeedTable[7];  // VBLs per tick: 1000, 55, 33, 22, 15, 11, 7
extern int32_t VolumeIndex;          // 0..4, 0 at start
struct VolumeEntry {
    int32_t divisor;
    int32_t level;
};
extern const VolumeEntry VolumeTable[5];
extern int32_t PlayerClock;            // player-clock flag, 0 at start
extern int32_t ItemsRemainingEnabled;  // set by loading a dungeon of more than two levels

// Key-mapping context: 1 while the game runs, 2 in the utility and in name entry (the UI
// dispatcher's).
extern int32_t TapMode;

// What the presentation shows (host/presentation.h): 0 at start.
extern int32_t DisplayMode;  // a DisplayModeCode
