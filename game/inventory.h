// The inventory panel, the eye and the mouth, and the panels dimmed around them.
#pragma once

#include <cstdint>

// Opens the inventory of champion `index` (0-3), or closes it (4).
void ShowHideInventory(int32_t index);
// Dims the control areas and repacks an open chest.
void TAG02076e();
// Draws graphic 13 into the movement-arrows area of the panel.
void DrawPanelGraphic13();
// The release of the eye and of the mouth, run by the main step.
void ReleaseEye();
void ReleaseMouth();
