#include "mechanics/creatures.h"

#include <cstring>

#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "mechanics/move_object.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

namespace {
constexpr int kNewGameActiveGroups = 60;
}  // namespace

int32_t AllocateActiveGroups() {
    if (d.StartMode != 0) d.ActiveGroupCapacity = kNewGameActiveGroups;
    int32_t capacity = d.ActiveGroupCapacity > 0 ? d.ActiveGroupCapacity : 0;
    FreeAndClear(d.ActiveGroups);
    size_t bytes = static_cast<size_t>(capacity) * 16;
    d.ActiveGroups = static_cast<uint8_t*>(AllocOrDie(bytes > 0 ? bytes : 16, 0));
    std::memset(d.ActiveGroups, 0, bytes > 0 ? bytes : 16);
    for (int32_t i = 0; i < capacity; ++i) {
        d.ActiveGroups[16 * i] = 0xFF;
        d.ActiveGroups[16 * i + 1] = 0xFF;
    }
    return capacity;
}
// STUB: does nothing
void DeactivateAllGroups() {}
// STUB: does nothing
void ActivateLevelGroups() {}
// STUB: answers 0; no entry is taken
int32_t ActivateGroup(RN, int32_t, int32_t) {
    return 0;
}
// STUB: does nothing
void DeactivateGroup(int32_t) {}
// STUB: does nothing
void StartGroupTimer(int32_t, int32_t) {}
// STUB: does nothing
void ClearGroupAttackAndTimers(uint8_t*, int32_t, int32_t) {}

// STUB: the record form: member positions in byte 5 (255 all centred)
int32_t GetMonsterAtPosition(uint8_t* group, int32_t position) {
    if (group[5] == 255) return 1;
    int members = ((group[14] >> 5) & 3) + 1;
    for (int i = 0; i < members; ++i)
        if (((group[5] >> (2 * i)) & 3) == position) return i + 1;
    return 0;
}
// STUB: the record's facing (byte 15) for every member
uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t, int32_t) {
    int f = group[15] & 3;
    return static_cast<uint8_t>(f | f << 2 | f << 4 | f << 6);
}
// STUB: the record's facing (byte 15) only
void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t) {
    group[15] = static_cast<uint8_t>((group[15] & ~3) | (facing & 3));
}
// STUB: the record's byte 5
uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t, int32_t) {
    return group[5];
}
// STUB: the record's byte 5
void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t) {
    SetGroupIndex(group, positions);
}
// STUB: answers 0 (the member lives); no damage
int32_t DamageMonster(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      ObjectWatch*) {
    return 0;
}
// STUB: answers 0 (nobody died); no damage
int32_t DamageMonsterGroup(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, ObjectWatch*) {
    return 0;
}
// STUB: does nothing
void DropQueuedDeathItems(RN, int32_t, int32_t) {}
// STUB: answers true
bool IsMonsterTypeAllowedOnLevel(RN, int32_t, int32_t) {
    return true;
}
// STUB: fills the 16 bytes (kind, 8 zero bytes, member)
void InitMonsterEventRecord(uint8_t* record, int32_t kind, int32_t member) {
    for (int i = 0; i < 16; ++i) record[i] = 0;
    WriteLE32(record, static_cast<uint32_t>(kind));
    WriteLE32(record + 12, static_cast<uint32_t>(member));
}
// STUB: does nothing
void CountMonsterKill(int32_t, int32_t, uint8_t*, int32_t) {}
// STUB: does nothing
void DropMonsterPossessions(int32_t, int32_t, RN, int32_t, int32_t, int32_t) {}
// STUB: takes the group off the map and frees its record
void DeleteMonster(int32_t x, int32_t y, ObjectWatch* context) {
    RN group = GetMonsterAt(x, y);
    if (group == RNeof || group == RNnul) return;
    MoveObject(group, x, y, -1, 0, nullptr, context);
    uint8_t* record = GetGroupRecord(group);
    if (record != nullptr) FreeRecord(record);
}
// STUB: does nothing
void DeleteMonsterTimers(int32_t, int32_t) {}
// STUB: answers false
bool IsGroupOptionBit5Set(const uint8_t*) {
    return false;
}
// STUB: answers 0
int32_t MonsterEventSuppressWord(const uint8_t*) {
    return 0;
}

// STUB: does nothing
void MonsterAI(int32_t, int32_t, int32_t, int32_t) {}
// STUB: does nothing
void MarkGroupGone(ObjectWatch*) {}
// STUB: answers RNnul; no group is made
RN CreateMonsterGroup(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return RNnul;
}
