// Sensors and actuators: the floor sensors of a square that an object enters or leaves, the
// floor-message timer, portrait actuators and generators.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"

// Runs the sensors of square (x, y) of the current level for a mover entering (1) or leaving
// (0); for anything but the party it unlinks the mover first when leaving and links it at the
// end of the square's list when entering.
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t partyFlag, int32_t entering,
                              ObjectWatch* context);
// Timer type 5: a message to the floor actuators of a square.
void ProcessFloorMessageTimer(uint8_t* entry);
// A message to a portrait actuator (kind 127).
void UpdatePortraitActuator(RN actuator, uint8_t* entry);
// Timer type 65: a generator may generate again.
void ReenableGenerator(uint8_t* entry);
