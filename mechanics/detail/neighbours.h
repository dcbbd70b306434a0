// Operations that object movement calls and that other parts of the mechanics, the game core and
// the view own but do not offer yet. Each has a weak placeholder (mechanics/not_yet_built.cpp or
// game/not_yet_built.cpp, listed in docs/not-yet-built.md) that gives way to the owner's
// definition once it exists.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"

// Floor sensors: runs the sensors of square (x, y) of the current level for a mover entering
// (1) or leaving (0); for anything but the party it unlinks the mover first when leaving and
// links it at the end of the square's list when entering. The placeholder does the linking.
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t partyFlag, int32_t entering,
                              ObjectWatch* context);

// Sounds placed in the dungeon.
void RequestSound(int32_t sound, int32_t x, int32_t y, int32_t mode);

// Missiles: a missile meeting the party (target -2) or a group (-1); 1 when it was used up,
// 2 when the hit destroyed the mover.
int32_t MissileImpact(int32_t target, int32_t x, int32_t y, int32_t position, RN missile,
                      ObjectWatch* context);

// The main direction from square a to square b.
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by);

// Creature groups.
int32_t GetMonsterAtPosition(uint8_t* group, int32_t position);  // member + 1, 0 none
// Packed member facings (two bits a member) and positions; the active-group entry's on the
// party's level, else the record's.
uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t level, int32_t useRecord);
void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t level);
uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t level);
void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t level);
// Damages every member of a group; 2 when the last member died, 1 when some died, else 0.
int32_t DamageMonsterGroup(uint8_t* group, int32_t x, int32_t y, int32_t damage, int32_t mode,
                           int32_t inactive, ObjectWatch* context);
void DropQueuedDeathItems(RN group, int32_t x, int32_t y);
bool IsMonsterTypeAllowedOnLevel(RN group, int32_t level, int32_t type);
// A creature's death or crushing: the 16-byte event record (kind, 8 zero bytes, member).
void InitMonsterEventRecord(uint8_t* record, int32_t kind, int32_t member);
void CountMonsterKill(int32_t x, int32_t y, uint8_t* record, int32_t level);
void DropMonsterPossessions(int32_t x, int32_t y, RN group, int32_t member, int32_t level,
                            int32_t itemsAllowed);
void DeleteMonster(int32_t x, int32_t y, ObjectWatch* context);
void DeleteMonsterTimers(int32_t x, int32_t y);
// One step of the group on (x, y) of the current level, at once (function -1: the party walked
// into it).
void MonsterAI(int32_t x, int32_t y, int32_t function, int32_t timeUntilAlternateUpdate);
// The four positions of square b ordered by nearness as seen from square a.
void SelectPositionOrder(uint8_t* order, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t side);
// The active-group table.
int32_t ActivateGroup(RN group, int32_t x, int32_t y);
void DeactivateGroup(int32_t slot);
void StartGroupTimer(int32_t x, int32_t y);
void ClearGroupAttackAndTimers(uint8_t* activeGroup, int32_t x, int32_t y);
// The creature step record: the group it tracks is gone.
void MarkGroupGone(ObjectWatch* context);

// The champions (game core).
void DecrementStamina(int32_t champion, int32_t amount);
int32_t MaxLoad(int32_t champion);
int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType);

// The view.
void DrawViewport(int32_t facing, int32_t x, int32_t y);

// Group option bit 5 (exempt from the clean-up of waiting placements), when the dungeon's
// extended options honour it.
bool IsGroupOptionBit5Set(const uint8_t* group);
// A monster event record's suppress word (how far scripts cut the drop of possessions).
int32_t MonsterEventSuppressWord(const uint8_t* record);
