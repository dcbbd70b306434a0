// The DSA engine: runs the state machines of script actuators.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

// A script actuator told of a square-bit message of the timer entry, at (x, y) of `level`.
void RunDSAOnSquareFlagMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                               int32_t position);
