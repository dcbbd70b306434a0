// The one 320x200 four-plane screen buffer every drawing routine writes into: 160 bytes a
// row; each group of 16 pixels is four big-endian plane words, plane 0 first, bit 15 the
// leftmost pixel.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenRowBytes = 160;
constexpr int kScreenBytes = kScreenRowBytes * kScreenHeight;  // 32000

uint8_t* GetScreenBitmap();
