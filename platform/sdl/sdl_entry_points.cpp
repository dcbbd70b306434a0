// The SDL backend library's one exported function: the table of its entry points, through which
// the program's platform layer calls it once it has loaded the library.
#include "platform/detail/backend.h"

using namespace platform_detail;

extern "C" __attribute__((visibility("default"))) const SdlEntryPoints* QvfSdlEntryPoints() {
    static const SdlEntryPoints entries = {
        sizeof(SdlEntryPoints),
        SdlStart,
        SdlStop,
        SdlCreateWindow,
        SdlDestroyWindow,
        SdlBringToFront,
        SdlSetTimer,
        SdlNextEvent,
        SdlPostQuit,
        SdlInvalidate,
        SdlShowCursor,
        SdlPresent,
        SdlNowMs,
        SdlMessageBox,
        SdlPlayWave,
        SdlStopSound,
        SdlAboutBox,
        SdlTextDialog,
        SdlReadPresentedFrame,
        SdlReadWindowPixels,
        SdlMenuBarHeight,
        SdlLastBoxRect,
        SdlFramesDrawn,
    };
    return &entries;
}
