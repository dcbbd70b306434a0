// What stands in a view cell: items, creature groups, missiles and clouds.
#pragma once

#include <cstdint>

// Draws the objects of a square from `first` on, seen looking towards `facing`, at view square
// code `square` (-3..11), corner by corner in the order of the corner order word `order`.
void DrawSquareContents(uint16_t first, int32_t facing, int32_t x, int32_t y, int32_t square,
                        int32_t order);

// Draws one item at view square code 0-9, relative corner 0-3 (4: the alcove ahead), shifted by
// the square's stacking step `stack` (-1: not shifted, an item a missile carries); the piles of
// the centre squares become clickable (d.ViewClickRects 0-4, the object in d.ViewClickObjects).
void DrawObjectInView(uint16_t rn, int32_t square, int32_t corner, int32_t stack);
// The members of a group standing at one corner (mode 0 open square, 1 behind a door, 2 before).
void DrawCreature(const uint8_t* group, int32_t facing, int32_t square, int32_t corner,
                  int32_t mode);
// The flying missiles of one corner of the square.
void DrawCornerMissiles(uint16_t first, int32_t facing, int32_t square, int32_t corner);
// The clouds and explosions of a square; a fluxcage cloud (on codes 1 and above) is answered
// for the caller to draw as a field, else RNnul.
uint16_t DrawClouds(uint16_t first, int32_t facing, int32_t square, int32_t corner);

// Whether the invisible-monster option is on and the group is marked invisible (byte 15 bit 3).
bool IsCreatureInvisible(const uint8_t* group);

// The 6-byte weapon-information row of a weapon's kind (weight, class, strength bonus, kinetic
// energy, a word); null for any other object and for a kind beyond the table.
const uint8_t* GetObjectClassRow(uint16_t rn);
