#include "game/spells.h"

#include "dungeon/timer_queue.h"
#include "game/action_area.h"
#include "game/champion_update.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/mirrors.h"
#include "render/palette.h"
#include "render/pointer.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/display_modes.h"
#include "runtime/options.h"

void RedrawPanels() {
    if (d.PartySleeping) {
        DrawWakeUpView();
        RequestPalette(0);
        return;
    }
    const int caster = d.SpellCasterIndex;
    d.SpellCasterIndex = -1;
    SelectSpellCaster(caster);
    if (d.ActionChampion == 0) d.ShowActionIcons = 1;
    DrawAttackOptions();
    if (d.InventoryChampion != 0) {
        const int champion = d.InventoryChampion - 1;
        d.InventoryChampion = 0;
        DisplayMode = kDisplayModePlay;
        ShowHideInventory(champion);
    } else {
        PrepareViewportBackground();
        DrawPanelGraphic13();
    }
    UpdatePointerForHand();
}
// STUB: decodes nothing
void LoadGraphic11() {}
// STUB: draws nothing
void DrawSpellCasterTabs(int32_t) {}
// STUB: sets SpellCasterIndex (-1 to 3); the rune panel is not drawn
void SelectSpellCaster(int32_t champion) {
    if (champion < -1 || champion > 3) return;
    d.SpellCasterIndex = static_cast<int16_t>(champion);
}

void QueueLightTimer(int32_t value, int32_t delay) {
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + static_cast<uint32_t>(delay), d.PartyLevel);
    entry[4] = 70;
    entry[5] = 0;
    WriteLE16(entry + 6, static_cast<uint16_t>(value));
    AddTimer(entry);
    ComputeLightLevel();
}
