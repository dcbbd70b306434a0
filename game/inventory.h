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
// The lower panel of the open inventory; sets PanelContent.
void DrawInventoryPanel();
// The mirror panel (graphic 40).
void DrawMirrorPanel();
// The food and water panel of the inventory champion.
void DisplayFoodWater();
// The skills page of the inventory champion.
void TAG019036();
// Checker-fills a screen rectangle (Rect16) with a colour.
void DimScreenRect(const void* rect, int32_t colour);
// Decodes graphic n whole into a bitmap (the viewport buffer).
void DrawGraphicIntoBitmap(int32_t n, uint8_t* bitmap);
// Draws graphic n into panel rectangle k of the viewport buffer (source `sourceWidth` pixels a
// line, transparent colour, -1 none).
void DrawPanelGraphic(int32_t n, int32_t k, int32_t sourceWidth, int32_t transparent);
// A food or water bar of the food and water panel.
void DrawFoodWaterBar(int32_t value, int32_t y, int32_t colour);
// Fills x..x+width, y..y+6 of the viewport buffer.
void FillViewportBar(int32_t x, int32_t y, int32_t width, int32_t colour);
// The mouth pressed with an empty hand (the first branch of EatOrDrink).
void PressMouth();
// Routine 69: the eye pressed.
void ClickEye();
// Binds routine 69.
void BindInventoryRoutines();

// Item 562 offsets read here.
constexpr int kItem562MirrorRect = 736;
constexpr int kItem562PanelRects = 864;  // 6 Rect16
constexpr int kItem562ArrowsRect = 1802;
constexpr int kItem562ControlRectA = 1810;
constexpr int kItem562ControlRectB = 1818;
// Item 561 offsets read here.
constexpr int kItem561InventoryZoneList = 1176;
