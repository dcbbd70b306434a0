// The program's option values and shell state, at their start values.
#include "runtime/options.h"

// Holds at most 79 characters and the terminating zero.
char DungeonFileName[80] = "dungeon.dat";
char PlaybackFileName[80] = "Playfile.log";
int32_t RepeatOption = 0;
int32_t PlayOption = 0;
int32_t RecordOption = 0;
int32_t NoRecordOption = 0;
int32_t DirectXOption = 0;
int32_t ExtraTicks = 1;
int32_t DisplayScale = 1;
int32_t RecordPlaybackAllowed = 0;
int32_t WindowWidth = 652;
int32_t WindowHeight = 460;
int32_t WindowX = 0;
int32_t WindowY = 0;

int32_t TaskBarHidden = 0;
int32_t OverlappedText = 0;
int32_t MainMenuChoice = 0;
// Index into SpeedTable: the start value 4 picks 15 VBLs per tick, and a value outside 0..6 would
// read beyond the table.
int32_t GameSpeedIndex = 4;
const int32_t SpeedTable[7] = {1000, 55, 33, 22, 15, 11, 7};
// Index into VolumeTable; the start value 0 picks divisor 1 with level 0.
int32_t VolumeIndex = 0;
const VolumeEntry VolumeTable[5] = {{1, 0}, {2, 6}, {4, 12}, {8, 18}, {65535, 100}};
int32_t PlayerClock = 0;
int32_t ItemsRemainingEnabled = 0;

int32_t TapMode = 1;

int32_t DisplayMode = kDisplayModeNone;
