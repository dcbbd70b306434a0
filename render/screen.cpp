/*
 * Holds the static screen buffer, zero at start, and returns its address.
 */
#include "render/screen.h"

namespace {
uint8_t screenBitmap[kScreenBytes];
}

uint8_t* GetScreenBitmap() {
    return screenBitmap;
}
