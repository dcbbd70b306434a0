// What stands in a view cell: items, creature groups, missiles and clouds.
#pragma once

#include <cstdint>

// Draws the objects of a square (x, y) from `first` on, seen looking towards `facing`, at view
// square code `square` (-3..11), corner by corner in the order of the corner order word `order`.
void DrawSquareContents(uint16_t first, int32_t facing, int32_t x, int32_t y, int32_t square,
                        int32_t order);

// Draws one item at view square code 0-9, relative corner 0-3 (4: the alcove ahead), shifted by
// the square's stacking step `stack` (-1: not shifted, an item a missile carries); the piles of
// the centre squares become clickable (d.ViewClickRects 0-4, the object in d.ViewClickObjects).
void DrawObjectInView(uint16_t rn, int32_t square, int32_t corner, int32_t stack);
// The members of a group standing at relative corner 0-3 of the square being drawn (mode 0 open
// square, 1 behind a door, 2 before it), from the descriptor's graphics or from the group's
// alternate section.
void DrawCreature(const uint8_t* group, int32_t facing, int32_t square, int32_t corner,
                  int32_t mode);
void DrawAlternateCreature(const uint8_t* group, int32_t facing, int32_t square, int32_t corner,
                           int32_t mode);
// The flying missiles of one corner of the square being drawn.
void DrawCornerMissiles(uint16_t first, int32_t facing, int32_t square, int32_t corner);
// The clouds and explosions of a square (explosions only those at absolute corner `corner`); a
// fluxcage cloud (on codes 1 and above) is answered for the caller to draw as a field, else
// RNnul.
uint16_t DrawClouds(uint16_t first, int32_t facing, int32_t square, int32_t corner);
// The bitmap of cloud kind 0-3 at size 4-32 (in 32nds of full size; above 32 full size), with
// its byte width, rows and bytes; null when the tables give it no size.
const uint8_t* CloudGraphic(int32_t kind, int32_t size, int32_t* byteWidth, int32_t* height,
                            int32_t* bytes);
// Negative: the missile graphic record (1-14) a missile carrying `rn` is drawn with; else the
// object graphic record of the item it carries.
int32_t GetMissileGraphicCode(uint16_t rn);

// The alternate creature graphics: "Alternate Monster Graphic" sections of the extra graphics
// file, id 3 x type + variant - 1, kept by (type, variant) for variants 1-3. A section holds its
// flag word at byte 4, the byte widths and heights of the front, side and attack views at 30-35,
// the transparent colour at 36, placements {x, y} at 38 + 10 code + 2 position, and at 148 the
// offsets (from byte 188) of its graphics: 0 front, 1 side, 2 back, 3 attack. Each entry keeps
// ten scaled bitmaps: 2 view + 0 for 16/32 and + 1 for 20/32, view 4 the mirrored front. Entry
// 3 type + variant runs to 3 x 26 + 3 = 81 (entry 0 belongs to no creature): 82 entries.
constexpr int kAlternateCreatureEntries = 82;
constexpr int kAlternateCreatureSlots = 10;
constexpr int kAlternateCreatureSection = 5;
constexpr int kAlternateCreatureMinBytes = 192;
constexpr int kAlternateCreatureOffsets = 148;
constexpr int kAlternateCreatureGraphics = 188;
// The group's section, loaded on first use; null for variant 0 or 4-7, or when it is missing.
const uint8_t* GetAlternateCreatureGraphic(const uint8_t* group);
// Frees every section and scaled bitmap of the cache.
void FreeAlternateCreatureCache();

// Whether the invisible-monster option is on and the group is marked invisible (byte 15 bit 3).
bool IsCreatureInvisible(const uint8_t* group);

// The 6-byte weapon-information row of a weapon's kind (weight, class, strength bonus, kinetic
// energy, a word); null for any other object and for a kind beyond the table.
const uint8_t* GetObjectClassRow(uint16_t rn);
