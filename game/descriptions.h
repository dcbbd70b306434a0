// Object descriptions: the lower panel of the inventory describing an object.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Describes the object in the inventory's lower panel (byEye: through the eye); a chest is
// opened into the chest slots.
void DescribeObject(RN object, int32_t byEye);
