/*
 * Maps 16-bit object numbers to database records through a growable table, so an object is named
 * by its entry and not by an address. Each entry holds a type byte, which also carries the
 * object's position, and a record number; RecordOfRN combines them with ObjectDatabase to get the
 * address. New objects get an entry from NewIndirectEntry, which reuses old slots before it grows
 * the table. A loader instead sets the count, writes the entries and then has them validated
 * against the database.
 */
#include "dungeon/object_index.h"

#include "dungeon/records.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

ObjectIndirectIndexRecord ObjectIndirectIndex;

ObjectIndirectIndexRecord::~ObjectIndirectIndexRecord() {
    FreeIndirectIndex();
}

namespace {

ObjectIndirectIndexRecord& ix = ObjectIndirectIndex;

void ReserveEntries(int32_t wanted) {
    if (wanted <= ix.capacity) return;
    ix.entryType = static_cast<uint8_t*>(ReallocOrDie(ix.entryType, static_cast<size_t>(wanted)));
    ix.entryRecord = static_cast<uint16_t*>(
        ReallocOrDie(ix.entryRecord, static_cast<size_t>(wanted) * sizeof(uint16_t)));
    for (int32_t e = ix.capacity; e < wanted; ++e) {
        ix.entryType[e] = kFreeEntryType;
        ix.entryRecord[e] = kFreeEntryRecord;
    }
    ix.capacity = wanted;
}

// The growth rule: the capacity is computed from the count before the addition.
int32_t GrownCapacity(int32_t count) {
    // The result is at least count + 2, so there is always room for the entry about to be added:
    // 31 gives 33, and 32 gives 65.
    return (count / 32) * 32 + 33;
}

// Entry 0 is taken up front because valid object numbers start at 1. The first real object
// therefore gets number 1.
void EnsureEntryZero() {
    if (ix.entryCount > 0) return;
    ReserveEntries(GrownCapacity(0));
    ix.entryType[0] = 0;
    ix.entryRecord[0] = 0;
    ix.entryCount = 1;
}

// Answers RNnul once the hard limit is reached, with nothing added, so a caller has to test the
// result.
RN AddEntryAtEnd(uint8_t typeByte, uint16_t recordIndex) {
    EnsureEntryZero();
    if (ix.entryCount >= kIndirectIndexHardLimit) return RNnul;
    ReserveEntries(GrownCapacity(ix.entryCount));
    RN e = static_cast<RN>(ix.entryCount);
    ix.entryType[e] = typeByte;
    ix.entryRecord[e] = recordIndex;
    ix.entryCount += 1;
    return e;
}

}  // namespace

void ConstructRN(void* field) {
    WriteRN(field, RNnul);
}

void MakeRN(RN* out, int value) {
    // Besides 0, the top 128 values of 16 bits are accepted, as an unsigned number: 0xFF80 passes,
    // but a plain -128 does not.
    if (value != 0 && !(value >= 0xFF80 && value <= 0xFFFF)) {
        ShowMessageBox("Illegal RNVAL", "Sys Error", MB_FLAG_OK);
        SystemError(11330337, "Illegal RNVAL");
    }
    *out = static_cast<RN>(value);
}

// Spell 5 gives 5 - 128 = -123, stored as 0xFF85; SpellNumberOfRN gets the 5 back from the low
// seven bits. Spell 128 would wrap to 0 and no longer be a spell number.
void MakeSpellRN(RN* out, int spell) {
    *out = static_cast<RN>(spell - 128);
}

int SpellNumberOfRN(RN rn) {
    if (rn < kSpellRNBase) {
        ShowMessageBox("Illegal Spell object", "Error", MB_FLAG_OK);
        SystemError(13162915, "Illegal Spell object");
    }
    return rn & 0x7F;
}

bool IsValidIndirectIndex(RN rn) {
    return rn >= 1 && static_cast<int32_t>(rn) < ix.entryCount;
}

bool CheckIndirectIndex(RN rn) {
    if (IsValidIndirectIndex(rn)) return true;
    ShowMessageBox("Illegal object Indirect Index", "error", MB_FLAG_OK);
    return false;
}

int GetRecordType(RN rn) {
    if (!CheckIndirectIndex(rn)) return kNoDatabaseType;
    // A free entry has to be caught here, since masking its type byte would still yield a type
    // number.
    if (ix.entryRecord[rn] == kFreeEntryRecord) return kNoDatabaseType;
    return ix.entryType[rn] & kEntryTypeMask;
}

uint8_t* RecordOfRN(RN rn) {
    if (!CheckIndirectIndex(rn)) return nullptr;
    uint16_t r = ix.entryRecord[rn];
    if (r == kFreeEntryRecord) return nullptr;
    int t = ix.entryType[rn] & kEntryTypeMask;
    // An entry that names a record beyond its database (a damaged file) names nothing.
    if (static_cast<int32_t>(r) >= ObjectDatabase.count[t] || ObjectDatabase.records[t] == nullptr)
        return nullptr;
    return ObjectDatabase.records[t] + static_cast<size_t>(r) * RecordSizeOfType[t];
}

int GetObjectPosition(RN rn) {
    if (!IsValidIndirectIndex(rn)) return 0;
    return (ix.entryType[rn] & kEntryPositionMask) >> kEntryPositionShift;
}

void SetObjectPosition(RN rn, int position) {
    if (!IsValidIndirectIndex(rn)) return;
    ix.entryType[rn] = static_cast<uint8_t>((ix.entryType[rn] & ~kEntryPositionMask) |
                                            ((position & 3) << kEntryPositionShift));
}

RN NewIndirectEntry(RN* out, int type, int recordIndex) {
    EnsureEntryZero();
    int32_t candidate = 0;
    // The scan goes on after a reusable slot is found, because an entry that already names this
    // record must win; otherwise one record would have two numbers. Running downwards leaves the
    // lowest reusable slot as the candidate: with 5 and 2 free, 2 is taken.
    for (int32_t e = ix.entryCount - 1; e >= 1; --e) {
        if (ix.entryRecord[e] == kFreeEntryRecord) {
            candidate = e;
        } else if ((ix.entryType[e] & kEntryTypeMask) == type) {
            if (ix.entryRecord[e] == recordIndex) {
                *out = static_cast<RN>(e);
                return *out;
            }
            // A dead entry: it still names a record of the type, but the record is free.
            uint16_t r = ix.entryRecord[e];
            // A null link word marks the record as free. Once the slot is reused, an object number
            // still held for the dead record names the new one, so such numbers must be gone
            // before the record is freed.
            if (static_cast<int32_t>(r) < ObjectDatabase.count[type] &&
                ObjectDatabase.records[type] != nullptr && TypeHasLinkWord(type) &&
                ReadRN(RecordAddress(type, r)) == RNnul)
                candidate = e;
        }
    }
    if (candidate != 0) {
        // Writing the bare type also sets the position bits to 0, so the caller sets the position
        // afterwards.
        ix.entryType[candidate] = static_cast<uint8_t>(type);
        ix.entryRecord[candidate] = static_cast<uint16_t>(recordIndex);
        *out = static_cast<RN>(candidate);
        return *out;
    }
    if (ix.entryCount > kIndirectIndexOverflowCount) {
        ShowMessageBox("Object Indirect Index Overflow", "Error", MB_FLAG_OK);
        SystemError(2285029, "Object Indirect Index Overflow");
    }
    *out = AddEntryAtEnd(static_cast<uint8_t>(type), static_cast<uint16_t>(recordIndex));
    return *out;
}

int DatabaseTypeOfRecord(const void* record) {
    const uint8_t* p = static_cast<const uint8_t*>(record);
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        const uint8_t* base = ObjectDatabase.records[t];
        if (base == nullptr || ObjectDatabase.count[t] <= 0) continue;
        const uint8_t* end =
            base + static_cast<size_t>(ObjectDatabase.count[t]) * RecordSizeOfType[t];
        if (p >= base && p < end) return t;
    }
    return kNoDatabaseType;
}

bool IsRecordOfType(const void* record, int type) {
    return DatabaseTypeOfRecord(record) == type;
}

// The division rounds down, so an address inside a record gives that record's index: offset 20
// with 8-byte records gives 2. The address must lie in this type's block, which IsRecordOfType can
// tell.
int RecordIndexOfAddress(const void* record, int type) {
    if (type < 0 || type >= kDatabaseTypeCount || ObjectDatabase.records[type] == nullptr)
        return -1;
    return static_cast<int>((static_cast<const uint8_t*>(record) - ObjectDatabase.records[type]) /
                            RecordSizeOfType[type]);
}

// Keeps the allocated arrays and marks everything after entry 0 as free, so object numbers handed
// out earlier become invalid.
void ResetIndirectIndex() {
    ix.entryCount = 0;
    EnsureEntryZero();
    for (int32_t e = 1; e < ix.capacity; ++e) {
        ix.entryType[e] = kFreeEntryType;
        ix.entryRecord[e] = kFreeEntryRecord;
    }
}

void FreeIndirectIndex() {
    FreeMemory(ix.entryType);
    FreeMemory(ix.entryRecord);
    ix.entryType = nullptr;
    ix.entryRecord = nullptr;
    ix.entryCount = 0;
    ix.capacity = 0;
}

bool SetIndirectIndexCount(int32_t count) {
    if (count < 1 || count > kIndirectIndexHardLimit) return false;
    ResetIndirectIndex();
    // The count includes entry 0. Passing count - 1 gives the same capacity as adding the entries
    // one by one: a count of 33 reserves 65.
    ReserveEntries(GrownCapacity(count - 1));
    for (int32_t e = 1; e < count; ++e) {
        ix.entryType[e] = kFreeEntryType;
        ix.entryRecord[e] = kFreeEntryRecord;
    }
    ix.entryCount = count;
    return true;
}

RN AppendIndirectEntry(uint8_t typeByte, uint16_t recordIndex) {
    return AddEntryAtEnd(typeByte, recordIndex);
}

// The type byte is stored whole, position bits included, and the record number is not checked
// here; ValidateIndirectIndex does that once the entries are in.
bool SetIndirectEntry(RN rn, uint8_t typeByte, uint16_t recordIndex) {
    if (static_cast<int32_t>(rn) >= ix.entryCount) return false;
    ix.entryType[rn] = typeByte;
    ix.entryRecord[rn] = recordIndex;
    return true;
}

// Needs the database counts to be set first, as record numbers are compared with them. It stops at
// the first bad entry and changes nothing, and free entries pass.
bool ValidateIndirectIndex(const char** problem) {
    static const char* const kBadType = "Object Indirect Index: an entry has a bad object type";
    static const char* const kBadRecord = "Object Indirect Index: an entry names a missing record";
    for (int32_t e = 1; e < ix.entryCount; ++e) {
        if (ix.entryRecord[e] == kFreeEntryRecord) continue;
        int t = ix.entryType[e] & kEntryTypeMask;
        if (!TypeHasLinkWord(t)) {
            if (problem) *problem = kBadType;
            return false;
        }
        if (static_cast<int32_t>(ix.entryRecord[e]) >= ObjectDatabase.count[t]) {
            if (problem) *problem = kBadRecord;
            return false;
        }
    }
    return true;
}
