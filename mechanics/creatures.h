// Creatures: monster groups with their positions, damage and death, the active-group table,
// and the creature handler.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"

// The active-group table.
// Allocates the table (60 entries for a new game, else the saved capacity), every entry free.
int32_t AllocateActiveGroups();
// Deactivates every group in use of the table.
void DeactivateAllGroups();
// Activates every creature group of the current level and queues its first timer.
void ActivateLevelGroups();
int32_t ActivateGroup(RN group, int32_t x, int32_t y);
void DeactivateGroup(int32_t slot);
// Queues the group-wide creature timer at Time + 1 for the group at (x, y).
void StartGroupTimer(int32_t x, int32_t y);
// Clears the attacking bits of an active-group entry and deletes the group's timers.
void ClearGroupAttackAndTimers(uint8_t* activeGroup, int32_t x, int32_t y);

// Groups.
int32_t GetMonsterAtPosition(uint8_t* group, int32_t position);  // member + 1, 0 none
// Packed member facings (two bits a member) and positions; the active-group entry's on the
// party's level, else the record's.
uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t level, int32_t useRecord);
void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t level);
uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t level, int32_t useRecord);
void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t level);
// Damages one member of a group; 0 the member lives, 1 the member died, 2 the group died.
int32_t DamageMonster(uint8_t* group, int32_t member, int32_t x, int32_t y, int32_t damage,
                      int32_t processNow, int32_t useRecord, ObjectWatch* context);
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
// Creates a group of creature `type` (members 0..lastIndex) at (x, y) of the current level
// facing `facing`; answers its RN, RNnul when none could be made.
RN CreateMonsterGroup(int32_t type, int32_t healthMultiplier, int32_t lastIndex, int32_t facing,
                      int32_t x, int32_t y, int32_t invisible, int32_t single);
void DeleteMonsterTimers(int32_t x, int32_t y);
// Group option bit 5 (exempt from the clean-up of waiting placements), when the dungeon's
// extended options honour it.
bool IsGroupOptionBit5Set(const uint8_t* group);
// A monster event record's suppress word (how far scripts cut the drop of possessions).
int32_t MonsterEventSuppressWord(const uint8_t* record);

// The creature handler.
// One step of the group on (x, y) of the current level (timer types 29-41), or at once
// (timerType -1: the party walked into it).
void MonsterAI(int32_t x, int32_t y, int32_t timerType, int32_t flag);
// The creature step record: the group it tracks is gone.
void MarkGroupGone(ObjectWatch* context);
