// The view of the dungeon: the scene seen from one square into the 224 x 136 view buffer, the
// background it is drawn over, and the graphic sets and colours of the party's level.
#pragma once

#include <cstdint>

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
