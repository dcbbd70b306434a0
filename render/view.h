// The view of the dungeon: the scene seen from one square into the 224 x 136 view buffer, the
// background it is drawn over, and the graphic sets and colours of the party's level.
#pragma once

#include <cstdint>

// The squares the party sees, far to near: 21 view cells, each drawn by one display program.
constexpr int kViewCellCount = 21;
// The work bitmap a frame takes from the top of game memory (d.ViewWorkBuffer while drawing).
constexpr int32_t kViewWorkBufferBytes = 8880;
// The view buffer: 224 x 136 pixels, 112 bytes a row.
constexpr int32_t kViewportWidth = 224;
constexpr int32_t kViewportHeight = 136;
constexpr int32_t kViewportBufferBytes = 112 * kViewportHeight;

// What one view cell shows, built afresh for every frame.
struct ViewportCellDescriptor {
    int32_t squareX, squareY;  // the absolute square
    int32_t cellIndex;         // 0-20
    int32_t customSet;         // the designer's graphic set; nonzero runs a custom program block
    int32_t squareKind;        // 0 wall, 1 floor, 2 open pit, 5 teleporter, 7, 16-19 doors, stairs
    int32_t mirrorPortrait;    // champion portrait + 1 on the wall side facing the party, else 0
    int32_t programType;       // 0-7 by squareKind; -1 for a kind without a program
    uint16_t firstObject;      // the first object drawn; RNeof when none
    int32_t kindData[3];       // wall: the ornament of each visible side; else state, door, floor
    uint16_t wallTexts[3];     // the visible text of each wall side; RNeof when none
};

// Draws the view seen from square (x, y) of the current level looking towards facing into the
// view buffer.
void DrawViewport(int32_t facing, int32_t x, int32_t y);
// Lays the ceiling and floor images into the view buffer for the next frame.
void PrepareViewportBackground();
// The view's loaders, called when a level is entered: the floor and ceiling images and the
// wall graphics of a graphic set, unless already loaded, and colour `colour` of the six view
// palettes from colour record `value`.
void LoadFloorAndCeiling(int32_t set);
void LoadWallSet(int32_t set);
void SetLevelColour(int32_t colour, int32_t value);
