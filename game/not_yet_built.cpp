// Placeholders for game routines that are not built yet (see docs/not-yet-built.md).
#include "game/commands.h"
#include "game/end_game.h"
#include "game/main_step.h"

uint8_t GameFrozen = 0;

void QueueClick(int32_t, int32_t, int32_t) {}
void QueueButtonRelease() {}
void DoVerticalBlank() {}
void EnableVerticalBlank() {}
void HowToWin(int) {}
