// Operations of the game core that the save routine calls and whose public headers do not offer
// them yet. TAG02076e and RedrawPanels have weak placeholders in game/not_yet_built.cpp;
// GetObjectWeight has one in dungeon/not_yet_built.cpp (see docs/not-yet-built.md).
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Dims the control areas and repacks an open chest.
void TAG02076e();
// Redraws the champion panels, the action area and the spell area.
void RedrawPanels();
// The weight of an object in tenths of kilograms (0 for RNnul).
uint16_t GetObjectWeight(RN object);
