// Placeholders for the view's loaders that later work builds (see docs/not-yet-built.md).
// Each is a weak definition, so the owner's own definition replaces it once it is built.
#include "render/level_graphics.h"

#define PLACEHOLDER __attribute__((weak))

PLACEHOLDER void LoadFloorAndCeiling(int32_t) {}
PLACEHOLDER void LoadWallSet(int32_t) {}
PLACEHOLDER void SetLevelColour(int32_t, int32_t) {}
