// Placeholders for routines of later work that the game core calls (see docs/not-yet-built.md).
// Each is a weak definition, so the owner's own definition replaces it once it is built.
#include "game/detail/neighbours.h"
#include "game/end_game.h"

#define PLACEHOLDER __attribute__((weak))

PLACEHOLDER void PlayPendingSound() {}

PLACEHOLDER void DrawViewport(int32_t, int32_t, int32_t) {}
PLACEHOLDER void PrepareViewportBackground() {}
PLACEHOLDER void RestorePointerBackground() {}
PLACEHOLDER void DrawPointer() {}
PLACEHOLDER void BuildPointerImage() {}
PLACEHOLDER void BuildHeldObjectPointer(int32_t) {}
PLACEHOLDER void CancelChampionIconDrag() {}
PLACEHOLDER void MoveChampionIcon(int32_t) {}

PLACEHOLDER void ClickChampionBar(int32_t, int32_t, int32_t) {}
PLACEHOLDER void ClickSlotBox(int32_t) {}
PLACEHOLDER void ShowHideInventory(int32_t) {}
PLACEHOLDER void ClickViewport(int32_t, int32_t) {}
PLACEHOLDER void TAG02076e() {}
PLACEHOLDER void DrawWakeUpView() {}
PLACEHOLDER void RedrawPanels() {}
PLACEHOLDER void ApplyPendingDamage() {}
PLACEHOLDER void BurnTorches() {}
PLACEHOLDER void UpdateChampionsPerTick() {}
PLACEHOLDER void ComputeLightLevel() {}
PLACEHOLDER void ReleaseEye() {}
PLACEHOLDER void ReleaseMouth() {}

PLACEHOLDER void HowToWin(int) {}

#include "game/action_area.h"
PLACEHOLDER void DrawAttackOptions() {}
