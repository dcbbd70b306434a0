// The hint program: routine 4, started by the main menu's "HINT", and the tap it receives
// from the UI dispatcher.
#pragma once

#include <cstdint>

// A tap at game point (x, y) for the hint program's input ring; nothing while no list of the
// hint program is in force.
void QueueHintClick(int32_t x, int32_t y, int32_t buttons);
