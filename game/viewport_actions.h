// Taps on the view: taking, dropping, throwing and using what lies ahead.
#pragma once

#include <cstdint>

// A tap at point (x, y) of the view.
void ClickViewport(int32_t x, int32_t y);
