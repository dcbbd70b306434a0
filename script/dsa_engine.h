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
// Sends `action` to square (x, y) of `level` as the timer its square type takes (the message-type
// table), due `delay` ticks from now; the position is kept for wall and false-wall squares only.
// A square that takes no messages gets the illegal-target warning and nothing is queued.
void SendMessageToCell(int32_t delay, int32_t action, int32_t level, int32_t x, int32_t y,
                       int32_t position);
