// Conversions that bring a dungeon body of an older format into the memory form of letter 'B':
// file names of objects (letter '@') become index entries, old scrolls get an index entry for
// their text, and texts of the plain form are indexed into the text tables.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

// Message locations of conversions that are not on a square.
constexpr int kLocationMissileTimers = -1;  // timers of types 24 and 25
constexpr int kLocationObjectTimers = -2;   // types 48 and 49
constexpr int kLocationDSATimers = -3;      // types 60 and 61
constexpr int kLocationPossessions = -4;
constexpr int kLocationHand = -5;

constexpr int32_t kDuplicatedObjectCode = 839134;
constexpr int32_t kIllegalObjectCode = 978200;
constexpr int32_t kMaxAllocIndirectEntries = 65180;

// Starts a conversion of file names: remembers the entries the index already holds, so that
// lookups of a record's entry do not scan the whole index. Call before the IndexObjectChain
// calls of one dungeon and EndObjectNameConversion after them.
void BeginObjectNameConversion();
void EndObjectNameConversion();

// Converts the chain whose first name is stored at `link` (little-endian) in place. False when
// the program was stopped (an illegal or duplicated object, or the index is full); a chain
// naming a record beyond its type's count is cut there with a message and answers true.
bool IndexObjectChain(uint8_t* link, bool allowShared, int level, int x, int y);
bool IndexTimerObjects();
bool IndexChampionPossessions();
void UpgradeScrollTexts();
// An index entry for a record, reusing free entries; -1 past 65180 entries.
int32_t AllocIndirectEntry(int type, int recordIndex);
// Builds the text tables of `d` from the plain text area of `words` 16-bit big-endian words,
// renumbers the text records and answers the new number of texts in `textCount`.
bool IndexDungeonTexts(const uint8_t* area, int32_t words, uint16_t* textCount);
