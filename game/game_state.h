// The one global game-state record `d`.
//
// Fields are grouped in the order of the game's original data segment. Only the fields that
// are in use so far are declared; each group's owner adds its fields in its group's place.
// Parts of `d` that saved games carry are written field by field in their file layout, so the
// in-memory order here never leaks into a file.
#pragma once

#include <cstdint>

struct GameState {
    // Random state.
    uint32_t RandomNumber;

    // Watchdog and timers.
    uint32_t WatchdogTime;
    uint32_t Time;

    // Pointer.
    int16_t PointerY;
    int16_t PointerX;
    int16_t PointerDrawY;
    int16_t PointerDrawX;
    int16_t PointerShown;
    int16_t PointerMoved;
    int16_t MouseSwitches;
    int16_t SwitchActionBusy;
    int16_t PointerHideCount;
};

extern GameState d;

// Every byte of `d` to 0, as at program start.
void ClearGameState();
