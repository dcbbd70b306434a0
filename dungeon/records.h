// The 16 record databases: allocation, freeing, growth, reclaiming and the record getters.
//
// One growable array of fixed-size records per database type (`DBType`). Records of types
// 0-10, 14 and 15 begin with a little-endian link word: the `RN` of the next object of the same
// list, RNeof at the end of a list, RNnul while the record is free.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

constexpr int kDatabaseTypeCount = 16;

enum DBType : int {
    DBDoor = 0,
    DBTeleporter = 1,
    DBText = 2,
    DBActuator = 3,
    DBMonsterGroup = 4,
    DBWeapon = 5,
    DBClothing = 6,
    DBScroll = 7,
    DBPotion = 8,
    DBChest = 9,
    DBMisc = 10,
    DBKeyedPage = 11,
    DBUnused12 = 12,
    DBUnused13 = 13,
    DBMissile = 14,
    DBCloud = 15,
};

// Record sizes in memory, by type.
extern const uint16_t RecordSizeOfType[kDatabaseTypeCount];
// Whether records of the type begin with a link word (all but 11 to 13).
inline bool TypeHasLinkWord(int type) {
    return type >= 0 && type < 16 && (type < 11 || type > 13);
}
// A database holding this many records or more never grows.
int DatabaseGrowthLimit(int type);
constexpr int kDatabaseGrowthStep = 100;

// The one program-wide database object (not part of `d`).
struct ObjectDatabaseRecord {
    uint8_t* records[kDatabaseTypeCount] = {};
    int32_t count[kDatabaseTypeCount] = {};
    ~ObjectDatabaseRecord();
};
extern ObjectDatabaseRecord ObjectDatabase;

// Set once a database has grown (also by the playback option "#AutoEnlarge"); while set the
// active-group table may grow past 500 groups without a warning.
extern uint8_t AutoEnlarge;
// The level at which the next reclaim scan of each type starts (`d`'s field).
extern uint8_t (&ReclaimStartLevel)[kDatabaseTypeCount];

// Database-level operations.
uint8_t* RecordAddress(int type, int recordIndex);  // no checks
int RecordCountOfType(int type);
void SetRecordCount(int type, int32_t n);  // also the dungeon header's count word
void SetDatabasePointer(int type, uint8_t* records);
// Frees the database and makes n records, each zero with link RNnul. Does not touch the
// header's count word (the reader calls it with the header's own count).
void AllocateDatabase(int type, int32_t n);
void FreeDatabase(int type);
void FreeAllDatabases();
int EnlargeDatabase(int type);  // the first new record index, or -1 at the limit
RN AllocateRecord(RN* out, int type, bool allowBeyondLimit);
void FreeRecord(void* record);
bool RecordBelongsToType(const void* record, int type);
// Takes an object of the type off the map for reuse (RNnul when none) through the game's own
// removal: an item leaves its square through MoveObject; a missile loses its move timer and is
// ended by DeleteMissile; a group's kill is counted, what it carries is dropped and DeleteMonster
// removes it.
RN ReclaimRecordOfType(RN* out, int type);

// Record getters.
uint8_t* GetRecordAddress(RN rn);  // null for RNnul, RNeof and bad names
inline uint8_t* GetDoorRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetTeleporterRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetTextRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetActuatorRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetGroupRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetWeaponRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetClothingRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetScrollRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetPotionRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetChestRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetMiscRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetMissileRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetCloudRecord(RN rn) {
    return GetRecordAddress(rn);
}
inline uint8_t* GetDoorRecordByIndex(int i) {
    return RecordAddress(DBDoor, i);
}
inline uint8_t* GetTextRecordByIndex(int i) {
    return RecordAddress(DBText, i);
}
inline uint8_t* GetActuatorRecordByIndex(int i) {
    return RecordAddress(DBActuator, i);
}
inline uint8_t* GetGroupRecordByIndex(int i) {
    return RecordAddress(DBMonsterGroup, i);
}
inline uint8_t* GetMiscRecordByIndex(int i) {
    return RecordAddress(DBMisc, i);
}

// Per-type allocators: a new or reclaimed record reset to its type's empty state, or RNnul.
RN AllocateActuator(RN* out, bool allowBeyondLimit = false);
RN AllocateGroup(RN* out, bool allowBeyondLimit = false);
RN AllocateWeapon(RN* out, bool allowBeyondLimit = false);
RN AllocateClothing(RN* out, bool allowBeyondLimit = false);
RN AllocatePotion(RN* out, bool allowBeyondLimit = false);
RN AllocateMisc(RN* out, bool allowBeyondLimit = false);
RN AllocateMissile(RN* out, bool allowBeyondLimit = false);
RN AllocateCloud(RN* out, bool allowBeyondLimit = false);

// Link words.
inline RN RecordLink(const uint8_t* record) {
    return ReadRN(record);
}
inline void SetRecordLink(uint8_t* record, RN link) {
    WriteRN(record, link);
}
