// The host's routines that the lower layers reach through the hook tables.
#include "host/hooks.h"

#include "dump/dump.h"
#include "dump/dump_printers.h"
#include "game/runtime_hooks.h"
#include "hint/hint_errors.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "render/portraits.h"
#include "runtime/hooks.h"

namespace {

// The viewport overlay as the presentation reads it, while one is loaded.
const ViewportOverlayView* LoadedOverlay() {
    // The view is static because its address is returned. Each call fills the same object again,
    // so a pointer from an earlier call sees the new contents.
    static ViewportOverlayView view;
    ViewportOverlayState& o = ViewportOverlay;
    // Pixels and palette must both have their full size before they are handed out. On null the
    // presentation converts the region without an overlay.
    if (o.id == kNoOverlay || o.pixels.size() < static_cast<size_t>(kOverlayPixelBytes) ||
        o.palette.size() < static_cast<size_t>(kOverlayPaletteBytes))
        return nullptr;
    // A missing or short blend table is filled with zeros here, before its address is taken below,
    // since assign may move the vector's storage.
    if (o.blend.size() < static_cast<size_t>(kOverlayBlendEntries))
        o.blend.assign(kOverlayBlendEntries, 0);
    // The view only borrows the vectors' storage, so it is refilled at each call. Through the
    // address of o.changed the presentation clears the flag once it has read it.
    view = ViewportOverlayView{
        o.pixels.data(), o.blend.data(), &o.changed,
        [](const uint16_t* palette) { BuildDisplayColourTable(&ViewportOverlay, palette); }};
    return &view;
}

}  // namespace

void BindHostHooks() {
    HostHook.closeUIGate = CloseUIGate;
    HostHook.restoreUIGate = RestoreUIGate;
    HostHook.keyPending = KeyPending;
    HostHook.takeKey = TakeKey;
    HostHook.paintGameScreen = PaintGameScreen;
    HostHook.requestFullRepaint = RequestFullRepaint;
    HostHook.isTextRegionPoint = IsTextRegionPoint;
    HostHook.swapTextRegionOrder = SwapTextRegionOrder;
    HostHook.setScreenPalette = SetScreenPalette;
    HostHook.switchTracesOff = SwitchTracesOff;
    HostHook.showTextDialog = ShowTextDialog;
    HostHook.refuseEncryptedDungeon = RefuseEncryptedDungeon;
    HostHook.monsterTypeName = GetMonsterTypeName;
    HostHook.formatLevelPosition = FormatLevelPosition;
    HostHook.resetIOErrorHandlers = ResetIOErrorHandlers;
    // SetPresentationSources copies the whole struct, so this local may go out of scope.
    PresentationSources sources;
    sources.viewportOverlay = LoadedOverlay;
    SetPresentationSources(sources);
}

void BindProgramHooks() {
    BindGameHooks();
    BindHostHooks();
}
