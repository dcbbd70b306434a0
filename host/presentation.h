// Presentation of the four-plane game screen in the window through the screen regions.
// (Contract shared by the dispatcher and the shell; the presentation module owns it.)
#pragma once

#include <cstdint>

// Maps a window client point to game coordinates through the topmost visible region;
// (0, 200) when no region covers it or before the first paint.
void MapWindowPointToGame(int32_t windowX, int32_t windowY, int32_t* gameX, int32_t* gameY);
bool IsPortraitHandPoint(int32_t gameX, int32_t gameY);
void PaintGameScreen();
void RequestFullRepaint();

// Reads the rest of a CEDISPLAY line of config.txt (the keyword already taken).
bool ParseDisplayRegionLine(const char* line, int* cursor);

// The screen palette (16 AtariPalette words 0x0RGB) that SetPalette and the fades write.
void SetScreenPalette(const uint16_t* colours);
const uint16_t* GetScreenPalette();
extern int32_t DisplayMode;
