// The mouse pointer: its buffers, the saved background under it, the arrow or the image that
// carries the object in hand, and the drag of a formation icon.
//
// The game draws its own pointer into the 320 x 200 screen, through a mask: colour 12 is its
// transparent colour. Images are built for the pixel offset of the pointer inside its first
// 16-pixel group, so drawing only writes whole groups. While palette 1 is in force, rows from
// screen row 29 down come from the second version of a two-version image (recoloured for the
// view's palette), the rows above from the first.
#pragma once

#include <cstdint>

constexpr int kPointerTransparent = 12;
constexpr int kPointerSaveRows = 18;
constexpr int kPointerSaveBytesPerRow = 24;  // three groups
constexpr int kPointerSplitRow = 29;         // the first screen row of the view's palette
// Game-table offsets (item 562) of the two arrows and the two remap tables.
constexpr int kPointerArrowImages[2] = {480, 608};
constexpr int kPointerShadowRemap = 448;
constexpr int kPointerRecolourRemap = 464;
constexpr int kPointerFormationRects = 376;  // four Rect16, one a formation slot

struct PointerState {
    // Buffers in game memory.
    uint8_t* heldA;  // 2 groups x 18 rows: for palette 1
    uint8_t* heldB;  // for palette 0 and the rows above the view
    uint8_t* dragA;  // 2 groups x 16 rows
    uint8_t* dragB;
    uint8_t* shifted;  // 3 groups x 18 rows: the image built for the pointer's position
    uint8_t* save;     // 18 rows x 24 bytes of screen under the pointer; a scratch bitmap too
    // The built image.
    int16_t builtX, builtY;
    int32_t groups;  // 1-3
    int32_t rows;    // 16 or 18
    int32_t hotX, hotY;
    const uint8_t* image;    // the image to draw
    int32_t imageByteWidth;  // its bytes a row
    // Where the background was saved: its screen group and row; -1 none.
    int32_t saveGroup, saveRow;
    int16_t arrowKind;  // a leader exists
    int16_t heldMode;   // the hand holds an object
    uint32_t drawCount, restoreCount;
};
extern PointerState Pointer;

// Allocates the pointer's image, mask and background buffers in game memory.
void AllocatePointerBuffers();
// Copies the saved rows back under the pointer.
void RestorePointerBackground();
// Saves the screen under the pointer and draws the pointer image through its mask.
void DrawPointer();
// Builds the image for the current position (the arrow, or the object in hand).
void BuildPointerImage();
// Builds the pointer image that carries the 16 x 16 icon of the object in hand.
void BuildHeldObjectPointer(int32_t icon);
// Ends a drag of a formation icon when the pointer leaves the formation area.
void CancelChampionIconDrag();
// Drags the formation icon of formation slot `index`.
void MoveChampionIcon(int32_t index);
// The arrow: the kind with a leader (leader nonzero) or without.
void SetArrowPointer(int32_t leader);
// The arrow when the hand is empty, else the image with the object in hand.
void UpdatePointerForHand();
// A trap for a stored address that nothing calls.
void PointerCodeTrap();
// Forgets the buffers and the built image. For tests and the start of a game.
void ResetPointerState();

// A check for tests, off unless switched on (it changes nothing the game reads or draws).
// While the pointer is drawn, only the vertical blank may change the screen, and the area a
// restore puts back must still hold what the pointer was drawn over. The vertical blank calls
// CheckScreenUnderPointer as it starts and NoteScreenAfterVerticalBlank as it ends, the first
// hide calls CheckScreenUnderPointer before it erases the pointer, and every restore checks its
// area. Each fault is counted; the first few are logged to the events file.
void SetPointerScreenCheck(bool on);
bool PointerScreenCheckOn();
int32_t PointerScreenFaults();
// The description of the first fault since the check was switched on ("" none).
const char* FirstPointerScreenFault();
void CheckScreenUnderPointer(const char* where);
void NoteScreenAfterVerticalBlank();
