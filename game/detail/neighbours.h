// Routines and state of other subsystems that the game core calls but whose headers do not
// offer them yet. Each has a placeholder in game/not_yet_built.cpp (listed in
// docs/not-yet-built.md) that gives way to the owner's definition once it exists.
#pragma once

#include <cstdint>

#include "game/message_area.h"
#include "mechanics/mechanics.h"
#include "render/level_graphics.h"
#include "render/palette.h"
#include "render/planar.h"

// Sound.
void PlayPendingSound();

// View, pointer, palette and drawing.
void DrawViewport(int32_t facing, int32_t x, int32_t y);
void PrepareViewportBackground();
void RestorePointerBackground();
void DrawPointer();
void BuildPointerImage();
void BuildHeldObjectPointer(int32_t icon);
void CancelChampionIconDrag();
void MoveChampionIcon(int32_t index);

// Champions, panels and inventory.
void ClickChampionBar(int32_t championIndex, int32_t x, int32_t y);
void ClickSlotBox(int32_t box);
void ShowHideInventory(int32_t index);
void ClickViewport(int32_t x, int32_t y);
void TAG02076e();
void DrawWakeUpView();
void RedrawPanels();
void ApplyPendingDamage();
void BurnTorches();
void UpdateChampionsPerTick();
void ComputeLightLevel();
void ReleaseEye();
void ReleaseMouth();
