// The mouse pointer: its buffers, the saved background under it, the arrow or the image that
// carries the object in hand, and the drag of a formation icon.
#pragma once

#include <cstdint>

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
