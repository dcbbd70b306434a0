// Record layouts and field accessors of the database records.
//
// Word n of a record is the little-endian 16-bit field at bytes 2n and 2n + 1. Records are
// reached as byte addresses (the getters of records.h) and read and written byte by byte; the
// typed views below only name which layout the caller expects.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

// Typed views: the record's bytes, nothing else.
struct DoorRecord {
    uint8_t bytes[4];
};
struct TeleporterRecord {
    uint8_t bytes[6];
};
struct TextRecord {
    uint8_t bytes[4];
};
struct ActuatorRecord {
    uint8_t bytes[10];
};
struct MonsterGroupRecord {
    uint8_t bytes[16];
};
struct WeaponRecord {
    uint8_t bytes[4];
};
struct ClothingRecord {
    uint8_t bytes[4];
};
struct ScrollRecord {
    uint8_t bytes[6];
};
struct PotionRecord {
    uint8_t bytes[4];
};
struct ChestRecord {
    uint8_t bytes[8];
};
struct MiscRecord {
    uint8_t bytes[4];
};
struct KeyedPageRecord {
    uint8_t bytes[256];
};
struct MissileRecord {
    uint8_t bytes[8];
};
struct CloudRecord {
    uint8_t bytes[4];
};

inline DoorRecord* AsDoorRecord(void* p) {
    return static_cast<DoorRecord*>(p);
}
inline TextRecord* AsTextRecord(void* p) {
    return static_cast<TextRecord*>(p);
}
inline ActuatorRecord* AsActuatorRecord(void* p) {
    return static_cast<ActuatorRecord*>(p);
}
inline WeaponRecord* AsWeaponRecord(void* p) {
    return static_cast<WeaponRecord*>(p);
}
inline ClothingRecord* AsClothingRecord(void* p) {
    return static_cast<ClothingRecord*>(p);
}
inline ScrollRecord* AsScrollRecord(void* p) {
    return static_cast<ScrollRecord*>(p);
}
inline PotionRecord* AsPotionRecord(void* p) {
    return static_cast<PotionRecord*>(p);
}
inline ChestRecord* AsChestRecord(void* p) {
    return static_cast<ChestRecord*>(p);
}
inline MiscRecord* AsMiscRecord(void* p) {
    return static_cast<MiscRecord*>(p);
}
inline MissileRecord* AsMissileRecord(void* p) {
    return static_cast<MissileRecord*>(p);
}

// Words of any record.
uint16_t RecordWord(const void* record, int n);
void SetRecordWord(void* record, int n, uint16_t value);

constexpr int kActuatorTypeScripted = 47;
constexpr int kActuatorTypeGenerator = 6;
constexpr int kActuatorTypePortrait = 127;
constexpr int kObjectInfoEntries = 180;
constexpr int kMonsterDescriptorCount = 27;
constexpr int kMonsterDescriptorSize = 26;

inline int ActuatorType(const void* actuator) {
    return RecordWord(actuator, 1) & 0x7F;
}
bool IsNormallyClosed(const void* actuator);
bool WeaponIsImportant(const void* weapon);
bool MiscIsImportant(const void* misc);
void SetWord1Bit7(void* record, int flag);
void SetFirstContainedObject(void* record, RN rn);
bool TestWord2Bit8(const void* record);
void SetGroupIndex(void* group, uint8_t slot);
int32_t ActuatorValueA(const void* actuator);
int32_t ActuatorValueB(const void* actuator);
void SetActuatorValueA(void* actuator, int32_t value);
void SetActuatorValueB(void* actuator, int32_t value);
// Turns an actuator read in the 8-byte form (already spread to 10 bytes, memory byte order)
// into the 10-byte form.
void WidenActuatorRecord(void* actuator);
void SwapSixByteEntry(void* entry);

// Creature attributes (from the creature descriptors) and object information.
bool IsNonMaterialMonster(RN rn);
bool IsLevitatingMonster(RN rn);
int GetMonsterVerticalSize(RN rn);
// The object-information index of an item, or -1 (also for a kind beyond the table).
int GetObjectInfoIndex(RN rn);
int GetObjectBaseIcon(RN rn);
int GetObjectIconNumber(RN rn);
bool IsMiscIcon176To191(RN rn);
int GetShownSlotIcon(int n);
