// The layout of the view tables: graphics item 558 as the game keeps it in d.Item558. Every
// table the program reads from the item has its offset here, once, with its size; no two
// tables share a byte (the view rectangles of display_programs.h fill 3236-4719 around the
// rectangles named below). 16-bit fields are in native order once LoadGameTables has run.
#pragma once

#include <cstdint>

// Clouds and explosions.
constexpr int kViewExplosionRecords = 0;  // {x, y, size} words: + 6 code, + 6 (code + 7) from 101
constexpr int kViewExplosionRecordCount = 14;
constexpr int kViewCloudPlacements = 84;          // + 8 (code + 3) + 4 side: {x, y} words
constexpr int kViewCloudPlacementBytes = 120;     // square codes -3..11, two sides
constexpr int kViewCentredCloudPlacements = 204;  // + 4 (code + 3): {x, y} words
constexpr int kViewCentredCloudPlacementBytes = 60;
// Creatures.
constexpr int kViewCreaturePlacements = 264;  // + 110 set + 10 code + 2 position: {x, y}
constexpr int kViewCreatureSetStride = 110;
constexpr int kViewCreatureSetCount = 3;
constexpr int kViewMemberOffsets = 594;  // signed bytes: + 8 scale class + pose bits 0-2
constexpr int kViewMemberOffsetBytes = 24;
constexpr int kViewCreatureRemap20 = 618;  // 16-entry remaps of creatures scaled 20/32
constexpr int kViewCreatureRemap16 = 634;  // and 16/32
constexpr int kViewRemapBytes = 16;
constexpr int kViewSpecialColours = 650;  // 14-byte colour records of SetLevelColour
constexpr int kViewSpecialColourRecords = 13;
constexpr int kViewSpecialColourBytes = 14;
constexpr int kViewCreatureRecords = 832;  // 27 twelve-byte creature graphic records
constexpr int kViewCreatureRecordCount = 27;
constexpr int kViewCreatureRecordBytes = 12;
// Items, missiles and their scales.
constexpr int kViewObjectPlacements = 1156;  // + 100 set + 10 code + 2 corner: {x, y}
constexpr int kViewObjectPlacementSetStride = 100;
constexpr int kViewObjectPlacementSetCount = 3;
constexpr int kViewStackingSteps = 1456;  // 16 pairs of member-offset indices
constexpr int kViewStackingStepBytes = 32;
constexpr int kViewCloudScales = 1488;  // + square code 0-5
constexpr int kViewCloudScaleBytes = 6;
constexpr int kViewMissileScales = 1494;  // + 2 row + corner / 2
constexpr int kViewMissileScaleBytes = 8;
constexpr int kViewItemRemap20 = 1502;  // remap of items scaled 20/32
constexpr int kViewItemRemap16 = 1518;  // and 16/32
constexpr int kViewCloudRecolour = 1534;
constexpr int kViewCloudSizes = 1550;  // 4 {byteWidth, height} pairs by cloud kind
constexpr int kViewCloudSizeBytes = 8;
constexpr int kViewRecordBytes = 6;          // missile, object and placement records
constexpr int kViewMissileRecords = 1558;    // 14 missile graphic records (read at start-up and
constexpr int kViewMissileRecordCount = 14;  // by the level's list of graphics)
constexpr int kViewObjectRecords = 1642;     // 85 object graphic records (likewise)
constexpr int kViewObjectRecordCount = 85;
// Doors, floor and wall ornaments: coordinate sets of placement records.
constexpr int kViewDoorButtonPlacements = 2152;  // + 24 set + 6 variant
constexpr int kViewDoorButtonSetStride = 24;
constexpr int kViewDoorButtonSetCount = 1;
constexpr int kViewDoorOrnamentPlacements = 2176;  // + 18 set + 6 distance kind
constexpr int kViewDoorOrnamentSetStride = 18;
constexpr int kViewDoorOrnamentSetCount = 4;
constexpr int kViewFloorOrnamentPlacements = 2248;  // + 54 set + 6 position
constexpr int kViewFloorOrnamentSetStride = 54;
constexpr int kViewFloorOrnamentSetCount = 3;
constexpr int kViewWallOrnamentPlacements = 2410;  // + 78 set + 6 position
constexpr int kViewWallOrnamentSetStride = 78;
constexpr int kViewWallOrnamentSetCount = 8;
// Wall texts.
constexpr int kViewWallTextHeights = 3033;  // + lines (1-3) + 3 base (0-3): y2 of a far text
constexpr int kViewWallTextHeightBases = 4;
constexpr int kViewNearTextRows = 3050;  // y2 of each line of the text ahead
constexpr int kViewNearTextRowCount = 4;
constexpr int kViewWallTextBackRect = 3054;  // Rect8 repainted under the text ahead
// Remaps of scaled ornaments and buttons.
constexpr int kViewDoorOrnamentRemaps[2] = {3074, 3058};  // far kind 0, others
constexpr int kViewWallRemapNear = 3090;                  // also door buttons at variant 2
constexpr int kViewWallRemapFar = 3106;
// Coordinate sets of buttons and ornaments by their numbers, and the ornaments' roles.
constexpr int kViewDoorButtonSetByte = 3122;  // by button number - 1
constexpr int kViewDoorButtonCount = 2;
constexpr int kViewDoorOrnamentSetBytes = 3124;  // by door ornament number
constexpr int kViewDoorOrnamentCount = 12;
constexpr int kViewFloorOrnamentSetBytes = 3136;  // by floor ornament number
constexpr int kViewFloorOrnamentCount = 10;
constexpr int kViewWallOrnamentSetBytes = 3146;  // by wall ornament number
constexpr int kViewWallOrnamentCount = 60;
constexpr int kViewMarkedOrnamentWord = 3206;
constexpr int kViewAlcoveOrnaments = 3208;       // the three alcove ornament numbers
constexpr int kViewFloorOrnamentOffsets = 3212;  // graphic offset by floor position 0-9
constexpr int kViewWallDerivedBases = 3222;      // derived-graphic base by wall position 0-9
constexpr int kViewPositionBytes = 10;
// Rectangles among the view rectangles (display_programs.h ViewRectOffsets).
constexpr int kViewRectangleBytes = 8;
constexpr int kViewRect8Bytes = 4;
constexpr int kViewFieldRecords = 3212;  // + 8 (code + 3), codes 1-11: rectangles 48-59
constexpr int kViewDoorRects = 3332;     // rectangle 83, the first of nine runs of ten
constexpr int kViewDoorRunBytes = 80;
constexpr int kViewDoorRuns = 9;
constexpr int kViewMirrorViewRects[4] = {4172, 4196, 4220, 4252};  // rectangles 2, 6, 9, 11
constexpr int kViewMirrored78Rect = 4108;     // rectangle 87, where the mirrored 78 is drawn
constexpr int kViewMirrored89Rect = 4276;     // rectangle 0
constexpr int kViewFieldDestinations = 4172;  // + 8 code: rectangles 2 (code 0) to 13
// Rectangles of their own.
constexpr int kViewMirrorRects[2] = {4288, 4284};  // Rect8 of mirrors 1 and 2
constexpr int kViewCeilingHoleRects = 4292;        // + 8k, k = 0-8
constexpr int kViewCeilingHoleCount = 9;
constexpr int kViewPortraitRect = 4700;      // Rect8 of the champion's portrait on the wall ahead
constexpr int kViewSeeThroughTarget = 4704;  // Rect8 of the see-through window in the door
constexpr int kViewFullCloudRect = 4716;     // Rect8 of a cloud on the party's square
// The six ornament and missile scales in 32nds: placed after the rectangles, since the object
// records fill the bytes from 1642 to the door buttons at 2152.
constexpr int kViewOrnamentScales = 4720;
constexpr int kViewOrnamentScaleCount = 6;
// The bytes of the item the tables take: the least an item 558 may hold.
constexpr int32_t kViewTablesBytes = kViewOrnamentScales + kViewOrnamentScaleCount;
