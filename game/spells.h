// The rune panel and spell casting: the spell caster, its tabs, and the panels redrawn with it.
#pragma once

#include <cstdint>

// Redraws the champion panels, the action area and the spell area.
void RedrawPanels();
// Decodes graphic 11 (the rune panel templates) at the start of play.
void LoadGraphic11();
// Draws the spell area's tabs with `champion` as the caster.
void DrawSpellCasterTabs(int32_t champion);
// Makes the champion (or nobody, -1) the spell caster.
void SelectSpellCaster(int32_t champion);
// Queues a magic-light timer (type 70) due after `delay` ticks at the party's level with the
// signed light-table index `value`, and recomputes the light level.
void QueueLightTimer(int32_t value, int32_t delay);
