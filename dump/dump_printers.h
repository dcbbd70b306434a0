// The database dump's record and cell printers, and the text routines the game shares with it:
// the plain decoding of dungeon texts (creature type names are the creatures' own).
#pragma once

#include <cstdint>
#include <cstdio>

#include "dungeon/object_index.h"
#include "mechanics/creatures.h"  // GetMonsterTypeName

// The buffer size the dump decodes texts into.
constexpr int kDumpTextBufferSize = 1000;

// The open dump file that the printers of this header write to; null writes nothing.
extern FILE* DumpFile;
// printf into DumpFile.
void DumpPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Expands dungeon text n into `buffer` (`size` bytes) as a NUL-terminated string: letters,
// blanks, '.', '/' and the escape strings; a text out of the tables or running past the buffer
// ends where it stops. Answers the length.
int DecodeDungeonText(char* buffer, int n, int size = kDumpTextBufferSize);
// The name of object type n: interface text n of the game; "unknown" past the table.
const char* DumpObjectTypeName(int n);

// Where the record printers note the places of miscellaneous items (the walk owns it).
struct MiscLocationTable {
    uint8_t* entries = nullptr;  // 4 bytes per misc record: level, x, y, place
    int32_t count = 0;
};
extern MiscLocationTable* DumpMiscTable;  // null while no dump runs
void RecordMiscLocation(MiscLocationTable* table, RN rn, int level, int x, int y, int place);

void PrintDumpLegend();
// "%02d(%02d,%02d)" with the level's offsets added to x and y.
void PrintLevelPosition(int level, int x, int y);
void PrintBits(uint32_t value, int n);
void PrintCellType(uint8_t cell);
void PrintLink(RN rn);
void PrintTextRecord(const uint8_t* textRecord);
void PrintRecord(RN rn, uint8_t cell, int level, int x, int y);
void PrintActuatorRecord(RN rn, int level, int x, int y, uint8_t cell);
void PrintMonsterGenerator(const uint8_t* actuator);
void PrintTargetEffect(int level, int x, int y, int position, int action);
void PrintWallGraphic(const uint8_t* actuator, RN rn, int level, int x, int y);

// The longest object list the dump follows: a list longer than every object of the index has a
// loop, and the walk stops there.
int32_t DumpListLimit();
