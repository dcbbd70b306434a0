// Drawing primitives on 16-colour four-plane bitmaps: rows of 16-pixel groups, each group
// four big-endian plane words (plane 0 first, bit 15 the leftmost pixel). None of them clips:
// callers keep every rectangle inside both bitmaps. Rectangles are inclusive on both bounds and
// are read as Rect16 (four little-endian i16 x1, x2, y1, y2) while d.ByteRectangleMode is 0,
// as Rect8 (four bytes) while it is set.
#pragma once

#include <cstdint>

struct Rect16 {
    int16_t x1, x2, y1, y2;
};
struct Rect8 {
    uint8_t x1, x2, y1, y2;
};

constexpr int kPlanarGroupBytes = 8;
constexpr int kViewportByteWidth = 112;
constexpr int kFontBytes = 768;

extern const uint16_t EdgeMaskTable[33];
extern const uint8_t BitReverseTable[256];
// The 6-row interface font: row r of character c is byte 128 r + c, bits 4..0 the columns.
extern uint8_t* FontBuffer;

// Writes a rectangle in the form the current rectangle mode reads (8 bytes of room).
void StoreRectangle(void* place, int x1, int x2, int y1, int y2);
void LoadRectangle(const void* rectangle, int* x1, int* x2, int* y1, int* y2);

// Whether BlitBitmap with these arguments stays inside a source of `sourceBytes` bytes and a
// destination of `destinationBytes` bytes, both rows of whole 16-pixel groups (byte widths that
// are multiples of 8), the source rectangle inside one source row and the rectangle inside
// one destination row. The rectangle is read in the current rectangle mode.
bool BlitFits(const void* rectangle, int32_t sourceX, int32_t sourceY, int32_t sourceByteWidth,
              int32_t sourceBytes, int32_t destinationByteWidth, int32_t destinationBytes);
int BlitBitmap(const uint8_t* source, uint8_t* destination, const void* rectangle, int32_t sourceX,
               int32_t sourceY, int32_t sourceByteWidth, int32_t destinationByteWidth,
               int32_t transparent);
// The temporary receives one group for each group of the rectangle, taken cyclically from the
// source run (period groups, from firstGroup); modes 0 and 10 mask group i with mask group i,
// so the mask holds as many groups as the rectangle.
void BlitThroughMask(const uint8_t* source, uint8_t* destination, const uint8_t* mask,
                     uint8_t* temporary, const void* rectangle, int32_t period, int32_t firstGroup,
                     int32_t destinationByteWidth, int32_t mode, int32_t sourceX, int32_t sourceY);
void ScaleBitmap(const uint8_t* source, uint8_t* destination, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                 const uint8_t* remap);
void FillPlanarRectangle(uint8_t* bitmap, const void* rectangle, uint16_t colour,
                         int32_t byteWidth);
void FillBitmap(uint8_t* bitmap, uint16_t colour, uint16_t groups);
void MirrorBitmap(uint8_t* bitmap, int32_t byteWidth, int32_t height);
void CopyMirroredBitmap(const uint8_t* source, uint8_t* destination, int32_t byteWidth,
                        int32_t height);
void FlipBitmapVertically(uint8_t* bitmap, int32_t byteWidth, int32_t height);
int32_t PaintString(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int32_t foreground,
                    int32_t background, const char* text, int32_t maxCharacters, int32_t translate);
void SetTextDestination(uint8_t* bitmap);
void vblFlashButn(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
// Copies object icon `icon` (16 rows of one 16-pixel group) into a 128-byte bitmap.
void GetObjectIconBitmap(int32_t icon, uint8_t* bitmap);
// Draws object icon `icon` on the screen at x..x+15, y..y+15 (no transparent colour), through
// 128 bytes of game memory.
void DrawObjectIcon(int32_t icon, int32_t x, int32_t y);
const char* TraceTag(const char* text);

// The colour (0-15) of pixel (x, y) of a bitmap of the given byte width.
int GetPlanarPixel(const uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y);
void SetPlanarPixel(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int colour);
