// Party movement: turning the party, stepping it one square relative to its facing, falling or
// climbing a level through a pit, taking the stairs, turning the champions with the party,
// finding the champion in a cell of the party's square, and the party's trail of footprints.
#pragma once

#include <cstdint>

// Item-561 tables of the movement arrows, by move index (0 forward, 1 right, 2 back, 3 left).
constexpr int kItem561RightSteps = 368;    // 4 i16
constexpr int kItem561ForwardSteps = 376;  // 4 i16
constexpr int kItem561ArrowRects = 440;    // 4 x {x1, x2, y1, y2} u16

constexpr int kMaxFootprints = 24;
constexpr int kFootprintStrengthLimit = 80;

// Commands of the movement routines.
constexpr int kCommandTurnLeft = 1;
constexpr int kCommandTurnRight = 2;
constexpr int kCommandLevelDown = 4388;
constexpr int kCommandLevelUp = 4389;

// Routine 13: direction 1 turns left, 2 right.
void TurnParty(int32_t direction);
// Routine 65: command 3 forward, 4 right, 5 back, 6 left, 4388 one level down, 4389 up.
void MoveParty(int32_t command);
// Takes the stairs (up nonzero: one level up); turn nonzero faces the first open direction.
void TraverseStairway(int32_t up, int32_t turn);
// Turns the party and every champion with it.
void SetPartyFacing(int32_t facing);
// The champion standing in a cell of the party's square; -1 when none or dead.
int32_t ChampionAtPosition(int32_t cell);
// The living champion nearest to the neighbouring square (x, y) seen from a direction; -1.
int32_t ChampionNearestSquare(int32_t x, int32_t y, int32_t direction);
// Ticks a step costs the champion.
int32_t ChampionMoveDelay(int32_t champion);

// The trail.
void RemoveFootprint(int32_t index);
void UpdateFootprintStrengths(int32_t value);
int32_t FindFootprint(int32_t x, int32_t y);  // entry index + 1, 0 none

// Binds routines 13 and 65.
void BindPartyMovementRoutines();
// The routines' state numbers back to rest (tests).
void ResetPartyMovement();
