// The DSA engine: runs the state machines of script actuators.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

// A script actuator told of a square-bit message of the timer entry, at (x, y) of `level`.
void RunDSAOnSquareFlagMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                               int32_t position);
// Runs one message of `entry` (laid out as a timer entry) on a script actuator, with the DSA
// location (level, x, y, position); filter 1 when a hook runs it; `locals` a 100-byte block.
void RunDSA(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y, int32_t position,
            int32_t filter, uint8_t* locals);
// A script actuator told of a floor message of the timer entry, at (x, y) of `level`.
void RunDSAOnFloorMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                          int32_t position);
