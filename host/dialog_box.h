// The game's own dialog box: a framed picture in the middle of the screen with one or two
// message lines and one to four buttons, drawn by routine 5 (ShowDialogBox) and answered
// through routine 62 (WaitForDialogChoice), always used as that pair.
#pragma once

#include <cstdint>

#include "runtime/routine_codes.h"
#include "runtime/routines.h"

constexpr int kDialogLineBufferBytes = 56;
constexpr int kDialogSplitLength = 30;  // texts of this length or more are split
constexpr int16_t kNoDialogChoice = 99;
constexpr int kDialogPictureWidth = 224;
constexpr int kDialogPictureHeight = 136;
constexpr int kDialogOneButtonBlockBytes = 8400;

// The four rectangles (Rect16) of the dialog layout that move the button graphics, as byte
// offsets in graphics item 561: the first and second one-button rectangles, the two-button
// and the four-button rectangle.
constexpr int kDialogOneButtonRect = 336;
constexpr int kDialogOneButtonTargetRect = 344;
constexpr int kDialogTwoButtonRect = 352;
constexpr int kDialogFourButtonRect = 360;

// Splits a message text of 30 characters or more after its first blank at or right of the
// middle. line1 and line2 hold kDialogLineBufferBytes bytes each; a text longer than they
// hold is cut to 55 characters first. False (line buffers untouched) for a shorter text.
bool SplitLongLine(const char* text, char* line1, char* line2);

// Paints a button label centred on centreX (colour 9 on 5) into a 112-byte-wide bitmap of
// the dialog picture's height; nothing for a null text. Characters that would fall outside
// the bitmap are left out.
void DrawCenteredLabel(uint8_t* bitmap, const char* text, int32_t centreX, int32_t y);

// Copies a bitmap from its origin into the view buffer at the rectangle (Rect16), after
// clearing the blitter's mode flag.
void BlitIntoViewBuffer(const uint8_t* bitmap, const void* rectangle, int32_t sourceByteWidth,
                        int32_t transparentColour);

// Routine 5: args text1, text2, label1..label4 (const char*; text1, text2 and labels 2-4 may
// be null), drawNow, clearScreen, fade.
void ShowDialogBox(const FrameWord* args);
// Routine 62: args buttons, style and two ignored words; answers the choice 1..buttons with
// ReturnShort.
void WaitForDialogChoice(const FrameWord* args);

// The screen area the pressed-button animation covers for a button zone (inclusive, in
// screen pixels, already cut to the screen); false when the zone gives no area on the screen.
struct DialogFrameArea {
    int32_t x1, x2, y1, y2;
};
bool DialogFrameAreaOf(int32_t xMin, int32_t xEnd, int32_t yMin, int32_t yEnd,
                       DialogFrameArea* area);

// State of both routines back to idle (tests, a new run of the program object).
void ResetDialogBox();
