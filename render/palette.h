// The current 16-colour palette (0x0RGB, 3 bits a channel), palette requests from game code,
// the stepwise fade toward a target palette (routine 78) and the view-counter request.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int kPaletteFadeSteps = 8;

// The current palette, starting at the system's initial colours.
extern uint16_t CurrentAtariPalette[16];
extern const uint16_t kInitialAtariPalette[16];

void RequestPalette(int32_t n);
// Routine 78: args[0] points to 16 target colours (uint16_t, native order).
void PaletteFadeStep(const FrameWord* args);
bool PaletteFadeRunning();
void ResetPaletteFade();

// The view-counter request of the vertical blank and the wall-ornament drawing.
extern uint16_t ViewRequestWords[2];
extern int16_t ViewCounter;
void PrimeViewCounter();
// The game-globals initialisation clears the pending flag and the count.
void ResetPrimeViewCounter();

// Binds the routine codes this folder owns (78).
void BindRenderRoutines();
