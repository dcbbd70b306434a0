// The end of the game and the list of important items still to find.
#pragma once

#include <cstdint>

// The "&Items Remaining" (mode 0: checks and explains) and "&Non-QVF items" (mode 1: lists
// every important item wherever it lies) checks.
void HowToWin(int32_t mode);

// Set when the player asked for a restart; the main step then returns.
extern uint8_t RestartRequest;
