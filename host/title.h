// The animated screens between the program's start and the first step in the dungeon: the
// title zoom (routine 77), the entrance sequence (routine 11) with its screen (routine 84)
// and its opening doors (routine 6), and the picture that command 202 shows (routine 70).
#pragma once

#include <cstdint>

#include "render/sound.h"
#include "runtime/routines.h"

// The title needs this much free game memory; it takes kTitleBlockBytes of it.
constexpr int32_t kTitleMinimumFreeBytes = 138060;
constexpr int32_t kTitleBlockBytes = 133056;
constexpr int kTitleZoomSteps = 18;

constexpr int kDoorFrameCount = 8;
constexpr int32_t kDoorFrameBytes = 10304;          // 128 x 161, 64 bytes a line
constexpr int32_t kCompositionBufferBytes = 20608;  // 256 x 161, 128 bytes a line
constexpr int kDoorFrameByteWidth = 64;
constexpr int kCompositionByteWidth = 128;
constexpr int kEntranceLines = 161;
constexpr int kEntranceFirstScreenLine = 30;
constexpr int kDoorSteps = 31;
constexpr int kStartModeWaiting = 99;
constexpr int kStartModePictureShown = 202;

// Graphics items of the sequences.
constexpr int kTitlePictureItem = 1;
constexpr int kLeftDoorItem = 2;
constexpr int kRightDoorItem = 3;
constexpr int kEntrancePictureItem = 4;
constexpr int kTimedPictureItem = 5;
// The entrance and door sound items (kEntranceSoundItem, kDoorSoundItem) are in render/sound.h.

// Byte offsets in graphics item 562 of the sequences' rectangles (Rect16), palettes (16
// colour words) and the title's colour remap table (16 bytes).
constexpr int kTitleRectOffsets[3] = {1730, 1738, 1746};
constexpr int kEntranceBackgroundRectOffset = 1778;  // in the composition buffer
constexpr int kLeftDoorRectOffset = 1786;            // in the composition buffer
constexpr int kRightDoorRectOffset = 1794;           // in the composition buffer
constexpr int kEntrancePaletteOffset = 1278;
constexpr int kTimedPicturePaletteOffset = 1502;
constexpr int kTitleRemapOffset = 1674;  // the 16-byte block the loader keeps pointers to
// The entrance screen's zone list in graphics item 561 (commands 200, 201 and 202).
constexpr int kItem561EntranceZoneList = 2004;
// Where the view lies in the composition buffer: the screen's view (x 0..223, y 33..168)
// counted from the composition buffer's first line, screen line 30.
constexpr int kEntranceViewRect[4] = {0, 223, 3, 138};

// The screen rectangle of zoom copy n (0..17): w = 48 + 16 n, h = 12 + 4 n, centred.
struct TitleZoomRect {
    int32_t x1, x2, y1, y2;
};
TitleZoomRect TitleZoomRectangle(int n);

// Reads graphics item `item` raw into a kind-0 block of game memory; answers its size.
int32_t LoadRawGraphicItem(int32_t item, uint8_t** block);

// Sounds the sequences have asked to play since the last reset (a statistic).
extern int32_t SequenceSoundCount;
extern int32_t DoorSoundCount;

void ZoomTitlePicture(const FrameWord* args);
void RunEntranceSequence(const FrameWord* args);
void ShowEntranceScreen(const FrameWord* args);
void AnimateDoorOpening(const FrameWord* args);
void ShowTimedPicture(const FrameWord* args);

// Binds 6, 11, 70, 77 and 84.
void BindTitleRoutines();
void ResetTitleSequences();
