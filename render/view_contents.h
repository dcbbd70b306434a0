// What stands in a view cell: items, creature groups, missiles and clouds.
#pragma once

#include <cstdint>

// Draws the objects of a square from `first` on, seen looking towards `facing`, at view square
// code `square` (-3..11), corner by corner in the order of the corner order word `order`.
void DrawSquareContents(uint16_t first, int32_t facing, int32_t x, int32_t y, int32_t square,
                        int32_t order);

// The 6-byte weapon-information row of a weapon's kind (weight, class, strength bonus, kinetic
// energy, a word); null for any other object and for a kind beyond the table.
const uint8_t* GetObjectClassRow(uint16_t rn);
