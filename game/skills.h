// Skills and experience, projectiles launched by the party and the dungeon, action delays.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Experience for champion `champion` in `skill` from a game event of kind `source` (1..9).
void AdjustSkills(int32_t champion, int32_t skill, int32_t amount, int32_t source);
// The champion cannot act for `delay` ticks (combined with a pending delay).
void SetActionDelay(int32_t champion, int32_t delay);
// Launches `thing` (an object or a spell missile) from position `position` of (x, y) on the
// current level towards `direction`; answers the missile's timer index, -1 when no missile
// record was free.
int32_t LaunchProjectile(RN thing, int32_t x, int32_t y, int32_t position, int32_t direction,
                         int32_t energy, int32_t attack, int32_t stepLoss, int32_t impactAtStart);
