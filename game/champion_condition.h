// Champion condition: luck, quickness, the strength of a throw, defence, stamina, the maximum
// load, mastery, damage and death, poison, and the damage that waits for the next main step.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// A value scaled down by a champion's attribute (a resistance): (value x (170 - current)) / 128,
// or value / 8 when the attribute is above 154.
int32_t Tag016426(const Champion* champion, int32_t attribute, int32_t value);
// The luck test: true when the champion is lucky; moves the luck attribute by 2. A trace
// prefix (null: none) writes the test's lines to the trace file.
bool IsCharacterLucky(Champion* champion, int32_t luckNeeded, const char* tracePrefix);
// The champion's quickness, 1..100.
int32_t DetermineQuickness(Champion* champion, const char* tracePrefix);
// The strength of a throw or blow with the object in hand 0 or 1, 0..100.
int32_t ThrowingDistance(int32_t champion, int32_t hand);
// The defence of body part `part` (0-5; bit 15 set for an attack of type 4), 0..100.
int32_t Tag01680a(int32_t champion, int32_t part);
// Lowers a champion's stamina by `amount` (a negative amount restores; champion -1: nothing);
// stamina below 0 stays 0 and half the deficit becomes damage.
void DecrementStamina(int32_t champion, int32_t amount);
// A value reduced while the champion's stamina is below half its maximum.
int32_t AdjustForStamina(const Champion* champion, int32_t value);
// The champion's maximum load in tenths of a kilogram (never below 40).
int32_t MaxLoad(int32_t champion);
// The mastery level (1 and up) of skill bits 0-13 of `skill`; bit 15 leaves out the temporary
// experience, bit 14 the bonuses of objects. A trace prefix writes its lines to the trace file.
int32_t DetermineMastery(int32_t champion, int32_t skill, const char* tracePrefix = nullptr);
// Damages a champion (woundMask: the body parts that may be wounded; attackType: the kind of
// attack): the damage waits in the pending damage for the next main step. Answers the damage.
int32_t DamageCharacter(int32_t champion, int32_t damage, int32_t woundMask, int32_t attackType);
// DamageCharacter on every champion with a random spread; answers how many took damage.
int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType);
// Poisons a champion by `amount` and queues the next poison timer.
void PoisonChampion(int32_t champion, int32_t amount);
// Deletes the champion's poison timers.
void CancelPoison(int32_t champion);
// Applies the damage the champions took since the last main step, one splash per champion.
void ApplyPendingDamage();
// The death of a champion: its possessions fall, its bones lie on the party's square.
void KillChampion(int32_t index);
// Drops every possession of the champion on the party's square, in the drop order.
void DropAllPossessions(int32_t index);

// Interface-table (item 562) offsets read here.
constexpr int kItem562DropOrder = 244;      // 30 i16 slot numbers
constexpr int kItem562ShieldFactors = 418;  // 6 bytes, by body part
