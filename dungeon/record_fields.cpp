/*
 * Reads and writes bit fields inside dungeon records, and combines them with the game tables to
 * answer creature attributes and item icons. The functions that take a record address do no
 * checking, while those that take an `RN` validate it first and have an answer for a bad one. An
 * icon is found in steps: GetObjectInfoIndex picks the table row, GetObjectBaseIcon reads it, and
 * GetObjectIconNumber adjusts the result to the record's state.
 */
#include "dungeon/record_fields.h"

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "runtime/bytes.h"

uint16_t RecordWord(const void* record, int n) {
    return ReadLE16(static_cast<const uint8_t*>(record) + 2 * n);
}

void SetRecordWord(void* record, int n, uint16_t value) {
    WriteLE16(static_cast<uint8_t*>(record) + 2 * n, value);
}

bool IsNormallyClosed(const void* actuator) {
    return (RecordWord(actuator, 2) >> 5) & 1;
}
bool WeaponIsImportant(const void* weapon) {
    return (RecordWord(weapon, 1) >> 7) & 1;
}
bool MiscIsImportant(const void* misc) {
    return (RecordWord(misc, 1) >> 7) & 1;
}

// This is the bit WeaponIsImportant and MiscIsImportant read. Setting it on a weapon, clothing or
// misc record also keeps ReclaimRecordOfType from taking that object off the map.
void SetWord1Bit7(void* record, int flag) {
    uint16_t w = RecordWord(record, 1);
    SetRecordWord(record, 1, static_cast<uint16_t>(flag ? (w | 0x80) : (w & ~0x80)));
}

void SetFirstContainedObject(void* record, RN rn) {
    SetRecordWord(record, 1, rn);
}
bool TestWord2Bit8(const void* record) {
    return (RecordWord(record, 2) >> 8) & 1;
}
void SetGroupIndex(void* group, uint8_t slot) {
    static_cast<uint8_t*>(group)[5] = slot;
}

// An 18-bit value: word 2 holds the low 16 bits and bits 0-1 of byte 8 the top two. 0x2ABCD is
// stored as 0xABCD and 2.
int32_t ActuatorValueA(const void* actuator) {
    const uint8_t* a = static_cast<const uint8_t*>(actuator);
    return static_cast<int32_t>(RecordWord(a, 2) | ((a[8] & 3u) << 16));
}

int32_t ActuatorValueB(const void* actuator) {
    const uint8_t* a = static_cast<const uint8_t*>(actuator);
    return static_cast<int32_t>(RecordWord(a, 3) | (((a[8] >> 2) & 3u) << 16));
}

// Bits above 17 are dropped, so -1 reads back as 262143. The other bits of byte 8 are kept because
// value B has its top bits there.
void SetActuatorValueA(void* actuator, int32_t value) {
    uint8_t* a = static_cast<uint8_t*>(actuator);
    SetRecordWord(a, 2, static_cast<uint16_t>(value));
    a[8] = static_cast<uint8_t>((a[8] & ~3) | ((value >> 16) & 3));
}

void SetActuatorValueB(void* actuator, int32_t value) {
    uint8_t* a = static_cast<uint8_t*>(actuator);
    SetRecordWord(a, 3, static_cast<uint16_t>(value));
    a[8] = static_cast<uint8_t>((a[8] & ~12) | (((value >> 16) & 3) << 2));
}

// Moves the top two bits of words 2 and 3 of a scripted actuator into byte 8, where ActuatorValueA
// and ActuatorValueB expect them. A word 2 of 0xC005 becomes 5 with 3 in byte 8, which reads as
// 0x30005. Run it once per record: a second run clears byte 8 and loses those bits.
void WidenActuatorRecord(void* actuator) {
    uint8_t* a = static_cast<uint8_t*>(actuator);
    a[8] = 0;
    a[9] = 0;
    if (ActuatorType(a) != kActuatorTypeScripted) return;
    uint16_t w2 = RecordWord(a, 2), w3 = RecordWord(a, 3);
    a[8] = static_cast<uint8_t>((w2 >> 14) | ((w3 >> 14) << 2));
    SetRecordWord(a, 2, static_cast<uint16_t>(w2 & 0x3FFF));
    SetRecordWord(a, 3, static_cast<uint16_t>(w3 & 0x3FFF));
}

// Bytes 2 and 3 stay in place; a second call undoes the first.
void SwapSixByteEntry(void* entry) {
    uint8_t* e = static_cast<uint8_t*>(entry);
    uint8_t t = e[0];
    e[0] = e[1];
    e[1] = t;
    t = e[4];
    e[4] = e[5];
    e[5] = t;
}

namespace {

// The attribute word of a group's creature type; false when rn is no group or names a type
// beyond the table.
bool MonsterAttributes(RN rn, uint16_t* attributes) {
    if (rn == RNnul || rn == RNeof || !IsValidIndirectIndex(rn)) return false;
    if (GetRecordType(rn) != DBMonsterGroup) return false;
    const uint8_t* g = GetRecordAddress(rn);
    if (g == nullptr) return false;
    // Five bits can give 0-31, but the table has rows for 0-26.
    int type = g[4] & 31;
    if (type >= kMonsterDescriptorCount) return false;
    *attributes =
        ReadLE16(DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type + 2);
    return true;
}

bool IsObjectName(RN rn) {
    return rn != RNnul && rn != RNeof && IsValidIndirectIndex(rn);
}

}  // namespace

bool IsNonMaterialMonster(RN rn) {
    uint16_t a = 0;
    return MonsterAttributes(rn, &a) && ((a >> 6) & 1);
}

bool IsLevitatingMonster(RN rn) {
    uint16_t a = 0;
    return MonsterAttributes(rn, &a) && ((a >> 5) & 1);
}

int GetMonsterVerticalSize(RN rn) {
    uint16_t a = 0;
    if (!MonsterAttributes(rn, &a)) return 1;
    return (a >> 7) & 3;
}

// The table is laid out in blocks by type, and the item's kind is added to the start of its block.
// Misc kind 52 gives 179, the last row; kind 53 gives -1.
int GetObjectInfoIndex(RN rn) {
    if (!IsObjectName(rn)) return -1;
    int t = GetRecordType(rn);
    const uint8_t* p = GetRecordAddress(rn);
    if (p == nullptr) return -1;
    uint16_t w1 = RecordWord(p, 1);
    int index;
    switch (t) {
        case DBScroll:
            index = 0;
            break;
        case DBChest:
            index = 1 + ((RecordWord(p, 2) >> 1) & 3);
            break;
        case DBPotion:
            index = 2 + ((w1 >> 8) & 0x7F);
            break;
        case DBWeapon:
            index = 23 + (w1 & 0x7F);
            break;
        case DBClothing:
            index = 69 + (w1 & 0x7F);
            break;
        case DBMisc:
            index = 127 + (w1 & 0x7F);
            break;
        default:
            return -1;
    }
    return index < kObjectInfoEntries ? index : -1;
}

int GetObjectBaseIcon(RN rn) {
    if (rn == RNnul) return 255;
    int i = GetObjectInfoIndex(rn);
    if (i < 0) return 255;
    return static_cast<int16_t>(ReadLE16(DatabaseGameTables.objectInfo + 6 * i));
}

int GetObjectIconNumber(RN rn) {
    int b = GetObjectBaseIcon(rn);
    if (b == 255) return 255;
    // A base icon other than 255 means GetObjectInfoIndex has already found the record, so `p` is
    // not null here.
    const uint8_t* p = GetRecordAddress(rn);
    uint16_t w1 = RecordWord(p, 1);
    switch (b) {
        case 0:
            return d.PartyFacing & 3;
        case 4:
            // With bit 15 set, bits 10-13 choose the step: 0xA800 adds torchIcons[10] to 4.
            return (w1 & 0x8000) ? 4 + DatabaseGameTables.torchIcons[(w1 >> 10) & 15] : 4;
        case 30:
            return (RecordWord(p, 2) & 1) ? 30 : 31;
        case 8:
        case 10:
        case 12:
            return (w1 >> 14) ? b + 1 : b;
        case 14:
        case 16:
        case 18:
        case 20:
        case 23:
        case 25:
            return ((w1 >> 10) & 15) ? b + 1 : b;
        default:
            return b;
    }
}

bool IsMiscIcon176To191(RN rn) {
    if (!IsObjectName(rn) || GetRecordType(rn) != DBMisc) return false;
    int icon = GetObjectIconNumber(rn);
    return icon >= 176 && icon <= 191;
}

// Unlike the object icons, a missing table or an `n` out of range answers 0, not 255.
int GetShownSlotIcon(int n) {
    if (DatabaseGameTables.shownSlotIcons == nullptr || n < 0 ||
        n >= DatabaseGameTables.shownSlotIconCount)
        return 0;
    return static_cast<int16_t>(ReadLE16(DatabaseGameTables.shownSlotIcons + 6 * n));
}
