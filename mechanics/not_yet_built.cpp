// Placeholders for the mechanics services that later work builds (see docs/not-yet-built.md).
#include "mechanics/mechanics.h"

int16_t MoveObject(uint16_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
void DeactivateAllGroups() {}
void ActivateLevelGroups() {}
void SmartDiscard(int32_t) {}
void SetSmartDiscardTraceFile(FILE*) {}
