// The view of the dungeon: the scene seen from one square into the 224 x 136 view buffer, the
// background it is drawn over, and the graphic sets and colours of the party's level.
#pragma once

#include <cstdint>

#include "render/view_tables.h"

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

// The rest of the view's scene. Random wall and floor ornaments are placed by a hash of the
// square's position, so a dungeon looks the same every time without storing them.
constexpr int kViewCellAhead = 17;  // the square straight ahead
constexpr int kViewCellParty = 20;  // the party's own square
constexpr uint32_t kViewRandomStart = 0x34175432;
constexpr int kViewCeilingBytes = 3248;  // rows 0-28 of the view buffer
constexpr int kViewMiddleBytes = 4144;   // rows 29-65
constexpr int kViewFloorBytes = 7840;    // rows 66-135
constexpr int kViewClickRectCount = 6;
constexpr int kViewClickObjectCount = 5;
constexpr int kViewClickFront = 5;  // the wall ornament or door button ahead
// Game-table offsets the view reads.
constexpr int kViewPaletteTable = 1278;  // item 562: six view palettes of 16 colour words
constexpr int kScreenAreaRect = 1206;    // item 562: Rect16 of the hand object's name

// Square kinds of a cell as seen from the party.
enum ViewSquareKind : int32_t {
    kViewWall = 0,
    kViewFloor = 1,
    kViewPit = 2,
    kViewTeleporter = 5,
    kViewSquareType7 = 7,
    kViewDoorSide = 16,
    kViewDoorFront = 17,
    kViewStairsSide = 18,
    kViewStairsFront = 19,
};

// (distance ahead, steps to the right) of each cell.
extern const int8_t kViewCellDistance[kViewCellCount];
extern const int8_t kViewCellLateral[kViewCellCount];

// The descriptors of the frame being drawn (or the last one drawn).
extern ViewportCellDescriptor ViewCells[kViewCellCount];
// The view's own random state, installed as the game's while a frame is drawn.
extern uint32_t ViewRandomState;
// Square parity of the frame being drawn: 1 draws the mirrored half of the background and the
// mirrored wall bitmaps.
extern int32_t ViewParity;
// Set by the game to make the next LoadWallSet reload the current set.
extern int16_t ForceWallSetReload;
// Frames and backgrounds drawn (statistics).
extern uint32_t ViewFrameCount;
extern uint32_t ViewBackgroundCount;

// Fills the screen rectangle of the game tables with colour 0.
void ClearScreenArea();

// The ornament hash: the same square always gets the same value (a signed 16-bit value).
int32_t OrnamentHash(int32_t a, int32_t b, int32_t modulus);
// 0 when not allowed; else the hashed ornament + 1 when it is below count, else 0.
int32_t RandomOrnament(int32_t allowed, int32_t count, int32_t x, int32_t y, int32_t modulus);
// The program type of a square kind; -1 for a kind without a program.
int32_t ProgramTypeOfSquareKind(int32_t kind);
// Fills a descriptor whose squareX and squareY are set.
void BuildCellSummary(ViewportCellDescriptor* cell, int32_t facing);
void BuildWallSummary(ViewportCellDescriptor* cell, int32_t facing, int32_t falseWall);
void PlaceWallOrnaments(ViewportCellDescriptor* cell, const int32_t allowed[3], int32_t facing,
                        int32_t x, int32_t y, int32_t falseWall);
// Gives every descriptor its initial state.
void ResetViewCells();
// Back to the start state: view random state, sets not loaded, counters 0. For tests.
void ResetViewState();
