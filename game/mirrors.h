// Mirrors, name entry and the taps on the champion bars; the view of the sleeping party.
#pragma once

#include <cstdint>

// A tap at (x, y) on champion bar `championIndex`.
void ClickChampionBar(int32_t championIndex, int32_t x, int32_t y);
// The view of the sleeping party.
void DrawWakeUpView();
