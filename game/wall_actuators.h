// Wall actuators operated by hand: the actuators of the front wall's side run against the
// object in hand, and the small services that the dungeon's actuators use (timers at squares,
// local effects, experience, dispensed objects).
#pragma once

#include <cstdint>

#include "game/game_state.h"

// The local-effect code that gives experience instead of becoming the pending rotation.
constexpr int32_t kLocalEffectExperience = 10;

// A tap on the wall in front of the party.
void ClickFrontWall();
// Runs the actuators of side `side` of (x, y) against the hand; 1 when one fired.
int32_t ProcessWallActuators(int32_t x, int32_t y, int32_t side);
// The first object of type 4 and up on (x, y) with base icon `baseIcon` at `position` (-1 any).
RN FindObjectAtWall(int32_t x, int32_t y, int32_t position, int32_t baseIcon);
// Queues {time, current level, type, 0, x, y, byte8, byte9}; answers the entry's index.
int32_t QueueTimerAtSquare(int32_t type, int32_t x, int32_t y, int32_t byte8, int32_t byte9,
                           uint32_t time);
// Code 10 gives experience; any other code becomes the pending local effect.
void TriggerLocalEffect(int32_t code, int32_t x, int32_t y, int32_t position);
// Experience in `skill`: all to the leader, or shared by the living champions.
void GiveSkillExperience(int32_t skill, int32_t amount, int32_t leaderOnly);
// A new object of a dispenser or launcher by its shot code; RNnul when none can be made.
RN CreateShotObject(int32_t code);
