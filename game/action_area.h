// The action area: each champion's attack options and the chosen action.
#pragma once

// Draws the action area: the champions' action hands, or the attack options of the acting
// champion.
void DrawAttackOptions();
