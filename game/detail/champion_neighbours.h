// Operations the champion code calls that the possessions, status boxes, action area, spell
// panel, champion condition and portraits own but do not offer yet. Each has a weak
// placeholder in game/not_yet_built.cpp (listed in docs/not-yet-built.md) that gives way to the
// owner's definition once it exists.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Possessions and the leader.
void SetLeader(int32_t index);
void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t flag);
// Action area and status boxes.
int32_t CloseActionMenu();
void DrawActionHandIcon(int32_t champion);
void DrawChampionState(int32_t champion);
void MarkAllChampionsForRedraw();
void DrawHandObjectName(RN object);
// Spells.
void DrawSpellCasterTabs(int32_t champion);
void SelectSpellCaster(int32_t champion);
// Condition.
void CancelPoison(int32_t champion);
// Portraits beyond the 24 of graphic 26: 464 bytes, 16 bytes a line.
const uint8_t* GetPortrait(int32_t id);
