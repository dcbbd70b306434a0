// The one way presses and releases of the pointer buttons reach the game's pointer state.
#pragma once

#include <cstdint>

// A change of the pointer buttons: switches 2 left pressed, 1 right pressed, 0 released;
// x, y in game coordinates, or -1, -1 for the current pointer position. Returns 0, or the
// re-entry guard's value when called again from inside itself.
int OnMouseSwitchAction(int switches, int x, int y);

// A pointer position sampled by the VBL clock becomes the pointer's position and drawing
// position, and marks the pointer moved while it is shown.
void SamplePointerPosition(int16_t x, int16_t y);
