/*
 * Holds the record databases, one array per type, and hands out, frees and reclaims their records.
 * The state of a record is in its link word: RNnul marks it free, and RNeof marks a live record
 * with nothing after it. An allocator such as AllocateWeapon goes through AllocateOfType, which
 * tries AllocateRecord (a free record, then growth) and falls back on ReclaimRecordOfType, which
 * may take an object off a level. Records and index entries must change together, since the rest
 * of the game reaches a record through its entry.
 */
#include "dungeon/records.h"

#include <cstdlib>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/missiles.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

const uint16_t RecordSizeOfType[kDatabaseTypeCount] = {4, 6, 4, 10,  16, 4, 4, 6,
                                                       4, 8, 4, 256, 2,  2, 8, 4};

ObjectDatabaseRecord ObjectDatabase;
uint8_t AutoEnlarge = 0;
uint8_t (&ReclaimStartLevel)[kDatabaseTypeCount] = d.ReclaimStartLevel;

ObjectDatabaseRecord::~ObjectDatabaseRecord() {
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        FreeMemory(records[t]);
        records[t] = nullptr;
        count[t] = 0;
    }
}

namespace {

ObjectDatabaseRecord& db = ObjectDatabase;
ObjectIndirectIndexRecord& ix = ObjectIndirectIndex;

bool ValidType(int type) {
    return type >= 0 && type < kDatabaseTypeCount;
}

void ClearRecordsFree(int type, int32_t from, int32_t to) {
    for (int32_t r = from; r < to; ++r) {
        uint8_t* p = RecordAddress(type, r);
        std::memset(p, 0, RecordSizeOfType[type]);
        if (TypeHasLinkWord(type)) WriteRN(p, RNnul);
    }
}

void EmptyRecord(int type, int32_t r) {
    uint8_t* p = RecordAddress(type, r);
    std::memset(p, 0, RecordSizeOfType[type]);
    WriteRN(p, RNeof);
}

bool RecordIsFree(int type, uint16_t r) {
    return static_cast<int32_t>(r) < db.count[type] && ReadRN(RecordAddress(type, r)) == RNnul;
}

bool IsMarkedImportant(RN rn, int type) {
    const uint8_t* p = GetRecordAddress(rn);
    // An object whose record cannot be reached counts as important, so it is not picked for
    // reclaiming.
    if (p == nullptr) return true;
    switch (type) {
        case DBMonsterGroup:
            return (p[15] & 0x04) != 0;
        case DBWeapon:
        case DBClothing:
        case DBMisc:
            return (p[2] & 0x80) != 0;
        case DBPotion:
            return (p[3] & 0x80) != 0;
        case DBActuator:
            return true;
        default:
            return false;
    }
}

// Looks for a reclaimable object of the type on one level; RNeof when none. Sets *x, *y.
RN ScanLevelForReclaim(int level, int type, int* foundX, int* foundY) {
    int w = LevelWidth(level), h = LevelHeight(level);
    bool partyLevel = level == d.PartyLevel;
    int32_t limit = ix.entryCount + 1;  // a chain never holds more objects than entries
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // Nothing is taken from the 11 by 11 squares around the party.
            if (partyLevel && std::abs(x - d.PartyX) <= 5 && std::abs(y - d.PartyY) <= 5) continue;
            RN o = FirstObjectOnSquare(level, x, y);
            for (int32_t steps = 0; o != RNeof && o != RNnul && steps < limit; ++steps) {
                if (!IsValidIndirectIndex(o)) break;
                int t = GetRecordType(o);
                if (t == kNoDatabaseType) break;
                if (t == DBActuator) {
                    const uint8_t* a = GetRecordAddress(o);
                    // An actuator of nonzero type ends the search of this square, so objects
                    // linked behind it stay; those before it were already considered. Actuators
                    // themselves are not returned from here, whatever type is wanted.
                    if (a != nullptr && (a[2] & 0x7F) != 0) break;
                } else if (t == type && !IsMarkedImportant(o, t)) {
                    *foundX = x;
                    *foundY = y;
                    return o;
                }
                o = GetNextObject(o);
            }
        }
    }
    return RNeof;
}

}  // namespace

// EnlargeDatabase compares this with the count before growing, so a database of 7999 records still
// grows by a whole step.
int DatabaseGrowthLimit(int type) {
    if (type == DBCloud) return 1000;
    if (type == DBActuator) return 16000;
    return 8000;
}

// Checks neither argument; callers compare the index with the count first. The address goes stale
// when EnlargeDatabase moves the array, so fetch it again after any allocation.
uint8_t* RecordAddress(int type, int recordIndex) {
    return db.records[type] + static_cast<size_t>(recordIndex) * RecordSizeOfType[type];
}

int RecordCountOfType(int type) {
    return ValidType(type) ? db.count[type] : 0;
}

// Changes the count and its copy in the dungeon header, but not the size of the array.
void SetRecordCount(int type, int32_t n) {
    if (!ValidType(type)) return;
    db.count[type] = n;
    SetDungeonHeaderWord(6 + type, static_cast<uint16_t>(n));
}

// The array now belongs to the database: it is later resized and freed with the runtime helpers,
// so it must come from them.
void SetDatabasePointer(int type, uint8_t* records) {
    if (ValidType(type)) db.records[type] = records;
}

void AllocateDatabase(int type, int32_t n) {
    if (!ValidType(type)) return;
    FreeDatabase(type);
    db.count[type] = n;
    if (n <= 0) return;
    db.records[type] =
        static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(n) * RecordSizeOfType[type], 47));
    ClearRecordsFree(type, 0, n);
}

void FreeDatabase(int type) {
    if (!ValidType(type)) return;
    FreeAndClear(db.records[type]);
    db.count[type] = 0;
}

void FreeAllDatabases() {
    for (int t = 0; t < kDatabaseTypeCount; ++t) FreeDatabase(t);
}

// Answers the index of the first new record, or -1 for a type without link words or at its limit.
// That first record is already marked live, so a later search does not hand it out again; the
// others start free.
int EnlargeDatabase(int type) {
    if (!TypeHasLinkWord(type)) return -1;
    int32_t old = db.count[type] < 0 ? 0 : db.count[type];
    if (old >= DatabaseGrowthLimit(type)) return -1;
    AutoEnlarge = 1;
    int32_t n = old + kDatabaseGrowthStep;
    db.records[type] = static_cast<uint8_t*>(
        ReallocOrDie(db.records[type], static_cast<size_t>(n) * RecordSizeOfType[type], 64));
    SetDungeonHeaderWord(6 + type, static_cast<uint16_t>(n));
    db.count[type] = n;
    ClearRecordsFree(type, old, n);
    WriteRN(RecordAddress(type, old), RNeof);
    return old;
}

// Looks first for an entry of this type that already names a free record, then for a free record
// without an entry, and enlarges the database last. The record comes back zeroed with link RNeof,
// and its entry has no position or kept bit.
RN AllocateRecord(RN* out, int type, bool allowBeyondLimit) {
    *out = RNnul;
    if (!TypeHasLinkWord(type)) return RNnul;
    int32_t freeEntry = 0;
    int32_t entry = 0;
    int32_t record = -1;
    for (int32_t e = 1; e < ix.entryCount; ++e) {
        // A free entry names no record: never read a record through it.
        if (ix.entryRecord[e] == kFreeEntryRecord) {
            if (freeEntry == 0) freeEntry = e;
            continue;
        }
        if ((ix.entryType[e] & kEntryTypeMask) == type && RecordIsFree(type, ix.entryRecord[e])) {
            entry = e;
            record = ix.entryRecord[e];
            break;
        }
    }
    if (entry == 0) {
        // No entry of this type names a free record at this point, so a free one found here needs
        // an entry of its own. Record 0 is passed over by this search.
        for (int32_t r = 1; r < db.count[type]; ++r) {
            if (ReadRN(RecordAddress(type, r)) == RNnul) {
                record = r;
                break;
            }
        }
        if (record < 0) {
            int first = EnlargeDatabase(type);
            if (first < 0) return RNnul;
            return NewIndirectEntry(out, type, first);
        }
        if (freeEntry != 0) {
            entry = freeEntry;
        } else {
            // `allowBeyondLimit` lifts this limit of 65180, but AppendIndirectEntry still stops at
            // the hard limit of 65408.
            if (ix.entryCount > kAllocateRecordEntryLimit && !allowBeyondLimit) return RNnul;
            RN e = AppendIndirectEntry(static_cast<uint8_t>(type), static_cast<uint16_t>(record));
            if (e == RNnul) return RNnul;
            entry = e;
        }
    }
    ix.entryType[entry] = static_cast<uint8_t>(type);
    ix.entryRecord[entry] = static_cast<uint16_t>(record);
    EmptyRecord(type, record);
    *out = static_cast<RN>(entry);
    return *out;
}

// Frees the record and its entry together. Nothing changes when two entries name the record or its
// entry has the kept flag, which is why the whole index is scanned before the first write. A
// record that no entry names is still marked free.
void FreeRecord(void* record) {
    int t = DatabaseTypeOfRecord(record);
    if (t == kNoDatabaseType || !TypeHasLinkWord(t)) return;
    int r = RecordIndexOfAddress(record, t);
    int32_t first = -1;
    for (int32_t e = 0; e < ix.entryCount; ++e) {
        if (ix.entryRecord[e] != r || (ix.entryType[e] & kEntryTypeMask) != t) continue;
        if (first >= 0) return;  // two entries name the record
        first = e;
        if (ix.entryType[e] & kEntryKeptFlag) return;
    }
    WriteRN(record, RNnul);
    if (first >= 0) {
        ix.entryType[first] = kFreeEntryType;
        ix.entryRecord[first] = kFreeEntryRecord;
    }
}

bool RecordBelongsToType(const void* record, int type) {
    return IsRecordOfType(record, type);
}

namespace {

// Takes an object off square (x, y) of the current level through the game's own removal.
void TakeObjectForReclaim(RN o, int type, int x, int y) {
    if (type == DBMissile) {
        DeleteMissileTimer(o);
        RemoveObjectFromCell(o, x, y, nullptr);
        DeleteMissile(o, nullptr, x, y);
    } else if (type == DBMonsterGroup) {
        // The kill is counted and the monster-killed event runs; what the group carries is
        // scattered over its square, with no death items and no sound.
        uint8_t event[kMonsterEventBytes] = {};
        InitMonsterEventRecord(event, kMonsterEventReclaimed, -1);
        CountMonsterKill(x, y, event, -1);
        DropMonsterPossessions(x, y, o, -1, d.CurrentLevel, 0);
        DeleteMonster(x, y, nullptr);
    } else {
        MoveObject(o, x, y, -1, 0, 0, 0);
    }
}

}  // namespace

// Tries growth first, then searches the levels from where the last search ended, leaving the
// party's level until last. With 4 levels, the party on 2 and a start at 1, the order is 1, 3, 0,
// 2. Clouds are not searched for. The record returned may still hold its old contents, so the
// caller must clear it.
RN ReclaimRecordOfType(RN* out, int type) {
    *out = RNnul;
    if (!TypeHasLinkWord(type)) return RNnul;
    int first = EnlargeDatabase(type);
    if (first >= 0) return NewIndirectEntry(out, type, first);
    if (type == DBCloud) return RNnul;
    int levels = NumberOfLevels();
    if (levels <= 0) return RNnul;
    int s = ReclaimStartLevel[type];
    if (s >= levels) s = 0;
    if (s == d.PartyLevel) s = (s + 1) % levels;
    int firstScanned = s;
    int level = s;
    int previousLevel = d.CurrentLevel;
    for (int scanned = 0; scanned <= levels; ++scanned) {
        int x = 0, y = 0;
        RN o = ScanLevelForReclaim(level, type, &x, &y);
        if (o != RNeof) {
            // Saved now because removing a missile or group wipes this entry.
            uint16_t r = ix.entryRecord[o];
            SetCurrentLevel(level);
            TakeObjectForReclaim(o, type, x, y);
            RestoreCurrentLevel(previousLevel);
            ReclaimStartLevel[type] = static_cast<uint8_t>(level);
            if (type == DBMissile || type == DBMonsterGroup) {
                // The removal freed the record and its entry: name the vacated record again.
                ix.entryType[o] = static_cast<uint8_t>(type);
                ix.entryRecord[o] = r;
            } else {
                ix.entryType[o] = static_cast<uint8_t>(ix.entryType[o] & ~kEntryPositionMask);
            }
            *out = o;
            return o;
        }
        if (level == d.PartyLevel || levels < 2) break;
        int next = (level + 1) % levels;
        if (next == d.PartyLevel) next = (next + 1) % levels;
        if (next == firstScanned) {
            if (d.PartyLevel < 0 || d.PartyLevel >= levels) break;
            next = d.PartyLevel;
        }
        level = next;
    }
    ReclaimStartLevel[type] = static_cast<uint8_t>(level);
    return RNnul;
}

uint8_t* GetRecordAddress(RN rn) {
    if (rn == RNnul || rn == RNeof) return nullptr;
    return RecordOfRN(rn);
}

namespace {

RN AllocateOfType(RN* out, int type, bool allowBeyondLimit) {
    if (AllocateRecord(out, type, allowBeyondLimit) == RNnul &&
        ReclaimRecordOfType(out, type) == RNnul)
        return RNnul;
    uint8_t* p = GetRecordAddress(*out);
    if (p == nullptr) {
        *out = RNnul;
        return RNnul;
    }
    // Needed for reclaimed records, which come back with old data, or with link RNnul after a
    // missile or group was removed.
    std::memset(p, 0, RecordSizeOfType[type]);
    WriteRN(p, RNeof);
    return *out;
}

}  // namespace

RN AllocateActuator(RN* out, bool allow) {
    return AllocateOfType(out, DBActuator, allow);
}
RN AllocateWeapon(RN* out, bool allow) {
    return AllocateOfType(out, DBWeapon, allow);
}
RN AllocateClothing(RN* out, bool allow) {
    return AllocateOfType(out, DBClothing, allow);
}
RN AllocatePotion(RN* out, bool allow) {
    return AllocateOfType(out, DBPotion, allow);
}
RN AllocateMisc(RN* out, bool allow) {
    return AllocateOfType(out, DBMisc, allow);
}
RN AllocateCloud(RN* out, bool allow) {
    return AllocateOfType(out, DBCloud, allow);
}

RN AllocateGroup(RN* out, bool allow) {
    if (AllocateOfType(out, DBMonsterGroup, allow) == RNnul) return RNnul;
    // Zeroing left 0 in the word that heads the group's possessions, and 0 is not an end mark;
    // RNeof makes the list empty.
    WriteRN(GetRecordAddress(*out) + 2, RNeof);
    return *out;
}

RN AllocateMissile(RN* out, bool allow) {
    if (AllocateOfType(out, DBMissile, allow) == RNnul) return RNnul;
    // The same holds for the missile's payload: it carries nothing until the caller sets this
    // word.
    WriteRN(GetRecordAddress(*out) + 2, RNeof);
    return *out;
}
