#include "render/view.h"

// STUB: draws nothing; the view buffer keeps what it held
void DrawViewport(int32_t, int32_t, int32_t) {}
// STUB: does nothing
void PrepareViewportBackground() {}
// STUB: loads nothing
void LoadFloorAndCeiling(int32_t) {}
// STUB: loads nothing
void LoadWallSet(int32_t) {}
// STUB: does nothing; the view palettes keep their colours
void SetLevelColour(int32_t, int32_t) {}
