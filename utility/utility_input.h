// The utility's input: its own input ring and button lists, and routine 15, which hands the
// next tap or key to the utility's menus one VBL at a time.
#pragma once

#include <cstdint>

#include "hint/input_ring.h"
#include "runtime/routines.h"

constexpr int32_t kUtilityListHandlerNumber = 0x30E0;

extern InputRing UtilityInputRing;

// An empty ring with the utility's settings: only the high byte of a button mask is tested, a
// list with a handler shows the refusal box and its event is used.
void ResetUtilityInput();
void QueueUtilityKey(int32_t key);

// Routine 15: args the InputEvent to fill. Answers the event's command in the low byte and its
// list's id in the high byte, or 0 after a VBL when nothing was waiting. A key taken while the
// champion menu's list is in force also goes to the name editor.
void WaitForButton(const FrameWord* args);
