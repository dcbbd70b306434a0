// Square-object lists: the heads of the object chains of all squares that hold objects, in one
// array ordered by level, column and row, with a per-column index into it.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"

// One entry per square whose objects-present bit is set; free entries (RNnul) gather at the
// end. The header's word 5 is the number of entries allocated. (`d.SquareObjectList`.)

constexpr int kSquareObjectListGrowth = 50;
constexpr int kSquareObjectListReserve = 5;

// The object that creature movement watches: its location follows the object on and off
// squares.
struct ObjectWatch {
    RN watched;
    Location location;
};

// The answer of FindObjectSquare, overwritten by the next call.
struct FoundSquareRecord {
    int32_t found;
    int32_t level;
    int32_t x;
    int32_t y;
};

// Building the lists (the dungeon reader), after BuildLevelTables:
// Allocates `entries` list entries, all RNnul, and sets header word 5.
RN* AllocateSquareObjectList(int32_t entries);
// Allocates TotalColumns column-index entries, all 0.
uint16_t* AllocateColumnIndex();
// Recomputes the column index from the objects-present bits of all squares (for a reader that
// has the list but no index).
void RebuildColumnIndex();
// Checks the column index against the squares' bits, the list size, and every square's chain:
// each link names an object or ends with RNeof, and no chain loops or shares objects. False with
// a text for the first fault.
bool ValidateSquareObjectLists(const char** problem);
void FreeSquareObjectList();
int32_t SquareObjectListEntries();  // header word 5

// Lookups.
int SquareObjectIndex(int x, int y);  // current level; -1 for none
RN GetFirstObject(int x, int y);
RN FirstObjectOnSquare(int level, int x, int y);
RN FirstObjectAtLocation(const Location& location);
RN GetNextObject(RN rn);  // the link word; RNeof for a name without a record

// Placement.
void AddObjectToCell(RN rn, RN head, int x, int y, ObjectWatch* watch = nullptr);
void RemoveObjectFromCell(RN rn, int x, int y, ObjectWatch* watch = nullptr);
void RemoveObjectFromLocation(RN rn, const Location& location);
FoundSquareRecord* FindObjectSquare(RN rn);

// The first object of a kind on a square.
RN GetDoorAt(int x, int y);
RN GetDoorAtLocation(int level, int x, int y);
RN GetMonsterAt(int x, int y);
RN GetMonsterAtLocation(int level, int x, int y);
RN GetTextObjectAtLocation(const Location& location);
RN GetTeleporterOnSquare(int level, int x, int y);
RN GetFirstMovableObjectAt(int x, int y);
RN FindMonsterGeneratorAtLocation(const Location& location);
RN GetNextGroupInList(RN rn);
uint8_t* GetDoorRecordAt(int x, int y);
uint8_t* GetDoorRecordAtLocation(const Location& location);
uint8_t* GetTeleporterRecordAt(int x, int y);
uint8_t* GetTeleporterRecordAtLocation(const Location& location);
