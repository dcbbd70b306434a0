// Object names (`RN`) and the object indirect index.
//
// Every dungeon object is named by a 16-bit `RN`: an index into the `ObjectIndirectIndex`,
// whose entry gives the object's database type, its record index in that database and its
// position on its square. `RN` fields inside records are little-endian and unaligned and are
// always read and written through ReadRN / WriteRN.
#pragma once

#include <cstdint>

using RN = uint16_t;

constexpr RN RNeof = 0xFFFE;         // end of an object list
constexpr RN RNnul = 0xFFFF;         // no object; the link of a free record
constexpr RN kSpellRNBase = 0xFF80;  // 0xFF80 + n: spell missile n (n = 0 .. 125)

constexpr int kNoDatabaseType = 16;  // the answer "no object" of the type lookups

// Bits of an entry's type byte.
constexpr uint8_t kEntryTypeMask = 0x0F;
constexpr uint8_t kEntryPositionMask = 0x30;
constexpr int kEntryPositionShift = 4;
constexpr uint8_t kEntryKeptFlag = 0x80;
constexpr uint8_t kFreeEntryType = 0xFF;
constexpr uint16_t kFreeEntryRecord = 0xFFFF;

// Limits on the number of entries (entry 0 included).
// The one hard limit: entry numbers stay below the spell range, so an entry can never be
// mistaken for a spell, RNeof or RNnul. No way of adding an entry passes it.
constexpr int32_t kIndirectIndexHardLimit = kSpellRNBase;
// NewIndirectEntry stops the program with "Object Indirect Index Overflow" past this count.
constexpr int32_t kIndirectIndexOverflowCount = 64000;
// AllocateRecord gives no new entry past this count unless the caller allows it.
constexpr int32_t kAllocateRecordEntryLimit = 65180;

// The one program-wide index (not part of `d`).
struct ObjectIndirectIndexRecord {
    uint8_t* entryType = nullptr;     // entryCount bytes: bits 0-3 type, 4-5 position, 7 kept
    uint16_t* entryRecord = nullptr;  // entryCount record indices; 0xFFFF names no record
    int32_t entryCount = 0;           // entries, entry 0 included
    int32_t capacity = 0;             // entries the two arrays hold
    ~ObjectIndirectIndexRecord();
};
extern ObjectIndirectIndexRecord ObjectIndirectIndex;

// RN fields.
inline RN ReadRN(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<RN>(b[0] | (b[1] << 8));
}
inline void WriteRN(void* p, RN value) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(value);
    b[1] = static_cast<uint8_t>(value >> 8);
}
void ConstructRN(void* field);  // RNnul
// Only 0 and 0xFF80-0xFFFF are allowed; any other value stops the program ("Illegal RNVAL").
// The value is stored in every case.
void MakeRN(RN* out, int value);
void MakeSpellRN(RN* out, int spell);
int SpellNumberOfRN(RN rn);  // a non-spell value stops the program
inline bool IsSpellRN(RN rn) {
    return rn >= kSpellRNBase && rn < RNeof;
}

// Lookups.
bool CheckIndirectIndex(RN rn);    // 1 <= rn < entryCount, else a box and false
bool IsValidIndirectIndex(RN rn);  // the same without a box
int GetRecordType(RN rn);          // 0-15, or 16 for no object
uint8_t* RecordOfRN(RN rn);        // null for a bad or free entry
int GetObjectPosition(RN rn);      // entry bits 4-5 (0 for an invalid RN)
void SetObjectPosition(RN rn, int position);

// Answers the record's existing entry, a reused free or dead entry (the lowest), or a new one
// at the end; the entry's position is 0 unless it was the record's existing entry. RNnul
// when the index is at its hard limit.
RN NewIndirectEntry(RN* out, int type, int recordIndex);

// Record addresses back to types and indices.
int DatabaseTypeOfRecord(const void* record);  // 16 when no database holds the address
bool IsRecordOfType(const void* record, int type);
int RecordIndexOfAddress(const void* record, int type);

// Building the index (the dungeon and game readers).
// Empties the index to entry 0 alone (type 0, record 0): entryCount 1.
void ResetIndirectIndex();
// Frees the arrays: entryCount 0.
void FreeIndirectIndex();
// Sizes the index to `count` entries (1 .. the hard limit), entries 1 .. count - 1 free;
// false (nothing changed) for a count out of range.
bool SetIndirectIndexCount(int32_t count);
// Adds one entry at the end by the growth rule; RNnul at the hard limit.
RN AppendIndirectEntry(uint8_t typeByte, uint16_t recordIndex);
// Sets one entry of the index; false for an entry number out of range.
bool SetIndirectEntry(RN rn, uint8_t typeByte, uint16_t recordIndex);
// Checks every used entry: a type 0-15 (types 11-13 hold no objects) and a record index below
// that database's count. False with a text naming the first bad entry.
bool ValidateIndirectIndex(const char** problem);
