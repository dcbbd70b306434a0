// Taps on the view: taking, dropping, throwing and using what lies ahead.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// The four drop zones (byte rectangles, screen coordinates) of graphics item 561: 0 and 1 the
// party's own floor positions, 2 and 3 the front square's.
constexpr int kItem561DropZones = 472;
// The view buffer is shown from this screen line.
constexpr int32_t kViewportTop = 33;
// The view's front view type of a door that faces the party.
constexpr int32_t kFrontViewDoor = 17;

// A tap at screen point (x, y) in the view (command 80).
void ClickViewport(int32_t x, int32_t y);
// Picks up the object shown at reachable position 0-4.
void PickUpFromCell(int32_t position);
// Puts the object in hand down at reachable position 0-4 (4: the opening ahead).
void PutDownInCell(int32_t position);
// 1 when a tap in the throw band threw the object in hand.
int32_t ThrowByTap(int32_t x, int32_t y);
// The leader throws the object in hand from side `side` (0 left, 1 right).
int32_t ThrowFromCursor(int32_t side, int32_t record, int32_t x, int32_t y, int32_t command);
// Throws the object in hand (hand -1) or in hand slot 0 or 1 of champion `champion`; negative
// delay, energy, damage and decay take their defaults; record: (x, y, command) goes to the
// record log. 1 when something was thrown.
int32_t ThrowObject(int32_t champion, int32_t hand, int32_t side, int32_t delay, int32_t energy,
                    int32_t damage, int32_t decay, int32_t record, int32_t x, int32_t y,
                    int32_t command);
// The stamina a throw of the object costs.
int32_t ThrowStaminaCost(RN rn);
// The same for an object of `weight` tenths of a kilogram.
int32_t ThrowStaminaCostOfWeight(int32_t weight);
// True when x1 <= x <= x2 and y1 <= y <= y2 of a byte rectangle {x1, x2, y1, y2}.
bool PointInByteRect(const uint8_t* rect, int32_t x, int32_t y);
