#include "game/action_area.h"

// STUB: draws nothing
void DrawAttackOptions() {}
// STUB: answers 0 (no menu was open)
int32_t CloseActionMenu() {
    return 0;
}
