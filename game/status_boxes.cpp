#include "game/status_boxes.h"

// STUB: draws nothing
void DrawChampionState(int32_t) {}
// STUB: does nothing
void MarkAllChampionsForRedraw() {}
// STUB: does nothing
void UpdateSlotIcons() {}
// STUB: draws nothing
void DrawChampionPortrait(int32_t) {}
// STUB: draws nothing
void DrawActionHandIcon(int32_t) {}
// STUB: draws nothing
void DrawHandObjectName(RN) {}
