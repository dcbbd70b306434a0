#include "render/view_contents.h"

// STUB: draws nothing
void DrawSquareContents(uint16_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
