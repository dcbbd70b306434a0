// The one window as every layer may ask for it: a repaint, the end of the program, the
// pointer's cursor. Thin calls of the platform layer; the host's shell owns the window itself.
#pragma once

#include <cstdint>

void InvalidateWindow(bool erase);
void QuitProgram();               // posts the quit message (exit code 0)
void SetCursorShown(bool shown);  // ShowCursor; keeps CursorShown in step
extern int32_t CursorShown;       // 1 at start
