#include "game/game_state.h"

#include <cstring>

GameState d;

void ClearGameState() { std::memset(&d, 0, sizeof d); }
