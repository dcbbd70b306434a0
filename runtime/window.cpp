// Repaints, the quit message and the cursor, through the platform layer.
#include "runtime/window.h"

#include "platform/platform.h"

int32_t CursorShown = 1;

void InvalidateWindow(bool erase) {
    PlatformInvalidate(erase);
}

void QuitProgram() {
    PlatformPostQuit(0);
}

void SetCursorShown(bool shown) {
    PlatformShowCursor(shown);
    CursorShown = shown ? 1 : 0;
}
