// The action families that are not plain blows: war cries, spell shots, shots with a launcher,
// party shields, the fluxcage, healing, light, the view effect, the effect countdown and
// throwing. Each fills the family parameters of the party-attack block, runs phase 1 of the
// hook once and applies the parameters as the script left them.
#pragma once

#include <cstdint>

#include "game/combat.h"

// Timer types queued here.
constexpr uint8_t kTimerMagicLight = 70;
constexpr uint8_t kTimerViewEffect = 73;
constexpr uint8_t kTimerSpellShield = 77;
constexpr uint8_t kTimerFireShield = 78;

// Family 1: answers 1 when the creatures in front are frightened.
int32_t WarCryEtc(int32_t* params, PartyAttackHookRecord* hook, int32_t x, int32_t y,
                  const char* trace);
// Family 3: answers the launch's result (0 when the mana was short).
int32_t ActionSpellShot(int32_t* params, PartyAttackHookRecord* hook, int32_t energy, RN spell,
                        int32_t neededMana, int32_t experience);
// A spell shield (spellShield) or fire shield for `duration` ticks: answers 1, or 0 when the
// mana ran short (useMana).
int32_t RaisePartyShield(Champion* champion, bool spellShield, int32_t duration, bool useMana);
// Family 8: a fluxcage on (x, y); three around Lord Qarven close on him.
void PlaceFluxcageAction(int32_t x, int32_t y, int32_t* params);

// The families that routine 73 runs as steps of its own; each answers the action's result.
int32_t ActionShoot(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionPartyShield(int32_t* params, PartyAttackHookRecord* hook, bool spellShield);
int32_t ActionFluxcage(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionHeal(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionLight(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionViewEffect(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionEffectCountdown(int32_t* params, PartyAttackHookRecord* hook);
int32_t ActionThrow(int32_t* params, PartyAttackHookRecord* hook);
// The missile and energy of a spell-shot attack type (20, 21, 23, 27, 40); false for others.
bool SpellShotOf(int32_t attackType, RN* spell, int32_t* energy);
