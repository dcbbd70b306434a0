// Champion condition: stamina, the maximum load, damage and death, poison, and the damage
// that waits for the next main step.
#pragma once

#include <cstdint>

// Lowers a champion's stamina by `amount` (champion -1: nothing).
void DecrementStamina(int32_t champion, int32_t amount);
// The champion's maximum load in tenths of a kilogram.
int32_t MaxLoad(int32_t champion);
// Damages a champion (woundMask: the body parts that may be wounded; attackType: the kind of
// attack); answers the damage dealt.
int32_t DamageCharacter(int32_t champion, int32_t damage, int32_t woundMask, int32_t attackType);
// DamageCharacter on every living champion; answers how many took damage.
int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType);
// Poisons a champion by `amount` and queues the next poison timer.
void PoisonChampion(int32_t champion, int32_t amount);
// Deletes the champion's poison timers.
void CancelPoison(int32_t champion);
// Applies the damage the champions took since the last main step, one splash per champion.
void ApplyPendingDamage();
