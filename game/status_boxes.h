// The champions' status boxes and slot icons, and the text and number helpers of the panels.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Redraws the parts of a champion's box that its redraw-request flags name, then clears them.
void DrawChampionState(int32_t champion);
// DrawChampionState for every champion of the party.
void DrawAllChampionStates();
// Asks for a full redraw of every champion's box.
void MarkAllChampionsForRedraw();
// Repaints the slot icons whose look changed (burning torches, charges, the compass).
void UpdateSlotIcons();
// Repaints slot box `box` when its shown icon changes with its object's state; 1 when redrawn.
int32_t UpdateBoxIcon(int32_t box, RN object);
// Draws the champion's portrait into its status box.
void DrawChampionPortrait(int32_t champion);
// Draws the icon of the champion's action hand in the action area.
void DrawActionHandIcon(int32_t champion);
// Draws the name of the object in hand.
void DrawHandObjectName(RN object);
// Draws the frame and icon of a champion's slot 0-29 (30-37: a chest slot).
void DrawSlotBox(int32_t champion, int32_t slot);
// Records `icon` as the shown icon of slot box `box` and draws it (255 draws nothing).
void DrawIconInBox(int32_t box, int32_t icon);
// Draws an object icon at (x, y) of the viewport buffer.
void DrawIconInViewport(int32_t icon, int32_t x, int32_t y);
// The three stat bars of a status box.
void DrawChampionBars(int32_t champion);
// The inventory's stat values.
void DrawHealthStaminaMana(const Champion* champion);
void DrawValuePair(int32_t y, int32_t current, int32_t maximum);
// Paints text into the viewport buffer on colour 12.
void PaintViewportText(int32_t x, int32_t y, int32_t colour, const char* text, int32_t translate);
// Paints at most 79 characters of text padded with spaces to `width` characters.
void PaintPaddedText(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int32_t colour,
                     int32_t background, const char* text, int32_t width);
// The text of a number 0..9999 (larger values show 9999, negative ones 0), right-aligned in
// `width` characters when padded; valid until the next call.
const char* NumberToText(int32_t value, bool padded, int32_t width);
// Copies a NUL-terminated text; answers the position after the copied NUL.
char* CopyString(char* destination, const char* source);
// The signed 16-bit result of (u16 value x u16 factor) >> shift (shift capped at 31).
int32_t ScaleByShift(int32_t value, int32_t shift, int32_t factor);
// The armour value of a clothing-table row, scaled for sharp attacks when `scaled` is set.
int32_t Tag009470(const uint8_t* entry, int32_t scaled);

// The inventory's load line: its colour (8 above the maximum, 11 above 5/8 of it, else 13)
// and its text ("%3d.%d/%3d KG" in tenths of kilograms).
int32_t LoadLineColour(int32_t load, int32_t maxLoad);
void FormatLoadText(int32_t load, int32_t maxLoad, char* text);

// Item 562 offsets read here.
constexpr int kItem562BarPositions = 304;  // 4 x 3 i16
constexpr int kItem562BarMasks = 328;      // 4 x 3 x {u16, u16}
constexpr int kItem562EyeRect = 424;
constexpr int kItem562MouthRect = 432;
constexpr int kItem562ChampionColours = 444;
constexpr int kItem562IconSheets = 1218;  // 7 i16 first icons
