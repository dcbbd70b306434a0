#include "game/viewport_actions.h"

// STUB: does nothing
void ClickViewport(int32_t, int32_t) {}
