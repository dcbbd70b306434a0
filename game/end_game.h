// The end of the game and the list of important items still to find.
#pragma once

#include <cstdint>

void HowToWin(int nonQvfItems);

// Set when the player asked for a restart; the main step then returns.
extern uint8_t RestartRequest;
