#include "game/end_game.h"

// STUB: does nothing
void HowToWin(int32_t) {}
