// Preparing the graphics of the party's level: the working set of items (on the first level
// of a game), the mirrored wall bitmaps, the ornament, stairs and door tables, the derived
// sizes of the level's ornaments and the level's colours.
#pragma once

#include <cstdint>

#include "render/view_tables.h"

constexpr int kStairsGraphicEntries = 18;
constexpr int kAlwaysLoadedListOffset = 1534;  // item 562: 70 words
constexpr int kAlwaysLoadedCount = 70;
constexpr int32_t kLevelListWords = 563;
constexpr int32_t kMirrorWorkBytes = 5112;

extern uint16_t StairsGraphicTable[kStairsGraphicEntries];
// Graphic numbers of the level's two door styles by distance kind (0-2).
extern uint16_t DoorGraphicTable[2][3];
extern int16_t AlcoveOrnamentPositions[3];
extern int16_t WallOrnament2Position;
extern int16_t MarkedOrnamentPosition;
// The five wall bitmaps the view mirrors (3264, 5112, 14208, 2176 and 2176 bytes).
extern uint8_t* MirroredSources[5];

void LoadLevelGraphics();
