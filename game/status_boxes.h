// The champions' status boxes and slot icons.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Redraws the parts of a champion's box that its redraw-request flags name.
void DrawChampionState(int32_t champion);
// Asks for a full redraw of every champion's box.
void MarkAllChampionsForRedraw();
// Repaints the slot icons whose look changed (burning torches, charges, the compass).
void UpdateSlotIcons();
// Draws the champion's portrait into the inventory panel.
void DrawChampionPortrait(int32_t champion);
// Draws the icon of the champion's action hand in the action area.
void DrawActionHandIcon(int32_t champion);
// Draws the name of the object in hand.
void DrawHandObjectName(RN object);
