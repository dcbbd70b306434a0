#include "game/inventory.h"

// STUB: does nothing
void ShowHideInventory(int32_t) {}
// STUB: does nothing
void TAG02076e() {}
// STUB: draws nothing
void DrawPanelGraphic13() {}
// STUB: does nothing
void ReleaseEye() {}
// STUB: does nothing
void ReleaseMouth() {}
