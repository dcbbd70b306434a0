// Preparing the graphics of the party's level: the working set of items (on the first level
// of a game), the mirrored wall bitmaps, the ornament, stairs and door tables, the derived
// sizes of the level's ornaments and the level's colours.
#pragma once

#include <cstdint>

constexpr int kStairsGraphicEntries = 18;
// View-table (item 558) offsets read when a level is entered.
constexpr int kViewCreatureGraphicRecords = 2666;  // 85 six-byte object records (list step)
constexpr int kViewMissileGraphicRecords = 2582;   // 14 six-byte missile records
constexpr int kViewDoorButtonSets = 2158;          // 24-byte coordinate sets of door buttons
constexpr int kViewDoorOrnamentSets = 2176;        // 18-byte coordinate sets of door ornaments
constexpr int kViewWallOrnamentSets = 2410;        // 78-byte coordinate sets of wall ornaments
constexpr int kViewDoorButtonSetByte = 3122;
constexpr int kViewDoorOrnamentSetBytes = 3124;
constexpr int kViewFloorOrnamentSetBytes = 3136;
constexpr int kViewWallOrnamentSetBytes = 3146;
constexpr int kViewAlcoveOrnaments = 3208;
constexpr int kViewMirrorRects[2] = {4288, 4284};  // Rect8 of mirrors 1 and 2
constexpr int kViewMirrorViewRects[4] = {4172, 4196, 4220, 4252};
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
