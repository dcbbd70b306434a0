// The action area: each champion's attack options and the chosen action.
#pragma once

#include <cstdint>

// Draws the action area: the champions' action hands, or the attack options of the acting
// champion.
void DrawAttackOptions();
// Closes an open action menu; answers 1 when one was open, else 0.
int32_t CloseActionMenu();
