// Possessions: objects in champions' slots, their weight, the object in hand, the open chest,
// the leader, and the taps on slot boxes.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// The weight of an object in tenths of kilograms (0 for RNnul).
uint16_t GetObjectWeight(RN object);
// Puts an object into an empty slot of a champion (slots 30-37: the open chest) and applies
// its effects; RNnul does nothing. flag: 1 from a script's put, -1000 from its "&" words.
void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t flag);
// Takes the object out of a champion's slot, undoing its effects; answers it (RNnul when
// the slot was empty).
RN RemovePossession(int32_t champion, int32_t slot);
// True when the hand slot holds a launcher and `slot` its ammunition.
bool CheckLauncherAmmo(int32_t champion, int32_t handSlot, int32_t slot);
// Refills the hand after a throw from the champion's other slots.
void RefillHandWithWeapon(int32_t champion, int32_t handSlot);
// Puts an object into the hand (flag 1: the pointer shows it).
void ObjectToCursor(RN rn, int32_t flag);
// Takes the object out of the hand; answers it (RNnul with an empty hand).
RN RemoveObjectFromHand();
// Makes a living champion (or nobody, -1) the leader.
void SetLeader(int32_t index);
// A tap on slot box `box`.
void ClickSlotBox(int32_t box);
// After a game is loaded or restarted: restores the hand, the redraw requests, the leader and
// the spell caster.
void TAG0138ec();
