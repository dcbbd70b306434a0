// Everything the hint program shows: two full-screen four-plane buffers that take turns (one
// presented, one drawn), the hint font and its ink, text objects laid out word by word in
// boxes, the display lists that collect what the next screen shows, the menu of clickable
// labels, and the palette fades that bring each screen in.
#pragma once

#include <cstdint>

#include "render/planar.h"
#include "runtime/routines.h"

constexpr int kHintLayoutWordCount = 96;
constexpr int kHintBackgroundBytes = 32768;
constexpr int kHintScreenBytes = 32000;
constexpr int kHintFontBytes = 3456;  // 256 x 27, four planes
constexpr int kHintFontWidth = 256;
constexpr int kHintFontHeight = 27;
constexpr int kHintScreenByteWidth = 160;
constexpr int kHintFontByteWidth = 128;
constexpr int kHintFontTransparent = 12;
constexpr int kHintCharacterAdvance = 9;
constexpr int kHintLineAdvance = 11;
constexpr int kHintDisplayLists = 23;
constexpr int kHintScreenList = 9;
constexpr int kHintTopicRectList = 19;
constexpr int kHintLayoutCycleBase = 36;     // W36 onward: the colour cycle
constexpr int kHintLayoutPaletteCopy = 50;   // W50-W65
constexpr int kHintLayoutStartPalette = 66;  // W66-W81

// The layout words of item 0 of "hqvf.dat" (memory order once read) and the hint palette.
extern uint16_t HintLayout[kHintLayoutWordCount];
extern uint16_t HintPalette[16];
// A layout word as a palette entry (0-15) or as an ink (0-15).
int HintLayoutColour(int word);

constexpr uint16_t kHintTextKind = 3;
constexpr uint16_t kHintTextCentred = 1;
struct HintTextObject {
    uint16_t kind;  // 3
    char* text;
    Rect16 box;
    uint16_t flags;  // bit 0: centre each line
    int32_t unused[2];
};

constexpr uint16_t kDisplayRecordMarker = 8;
enum DisplayRecordKind : int32_t {
    kDisplayRectangle = 6,
    kDisplayOwnedText = 20,   // the list frees the text object
    kDisplayCallerText = 34,  // the caller keeps the text object
};
enum DisplayRecordOption : int32_t {
    kDisplayPlain = 6,
    kDisplayFramed = 8,
};
struct DisplayRecord {
    uint16_t marker;  // 8
    uint16_t position;
    int32_t kind;
    intptr_t value;  // a Rect16* (kind 6) or a HintTextObject*
    int32_t option;
};

constexpr uint16_t kHintMenuItemMarker = 13;
struct HintMenuItem {
    uint16_t marker;  // 13
    uint8_t command;
    uint8_t flags;
    Rect16 rect;
    uint16_t key;
    const char* label;
    uint16_t colour;
};
constexpr int kHintMenuItemCount = 17;
const HintMenuItem* HintMenuItemAt(int index);

constexpr uint16_t kFadeRecordKind = 13;
constexpr uint16_t kAllChannels = 0x111;
struct FadeRecord {
    uint16_t kind;           // 13
    const uint16_t* source;  // null: the current palette
    uint16_t* target;
    uint16_t channelMask;
    uint16_t delay;
    uint16_t steps;
};

// Set-up and release of the screens, background and font.
void ClearHintScreenPointers();
bool SetUpHintScreens();  // buffer 0, buffer 1 (256-aligned) and the drawing target
uint8_t* HintBackground();
uint8_t*& HintBackgroundBlock();
uint8_t*& HintFontBlock();
void FreeHintScreens();
uint8_t* HintDrawingTarget();
uint8_t* HintScreenBuffer(int n);
int HintFrontIndex();

// Drawing primitives on the drawing target.
void DrawHintLine(int32_t x, int32_t y, const char* text, int32_t length);
int32_t HintLineWidth(int32_t start, int32_t last);
void SetHintInk(int32_t tag, int32_t colour, int32_t first);
void SetHintInk(int32_t tag, int32_t colour);
int32_t HintCurrentInk();
void ResetHintInk();
void FillHintRect(const Rect16& rect, int colour);
void FrameHintRect(const Rect16& rect, int thickness, int frameColour, int fillColour);
void FrameHintRect1(const Rect16& rect, int frameColour, int fillColour);
void RecolourHintRect(const Rect16& rect, const uint8_t remap[16]);

// Screens.
void FlipHintScreens(int32_t tag);
void UsePresentedScreen();
void UseBackScreen();

// Palettes.
int32_t LoadHintPalette(int32_t tag);
void CopyFadeSource(int32_t tag, FadeRecord* record);
void SetHintPalette(int32_t tag, const FadeRecord* record);
void SetHintPaletteColours(const uint16_t* colours);

// The fixed texts of the hint program (text objects of their own, never freed).
enum HintFixedText : int32_t {
    kHintTitleOneDrive = 0,
    kHintTitleTwoDrives = 1,
    kHintNoClues = 2,
    kHintUtilityDiskPrompt = 3,
};
HintTextObject* HintFixedTextObject(int32_t which);
HintTextObject* HintDiskPromptText();

// Text objects.
HintTextObject* NewTextObject(int32_t tag, int32_t textSize);
// A text object holding a copy of `text`, with the box and flags given.
HintTextObject* NewTextObjectWith(int32_t tag, const char* text, const Rect16& box, uint16_t flags);
void FreeTextObject(int32_t tag, HintTextObject* object);
// Lays out a text in its box: calls `line` for each line (x, baseline y, start, length) that
// lies in the box, and answers the number of lines laid out.
int LayOutHintText(const HintTextObject& object,
                   void (*line)(void* context, int32_t x, int32_t y, const char* text,
                                int32_t length),
                   void* context);

// Display lists.
void ClearDisplayLists();
void AppendToList(int list, intptr_t value);
int ListCount(int list);
intptr_t ListNodeAt(int list, int position);
intptr_t RemoveFromList(int list, int position);
void AddDisplayRecord(int list, int32_t kind, intptr_t value, int32_t option);
DisplayRecord* DisplayRecordAt(int list, int position);
DisplayRecord* FindDisplayRecord(int list, int32_t kind, int n);
void RemoveDisplayRecord(int list, int position);

// Menu.
void AddMenuItem(int32_t tag, int command, const char* label);
intptr_t FindMenuItem(int32_t tag, int command, int what, intptr_t value);
constexpr int kMenuItemIndex = 0;
constexpr int kMenuItemRect = 3;
constexpr int kMenuItemLabel = 4;
constexpr int kMenuItemSetLabel = 5;
constexpr int kMenuItemColour = 6;
void ResetHintMenuLabels();

// Routines of the screen.
void DrawWrappedHintText(const FrameWord* args);       // 29: tag, text object
void HintWaitTicks(const FrameWord* args);             // 30: tag, request 5, VBL count
void FadeHintPalette(const FrameWord* args);           // 31: target, source, mask, delay, steps
void DrawHintMenuItems(const FrameWord* args);         // 44: tag, command 0
void RunHintScreen(const FrameWord* args);             // 46: tag
void ProcessHintScreenRequest(const FrameWord* args);  // 47: tag, request, text object
void PromptHintDisk(const FrameWord* args);            // 48: tag, prompt text object
void ShowHintTextScreen(const FrameWord* args);        // 49: tag, text object
void RunHintFade(const FrameWord* args);               // 50: tag, fade record
void HintPause(const FrameWord* args);                 // 53: tag, VBL count
void ShowHintRecord(const FrameWord* args);            // 54: tag, menu item, mouse entry
void ShowHintMessage(const FrameWord* args);           // 55: tag, value

// Every routine of the screen back to its start state, and the lists emptied.
void ResetHintScreenRoutines();
