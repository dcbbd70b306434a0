// The command queue: taps and keys turned into game commands.
#pragma once

#include <cstdint>

void QueueClick(int32_t x, int32_t y, int32_t switches);
void QueueButtonRelease();
extern uint8_t GameFrozen;  // set by command 147, cleared by command 148
