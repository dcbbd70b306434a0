// Portraits beyond the 24 of graphic 26, and the viewport overlay.
#pragma once

#include <cstdint>

// The 464-byte portrait (32 x 29, 16 bytes a line) of portrait id `id` (24 or more).
const uint8_t* GetPortrait(int32_t id);
// Frees the viewport overlay's buffers; no overlay is in use afterwards.
void ReleaseViewportOverlay(int32_t overlay);
