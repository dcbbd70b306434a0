// The main step and the game's VBL handler.
#pragma once

void DoVerticalBlank();
void EnableVerticalBlank();
