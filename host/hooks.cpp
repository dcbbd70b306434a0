// The host's routines that the lower layers reach through the hook tables.
#include "host/hooks.h"

#include "dump/dump.h"
#include "dump/dump_printers.h"
#include "game/runtime_hooks.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "runtime/hooks.h"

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
}

void BindProgramHooks() {
    BindGameHooks();
    BindHostHooks();
}
