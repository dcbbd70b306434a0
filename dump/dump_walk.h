// The database dump's walk over the dungeon: the order of the dump file's sections, every
// level and square, the list of link targets (which teleporter or actuator points at a square)
// and the table of where every miscellaneous item was found.
#pragma once

#include <cstdint>

#include "dump/dump_printers.h"

// Byte 0 of a misc location entry, besides a level 0-99.
constexpr uint8_t kMiscCarriedByChampion = 101;  // + the champion's index
constexpr uint8_t kMiscFreeRecord = 254;
constexpr uint8_t kMiscNotFound = 255;

// Place codes (byte 3).
constexpr uint8_t kMiscLoose = 0;
constexpr uint8_t kMiscInChest = 1;
constexpr uint8_t kMiscWithGroup = 2;
constexpr uint8_t kMiscInCarriedChest = 3;
constexpr uint8_t kMiscWithQueuedGroup = 4;

// Kinds of link (the source object's database type).
constexpr int kLinkTeleporter = 1;
constexpr int kLinkActuator = 3;

// Packed entries: bits 28-31 kind, 24-27 source level, 19-23 source x, 14-18 source y, 10-13
// target level, 5-9 target x, 0-4 target y.
struct LinkTargetList {
    int32_t count = 0;
    uint32_t* entries = nullptr;
    int32_t capacity = 0;
    ~LinkTargetList();
};

// The dump's own list and table (empty between dumps but for the list's storage).
extern LinkTargetList DumpLinkTargets;
extern MiscLocationTable DumpMiscLocations;

// Adds one link. A link whose levels do not fit the packed entry (16 levels or more) is left
// out: the entry could only name the wrong square.
void AddLinkTarget(LinkTargetList* list, int kind, int level, int x, int y, int targetLevel,
                   int targetX, int targetY);
// The next entry after `after` (start with -1) whose target is (level, x, y), with its kind and
// source; -1 when none is left.
int FindLinkTarget(const LinkTargetList* list, int after, int level, int x, int y, int* kind,
                   int* sourceLevel, int* sourceX, int* sourceY);
void ClearLinkTargets(LinkTargetList* list);
void FreeLinkTargets(LinkTargetList* list);

void InitMiscLocations(MiscLocationTable* table);
void FreeMiscLocations(MiscLocationTable* table);
void RecordChampionMiscItems(MiscLocationTable* table);
void RecordTimerGroupMiscItems(MiscLocationTable* table);
void PrintMiscLocations(const MiscLocationTable* table);

void CollectObjectLinkTarget(LinkTargetList* list, RN rn, int level, int x, int y);
void CollectLevelLinkTargets(LinkTargetList* list, int level);
void DumpLevel(const LinkTargetList* list, int level);
void DumpDungeon();

// Writes the whole dump file for the current dungeon to `file` (the sections in order).
void WriteAsciiDumpTo(FILE* file);
