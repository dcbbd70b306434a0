#include "render/extra_graphics.h"

// STUB: finds no section (null, *outSize 0), so LoadExtraSound shows "Cannot find Sound" once and
// the scripts' extra sounds stay silent
uint8_t* ReadExtraGraphicsSection(int32_t, int32_t, int32_t, int32_t* outSize, int32_t) {
    if (outSize != nullptr) *outSize = 0;
    return nullptr;
}
