// The utility's screen: its 320x200 four-plane screen (scratch buffer 1) with block copies and
// fills, framed rectangles, an inverting flash, a 5x6 font with colour and write modes, one
// general dialog box with centred lines and buttons, and the small string formatter.
#pragma once

#include <cstdint>

#include "hint/input_ring.h"
#include "render/planar.h"
#include "runtime/routines.h"

constexpr int kUtilityScreenRowBytes = 160;
constexpr int kUtilityFontFirst = 32;
constexpr int kUtilityFontGlyphs = 70;  // codes 32-101
constexpr int kUtilityFontRows = 6;
constexpr int kUtilityDialogSaveRowBytes = 104;
constexpr int kUtilityDialogSaveRows = 102;
constexpr uint16_t kUtilityDialogKeep = 0x8000;  // dialog flag: the box stays after the answer

extern const uint16_t UtilityPalette[16];
// Row r of the glyph of code c is byte (c - 32) + 70 r; bits 4 (leftmost) to 0.
extern const uint8_t UtilityFont[kUtilityFontGlyphs * kUtilityFontRows];

// The dialog button layouts.
extern ButtonList OneButtonLayout;
extern ButtonList TwoButtonLayout;
extern ButtonList NewAdventureDiskLayout;
extern ButtonList WhichGameLayout;
extern ButtonList FourSlotLayout;

void BlitToUtilityScreen(const uint8_t* source, const Rect16& destination, int32_t sourceRowBytes,
                         int32_t transparent);
void FillUtilityRectangle(const Rect16& rect, int colour);
void InflateRectangle(const Rect16& r, Rect16* out, int dx, int dy);
void DrawFramedRectangle(const Rect16& r, int thickness, int frame, int fill);
void DrawDialogButton(const MouseEntry& entry, const char* label, int frame);
void DrawUtilityText(int32_t x, int32_t y, int colourMode, int writeMode, const char* text);
void DrawUtilityTextAt(uint8_t* bitmap, int32_t rowBytes, int32_t x, int32_t y, int colourMode,
                       int writeMode, const char* text);
// Copies up to the separator or the end of `source` into `destination` (at most `capacity`
// characters with its NUL; '@' becomes "DRIVE B:" and '#' "DRIVE A:"); answers the position
// after the separator, or null at the end.
const char* ExpandDialogLine(const char* source, char* destination, int capacity, char separator);
void DrawCentredLines(const char* text, int centreX, int firstY, int colourMode);
void CloseUtilityDialog();
bool UtilityDialogShown();
// The text of the dialog shown last ("" before any).
const char* UtilityDialogText();

// "%d", "%x", "%s" with the modifiers 'l' (32-bit) and 'u' (unsigned); answers the number of
// characters written, the NUL not counted. At most `capacity` - 1 characters are written.
int32_t FormatString(char* buffer, int32_t capacity, const char* format, intptr_t a1 = 0,
                     intptr_t a2 = 0, intptr_t a3 = 0);
char* FormatUnsigned(char* out, uint32_t value, bool hexadecimal);
int GetPortraitPixel(const uint8_t* image, int32_t x, int32_t y, int32_t rowBytes);

// Routine 16: args text, flags, button labels (or null), ButtonList (or null). Answers the
// event word of the button (command in the low byte), or 0 at once without buttons.
void ShowUtilityDialog(const FrameWord* args);
// Routine 25: args a pointer to a Rect16. Inverts it, then waits five VBLs.
void FlashRectangle(const FrameWord* args);
// No dialog shown, nothing saved (the utility's start).
void ResetUtilityDialog();
