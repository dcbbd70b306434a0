/*
 * Keeps the objects lying on dungeon squares: one shared list holds the first object of each
 * flagged square, ordered by level, column and row, and further objects hang off it through the
 * link in the first word of each record. A square's entry is found by adding the column's start in
 * d.ColumnIndex to the number of flagged squares above it in that column. Adding and removing
 * therefore change the square's flag, the list and the starts of later columns together. The
 * column index must be built from the map before lookups, and functions taking only x and y work
 * on the current level.
 */
#include "dungeon/square_objects.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/records.h"
#include "game/game_state.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

namespace {

int32_t listEntries = 0;  // entries allocated (mirrored in header word 5)
FoundSquareRecord foundSquare = {};

// The static instance frees the list when the program ends, through the same function that callers
// use to drop it.
struct SquareObjectListOwner {
    ~SquareObjectListOwner() { FreeSquareObjectList(); }
} squareObjectListOwner;

// No chain holds more objects than the index has entries; walks stop there.
int32_t ChainLimit() {
    // The extra step lets a chain through every entry reach its end mark, while a looped chain
    // still stops.
    return ObjectIndirectIndex.entryCount + 1;
}

// Every resize goes through here so that the count and the dungeon header agree. The header word
// holds 16 bits, so only the low half of a larger count is kept there.
void SetEntries(int32_t entries) {
    listEntries = entries;
    SetDungeonHeaderWord(5, static_cast<uint16_t>(entries));
}

// Lets a caller follow one object while others are moved: the location changes only when rn is the
// watched object. Level -1 stands for an object that is on no square.
void SetWatch(ObjectWatch* watch, RN rn, int level, int x, int y) {
    if (watch == nullptr || watch->watched != rn) return;
    watch->location = Location{level, x, y, 0};
}

// Squares with objects in rows 0 .. y - 1 of a column.
int ObjectSquaresAbove(const uint8_t* column, int y) {
    // Row y itself is not counted, so the result is the same before and after that square's own
    // flag changes.
    int n = 0;
    for (int r = 0; r < y; ++r)
        if (column[r] & kObjectsPresentBit) ++n;
    return n;
}

// Column x keeps its start, because a change inside it moves only what comes after. The loop runs
// on through the columns of all later levels, since one list serves the whole dungeon.
void ShiftLaterColumns(int x, int delta) {
    int32_t from = d.FirstColumnOfLevel[d.CurrentLevel] + x + 1;
    for (int32_t c = from; c < d.TotalColumns; ++c)
        d.ColumnIndex[c] = static_cast<uint16_t>(d.ColumnIndex[c] + delta);
}

// Counts the RNnul entries at the end of the list and grows it when fewer than the reserve are
// left. Growing may move the block, so a pointer into the list must not be held across this call.
void EnsureRoom() {
    int trailing = 0;
    for (int32_t i = listEntries - 1; i >= 0 && trailing < kSquareObjectListReserve; --i) {
        if (d.SquareObjectList[i] != RNnul) break;
        ++trailing;
    }
    if (trailing >= kSquareObjectListReserve) return;
    int32_t grown = listEntries + kSquareObjectListGrowth;
    d.SquareObjectList = static_cast<RN*>(
        ReallocOrDie(d.SquareObjectList, static_cast<size_t>(grown) * sizeof(RN), 96));
    // The new tail must read as RNnul, because that is how the count above recognises free
    // entries.
    for (int32_t i = listEntries; i < grown; ++i) d.SquareObjectList[i] = RNnul;
    SetEntries(grown);
}

// Returns the first object of the type, o itself included. A record without a type ends the search
// as if the chain stopped there.
RN FirstOfTypeInChain(RN o, int type) {
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ChainLimit(); ++steps) {
        int t = GetRecordType(o);
        if (t == kNoDatabaseType) return RNeof;
        if (t == type) return o;
        o = GetNextObject(o);
    }
    return RNeof;
}

bool CurrentLevelHolds(int x, int y) {
    return CurrentColumns != nullptr && d.CurrentLevel >= 0 && x >= 0 && y >= 0 &&
           x < d.CurrentLevelWidth && y < d.CurrentLevelHeight;
}

}  // namespace

// Drops the old list and its contents. One element beyond the counted entries is allocated, so a
// count of zero still gives a block; the extra element is not part of listEntries.
RN* AllocateSquareObjectList(int32_t entries) {
    FreeAndClear(d.SquareObjectList);
    if (entries < 0) entries = 0;
    d.SquareObjectList =
        static_cast<RN*>(AllocOrDie(static_cast<size_t>(entries + 1) * sizeof(RN)));
    for (int32_t i = 0; i < entries; ++i) d.SquareObjectList[i] = RNnul;
    SetEntries(entries);
    return d.SquareObjectList;
}

uint16_t* AllocateColumnIndex() {
    FreeAndClear(d.ColumnIndex);
    d.ColumnIndex = static_cast<uint16_t*>(AllocOrDie(sizeof(uint16_t) * (d.TotalColumns + 1u)));
    std::memset(d.ColumnIndex, 0, sizeof(uint16_t) * (d.TotalColumns + 1u));
    // CurrentColumnIndex points inside the block that was just replaced, so it has to be aimed at
    // the new one.
    if (d.CurrentLevel >= 0)
        d.CurrentColumnIndex = d.ColumnIndex + d.FirstColumnOfLevel[d.CurrentLevel];
    return d.ColumnIndex;
}

// Derives each column's start from the map flags alone, as a running total over levels and
// columns. Columns with 2, 0 and 3 flagged squares get starts 0, 2 and 2, and the next column gets
// 5. The list must already be in that same order.
void RebuildColumnIndex() {
    if (d.ColumnIndex == nullptr) AllocateColumnIndex();
    uint32_t n = 0;
    for (int l = 0; l < NumberOfLevels(); ++l) {
        int h = LevelHeight(l);
        for (int x = 0; x < LevelWidth(l); ++x) {
            d.ColumnIndex[d.FirstColumnOfLevel[l] + x] = static_cast<uint16_t>(n);
            n += static_cast<uint32_t>(ObjectSquaresAbove(LevelColumnTable[l][x], h));
        }
    }
}

// Recomputes the column starts as RebuildColumnIndex does, compares them, then walks every chain.
// Nothing is changed, and problem may be null. A dungeon without levels passes.
bool ValidateSquareObjectLists(const char** problem) {
    static const char* const kNoIndex = "Square objects: the column index is missing";
    static const char* const kIndex = "Square objects: the column index does not match the map";
    static const char* const kSize = "Square objects: more object squares than list entries";
    static const char* const kChain = "Square objects: an object list names a missing object";
    static const char* const kLoop = "Square objects: an object list loops";
    if (NumberOfLevels() == 0) return true;
    if (d.ColumnIndex == nullptr || LevelColumnTable == nullptr) {
        if (problem) *problem = kNoIndex;
        return false;
    }
    uint32_t n = 0;
    for (int l = 0; l < NumberOfLevels(); ++l) {
        int h = LevelHeight(l);
        for (int x = 0; x < LevelWidth(l); ++x) {
            // The running total is not cut to 16 bits here, so a column starting beyond 65535
            // fails the comparison.
            if (d.ColumnIndex[d.FirstColumnOfLevel[l] + x] != n) {
                if (problem) *problem = kIndex;
                return false;
            }
            n += static_cast<uint32_t>(ObjectSquaresAbove(LevelColumnTable[l][x], h));
        }
    }
    // Must come before the walks below, which read list entries 0 to n - 1.
    if (n > static_cast<uint32_t>(listEntries)) {
        if (problem) *problem = kSize;
        return false;
    }
    // Every chain, and the lists that its objects carry, ends with RNeof without a loop.
    std::vector<uint32_t> stamp(static_cast<size_t>(ObjectIndirectIndex.entryCount) + 1, 0);
    // Each square gets its own walk number, so the stamps need no clearing between squares;
    // counting from 1 keeps the initial 0 meaning unvisited. Carried lists share the number of
    // their square, so a chest that contains itself is reported as a loop.
    uint32_t walk = 0;
    std::vector<RN> pending;
    for (uint32_t i = 0; i < n; ++i) {
        pending.assign(1, d.SquareObjectList[i]);
        ++walk;
        // The first list taken from pending is the square's own chain; those taken later were
        // pushed by chests and monster groups.
        bool squareChain = true;
        while (!pending.empty()) {
            RN o = pending.back();
            pending.pop_back();
            while (o != RNeof) {
                if (!IsValidIndirectIndex(o) || GetRecordAddress(o) == nullptr) {
                    // A square's chain must be whole; a carried list ends at a name without
                    // a record, as every walk of it does.
                    if (!squareChain) break;
                    if (problem) *problem = kChain;
                    return false;
                }
                if (stamp[o] == walk) {
                    if (problem) *problem = kLoop;
                    return false;
                }
                stamp[o] = walk;
                int t = GetRecordType(o);
                const uint8_t* p = GetRecordAddress(o);
                // These records name their first carried object in the word after the link. It is
                // queued rather than followed at once, so nesting needs no recursion.
                if (t == DBChest || t == DBMonsterGroup) {
                    RN inner = ReadRN(p + 2);
                    if (inner != RNeof) pending.push_back(inner);
                } else if (t == DBMissile) {
                    RN payload = ReadRN(p + 2);
                    // A payload is only checked for a valid index, not walked, and spell values
                    // are exempt because they are not looked up as objects.
                    if (payload != RNeof && payload != RNnul && !IsSpellRN(payload)) {
                        if (!IsValidIndirectIndex(payload)) {
                            if (problem) *problem = kChain;
                            return false;
                        }
                    }
                }
                o = ReadRN(p);
            }
            squareChain = false;
        }
    }
    return true;
}

// Header word 5 keeps its last value here, unlike in SetEntries.
void FreeSquareObjectList() {
    FreeAndClear(d.SquareObjectList);
    listEntries = 0;
}

int32_t SquareObjectListEntries() {
    return listEntries;
}

// Gives the list position of a square on the current level, or -1 when it is off the map, has no
// objects or would fall beyond the list. With a column start of 7 and flags in rows 0, 2 and 5,
// row 5 gives 7 + 2 = 9.
int SquareObjectIndex(int x, int y) {
    if (!CurrentLevelHolds(x, y) || d.CurrentColumnIndex == nullptr) return -1;
    const uint8_t* column = CurrentColumns[x];
    if ((column[y] & kObjectsPresentBit) == 0) return -1;
    int u = d.CurrentColumnIndex[x] + ObjectSquaresAbove(column, y);
    return u < listEntries ? u : -1;
}

RN GetFirstObject(int x, int y) {
    int u = SquareObjectIndex(x, y);
    return u < 0 ? RNeof : d.SquareObjectList[u];
}

// The same lookup for any level, without switching the current one.
RN FirstObjectOnSquare(int level, int x, int y) {
    if (!IsSquareOnLevel(level, x, y) || d.ColumnIndex == nullptr) return RNeof;
    const uint8_t* column = LevelColumnTable[level][x];
    if ((column[y] & kObjectsPresentBit) == 0) return RNeof;
    int u = d.ColumnIndex[d.FirstColumnOfLevel[level] + x] + ObjectSquaresAbove(column, y);
    return u < listEntries ? d.SquareObjectList[u] : RNeof;
}

RN FirstObjectAtLocation(const Location& location) {
    return FirstObjectOnSquare(location.level, location.x, location.y);
}

// A name without a record answers RNeof, so a walk over a damaged chain ends there.
RN GetNextObject(RN rn) {
    const uint8_t* p = GetRecordAddress(rn);
    return p ? ReadRN(p) : RNeof;
}

// Appends rn after the last object of the chain that starts at first; the walk stops at a
// damaged link, at rn itself (already in the chain) and after as many steps as there are
// entries.
namespace {

void AppendToChain(RN first, RN rn) {
    RN o = first;
    for (int32_t steps = 0; steps < ChainLimit(); ++steps) {
        uint8_t* p = GetRecordAddress(o);
        if (p == nullptr || o == rn) return;
        RN next = ReadRN(p);
        // RNnul counts as an end too and is overwritten, so rn joins the chain in either case.
        if (next == RNeof || next == RNnul) {
            WriteRN(p, rn);
            return;
        }
        o = next;
    }
}

}  // namespace

// With a negative x, rn goes to the end of the chain starting at head, and y is unused; otherwise
// it goes on square x, y of the current level and head is unused. On a flagged square it joins the
// end of the chain; on an unflagged one it gets a new list entry.
void AddObjectToCell(RN rn, RN head, int x, int y, ObjectWatch* watch) {
    // Written before any check, so a traced line does not prove that the object was placed.
    if (TimerTrace && TraceFile())
        std::fprintf(TraceFile(), "Added %04x to %02x(%02x,%02x)%01x\n", rn,
                     static_cast<uint8_t>(d.CurrentLevel), x & 0xFF, y & 0xFF,
                     GetObjectPosition(rn));
    if (rn == RNeof) return;
    uint8_t* record = GetRecordAddress(rn);
    if (record == nullptr) return;
    EnsureRoom();
    // Makes rn the end of whatever it joins. Its old link is lost, so it must already have been
    // taken out of any other chain.
    WriteRN(record, RNeof);
    if (x < 0) {
        SetWatch(watch, rn, -1, 0, 0);
        AppendToChain(head, rn);
        return;
    }
    if (!CurrentLevelHolds(x, y) || d.CurrentColumnIndex == nullptr) return;
    SetWatch(watch, rn, d.CurrentLevel, x, y);
    uint8_t* column = CurrentColumns[x];
    if (column[y] & kObjectsPresentBit) {
        int u = SquareObjectIndex(x, y);
        if (u < 0) return;
        RN o = d.SquareObjectList[u];
        if (o == RNeof || o == RNnul) {
            d.SquareObjectList[u] = rn;
            return;
        }
        AppendToChain(o, rn);
        return;
    }
    int u = d.CurrentColumnIndex[x] + ObjectSquaresAbove(column, y);
    if (u >= listEntries) return;  // a damaged column index: leave the list alone
    // The flag, the later column starts and the list entry must change together, or every
    // following square would find its neighbour's objects. With a column start of 7 and flags in
    // rows 1 and 4, adding at row 3 gives u = 8: row 4's entry moves from 8 to 9 and later columns
    // start one higher.
    column[y] |= kObjectsPresentBit;
    ShiftLaterColumns(x, 1);
    if (u < listEntries - 1)
        std::memmove(d.SquareObjectList + u + 1, d.SquareObjectList + u,
                     static_cast<size_t>(listEntries - 1 - u) * sizeof(RN));
    d.SquareObjectList[u] = rn;
}

// Unlinks rn from its square on the current level. The watch and rn's own link are reset even when
// the square does not hold it.
void RemoveObjectFromCell(RN rn, int x, int y, ObjectWatch* watch) {
    if (TimerTrace && TraceFile())
        std::fprintf(TraceFile(), "Removed %04x from %02x(%02x,%02x)\n", rn,
                     static_cast<uint8_t>(d.CurrentLevel), x & 0xFF, y & 0xFF);
    if (rn == RNeof) return;
    SetWatch(watch, rn, -1, 0, 0);
    uint8_t* record = GetRecordAddress(rn);
    int u = SquareObjectIndex(x, y);
    if (u >= 0 && record != nullptr) {
        RN e = d.SquareObjectList[u];
        RN link = ReadRN(record);
        // rn was alone on the square, so the flag and the list entry both go: the gap is closed,
        // the freed last entry becomes RNnul for EnsureRoom to count, and later columns start one
        // lower.
        if (link == RNeof && e == rn) {
            CurrentColumns[x][y] &= static_cast<uint8_t>(~kObjectsPresentBit);
            std::memmove(d.SquareObjectList + u, d.SquareObjectList + u + 1,
                         static_cast<size_t>(listEntries - 1 - u) * sizeof(RN));
            d.SquareObjectList[listEntries - 1] = RNnul;
            ShiftLaterColumns(x, -1);
        } else if (e == rn) {
            // Other objects remain, so the square keeps its flag and entry, and the second object
            // becomes the first.
            d.SquareObjectList[u] = link;
        } else {
            RN o = e;
            for (int32_t steps = 0; steps < ChainLimit(); ++steps) {
                uint8_t* p = GetRecordAddress(o);
                if (p == nullptr) break;
                RN next = ReadRN(p);
                if (next == rn) {
                    WriteRN(p, link);
                    break;
                }
                if (next == RNeof || next == RNnul) break;
                o = next;
            }
        }
    }
    // Done last, because the unlinking above needs the old link to join the objects on either side
    // of rn.
    if (record != nullptr) WriteRN(record, RNeof);
}

// Removal works on the current level only, so the level is switched for the call and then
// restored. If the switch did not take effect, nothing is removed.
void RemoveObjectFromLocation(RN rn, const Location& location) {
    int previous = d.CurrentLevel;
    SetCurrentLevel(location.level);
    if (d.CurrentLevel == location.level) RemoveObjectFromCell(rn, location.x, location.y, nullptr);
    RestoreCurrentLevel(previous);
}

// Turns a list position back into a square, so rn must be the first object there; one further down
// a chain gives nullptr. The answer points to a shared record that the next successful call
// overwrites.
FoundSquareRecord* FindObjectSquare(RN rn) {
    if (d.SquareObjectList == nullptr || d.ColumnIndex == nullptr) return nullptr;
    int32_t i = -1;
    for (int32_t k = 0; k < listEntries; ++k) {
        if (d.SquareObjectList[k] == rn) {
            i = k;
            break;
        }
    }
    if (i < 0) return nullptr;
    int level = -1;
    // Searching from the last level skips levels without objects, which share their start with the
    // next one. With starts 0, 5 and 5, position 5 belongs to level 2, not level 1. The column
    // search below relies on the same rule.
    for (int l = NumberOfLevels() - 1; l >= 0; --l) {
        if (d.ColumnIndex[d.FirstColumnOfLevel[l]] <= i) {
            level = l;
            break;
        }
    }
    if (level < 0) return nullptr;
    int column = -1;
    for (int c = LevelWidth(level) - 1; c >= 0; --c) {
        if (d.ColumnIndex[d.FirstColumnOfLevel[level] + c] <= i) {
            column = c;
            break;
        }
    }
    if (column < 0) return nullptr;
    // The list position fixes the column but not the row, so the rows are searched for the chain
    // holding rn.
    for (int y = 0; y < LevelHeight(level); ++y) {
        RN o = FirstObjectOnSquare(level, column, y);
        for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ChainLimit(); ++steps) {
            if (o == rn) {
                foundSquare = FoundSquareRecord{1, level, column, y};
                return &foundSquare;
            }
            o = GetNextObject(o);
        }
    }
    return nullptr;
}

// This lookup and its relatives taking x and y use the current level; those given a level or
// location can read any level. Each returns the first match in the chain, or RNeof.
RN GetDoorAt(int x, int y) {
    return FirstOfTypeInChain(GetFirstObject(x, y), DBDoor);
}
RN GetDoorAtLocation(int level, int x, int y) {
    return FirstOfTypeInChain(FirstObjectOnSquare(level, x, y), DBDoor);
}
RN GetMonsterAt(int x, int y) {
    return FirstOfTypeInChain(GetFirstObject(x, y), DBMonsterGroup);
}
RN GetMonsterAtLocation(int level, int x, int y) {
    return FirstOfTypeInChain(FirstObjectOnSquare(level, x, y), DBMonsterGroup);
}
RN GetTextObjectAtLocation(const Location& location) {
    return FirstOfTypeInChain(FirstObjectAtLocation(location), DBText);
}
RN GetTeleporterOnSquare(int level, int x, int y) {
    return FirstOfTypeInChain(FirstObjectOnSquare(level, x, y), DBTeleporter);
}

RN GetFirstMovableObjectAt(int x, int y) {
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ChainLimit(); ++steps) {
        int t = GetRecordType(o);
        if (t == kNoDatabaseType) return RNeof;
        // Relies on the order of the type numbers: everything after DBActuator counts as movable.
        if (t > DBActuator) return o;
        o = GetNextObject(o);
    }
    return RNeof;
}

// Wall squares are ruled out first, so an actuator of this kind inside a wall is not returned.
RN FindMonsterGeneratorAtLocation(const Location& location) {
    if (!IsSquareOnLevel(location.level, location.x, location.y)) return RNeof;
    if (SquareTypeOf(GetCellFlagsAtLocation(location)) == SquareWall) return RNeof;
    RN o = FirstObjectAtLocation(location);
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ChainLimit(); ++steps) {
        int t = GetRecordType(o);
        if (t == kNoDatabaseType) return RNeof;
        // Only the low seven bits of the byte after the link are compared, so 0x86 matches as well
        // as 0x06.
        if (t == DBActuator && (GetRecordAddress(o)[2] & 0x7F) == 6) return o;
        o = GetNextObject(o);
    }
    return RNeof;
}

// Starts at the object after rn, so repeated calls step through the groups of one chain without
// returning rn itself.
RN GetNextGroupInList(RN rn) {
    if (GetRecordAddress(rn) == nullptr) return RNeof;
    return FirstOfTypeInChain(GetNextObject(rn), DBMonsterGroup);
}

// When there is no door, RNeof is passed on, so the result is whatever GetRecordAddress answers
// for it. The three functions below work the same way.
uint8_t* GetDoorRecordAt(int x, int y) {
    return GetRecordAddress(GetDoorAt(x, y));
}
uint8_t* GetDoorRecordAtLocation(const Location& location) {
    return GetRecordAddress(GetDoorAtLocation(location.level, location.x, location.y));
}
uint8_t* GetTeleporterRecordAt(int x, int y) {
    return GetRecordAddress(FirstOfTypeInChain(GetFirstObject(x, y), DBTeleporter));
}
uint8_t* GetTeleporterRecordAtLocation(const Location& location) {
    return GetRecordAddress(GetTeleporterOnSquare(location.level, location.x, location.y));
}
