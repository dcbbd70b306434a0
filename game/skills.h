// Skills and experience: awards of experience, the level gained when a class's mastery rises,
// projectiles launched into the dungeon, and the action delay during which a champion cannot
// act.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Keyed record of the experience hook (its first word a packed location).
constexpr uint32_t kExperienceHookKey = 0x03000006u;
// Timer types queued here: a missile's move (a first move) and the end of an action delay.
constexpr uint8_t kTimerMissileMove = 48;
constexpr uint8_t kTimerMissileImpactAtStart = 49;
constexpr uint8_t kTimerActionDelay = 11;

// Awards experience from a game event (source 1..9: the kind of event), scaled by recent
// combat and by the level's multiplier and offered to the experience hook's scripts.
void AdjustSkills(int32_t championIndex, int32_t skill, int32_t amount, int32_t source);
// The scripts' plain award: no scaling, no hook, no temporary experience.
void AddToSkill(int32_t championIndex, int32_t skill, int32_t amount);
// A level gained in class 0..3: higher maxima and attributes, and the message.
void GainLevel(int32_t championIndex, int32_t championClass);
// Places a missile carrying `payload` on (x, y) of the current level at `position` and queues
// its move timer; answers the timer's index, or -1 when no missile record is free.
int32_t LaunchProjectile(RN payload, int32_t x, int32_t y, int32_t position, int32_t direction,
                         int32_t energy, int32_t attack, int32_t energyLoss, int32_t firstMove);
// LaunchProjectile from the champion's side of the party's square in its facing.
int32_t ChampionLaunchProjectile(int32_t champion, RN payload, int32_t energy, int32_t attack,
                                 int32_t energyLoss);
// Pays the mana and launches a spell missile; 0 when the mana is short (nothing spent).
int32_t CastProjectileSpell(int32_t championIndex, RN spell, int32_t power, int32_t manaCost);
// The champion cannot act for `delay` ticks (combined with a pending delay).
void SetActionDelay(int32_t championIndex, int32_t delay);
