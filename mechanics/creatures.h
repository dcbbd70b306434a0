// Creatures: monster groups with their positions, damage and death, the active-group table,
// and the creature handler.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"

// The active-group table: slots of 16 bytes. A group record keeps its slot in one byte, so
// no slot beyond 255 is handed out and the table grows to at most 256 slots.
constexpr int kActiveGroupSlotBytes = 16;
constexpr int kNewGameActiveGroups = 60;
constexpr int kActiveGroupGrowth = 50;
constexpr int kMaxAddressableActiveGroups = 256;
// Growth in advance stops at this capacity.
constexpr int kActiveGroupAdvanceLimit = 240;
// Timer types of the creature handler.
constexpr int kTimerMonsterFirst = 29;
constexpr int kTimerMonsterGroup = 37;  // the group timer (TT_MONSTER_Bgroup)
constexpr int kTimerMonsterLast = 41;
// The monster event record: eight 32-bit words.
constexpr int kMonsterEventWords = 8;
constexpr int kMonsterEventBytes = 4 * kMonsterEventWords;
constexpr int32_t kMonsterEventEndGame = 1;
constexpr int32_t kMonsterEventReclaimed = 2;
constexpr int32_t kMonsterEventKilled = 3;
constexpr int32_t kMonsterEventDeath = 4;
constexpr int32_t kMonsterEventCrushed = 5;
// The death cloud.
constexpr RN kDeathCloudRN = 0xFFA8;
// Graphics item 559: the packed facings of an inactive group by facing, the death-item lists
// and the attack sounds.
constexpr int kItem559GroupFacingTable = 0;
constexpr int kItem559AttackSounds = 0x29B;
constexpr uint32_t kKillCounterKeyBase = 0x06000000;

// A creature type's descriptor, or null for a type beyond the 27 descriptors.
const uint8_t* MonsterDescriptor(int32_t type);
uint16_t MonsterDescriptorWord(int32_t type, int32_t offset);  // 0 for a type with none

// The active-group table.
// Allocates the table (60 entries for a new game, else the saved capacity), every entry free.
int32_t AllocateActiveGroups();
// Deactivates every group in use of the table.
void DeactivateAllGroups();
// Activates every creature group of the current level and queues its first timer.
void ActivateLevelGroups();
// Gives a group on the party's level a slot; answers the time of its next pose change.
int32_t ActivateGroup(RN group, int32_t x, int32_t y);
void DeactivateGroup(int32_t slot);
// Queues the group-wide creature timer at Time + 1 for the group at (x, y); its index.
int32_t StartGroupTimer(int32_t x, int32_t y);
// Re-rolls the pose bytes of one member (every member for member -1); the time of the next
// pose change.
int32_t AnimateGroup(int32_t slot, int32_t member, bool attacking);
// Adds 50 free slots in advance when the table is nearly full.
void GrowActiveGroupTable();
// Clears the attacking bits of an active-group entry and deletes the group's timers.
void ClearGroupAttackAndTimers(uint8_t* activeGroup, int32_t x, int32_t y);

// Groups.
int32_t GetMonsterAtPosition(uint8_t* group, int32_t position);  // member + 1, 0 none
// Packed member facings (two bits a member) and positions; the active-group entry's on the
// party's level, else the record's.
uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t level, int32_t useRecord);
void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t level, int32_t useRecord);
uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t level, int32_t useRecord);
void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t level, int32_t useRecord);
// Damages every member of a group; 2 when the last member died, 1 when some died, else 0.
int32_t DamageMonsterGroup(uint8_t* group, int32_t x, int32_t y, int32_t damage, int32_t mode,
                           int32_t inactive, ObjectWatch* context);
// Damages one member; 0 it lives, 1 it died, 2 the group died.
int32_t DamageMonster(uint8_t* group, int32_t member, int32_t x, int32_t y, int32_t damage,
                      int32_t processNow, int32_t useRecord, ObjectWatch* context);
// The death items of a creature type at (x, y) of the current level.
void DropDeathItems(int32_t type, int32_t x, int32_t y, int32_t position, int32_t soundMode);
void DropQueuedDeathItems(RN group, int32_t x, int32_t y);
int32_t ScaleDamageByResistance(int32_t type, int32_t amount);
bool IsGroupOptionBit4Set(const uint8_t* group);
bool IsMonsterTypeAllowedOnLevel(RN group, int32_t level, int32_t type);
// A creature's death or crushing: words 4 (kind), 5 and 6 (0) and 7 (member) of the event
// record; words 0-3 (group, level, x, y) are filled when the kill is counted.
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
// The scripts' member operations on the group at a location: removes member n (no death items,
// kill count or cloud) and answers the last index; adds one member at the lowest free position
// of the mask (bits 0-3) with member 0's hit points.
int32_t DeleteMonsterFromGroup(const Location& location, int32_t n);
void AddMonsterToGroup(const Location& location, int32_t positionMask);
// Group option bit 5 (exempt from the clean-up of waiting placements), when the dungeon's
// extended options honour it.
bool IsGroupOptionBit5Set(const uint8_t* group);
// A monster event record's suppress word (how far scripts cut the drop of possessions).
int32_t MonsterEventSuppressWord(const uint8_t* record);

// Helpers of the creature handler.
using SquareBlocker = bool (*)(int32_t x, int32_t y);
// Walls and closed false walls stop sight and smell; doors do not.
bool SightBlocker(int32_t x, int32_t y);
bool SmellBlocker(int32_t x, int32_t y);
// 0 when the blocker stops the view from (x2, y2) to (x1, y1), else their Manhattan distance.
int32_t LineOfSight(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SquareBlocker blocker);
// 0 when the group at (x, y) cannot see the party (member -1: any member), else the distance.
int32_t PartySightDistance(uint8_t* group, int32_t member, int32_t x, int32_t y);
int32_t ManhattanDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A random champion with hit points, -1 when none.
int32_t RandomLivingChampion();
// The constant name of creature type `type` (0-26); "Unrecognized_Type" for types without one.
const char* GetMonsterTypeName(int type);
// The name of a creature timer function for the trace (valid until the next call).
const char* NameOfMonsterTimer(int32_t function);
void SetGroupPossessions(uint8_t* group, RN rn);

// The creature handler (MonsterAI and its helpers).
#include "mechanics/monster_ai.h"
