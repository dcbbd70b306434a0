// Portraits beyond the 24 of graphic 26, and the viewport overlay.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kPortraitWidth = 32;
constexpr int kPortraitHeight = 29;
constexpr int kPortraitBytes = 464;  // 29 rows of two 16-pixel groups

// A planar bitmap made from a bitmap section: rows of (width + 15) / 16 groups of four
// big-endian plane words.
struct BitmapDescriptor {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// The 464-byte portrait (32 x 29, 16 bytes a line) of portrait id `id` (24 or more): from the
// cache, else from the "Portrait" section of the extra graphics file, else the default
// portrait. A second call with the same id answers the same address.
const uint8_t* GetPortrait(int32_t id);
// Reads and converts "Portrait" section `id`; 1 with *out filled, else 0 (reported when asked).
int32_t LoadPortraitBitmap(int32_t id, BitmapDescriptor* out, int32_t report, int32_t fatal);
// Converts a 16-colour BMP image (bottom-up rows of (width + 1) / 2 bytes, high nibble first,
// no row padding; the pixel values are colour numbers) into a planar bitmap; false with the
// message naming the fault.
bool ConvertPortraitBitmap(const uint8_t* bmp, int32_t size, BitmapDescriptor* out,
                           const char** problem);
// "Bitmap file error - filename = ..." unless a playback runs; then, when fatal, a system error.
void ReportBitmapError(const char* fileName, const char* message, int32_t fatal);
// Empties the portrait cache (exit, tests).
void FreePortraitCache();
// The viewport overlay: a 224 x 136 picture of one byte a pixel (rows bottom-up), its 256-entry
// palette (blue, green, red, unused), the blend table of 256 x 16 RGB555 colours and the four
// values of SelectOverlay (the second the share of the game picture, in percent).
constexpr uint32_t kNoOverlay = 0xFFFFFFFFu;
constexpr int kOverlayPixelBytes = 224 * 136;
constexpr int kOverlayPaletteBytes = 256 * 4;
constexpr int kOverlayBlendEntries = 256 * 16;
struct ViewportOverlayState {
    uint32_t id = kNoOverlay;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    std::vector<uint16_t> blend;  // overlay colour x 16 + game colour
    int32_t values[4] = {};
    bool changed = false;
};
extern ViewportOverlayState ViewportOverlay;
// Reads "Viewport Overlay" section `id` into the overlay's buffers; 1 when loaded, else 0 with
// "Cannot find overlay", "Incomplete Overlay Bitmap" or "Overlay too big" (each while the
// overlay messages are on).
int32_t LoadOverlay(int32_t id);
// Makes overlay `id` the one in use (the overlay option follows the load) and stores the four
// values; 1 when one of them changed, else value4.
int32_t SelectOverlay(int32_t id, int32_t value1, int32_t value2, int32_t value3, int32_t value4);
// Frees the viewport overlay's buffers; no overlay is in use afterwards.
void ReleaseViewportOverlay(int32_t overlay);
// The overlay's construction (no overlay, no buffers) and its clean-up at exit.
void InitViewportOverlay();
void FreeViewportOverlay();
// Fills the overlay's blend table: each of the 16 AtariPalette colours (through the colour
// channel tables) mixed with each of the 256 overlay palette colours, the game picture weighing
// the overlay's percentage (its second value, taken within 0..100).
void BuildDisplayColourTable(ViewportOverlayState* overlay, const uint16_t* palette);
// Id below 0: the default channel tables again. Else "Viewport Palette" section `id` (512
// RGB555 colours, one per 9-bit colour) mixed into the channel tables by `percent` (within
// 0..100); then a full repaint. 0 when the section is missing, else 1.
int32_t BlendOverlayPalette(int32_t id, int32_t unused1, int32_t unused2, int32_t percent);
// The overlay and its messages back to the start of a run (tests).
void ResetViewportOverlay();
