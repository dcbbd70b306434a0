// Pointer-button changes and sampled pointer positions.
#include "game/mouse_switches.h"

#include <cstdio>

#include "game/commands.h"
#include "game/game_state.h"
#include "runtime/diagnostics.h"

int OnMouseSwitchAction(int switches, int x, int y) {
    if (d.SwitchActionBusy != 0) return d.SwitchActionBusy;
    d.SwitchActionBusy = 1;
    if (d.MouseSwitches == 0 || switches == 0) {
        if (TimerTrace && TraceFile() != nullptr) {
            std::fprintf(TraceFile(), " Set MouseSwitches to 0x%02x in OnMouseSwitchAction\n",
                         switches);
        }
        d.MouseSwitches = static_cast<int16_t>(switches);
        if (switches != 0) {
            if (x == -1) {
                x = d.PointerX;
                y = d.PointerY;
            } else {
                d.PointerX = static_cast<int16_t>(x);
                d.PointerY = static_cast<int16_t>(y);
            }
            QueueClick(x, y, switches);
        }
    }
    d.SwitchActionBusy = 0;
    return 0;
}

void SamplePointerPosition(int16_t x, int16_t y) {
    d.PointerX = x;
    d.PointerY = y;
    d.PointerDrawX = d.PointerX;
    d.PointerDrawY = d.PointerY;
    if (d.PointerShown == 0) return;
    d.PointerMoved = 1;
    // The image is built for one place (its shift within a 16-pixel group, the arrow or the
    // object in hand): a pointer that has moved is rebuilt where it now stands.
    if (x != d.PointerLastDrawX || y != d.PointerLastDrawY) d.PointerImageChange = 1;
}
