// Placeholders for the view's loaders that later work builds (see docs/not-yet-built.md).
// Each is a weak definition, so the owner's own definition replaces it once it is built.
#include <cstring>

#include "render/level_graphics.h"
#include "render/planar.h"

#define PLACEHOLDER __attribute__((weak))

PLACEHOLDER void LoadFloorAndCeiling(int32_t) {}
PLACEHOLDER void LoadWallSet(int32_t) {}
PLACEHOLDER void SetLevelColour(int32_t, int32_t) {}
// The icon sheets are read by the champion panels; until they are built an icon is blank.
PLACEHOLDER void GetObjectIconBitmap(int32_t, uint8_t* bitmap) {
    std::memset(bitmap, 0, 128);
}
// f2: the extra graphics file's section reader; until it is built no section is found.
#include "render/detail/extra_graphics_section.h"
PLACEHOLDER uint8_t* ReadExtraGraphicsSection(int32_t, int32_t, int32_t, int32_t* outSize,
                                              int32_t) {
    if (outSize != nullptr) *outSize = 0;
    return nullptr;
}
