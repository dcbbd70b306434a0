// Eating and drinking: the object in hand fed to the inventory champion through the mouth.
#pragma once

#include <cstdint>

#include "game/game_state.h"

constexpr int kConsumptionWords = 27;

// Fills a consumption record with its start values.
void InitConsumptionRecord(int32_t* record);
// Changes the current value of attribute 1-6 by a capped amount.
void AdjustAttribute(Champion* champion, int32_t attribute, int32_t delta);
// Routine 12: a tap on the mouth.
void EatOrDrink();
// Binds routine 12.
void BindEatingRoutines();
