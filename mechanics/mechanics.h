// Object movement as the rest of the program calls it (the full form is in
// mechanics/move_object.h).
#pragma once

#include <cstdint>

// Moves an object (or, with RNnul, the party) from one square to another; -1 as fromX means
// "from nowhere" and -1 as toX "to nowhere". Answers 0 when the move took place normally.
int16_t MoveObject(uint16_t rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t a,
                   int32_t b);
