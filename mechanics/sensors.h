// Sensors and actuators: the pressure pads of a square that something enters or leaves, the
// messages that actuators send to their targets, the floor- and wall-message handlers with
// their gates, counters, launchers, portraits and generators, and the pending rotation of a
// side's actuators.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/square_objects.h"

// The message-type table of the game tables: 8 signed bytes of graphics item 562, the timer
// type of messages to each square type (0: such squares take no messages).
constexpr int kItem562MessageTypeTable = 234;
// The largest value of a counter actuator.
constexpr int32_t kCounterMaximum = 511;

// Runs the sensors of square (x, y) of the current level for a mover entering (1) or leaving
// (0); for anything but the party (RNnul) it unlinks the mover first when leaving and links it
// at the end of the square's list when entering. partyFlag: for the party, 1 when it only
// turned on its square; for others, 1 when the party stands on the square.
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t partyFlag, int32_t entering,
                              ObjectWatch* context);
// One pressure pad's test for a mover, and its firing.
void PressurePadOperated(RN actuator, int32_t x, int32_t y, int32_t entering, int32_t partyFlag,
                         RN mover, int32_t position, int32_t anyItem, int32_t anyGroup,
                         int32_t sameIcon, int32_t otherIcon, int32_t moverType);
// Sends an actuator's action (0 set, 1 clear, 2 toggle) to its target; (x, y, position) is the
// source, used by a local action and named by the warning.
void TriggerActuatorTarget(RN actuator, int32_t action, int32_t x, int32_t y, int32_t position);
// The once-per-run warning of a message to a square that takes none.
void WarnIllegalActuatorTarget(int32_t sourceX, int32_t sourceY, int32_t targetX, int32_t targetY);
// Carries out the pending rotation of a side's actuators, then clears it.
void RotateActuatorList();
// True when a living champion or the hand holds an object of that base icon, or a chest holding
// one.
bool PartyPossessesObject(int32_t icon);
// Timer type 5: a message to the floor actuators and texts of a square.
void ProcessFloorMessageTimer(uint8_t* entry);
// Routine 10 (timer types 6 and 101): a message to the texts and actuators of a wall square.
// Resumable; ends with ReturnFromRoutine.
void ProcessWallMessageTimer(uint8_t* entry, int32_t index);
// Timer type 65: a generator may generate again.
void ReenableGenerator(uint8_t* entry);
// A message to a counter actuator.
void UpdateCounterActuator(uint8_t* entry, RN actuator);
// A message to a launcher actuator.
void LaunchFromActuator(RN actuator, uint8_t* entry);
// A message to a portrait actuator (kind 127).
void UpdatePortraitActuator(RN actuator, uint8_t* entry);
// The scripts' launch: `thing` (0: the first item at `other`) flies from `from`.
int32_t LaunchScriptMissile(RN thing, const Location& from, int32_t direction,
                            const Location& other, int32_t energy, int32_t attack,
                            int32_t stepLoss);
// Binds routine 10.
void BindSensorRoutines();
// Tests: forgets a suspended wall message and the warning's shown flag.
void ResetSensors();
