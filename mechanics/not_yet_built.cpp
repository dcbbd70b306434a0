// Placeholders for the mechanics services that later work builds (see docs/not-yet-built.md).
#include "mechanics/mechanics.h"

// Gives the movement and timed-event code something to link against, mostly with empty bodies or
// neutral answers. A few do real work on the records, such as linking objects into squares,
// reading a group's positions and facing, and deleting a group. Control runs both ways: MoveObject
// calls these functions, and DeleteMonster calls MoveObject to take a group off its square. The
// functions marked weak yield to an ordinary definition at link time; the first four are not weak,
// so a second definition of one of them would be a link error.
void DeactivateAllGroups() {}
void ActivateLevelGroups() {}
void SmartDiscard(int32_t) {}
void SetSmartDiscardTraceFile(FILE*) {}

// f1: neighbours of object movement (mechanics/detail/neighbours.h). Weak definitions, so the
// owner's definition replaces each once it is built.
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "mechanics/detail/neighbours.h"
#include "mechanics/move_object.h"
#include "runtime/bytes.h"

#define MOVE_PLACEHOLDER __attribute__((weak))

// Links and unlinks the mover; no sensors run.
MOVE_PLACEHOLDER void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t,
                                               int32_t entering, ObjectWatch* context) {
    // The party is not an object in any square's list, so there is nothing to link or unlink.
    if (rn == RNnul) return;
    if (entering != 0)
        AddObjectToCell(rn, 0, x, y, context);
    else
        RemoveObjectFromCell(rn, x, y, context);
}
// Zero means no hit, so ScanSquareForMissiles walks past the missile, its timer stays, and
// HitCrossedMissiles answers false.
MOVE_PLACEHOLDER int32_t MissileImpact(int32_t, int32_t, int32_t, int32_t, RN, ObjectWatch*) {
    return 0;
}
// The main direction only; draws nothing for the second choice.
MOVE_PLACEHOLDER int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    int dx = bx - ax, dy = by - ay;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (ady >= adx && dy != 0) return dy < 0 ? 0 : 2;
    return dx < 0 ? 3 : 1;
}
// The record form: member positions in byte 5 (255 all centred).
MOVE_PLACEHOLDER int32_t GetMonsterAtPosition(uint8_t* group, int32_t position) {
    if (group[5] == 255) return 1;
    int members = ((group[14] >> 5) & 3) + 1;
    for (int i = 0; i < members; ++i)
        if (((group[5] >> (2 * i)) & 3) == position) return i + 1;
    return 0;
}
MOVE_PLACEHOLDER uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t, int32_t) {
    int f = group[15] & 3;
    return static_cast<uint8_t>(f | f << 2 | f << 4 | f << 6);
}
// The record has room for one facing, so only member 0's is kept, and GetMonsterGroupFacing later
// reports it for all four.
MOVE_PLACEHOLDER void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t) {
    group[15] = static_cast<uint8_t>((group[15] & ~3) | (facing & 3));
}
MOVE_PLACEHOLDER uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t) {
    return group[5];
}
MOVE_PLACEHOLDER void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t) {
    SetGroupIndex(group, positions);
}
// Zero tells MoveObject that nobody died, so a group always survives its fall.
MOVE_PLACEHOLDER int32_t DamageMonsterGroup(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            ObjectWatch*) {
    return 0;
}
MOVE_PLACEHOLDER void DropQueuedDeathItems(RN, int32_t, int32_t) {}
MOVE_PLACEHOLDER bool IsMonsterTypeAllowedOnLevel(RN, int32_t, int32_t) {
    return true;
}
// Fills 16 bytes, which the caller's buffer must hold: the kind in bytes 0-3 and the member in
// 12-15, both little-endian. A member of -1 is stored as four 0xFF bytes.
MOVE_PLACEHOLDER void InitMonsterEventRecord(uint8_t* record, int32_t kind, int32_t member) {
    for (int i = 0; i < 16; ++i) record[i] = 0;
    WriteLE32(record, static_cast<uint32_t>(kind));
    WriteLE32(record + 12, static_cast<uint32_t>(member));
}
MOVE_PLACEHOLDER void CountMonsterKill(int32_t, int32_t, uint8_t*, int32_t) {}
MOVE_PLACEHOLDER void DropMonsterPossessions(int32_t, int32_t, RN, int32_t, int32_t, int32_t) {}
// Takes the group off the map and frees its record.
MOVE_PLACEHOLDER void DeleteMonster(int32_t x, int32_t y, ObjectWatch* context) {
    RN group = GetMonsterAt(x, y);
    if (group == RNeof || group == RNnul) return;
    // The group must be unlinked before its record is freed, or the square's list would still lead
    // into the freed record. The negative toX makes this a pure removal, so LastMoveDestination
    // keeps the values of an outer move that is still running.
    MoveObject(group, x, y, -1, 0, nullptr, context);
    uint8_t* record = GetGroupRecord(group);
    if (record != nullptr) FreeRecord(record);
}
MOVE_PLACEHOLDER void DeleteMonsterTimers(int32_t, int32_t) {}
MOVE_PLACEHOLDER void MonsterAI(int32_t, int32_t, int32_t, int32_t) {}
// Positions in their plain order.
MOVE_PLACEHOLDER void SelectPositionOrder(uint8_t* order, int32_t, int32_t, int32_t, int32_t,
                                          int32_t) {
    for (int i = 0; i < 4; ++i) order[i] = static_cast<uint8_t>(i);
}
MOVE_PLACEHOLDER int32_t ActivateGroup(RN, int32_t, int32_t) {
    return 0;
}
MOVE_PLACEHOLDER void DeactivateGroup(int32_t) {}
MOVE_PLACEHOLDER void StartGroupTimer(int32_t, int32_t) {}
MOVE_PLACEHOLDER void ClearGroupAttackAndTimers(uint8_t*, int32_t, int32_t) {}
MOVE_PLACEHOLDER void MarkGroupGone(ObjectWatch*) {}
// With this answer, only a word 1 other than RNeof exempts a group from the limit in
// SchedulePlacement.
MOVE_PLACEHOLDER bool IsGroupOptionBit5Set(const uint8_t*) {
    return false;
}
// Zero is below the limit of 2 in ItemsAllowed, so killed groups may drop their items.
MOVE_PLACEHOLDER int32_t MonsterEventSuppressWord(const uint8_t*) {
    return 0;
}

// f6: neighbours of the timed events (mechanics/detail/timed_events_neighbours.h). Weak
// definitions; each does nothing unless said.
#include "game/game_state.h"
#include "mechanics/detail/timed_events_neighbours.h"

#define TIMED_PLACEHOLDER __attribute__((weak))

TIMED_PLACEHOLDER void ProcessFloorMessageTimer(uint8_t*) {}
TIMED_PLACEHOLDER void UpdatePortraitActuator(RN, uint8_t*) {}
TIMED_PLACEHOLDER void ReenableGenerator(uint8_t*) {}
TIMED_PLACEHOLDER void ProcessMissileTimer(uint8_t*) {}
TIMED_PLACEHOLDER void ProcessExplosionTimer(uint8_t*) {}
TIMED_PLACEHOLDER void CreateExplosion(RN, int32_t, int32_t, int32_t, int32_t, int32_t) {}
TIMED_PLACEHOLDER void RunDSAOnSquareFlagMessage(RN, uint8_t*, int32_t, int32_t, int32_t,
                                                 int32_t) {}
// No script handles a sound.
TIMED_PLACEHOLDER int32_t CallSoundHook(int32_t, int32_t, const Location&) {
    return 1;
}
TIMED_PLACEHOLDER void DrawChampionPortrait(int32_t) {}
TIMED_PLACEHOLDER void PoisonChampion(int32_t, int32_t) {}
TIMED_PLACEHOLDER bool CheckLauncherAmmo(int32_t, int32_t, int32_t) {
    return false;
}
TIMED_PLACEHOLDER void RefillHandWithWeapon(int32_t, int32_t) {}
// Takes the object out of the slot; no effects are undone.
TIMED_PLACEHOLDER RN RemovePossession(int32_t champion, int32_t slot) {
    // Champions 0-3 and slots 0-29 are accepted; anything else gives RNnul, just as an empty slot
    // does.
    if (champion < 0 || champion >= 4 || slot < 0 || slot >= 30) return RNnul;
    Champion* c = ChampionAt(champion);
    RN rn = c->slots[slot];
    // The slot is emptied before returning, so the caller alone now holds the object, and a second
    // call for the same slot gives RNnul.
    c->slots[slot] = RNnul;
    return rn;
}
