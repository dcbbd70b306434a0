// The creature handler: one step of a monster group for each of its timers (types 29-41) and
// for each disturbance (the party's blows, missiles, explosions, doors), with the tests and
// actions it builds on: sight and smell of the party, whether a group may step or jump into a
// square, turning members, a member's attack on the party with its damage, wounds, poison and
// theft, and the group timers' A/B rule.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/square_objects.h"
#include "script/dsa_engine.h"

// The record of one creature step: what the step did (report words A and B) and where the
// group was before and after it. `watch` is the context handed to every MoveObject,
// DamageMonster and CreateExplosion call of the step; its location is the one after the step,
// which the square code sets to level -1 when the watched group leaves its square.
struct MonsterAIStepRecord {
    uint32_t reportA;
    uint32_t reportB;
    uint8_t hookRan;
    Location before;
    ObjectWatch watch;  // watched: the tracked group (0xFFFF none); location: after the step
    uint8_t event[10];  // the hook's event record (a timer entry)
    DSALocals locals;   // the hook's locals, kept from its opening run to its closing run
};

// Timer functions of the creature handler.
constexpr int kMonsterDisturbedByExplosion = -3;
constexpr int kMonsterDisturbedByMissile = -2;
constexpr int kMonsterAttackedByParty = -1;
constexpr int kTimerMonster29 = 29;
constexpr int kTimerMonster30 = 30;
constexpr int kTimerMonster31 = 31;
constexpr int kTimerMonsterGroupA = 32;
constexpr int kTimerMonsterMemberA = 33;  // 33-36
constexpr int kTimerMonsterMemberB = 38;  // 38-41
// Fear states (group byte 14 bits 0-3).
constexpr int kFearWandering = 0;
constexpr int kFearIdleWaiting = 2;
constexpr int kFearIdle = 3;
constexpr int kFearFrightenedState = 5;
constexpr int kFearFightingState = 6;
constexpr int kFearHunting = 7;
// The wound table of the game tables: four wound masks a hit may choose (graphics item 562).
constexpr int kItem562WoundTable = 0x4D8;
// The champion slots a thief tries, in turn from a random entry; 13 stands for a random pack
// slot 13-29.
constexpr int kTheftSlotCount = 8;
extern const uint8_t kTheftSlots[kTheftSlotCount];

// What the last PossibleMove found: the party on the square, a closed door that refused a
// material creature, the group standing there (RNeof none), and a wall or the map's edge.
struct PossibleMoveResultRecord {
    bool partyThere;
    bool doorRefused;
    RN groupThere;
    bool wallOrOutside;
};
extern PossibleMoveResultRecord PossibleMoveResult;
// Directions tried in this step, directions a fluxcage blocked and the count of such refusals.
extern bool DirectionTried[4];
extern bool FluxcageBlocked[4];
extern int16_t FluxcageCount;
// The group the handler is stepping (for the teleporter test of PossibleMove), its square (for
// the pose sound), the direction from it to the party and the second choice that came with it.
extern RN AICurrentGroup;
extern int32_t AIGroupX;
extern int32_t AIGroupY;
extern int32_t AIPartyDirection;
extern int16_t AISecondChoiceCopy;

// One step of the group on (x, y) of the current level. function: the timer type 29-41 (with
// the entry's byte 8 as `timeUntilAlternateUpdate`), or -1 (the party attacked or ran into
// it), -2 (a missile hit it), -3 (an explosion or a door hurt it).
void MonsterAI(int32_t x, int32_t y, int32_t function, int32_t timeUntilAlternateUpdate);
// The step record's group left its square (it moved away or died).
void MarkGroupGone(ObjectWatch* context);
void InitAIStepRecord(MonsterAIStepRecord* record);

// The timer rules. Queues the entry at `newTime` by the A/B rule: a time before the entry's own
// turns it into the early (A) form at newTime, carrying the rest in byte 8; otherwise byte 8
// holds newTime - time. Answers AddTimer's index.
int32_t QueueMonsterTimer(uint8_t* entry, int32_t newTime);
// Adds u to the entry's time (processing an A timer) or to *nextPose, then QueueMonsterTimer.
int32_t Set_Monster_Timer(uint8_t* entry, int32_t* nextPose, int32_t u, bool processingATimer);

// Moves. The descriptor is the creature type's 26 bytes.
bool PossibleMove(const uint8_t* descriptor, int32_t x, int32_t y, int32_t direction, bool pitFlag);
int32_t FindPossibleDirection(const uint8_t* descriptor, int32_t x, int32_t y, bool pitFlag);
bool TwoStepPossible(const uint8_t* descriptor, int32_t x, int32_t y, int32_t direction);
// 0, or the direction + 1 in which the party's smell or its trail leads from (x, y).
int32_t GetPreferredDirection(const uint8_t* descriptor, int32_t x, int32_t y);
// Turns member m (and its pair partner) of the active-group slot toward the direction. A slot
// turns one pair a tick; the slot and tick of the last pair are remembered until a game starts
// (ResetTurnMemory).
void TurnMember(int32_t slot, int32_t direction, int32_t member, bool pair);
void ResetTurnMemory();
void TurnGroupToward(int32_t slot, int32_t direction, int32_t lastIndex, int32_t size);

// Fighting. The attack of member m of the group on (x, y): 1 when it was made.
int32_t TAG00c9c0(RN groupRN, uint8_t* group, int32_t x, int32_t y, int32_t member);
// A member's blow against champion c: the damage dealt.
int32_t MonsterAttackChampion(uint8_t* group, int32_t champion);
void StealFromChampion(uint8_t* group, int32_t champion);
// Missiles at `position` of (x, y) strike the standing group there; the number that struck.
int32_t HitMissilesAtPosition(int32_t who, int32_t x, int32_t y, int32_t position,
                              ObjectWatch* context);
