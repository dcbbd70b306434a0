#include "game/mirrors.h"

// STUB: does nothing
void ClickChampionBar(int32_t, int32_t, int32_t) {}
// STUB: draws nothing
void DrawWakeUpView() {}
