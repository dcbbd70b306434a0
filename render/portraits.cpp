#include "render/portraits.h"

// STUB: a blank 464-byte portrait
const uint8_t* GetPortrait(int32_t) {
    static const uint8_t blank[464] = {};
    return blank;
}
// STUB: does nothing
void ReleaseViewportOverlay(int32_t) {}
