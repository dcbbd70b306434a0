#include "game/spells.h"

#include "game/game_state.h"

// STUB: draws nothing
void RedrawPanels() {}
// STUB: decodes nothing
void LoadGraphic11() {}
// STUB: draws nothing
void DrawSpellCasterTabs(int32_t) {}
// STUB: sets SpellCasterIndex (-1 to 3); the rune panel is not drawn
void SelectSpellCaster(int32_t champion) {
    if (champion < -1 || champion > 3) return;
    d.SpellCasterIndex = static_cast<int16_t>(champion);
}
