// The dungeon body: header, level descriptors, column index, square-object list, texts, the
// records of the 16 databases and the map bytes, followed by a 16-bit byte sum. Big-endian in
// files (extended text offsets and word count little-endian). ReadDungeon reads it from
// d.GameFileSlot (or, for a compressed dungeon, from its expanded image), with the changes a
// new game makes and the conversions older formats need; WriteDungeonBody writes it as a save
// does (letter 'B', extended texts, ten-byte actuators).
#pragma once

#include <cstdint>

// Records added per type when a new game starts (copied from graphics item 562 by
// LoadGameTables). The keyed-store pages (type 11) are never added to: the store grows page by
// page as it needs them.
extern uint8_t NewGameExtraRecords[16];
// Bytes the Extended Features block takes at the start of the dungeon file (0 without one).
extern int32_t ExtendedFeaturesSize;
// List entries a new game adds to the square-object list.
constexpr int kNewGameListEntries = 300;
constexpr int kNewGameTimerCapacity = 100;
constexpr int32_t kRestartTooLargeCode = 17500;

bool ReadDungeon();

// Frees everything a dungeon read made: the database (FreeDungeonDatabase), the text tables,
// the DSA table and the game information.
void FreeDungeonFileTables();

// Reads from the image while d.ImageActive is set, else from d.GameFileSlot.
bool ReadSaveBytes(void* buffer, int32_t n);
bool ReadSummedBlock(void* buffer, uint16_t* sum, int32_t n);
bool WriteSaveBytes(const void* buffer, int32_t n);
bool WriteSummedBlock(const void* buffer, uint16_t* sum, int32_t n);

// Byte swaps between file and memory order (each swap is its own inverse).
void SwapDungeonHeader(uint8_t* header);
void SwapLevelDescriptors(uint8_t* descriptors, int levels);
void SwapColumnIndex();                // the TotalColumns entries of ColumnIndex
void SwapSquareObjectList(int32_t n);  // the first n entries of d.SquareObjectList
void SwapRecordsOfType(uint8_t* records, int type, int32_t count, int recordSize);
void SwapDatabaseRecords(int type);
// Spreads `count` 8-byte actuators at the start of `records` to 10-byte slots (bytes 8-9 zero).
void WidenActuators(uint8_t* records, int32_t count);
// Writes the body to d.GameFileSlot; false when a write fails.
bool WriteDungeonBody();

// The last problem ReadDungeon found (for messages and tests); empty after a good read.
const char* DungeonReadProblem();
