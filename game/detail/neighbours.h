// Routines and state of other subsystems that the game core calls but whose headers do not
// offer them yet. Each has a placeholder in game/not_yet_built.cpp (listed in
// docs/not-yet-built.md) that gives way to the owner's definition once it exists.
#pragma once

#include <cstdint>

// Dungeon mechanics and creatures.
int16_t MoveObject(uint16_t rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t a,
                   int32_t b);
void DeactivateAllGroups();
void ActivateLevelGroups();
void PlayPendingSound();
void SmartDiscard(int32_t mode);

// View, pointer, palette and drawing.
void LoadLevelGraphics();
void DrawViewport(int32_t facing, int32_t x, int32_t y);
void PrepareViewportBackground();
void RequestPalette(int32_t palette);
void FillBitmap(uint8_t* bitmap, uint16_t colour, uint16_t groups);
int32_t PaintString(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int32_t foreground,
                    int32_t background, const char* text, int32_t maxChars, int32_t translate);
void BlitBitmap(const uint8_t* source, uint8_t* destination, const void* rectangle, int32_t sourceX,
                int32_t sourceY, int32_t sourceByteWidth, int32_t destinationByteWidth,
                int32_t transparent);
void vblFlashButn(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
void RestorePointerBackground();
void DrawPointer();
void BuildPointerImage();
void BuildHeldObjectPointer(int32_t icon);
void CancelChampionIconDrag();
void MoveChampionIcon(int32_t index);

// Champions, panels, inventory and the message area.
void ClickChampionBar(int32_t championIndex, int32_t x, int32_t y);
void ClickSlotBox(int32_t box);
void ShowHideInventory(int32_t index);
void ClickViewport(int32_t x, int32_t y);
void TAG02076e();
void DrawWakeUpView();
void RedrawPanels();
void RescaleMessageTimes(int32_t oldVBLsPerTick, int32_t newVBLsPerTick);
void ServiceMessageArea();
void PrintMessageText(int32_t colour, const char* text);
void ApplyPendingDamage();
void BurnTorches();
void UpdateChampionsPerTick();
void ComputeLightLevel();
void ReleaseEye();
void ReleaseMouth();
