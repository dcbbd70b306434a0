// Level maps: the dungeon header, level descriptors, the square bytes, the current level, the
// party's level and the map geometry.
//
// Each square is one byte (`CellFlags`); a level's squares are stored column by column. The
// squares of level l start at level l - 1's start plus the difference of the two descriptors'
// 16-bit offsets modulo 65536, so all levels together may exceed 64 KB.
#pragma once

#include <cstdint>

// Square types (CellFlags bits 5-7).
enum SquareType : int {
    SquareWall = 0,
    SquareFloor = 1,
    SquarePit = 2,
    SquareStairs = 3,
    SquareDoor = 4,
    SquareTeleporter = 5,
    SquareFalseWall = 6,
};
inline int SquareTypeOf(uint8_t cell) {
    return cell >> 5;
}
constexpr uint8_t kObjectsPresentBit = 0x10;

constexpr int kDungeonHeaderSize = 44;
constexpr int kLevelDescriptorSize = 16;
constexpr int kMaxLevels = 64;  // depth and the packed Location hold 6 bits of level
constexpr int kMaxLevelSide = 32;

// A square of the dungeon with the position on it.
struct Location {
    int32_t level;
    int32_t x;
    int32_t y;
    int32_t position;
};

// The dungeon tables (built by the dungeon reader; freed with FreeDungeonMaps). The header, the
// level descriptors, the column tables and the square bytes are `d`'s fields (d.DungeonHeader,
// d.LevelDescriptors, d.FirstColumnOfLevel, d.TotalColumns, d.ColumnIndex, d.MapBytes).
extern uint32_t MapBytesSize;
extern uint8_t*** LevelColumnTable;  // per level: its column pointers

// The current level: d.CurrentLevel (-1 until a level is made current), d.CurrentLevelWidth,
// d.CurrentLevelHeight, d.CurrentColumnIndex and d.CurrentLevelDescriptor, and these column
// pointers and door-type words, whose address SetCurrentLevel also puts into
// d.CurrentDoorTypeWords.
extern uint8_t** CurrentColumns;
extern uint16_t CurrentDoorTypeWords[2];

// The party's position is d.PartyLevel, d.PartyX, d.PartyY and d.PartyFacing.

// Filled by SetPartyLevel from the bytes after the party level's squares.
struct LevelOrnamentListsRecord {
    uint8_t wallCount;
    uint8_t wall[16 + 1];  // the wall ornaments, then a 0 byte
    uint8_t floor[16];
    uint8_t door[16];
    const uint8_t* afterSquares;  // the first byte after the level's squares
};
extern LevelOrnamentListsRecord LevelOrnamentLists;

// Tables of the graphics file's game tables that the database reads. Filled by the graphics
// code when the game tables are loaded; tests fill them directly.
struct DatabaseGameTablesRecord {
    int16_t dx[4];  // direction steps, direction 0-3
    int16_t dy[4];
    uint16_t doorTypes[16];       // the door-type table
    uint8_t objectInfo[180 * 6];  // object-information entries in memory order
    uint8_t monsterDescriptors[27 * 26];
    uint8_t torchIcons[16];  // icon offsets of a lit torch by charges
    // 6-byte entries whose word 0 is the icon drawn in a possession slot: the loader points
    // this at the shown-icon word of the interface table's first slot box.
    const uint8_t* shownSlotIcons;
    int32_t shownSlotIconCount;
};
extern DatabaseGameTablesRecord DatabaseGameTables;

// Header and descriptor fields.
uint16_t DungeonHeaderWord(int n);
void SetDungeonHeaderWord(int n, uint16_t value);
int NumberOfLevels();  // header word 2 bits 8-15
uint8_t* LevelDescriptorOf(int level);
int LevelWidth(int level);
int LevelHeight(int level);
int LevelDepth(int level);
int LevelXOffset(int level);
int LevelYOffset(int level);

// Building the tables (the dungeon reader), in this order:
// SetDungeonHeader, SetLevelCount + the descriptors, AllocateMapBytes + the square bytes,
// BuildLevelTables, then the column index and square-object list (square_objects.h).
void SetDungeonHeader(const uint8_t* header44);  // copies 22 little-endian words
void SetLevelCount(int levels);  // 0..64: descriptors all zero; also header word 2 bits 8-15
uint8_t* AllocateMapBytes(uint32_t size);  // zeroed
// Computes FirstColumnOfLevel, TotalColumns and the column pointers from the descriptors.
// False with a text when a level's squares or the bytes that follow them (creature types and
// ornaments) do not lie inside MapBytes, or the columns overflow 16 bits.
bool BuildLevelTables(const char** problem);
// Frees every table above; CurrentLevel becomes -1.
void FreeDungeonMaps();

// The current level and the party's level.
void SetCurrentLevel(int level);
// Makes a saved CurrentLevel current again; -1 leaves no level current.
void RestoreCurrentLevel(int level);
void SetPartyLevel(int level);

// Squares.
uint8_t GetCellFlags(int x, int y);
// Any level's square. A square off the map answers a scratch byte that reads 0.
uint8_t GetCellFlagsAtLocation(const Location& location);
uint8_t* GetSquareAddress(int level, int x, int y);
uint8_t* GetLocationSquareAddress(const Location& location);
bool IsSquareOnLevel(int level, int x, int y);  // level exists and (x, y) lies on it

// Geometry.
void StepPosition(int direction, int forward, int right, int16_t* x, int16_t* y);
int FindOpenDirection(int x, int y);
int FindLevelAtDepth(int level, int delta, int16_t* x, int16_t* y);
int FindLevelBelowOrAbove(int direction, int16_t* level, int16_t* x, int16_t* y);
uint16_t SetTwoBitField(uint16_t word, int n, int v);
uint16_t SetTwoBitField2(uint16_t word, int n, int v);
