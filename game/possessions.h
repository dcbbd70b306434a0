// Possessions: objects in champions' slots, their weight, the object in hand, the open chest,
// the leader, and the taps on slot boxes.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// The weight of an object in tenths of kilograms (0 for RNnul).
uint16_t GetObjectWeight(RN object);
// The clothing-table row of a clothing object; null for any other object.
const uint8_t* GetClothingRow(RN object);
// True when the object fits slot 0-37 (its accepted-slot mask and the slot's mask share a bit).
bool ObjectFitsSlot(RN object, int32_t slot);
// Applies (sign +1) or removes (sign -1) the attribute effects of an object in a slot.
void AdjustStatsForPossession(Champion* champion, int32_t slot, int32_t icon, int32_t sign,
                              RN object);
// Puts an object into an empty slot of a champion (slots 30-37: the open chest) and applies
// its effects; RNnul does nothing. flag: 1 from a script's put, -1000 from its "&" words.
void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t flag);
// Takes the object out of a champion's slot, undoing its effects; answers it (RNnul when
// the slot was empty).
RN RemovePossession(int32_t champion, int32_t slot);
// The object becomes the object in hand; deferPointer leaves the pointer to the main step.
void ObjectToCursor(RN object, int32_t deferPointer);
// Empties the hand; answers the former hand object (RNnul when none).
RN RemoveObjectFromHand();
// Opens the chest in the inventory champion's action hand into the 8 chest slots.
void OpenChest(RN chest, uint8_t* chestRecord, int32_t byEye);
// Puts the chest slots back into the open chest's list and closes it.
void RepackChest();
// True when the hand slot holds a launcher and `slot` its ammunition.
bool CheckLauncherAmmo(int32_t champion, int32_t handSlot, int32_t slot);
// Moves a weapon from one slot to another; 1 when one moved.
int32_t MoveWeaponToSlot(int32_t championIndex, Champion* champion, int32_t fromSlot,
                         int32_t toSlot);
// Refills the hand after a throw from the champion's other slots.
void RefillHandWithWeapon(int32_t champion, int32_t handSlot);
// Makes a living champion (or nobody, -1) the leader.
void SetLeader(int32_t index);
// A tap on slot box `box`.
void ClickSlotBox(int32_t box);
// After a game is loaded or restarted: restores the hand, the redraw requests, the leader and
// the spell caster.
void TAG0138ec();

// Item 562 offsets read here.
constexpr int kItem562LightByCharge = 756;  // 16 i16 light amounts by a torch's charge
constexpr int kItem562NeckLight = 760;      // entry 2: the light of a glowing neck object
// Keyed record of the chest base weight.
constexpr uint32_t kKeyChestBaseWeight = 0x05000000u;
