// Operations that party movement calls and that the champion code, the slot icons and the
// dungeon mechanics own but do not offer yet. Each has a weak placeholder (game/not_yet_built.cpp
// or mechanics/not_yet_built.cpp, listed in docs/not-yet-built.md) that gives way to the
// owner's definition once it exists.
#pragma once

#include <cstdint>

struct ObjectWatch;

// Champions.
void DecrementStamina(int32_t champion, int32_t amount);
int32_t MaxLoad(int32_t champion);
int32_t DamageCharacter(int32_t champion, int32_t damage, int32_t woundMask, int32_t attackType);
int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType);
void UpdateSlotIcons();

// Dungeon mechanics.
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, uint16_t rn, int32_t partyFlag,
                              int32_t entering, ObjectWatch* context);
void RequestSound(int32_t sound, int32_t x, int32_t y, int32_t mode);
void MonsterAI(int32_t x, int32_t y, int32_t function, int32_t timeUntilAlternateUpdate);
// The four positions of square b ordered by nearness as seen from square a.
void SelectPositionOrder(uint8_t* order, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t side);
