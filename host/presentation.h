// Presentation of the four-plane game screen in the window through the screen regions.
// (Contract shared by the dispatcher and the shell; the presentation module owns it.)
//
// The game draws into a 320x200 four-plane screen; the window is 240 pixels wide. The layout
// table cuts the screen into named regions, each shown at its own place in the window and
// stacked by depth. Every presentation converts the visible regions that changed into 15-bit
// colour and copies them into the window, never over a region that lies in front.
// Window coordinates here are client coordinates in layout units (display scale 1); a caller
// that receives scaled client coordinates divides them by the display scale first.
#pragma once

#include <cstdint>

#include "render/colour_tables.h"
#include "runtime/display_modes.h"
#include "runtime/options.h"

// Maps a window client point to game coordinates through the topmost visible region;
// (0, 200) when no region covers it or before the first paint.
void MapWindowPointToGame(int32_t windowX, int32_t windowY, int32_t* gameX, int32_t* gameY);
bool IsPortraitHandPoint(int32_t gameX, int32_t gameY);
void PaintGameScreen();
void RequestFullRepaint();

// Reads the rest of a CEDISPLAY line of config.txt (the keyword already taken).
bool ParseDisplayRegionLine(const char* line, int* cursor);

// The screen palette (16 AtariPalette words 0x0RGB): the one current palette
// (CurrentAtariPalette, render/palette.h) that SetPalette and the fades write.
void SetScreenPalette(const uint16_t* colours);
// The same from 16 little-endian 0x0RGB words in memory.
void SetPalette(const void* colours);
const uint16_t* GetScreenPalette();
// DisplayMode is in runtime/options.h.

// ---------------------------------------------------------------------------------------
// The layout table.

constexpr int kRegionCount = 20;     // the named entries, the end entry last
constexpr int kRegionEndEntry = 19;  // the end entry; 19 also ends the visible-region list
// The whole table: the named entries, then the utility's four regions (no CEDISPLAY name),
// which show its full 320x200 screen in the window: the left 240 columns at the top, the
// right 80 columns cut in three bands of 67, 67 and 66 rows side by side below.
constexpr int kUtilityRegionCount = 4;
constexpr int kLayoutEntryCount = kRegionCount + kUtilityRegionCount;
constexpr int kVisibleListSize = 16;  // up to 15 entries and the end marker

// Region ids (name indices), in the order CEDISPLAY looks the names up.
enum class RegionId : uint8_t {
    HFULL_VCENTER = 0,
    HCENTER_VFULL = 1,
    PRISON_DOOR = 2,
    PORTRAIT_A = 3,
    PORTRAIT_B = 4,
    PORTRAIT_C = 5,
    PORTRAIT_D = 6,
    VIEWPORT = 7,
    SPELL_CONTROLS = 8,
    ATTACK_CONTROLS = 9,
    TURN_LEFT = 10,
    MOVE_FORWARD = 11,
    TURN_RIGHT = 12,
    MOVE_BACKWARD = 13,
    SLIDE_LEFT = 14,
    SLIDE_RIGHT = 15,
    SCROLLING_TEXT = 16,
    MARCHING_ORDER = 17,
    OVERLAPPEDTEXT = 18,
    END = 19,
    UTILITY_LEFT = 20,
    UTILITY_RIGHT_TOP = 21,
    UTILITY_RIGHT_MIDDLE = 22,
    UTILITY_RIGHT_BOTTOM = 23,
};

struct ScreenRegion {
    int16_t srcX;  // top-left corner in the game screen
    int16_t srcY;
    int16_t width;
    int16_t height;
    int16_t dstX;  // top-left corner in the window
    int16_t dstY;
    int16_t copyMode;       // 0 as is, 1 portrait squeeze
    int16_t paletteSelect;  // 0 the first palette, 1 the second
    int16_t overlay;        // nonzero: the viewport overlay may lie over the region
    uint8_t id;             // RegionId
    uint8_t depth;          // 0 in front; larger lies behind
};

extern ScreenRegion ScreenLayout[kLayoutEntryCount];
// Table entry numbers of the visible regions, back-most first after sorting, ended by 19.
extern uint8_t VisibleRegionList[kVisibleListSize];

// Puts the built-in layout back and forgets every presentation (program start state).
void ResetPresentation();

bool IsTextRegionPoint(int32_t gameX, int32_t gameY);
void SwapTextRegionOrder();
void SortRegionsByDepth();
void SelectVisibleRegions(uint8_t* list);

// The values of one CEDISPLAY line in the order the line gives them.
struct DisplayRegionValues {
    int32_t srcX, srcY, dstX, dstY, width, height, copyMode, paletteSelect, overlay, depth;
};
// Stores the values into the entry whose id the name (case-blind) names. False, changing
// nothing, for an unknown name, END, or a value outside its range.
bool SetDisplayRegion(const char* name, const DisplayRegionValues& values);

// Window client size the layout is made for (the handheld's client area).
constexpr int kPresentationClientWidth = 240;
constexpr int kPresentationClientHeight = 294;

// ---------------------------------------------------------------------------------------
// Colour conversion.

// The 9-bit colour channel tables (ColourChannels, BuildColourTables) are in
// render/colour_tables.h.

// AtariPalette word 0x0RGB to a 15-bit display colour (0x7C00 red, 0x03E0 green, 0x001F blue).
uint16_t AtariColourToRGB555(uint16_t colour);
void BuildRGB555Palette(const uint16_t* atariPalette, uint16_t* displayPalette);

// The portrait squeeze of one row of 64 pixels into 60, in place.
constexpr int kSqueezedWidth = 60;
void SqueezePortraitColumns(uint16_t* row);
// Columns of a squeezed image whose pixels come from the first `width` converted columns.
int SqueezedImageWidth(int width);

// ---------------------------------------------------------------------------------------
// What the presentation reads from the rest of the program.

// The viewport overlay as the presentation sees it (224x136 colour indices, bottom row
// first, 224 bytes a row; a blend table of 16 x 256 display colours; a changed flag).
constexpr int kOverlayWidth = 224;
constexpr int kOverlayHeight = 136;
struct ViewportOverlayView {
    const uint8_t* indices;
    const uint16_t* blendTable;
    bool* changed;
    // Fills the blend table for the 16 AtariPalette colours given.
    void (*buildBlendTable)(const uint16_t* atariPalette);
};

// The VBL multiplier (runtime/vbl.h), the game's palettes (d.CurrentPalette, d.MainPalette,
// d.ViewPalette) and Time are read where they live; these two are installed by their owners.
struct PresentationSources {
    const uint8_t* (*planarScreen)() = nullptr;  // null: GetScratchBuffer1()
    // The overlay in use, or null (null provider: none).
    const ViewportOverlayView* (*viewportOverlay)() = nullptr;
};
void SetPresentationSources(const PresentationSources& sources);

// Where the pictures go: a null member (or no output set) uses the platform layer.
struct PresentationOutput {
    void (*blit)(const uint16_t* pixels, int pitchPixels, int x, int y, int width,
                 int height) = nullptr;
    void (*fillBlack)() = nullptr;
    void (*present)() = nullptr;
};
void SetPresentationOutput(const PresentationOutput* output);
// Whether the conversion may use the processor's byte shuffles where it has them (the default);
// off, it looks colours up two pixels at a time. Both give the same picture.
void AllowShuffleConversion(bool allowed);
