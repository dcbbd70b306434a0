/*
 * Runs the hint screens: wrapped text, menu labels, frames and palette fades over two 320 by 200
 * buffers. Drawing goes to the current target, normally the hidden buffer; a flip shows that
 * buffer and refills the other from the background. Queued text sits in display lists, which
 * RunHintScreen empties as it draws. The routines taking FrameWord arguments are resumable: they
 * start another routine, return at once, and on re-entry continue from a file-level state
 * variable. SetUpHintScreens and a font block must be in place before text can appear, and
 * ResetHintInk must precede the first ink change.
 */
#include "hint/hint_screen.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hint/hint_errors.h"
#include "hint/hint_files.h"
#include "hint/hint_input.h"
#include "hint/hint_memory.h"
#include "render/game_memory.h"
#include "render/palette.h"
#include "runtime/bytes.h"
#include "runtime/routine_codes.h"
#include "runtime/vbl.h"
#include "runtime/window.h"

uint16_t HintLayout[kHintLayoutWordCount];
uint16_t HintPalette[16];

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// 0x8100 is 0x8000 plus 256 spare bytes, so moving the start up to a 256-byte boundary (at most
// 255 bytes) still leaves 0x8000 bytes for the picture.
constexpr int32_t kBuffer1Bytes = 0x8100;

// Entry 0 is the scratch buffer, which is borrowed and not freed here; entry 1 points inside
// buffer1Block. The block pointer is kept apart because the aligned address can't be handed back
// to FreeHintMemory.
uint8_t* screens[2] = {nullptr, nullptr};
uint8_t* buffer1Block = nullptr;
uint8_t* background = nullptr;
uint8_t* font = nullptr;
int front = 0;
// The buffer the drawing functions write to. Null makes them return without drawing.
uint8_t* target = nullptr;
// Maps each of the 16 colours to its replacement times ten, the same scale that RecolourHintRect
// divides out again. It starts zeroed, so ResetHintInk has to make it an identity table before the
// first SetHintInk.
uint8_t inkTable[16];
// The colour the font glyphs have now, or -1 while no ink has been set since the last reset.
int32_t currentInk = -1;

HintMenuItem menuItems[kHintMenuItemCount];

void FillMenuItems() {
    // Several entries share a rectangle, such as LOAD, NEXT and OK, as alternatives for one place;
    // which of them appears depends on the mouse entries AddMenuItem has registered. Commands 10
    // to 17 are eight rows 16 lines apart, from y 30 to y 142, and start without labels. The last
    // entry has command 0, which the lookups refuse to match.
    static const HintMenuItem kItems[kHintMenuItemCount] = {
        {13, 1, 0, {127, 194, 179, 192}, 0, "LOAD", 1},
        {13, 3, 0, {33, 100, 179, 192}, 0, "LAST", 1},
        {13, 8, 0, {33, 100, 179, 192}, 0, "Dump", 1},
        {13, 4, 0, {127, 194, 179, 192}, 0, "NEXT", 1},
        {13, 5, 0, {221, 289, 179, 192}, 0, "DONE", 1},
        {13, 10, 0, {40, 280, 30, 42}, 0, nullptr, 2},
        {13, 11, 0, {40, 280, 46, 58}, 0, nullptr, 2},
        {13, 12, 0, {40, 280, 62, 74}, 0, nullptr, 2},
        {13, 13, 0, {40, 280, 78, 90}, 0, nullptr, 2},
        {13, 14, 0, {40, 280, 94, 106}, 0, nullptr, 2},
        {13, 15, 0, {40, 280, 110, 122}, 0, nullptr, 2},
        {13, 16, 0, {40, 280, 126, 138}, 0, nullptr, 2},
        {13, 17, 0, {40, 280, 142, 154}, 0, nullptr, 2},
        {13, 6, 0, {127, 194, 179, 192}, 0, "OK", 1},
        {13, 2, 0, {221, 289, 179, 192}, 0, "EXIT", 1},
        {13, 7, 0, {221, 289, 179, 192}, 0, "CANCEL", 1},
        {13, 0, 0, {0, 0, 0, 0}, 0, nullptr, 0},
    };
    // Works on a copy because labels are replaced at run time, and the constant table is needed to
    // restore them.
    std::memcpy(menuItems, kItems, sizeof menuItems);
}
bool menuItemsFilled = false;
HintMenuItem* MenuItems() {
    if (!menuItemsFilled) {
        FillMenuItems();
        menuItemsFilled = true;
    }
    return menuItems;
}

// The display lists: each a sequence of values, those that are display records marked so that
// forgetting the lists frees them; a list exists while it holds entries.
struct ListNode {
    // Either a plain value or the address of a DisplayRecord; the flag below tells which. It must
    // be checked before the value is used as a pointer.
    intptr_t value;
    bool record;
};
std::vector<ListNode> lists[kHintDisplayLists];

bool ValidList(int list) {
    return list >= 0 && list < kHintDisplayLists;
}

void Append(int list, intptr_t value, bool record) {
    // The index is checked here once for both kinds of append, so a bad list number reports an
    // error and leaves the vectors untouched.
    if (!ValidList(list)) {
        TAG009410(0, 26);
        return;
    }
    lists[list].push_back({value, record});
}

bool CharacterFits(int32_t x, int32_t y) {
    // A glyph covers x to x + 7 and y - 8 to y, so y is its bottom row. The topmost usable y is 8,
    // and the rightmost usable x is 312.
    return x >= 0 && x + 7 < kScreenWidth && y - 8 >= 0 && y < kScreenHeight;
}

bool RectOnScreen(const Rect16& r) {
    return r.x1 >= 0 && r.x1 <= r.x2 && r.x2 < kScreenWidth && r.y1 >= 0 && r.y1 <= r.y2 &&
           r.y2 < kScreenHeight;
}

Rect16 ClipToScreen(Rect16 r) {
    if (r.x1 < 0) r.x1 = 0;
    if (r.y1 < 0) r.y1 = 0;
    if (r.x2 > kScreenWidth - 1) r.x2 = kScreenWidth - 1;
    if (r.y2 > kScreenHeight - 1) r.y2 = kScreenHeight - 1;
    return r;
}

void FillClipped(Rect16 r, int colour) {
    // Clipping leaves a rectangle that lies wholly outside with its edges crossed, and
    // RectOnScreen then rejects it. For instance x 330 to 340 becomes 330 to 319, so nothing is
    // filled.
    r = ClipToScreen(r);
    if (!RectOnScreen(r) || target == nullptr) return;
    uint8_t rect[8];
    StoreRectangle(rect, r.x1, r.x2, r.y1, r.y2);
    FillPlanarRectangle(target, rect, static_cast<uint16_t>(colour & 15), kHintScreenByteWidth);
}

// Grows the rectangle by the given amount on all four sides; a negative amount shrinks it, which
// FrameHintRect uses.
void Inflate(Rect16* r, int by) {
    r->x1 = static_cast<int16_t>(r->x1 - by);
    r->x2 = static_cast<int16_t>(r->x2 + by);
    r->y1 = static_cast<int16_t>(r->y1 - by);
    r->y2 = static_cast<int16_t>(r->y2 + by);
}

void DrawLineCallback(void*, int32_t x, int32_t y, const char* text, int32_t length) {
    DrawHintLine(x, y, text, length);
}

}  // namespace

int HintLayoutColour(int word) {
    // An index outside the layout gives colour 0. The mask keeps the result in 0 to 15, so callers
    // can index a 16-entry palette with it directly.
    if (word < 0 || word >= kHintLayoutWordCount) return 0;
    return HintLayout[word] & 15;
}

const HintMenuItem* HintMenuItemAt(int index) {
    if (index < 0 || index >= kHintMenuItemCount) return nullptr;
    return &MenuItems()[index];
}

void ResetHintMenuLabels() {
    // Copies the whole table again, which restores every field of each item and drops label
    // pointers set by AddMenuItem or FindMenuItem.
    FillMenuItems();
    menuItemsFilled = true;
}

// Screens.

void ClearHintScreenPointers() {
    screens[0] = screens[1] = nullptr;
    buffer1Block = nullptr;
    background = nullptr;
    font = nullptr;
    target = nullptr;
    front = 0;
}

// Returned by reference so that the caller can store the block here. FreeHintScreens later
// releases it, so ownership passes to this code. Set it before SetUpHintScreens if the first
// hidden buffer is to start with the background.
uint8_t*& HintBackgroundBlock() {
    return background;
}
uint8_t*& HintFontBlock() {
    return font;
}
uint8_t* HintBackground() {
    return background;
}

bool SetUpHintScreens() {
    screens[0] = GetScratchBuffer2();
    buffer1Block = static_cast<uint8_t*>(AllocHintMemory(6, kBuffer1Bytes));
    // On failure a block that was obtained stays in buffer1Block, where FreeHintScreens can still
    // release it.
    if (screens[0] == nullptr || buffer1Block == nullptr) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer1Block);
    // Rounds up to the next multiple of 256. A start ending in 0x10 gets 256 - 16 = 240 added; one
    // already aligned gives 256, which the outer mask turns into 0.
    screens[1] = buffer1Block + ((256 - (start & 255)) & 255);
    front = 0;
    // Buffer 0 counts as shown at first, so drawing begins on buffer 1.
    target = screens[1];
    if (background != nullptr) std::memcpy(target, background, kHintScreenBytes);
    return true;
}

void FreeHintScreens() {
    // Frees the block's own address, not the aligned screens[1], and then clears both so that a
    // later flip sees a missing buffer and does nothing.
    FreeHintMemory(6, buffer1Block);
    buffer1Block = nullptr;
    screens[1] = nullptr;
    FreeHintMemory(5, background);
    background = nullptr;
    // The scratch buffer outlives this call, so drawing falls back to it instead of a freed block.
    target = screens[0];
}

uint8_t* HintDrawingTarget() {
    return target;
}
uint8_t* HintScreenBuffer(int n) {
    return n == 0 || n == 1 ? screens[n] : nullptr;
}
int HintFrontIndex() {
    return front;
}

// Shows the buffer that was just drawn and makes the other one the target. The new target is
// overwritten with the background, so whatever should stay visible after the next flip has to be
// drawn again, as RunHintScreen does with the menu labels.
void FlipHintScreens(int32_t) {
    if (screens[0] == nullptr || screens[1] == nullptr) return;
    front ^= 1;
    uint8_t* shown = screens[front];
    // Both scratch pointers are set to the shown buffer, so neither refers to the one about to be
    // redrawn.
    SetScratchBuffers(reinterpret_cast<intptr_t>(shown), reinterpret_cast<intptr_t>(shown));
    target = screens[front ^ 1];
    if (background != nullptr) std::memcpy(target, background, kHintScreenBytes);
    InvalidateWindow(false);
}

// Redirects drawing to the visible buffer. Pair it with UseBackScreen, as ShowHintMessage does, or
// later drawing lands on the picture being shown.
void UsePresentedScreen() {
    if (screens[front] != nullptr) target = screens[front];
}
void UseBackScreen() {
    if (screens[front ^ 1] != nullptr) target = screens[front ^ 1];
}

// Drawing primitives.

void DrawHintLine(int32_t x, int32_t y, const char* text, int32_t length) {
    if (font == nullptr || target == nullptr) return;
    // Stops at the length or at a terminator, whichever comes first. The advance is part of the
    // loop header, so blanks and characters that don't fit still take up their space.
    for (int32_t i = 0; i < length && text[i] != '\0'; ++i, x += kHintCharacterAdvance) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c == ' ') continue;
        // Codes outside 32 to 127 have no glyph in the font and are drawn as an underscore.
        if (c < 32 || c > 127) c = '_';
        if (!CharacterFits(x, y)) continue;
        uint8_t rect[8];
        StoreRectangle(rect, x, x + 7, y - 8, y);
        // The font holds 32 glyphs per row, each 8 pixels wide and 9 lines high. For 'A', code 65,
        // the source x is (65 & 31) * 8 = 8 and the source y is (33 / 32) * 9 = 9.
        BlitBitmap(font, target, rect, static_cast<int32_t>((c & 31) * 8),
                   static_cast<int32_t>(((c - 32) / 32) * 9), kHintFontByteWidth,
                   kHintScreenByteWidth, kHintFontTransparent);
    }
}

int32_t HintLineWidth(int32_t start, int32_t last) {
    // An empty range still counts as one character wide. LayOutHintText relies on this for a blank
    // line, whose last index lies before its start.
    if (last < start) return kHintCharacterAdvance;
    return (last - start + 1) * kHintCharacterAdvance;
}

// Changes the text colour by rewriting the font bitmap itself, so the change applies to all later
// text. The first call after a reset maps the glyph colour given as colour to first; later calls
// ignore first and map the current ink to colour. With calls (1, 3) and then 5, pixels of colour 1
// become 3 and then 5.
void SetHintInk(int32_t, int32_t colour, int32_t first) {
    colour &= 15;
    first &= 15;
    if (currentInk < 0) {
        inkTable[colour] = static_cast<uint8_t>(first * 10);
        currentInk = first;
    } else {
        inkTable[currentInk] = static_cast<uint8_t>(colour * 10);
        currentInk = colour;
    }
    if (font != nullptr) {
        // Source and destination are the same bitmap at the same size, so this is a pure
        // recolouring through the table.
        ScaleBitmap(font, font, kHintFontWidth, kHintFontHeight, kHintFontWidth, kHintFontHeight,
                    inkTable);
    }
}

void SetHintInk(int32_t tag, int32_t colour) {
    SetHintInk(tag, colour, colour);
}

int32_t HintCurrentInk() {
    return currentInk;
}

// Restores the identity table and forgets the current ink. The font pixels are not changed, so the
// next SetHintInk has to name the colour they already have.
void ResetHintInk() {
    for (int i = 0; i < 16; ++i) inkTable[i] = static_cast<uint8_t>(i * 10);
    currentInk = -1;
}

void FillHintRect(const Rect16& rect, int colour) {
    FillClipped(rect, colour);
}

// Fills and frames a rectangle. A positive thickness puts the frame outside it; with a fill, a
// negative one puts the frame inside, because the fill area shrinks first. For x 40 to 280 and
// thickness -2, the fill covers 42 to 278 and the frame takes 40 to 41 and 279 to 280. Bit 15 of
// the fill colour means no fill.
void FrameHintRect(const Rect16& rect, int thickness, int frameColour, int fillColour) {
    Rect16 area = rect;
    int t = thickness;
    if ((fillColour & 0x8000) == 0) {
        if (t < 0) {
            Inflate(&area, t);
            t = -t;
        }
        FillClipped(area, fillColour);
    } else if (t < 0) {
        t = -t;
    }
    if (t == 0) return;
    Rect16 outer = area;
    Inflate(&outer, t);
    // Four bars, each t pixels thick: left, right, top, bottom. They overlap at the corners, which
    // does no harm as they share one colour, and each is clipped on its own, so a frame partly off
    // the screen still shows its visible sides.
    FillClipped({outer.x1, static_cast<int16_t>(outer.x1 + t - 1), outer.y1, outer.y2},
                frameColour);
    FillClipped({static_cast<int16_t>(outer.x2 - t + 1), outer.x2, outer.y1, outer.y2},
                frameColour);
    FillClipped({outer.x1, outer.x2, outer.y1, static_cast<int16_t>(outer.y1 + t - 1)},
                frameColour);
    FillClipped({outer.x1, outer.x2, static_cast<int16_t>(outer.y2 - t + 1), outer.y2},
                frameColour);
}

void FrameHintRect1(const Rect16& rect, int frameColour, int fillColour) {
    FrameHintRect(rect, 1, frameColour, fillColour);
}

void RecolourHintRect(const Rect16& rect, const uint8_t remap[16]) {
    const Rect16 r = ClipToScreen(rect);
    if (!RectOnScreen(r) || target == nullptr) return;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            const int colour = GetPlanarPixel(target, kHintScreenByteWidth, x, y);
            // The table holds colours times ten, so an entry of 50 writes colour 5.
            SetPlanarPixel(target, kHintScreenByteWidth, x, y, (remap[colour] / 10) & 15);
        }
    }
}

// Palettes.

// The screen palette is the current palette, which the presentation shows.
void SetHintPaletteColours(const uint16_t* colours) {
    if (colours != CurrentAtariPalette) {
        // The source may be any 16-word table; the test above skips the copy when it is already
        // the current palette.
        std::memmove(CurrentAtariPalette, colours, sizeof CurrentAtariPalette);
    }
}

int32_t LoadHintPalette(int32_t tag) {
    uint8_t bytes[32] = {};
    // The size is checked before reading, because the buffer holds exactly sixteen two-byte
    // colours. On failure HintPalette keeps its old contents and 212 is both reported and
    // returned.
    if (HintItemSize(3) != 32 || ReadHintItem(bytes, 3, 32) != 0) {
        TAG009410(tag, 212);
        return 212;
    }
    for (int i = 0; i < 16; ++i) HintPalette[i] = ReadBE16(bytes + 2 * i);
    // With no source, CopyFadeSource takes the current palette, so this saves the colours in force
    // now into the layout block.
    FadeRecord copy = {kFadeRecordKind, nullptr, HintLayout + kHintLayoutPaletteCopy, 0, 0, 0};
    CopyFadeSource(tag, &copy);
    return 0;
}

// Copies the palette a fade would start from into the record's target. RunHintScreen uses this to
// get a target equal to the current palette and then alters one entry.
void CopyFadeSource(int32_t tag, FadeRecord* record) {
    if (record == nullptr || record->kind != kFadeRecordKind || record->target == nullptr) {
        TAG009410(tag, 80);
        return;
    }
    const uint16_t* source = record->source != nullptr ? record->source : CurrentAtariPalette;
    std::memmove(record->target, source, 16 * sizeof(uint16_t));
}

void SetHintPalette(int32_t tag, const FadeRecord* record) {
    if (record == nullptr || record->kind != kFadeRecordKind || record->target == nullptr) {
        TAG009410(tag, 78);
        return;
    }
    SetHintPaletteColours(record->target);
}

// Text objects.

HintTextObject* HintFixedTextObject(int32_t which) {
    static char texts[4][96] = {
        "Qarvenfall/Sagewick//Please insert a Qarvenfall saved game disk in drive A://Then "
        "press LOAD",
        "Qarvenfall/Sagewick//Please insert a Qarvenfall saved game disk in drive B://Then "
        "press LOAD",
        "There are no clues for this location.",
        "Please Insert The Qarvenfall Utility Disk in Drive A: ",
    };
    static HintTextObject objects[4] = {
        {kHintTextKind, texts[0], {31, 290, 50, 150}, kHintTextCentred, {0, 0}},
        {kHintTextKind, texts[1], {31, 290, 50, 150}, kHintTextCentred, {0, 0}},
        {kHintTextKind, texts[2], {31, 290, 70, 150}, kHintTextCentred, {0, 0}},
        {kHintTextKind, texts[3], {31, 290, 70, 150}, kHintTextCentred, {0, 0}},
    };
    if (which < 0 || which > 3) return nullptr;
    return &objects[which];
}

HintTextObject* HintDiskPromptText() {
    return HintFixedTextObject(kHintUtilityDiskPrompt);
}

// The text size includes the terminator. If only the text allocation fails, the object is still
// returned with a null text, which LayOutHintText treats as empty.
HintTextObject* NewTextObject(int32_t tag, int32_t textSize) {
    auto* object = static_cast<HintTextObject*>(AllocHintMemory(tag, sizeof(HintTextObject)));
    if (object == nullptr) return nullptr;
    std::memset(object, 0, sizeof *object);
    object->kind = kHintTextKind;
    object->box = {0, 319, 0, 199};
    object->flags = kHintTextCentred;
    if (textSize > 0) {
        object->text = static_cast<char*>(AllocHintMemory(tag, textSize));
        if (object->text != nullptr) object->text[0] = '\0';
    }
    return object;
}

HintTextObject* NewTextObjectWith(int32_t tag, const char* text, const Rect16& box,
                                  uint16_t flags) {
    const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    HintTextObject* object = NewTextObject(tag, length + 1);
    if (object == nullptr) return nullptr;
    // Copies the terminator too. A null text has length 0, so the single byte copied comes from
    // the empty string.
    if (object->text != nullptr) std::memcpy(object->text, text != nullptr ? text : "", length + 1);
    object->box = box;
    object->flags = flags;
    return object;
}

void FreeTextObject(int32_t tag, HintTextObject* object) {
    if (object == nullptr) return;
    // An object of another kind is reported and left alone. On success the text goes first, since
    // its address is read from the object.
    if (object->kind != kHintTextKind) {
        TAG009410(tag, 2);
        return;
    }
    FreeHintMemory(tag, object->text);
    object->kind = 0;
    FreeHintMemory(tag, object);
}

// Splits the text into lines and hands each to the callback, returning the number of lines. The
// count includes lines below the box, which are not passed on, and a null callback allows counting
// alone.
int LayOutHintText(const HintTextObject& object,
                   void (*line)(void* context, int32_t x, int32_t y, const char* text,
                                int32_t length),
                   void* context) {
    const char* text = object.text != nullptr ? object.text : "";
    const int32_t width = object.box.x2 - object.box.x1;
    // The y passed on is a line's bottom row, so the first line sits one full advance below the
    // top of the box.
    int32_t y = object.box.y1 + kHintLineAdvance;
    int32_t pos = 0;
    int lines = 0;
    while (text[pos] != '\0') {
        while (text[pos] == ' ') ++pos;
        if (text[pos] == '\0') break;
        const int32_t start = pos;
        int32_t end = pos;   // one past the line's last character
        int32_t next = pos;  // where the next line starts
        int32_t lastBlank = -1;
        for (int32_t i = pos;; ++i) {
            const char c = text[i];
            // A slash ends the line and is skipped. When the next character is a slash too, the
            // next pass makes a line of length 0, which still moves y down.
            if (c == '/') {
                end = i;
                next = i + 1;
                break;
            }
            // Width is measured at word ends, so the scan passes over the characters inside a
            // word.
            if (c != ' ' && c != '\0') continue;
            if (HintLineWidth(start, i - 1) > width) {
                if (lastBlank > start) {
                    end = lastBlank;
                    // The next line starts at the blank itself; the skip at the top of the outer
                    // loop removes it.
                    next = lastBlank;
                } else {
                    // A line without a blank keeps what fits: (k + 1) x 9 below the width.
                    int32_t k = width / kHintCharacterAdvance - 1;
                    // With the advance of 9 and a width of 259, k starts at 27 and stays, since 28
                    // * 9 = 252 is below 259. With a width of 252 the product reaches the width
                    // and k drops to 26.
                    if ((k + 1) * kHintCharacterAdvance >= width) --k;
                    if (k < 1) k = 1;  // at least one character, so the layout goes on
                    if (k > i - start) k = i - start;
                    end = start + k;
                    next = end;
                }
                break;
            }
            if (c == '\0') {
                end = i;
                next = i;
                break;
            }
            // The text up to this blank fits, so this is the place to break if the next word does
            // not.
            lastBlank = i;
        }
        const int32_t length = end - start;
        int32_t x = object.box.x1;
        if ((object.flags & kHintTextCentred) != 0) {
            // Half the unused width goes to the left. In a box from 31 to 290, a line of 28
            // characters is 252 wide, so it starts at 31 + 7 / 2 = 34.
            x = object.box.x1 + (width - HintLineWidth(start, end - 1)) / 2;
        }
        // Lines whose bottom row lies below the box are not drawn, yet the loop goes on so that
        // the count stays complete.
        if (object.box.y2 >= y && line != nullptr) line(context, x, y, text + start, length);
        ++lines;
        y += kHintLineAdvance;
        pos = next;
    }
    return lines;
}

// Display lists.

void ClearDisplayLists() {
    for (auto& list : lists) {
        for (const ListNode& node : list) {
            auto* record = reinterpret_cast<DisplayRecord*>(node.value);
            // Plain values are skipped, and the marker confirms that the address still holds a
            // display record before it is freed.
            if (node.record && record != nullptr && record->marker == kDisplayRecordMarker) {
                // Text marked as owned is freed with its record; caller text is left to the
                // caller.
                if (record->kind == kDisplayOwnedText) {
                    FreeTextObject(0, reinterpret_cast<HintTextObject*>(record->value));
                }
                record->marker = 0;
                FreeHintMemory(0, record);
            }
        }
        list.clear();
    }
}

void AppendToList(int list, intptr_t value) {
    Append(list, value, false);
}

int ListCount(int list) {
    return ValidList(list) ? static_cast<int>(lists[list].size()) : 0;
}

// Positions count from 1. A list number out of range has a count of 0 and is therefore reported as
// an empty list. The 0 returned on error can't be told from a stored 0.
intptr_t ListNodeAt(int list, int position) {
    if (ListCount(list) == 0) {
        TAG009410(0, 17);
        return 0;
    }
    if (position < 1 || position > ListCount(list)) {
        TAG009410(0, 18);
        return 0;
    }
    return lists[list][position - 1].value;
}

intptr_t RemoveFromList(int list, int position) {
    if (ListCount(list) == 0) {
        TAG009410(0, 20);
        return 0;
    }
    const int count = ListCount(list);
    if (position < 1 || position > count) {
        TAG009410(0, 21);
        return 0;
    }
    // Removal is supported at the two ends; a position in between is reported and the list stays
    // as it was.
    if (position != 1 && position != count) {
        ReportUnreachableHintCode(38662);
        return 0;
    }
    const intptr_t value = lists[list][position - 1].value;
    lists[list].erase(lists[list].begin() + (position - 1));
    return value;
}

void AddDisplayRecord(int list, int32_t kind, intptr_t value, int32_t option) {
    auto* record = static_cast<DisplayRecord*>(AllocHintMemory(9, sizeof(DisplayRecord)));
    if (record == nullptr) {
        TAG009410(0, 27);
        return;
    }
    *record = {kDisplayRecordMarker, 0, kind, value, option};
    if (!ValidList(list)) {
        // The record has not been linked anywhere yet, so it must be freed here or it would be
        // lost.
        FreeHintMemory(9, record);
        TAG009410(0, 26);
        return;
    }
    Append(list, reinterpret_cast<intptr_t>(record), true);
}

DisplayRecord* DisplayRecordAt(int list, int position) {
    const intptr_t value = ListNodeAt(list, position);
    // A nonzero value proves that the list and position were valid, which makes the second lookup
    // in range. Plain values give null, so callers don't treat them as records.
    if (value == 0 || !lists[list][position - 1].record) return nullptr;
    return reinterpret_cast<DisplayRecord*>(value);
}

// Searches from the newest entry back and skips n matches; kind -1 matches any record. If entries
// 1 and 3 have the wanted kind, n = 0 finds 3 and n = 1 finds 1.
DisplayRecord* FindDisplayRecord(int list, int32_t kind, int n) {
    int skip = n > 0 ? n : 0;
    for (int position = ListCount(list); position >= 1; --position) {
        const ListNode& node = lists[list][position - 1];
        auto* record = reinterpret_cast<DisplayRecord*>(node.value);
        if (!node.record || record == nullptr || (kind != -1 && record->kind != kind)) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        // Kept in the record for the caller. It stays right only until an earlier entry is
        // removed.
        record->position = static_cast<uint16_t>(position);
        return record;
    }
    return nullptr;
}

void RemoveDisplayRecord(int list, int position) {
    // A plain value is refused before removal, because the code below would free it as if it were
    // a record. Empty lists and bad positions fall through to RemoveFromList, which reports them.
    if (ListCount(list) > 0 && position >= 1 && position <= ListCount(list) &&
        !lists[list][position - 1].record) {
        TAG009410(0, 29);
        return;
    }
    auto* record = reinterpret_cast<DisplayRecord*>(RemoveFromList(list, position));
    if (record == nullptr) return;
    // Text the record points to is not freed here; RunHintScreen frees owned text before it calls
    // this.
    record->marker = 0;
    FreeHintMemory(9, record);
}

// Menu.

void AddMenuItem(int32_t, int command, const char* label) {
    HintMenuItem* items = MenuItems();
    for (int i = 0; i < kHintMenuItemCount; ++i) {
        HintMenuItem& item = items[i];
        if (item.command != command || command == 0) continue;
        if (item.rect.x1 != 0 && item.rect.x2 != 0) {
            AddHintMouseEntry({item.command, item.flags, item.rect, 1});
            // Stores the pointer and not the characters, so the string must stay valid until the
            // label is replaced or the table is reset.
            if (label != nullptr) item.label = label;
        }
        if (item.key != 0) AddHintKeyEntry({item.command, item.flags, item.key});
        return;
    }
}

// Looks up one property of the item with the given command and returns -1 if there is none. A
// label query can also return 0, meaning the item exists but has no label. The rectangle is
// returned as an address inside the live table.
intptr_t FindMenuItem(int32_t, int command, int what, intptr_t value) {
    if (what == 1) {
        ReportUnreachableHintCode(36134);
        return -1;
    }
    if (what == 2) {
        ReportUnreachableHintCode(36180);
        return -1;
    }
    HintMenuItem* items = MenuItems();
    intptr_t answer = -1;
    for (int i = 0; i < kHintMenuItemCount; ++i) {
        HintMenuItem& item = items[i];
        if (item.command != command || command == 0) continue;
        switch (what) {
            case kMenuItemIndex:
                return i;
            case kMenuItemRect:
                return reinterpret_cast<intptr_t>(&item.rect);
            case kMenuItemLabel:
                return reinterpret_cast<intptr_t>(item.label);
            case kMenuItemSetLabel:
                item.label = reinterpret_cast<const char*>(value);
                answer = i;
                // Leaves the switch but not the loop. As the commands in the table differ, one
                // item is changed and its index is returned.
                break;
            case kMenuItemColour:
                return item.colour;
            default:
                return -1;
        }
    }
    return answer;
}

// Routines.

namespace {

enum DrawWrappedHintTextState : int32_t {
    kDrawWrappedStart = 0,
    kDrawWrappedWaited = 1,
};
int32_t drawWrappedState = kDrawWrappedStart;

enum HintWaitTicksState : int32_t {
    kHintWaitTicksStart = 0,
};
int32_t waitTicksDone = 0;

enum FadeHintPaletteState : int32_t {
    kFadeStart = 0,
    kFadeWaiting = 1,
};
int32_t fadeState = kFadeStart;
// The working palette is kept apart from the target and moves towards it one step at a time; it
// must survive the waits between steps.
uint16_t fadeWork[16];
uint16_t fadeTarget[16];
int32_t fadeStepsLeft = 0;
int32_t fadeWaitsLeft = 0;

enum DrawHintMenuItemsState : int32_t {
    kDrawMenuStart = 0,
    kDrawMenuDrawing = 1,
};
int32_t drawMenuState = kDrawMenuStart;
int32_t drawMenuIndex = 0;

enum RunHintScreenState : int32_t {
    kRunScreenStart = 0,
    kRunScreenLabelsDrawn = 1,
    kRunScreenFirstFade = 2,
    kRunScreenSecondFade = 3,
    kRunScreenWaitedAfterFlip = 4,
    kRunScreenLabelsAgain = 5,
    kRunScreenRecordDrawn = 6,
    kRunScreenWaitingForFlip = 7,
    kRunScreenThirdFade = 8,
    kRunScreenFourthFade = 9,
};
int32_t runScreenState = kRunScreenStart;
uint32_t runScreenMark = 0;
// Static because its address is passed to the fade routine, which reads it after RunHintScreen has
// returned.
FadeRecord runScreenFade;
DisplayRecord* runScreenRecord = nullptr;

enum ProcessHintScreenRequestState : int32_t {
    kScreenRequestStart = 0,
    kScreenRequestShown = 1,
};
int32_t screenRequestState = kScreenRequestStart;

enum RelayState : int32_t {
    kRelayStart = 0,
    kRelayDone = 1,
};
int32_t promptState = kRelayStart;
int32_t textScreenState = kRelayStart;
int32_t runFadeState = kRelayStart;
int32_t pauseState = kRelayStart;
int32_t messageState = kRelayStart;

enum ShowHintRecordState : int32_t {
    kShowRecordStart = 0,
    kShowRecordDrawn = 1,
};
int32_t showRecordState = kShowRecordStart;
HintTextObject* showRecordObject = nullptr;

// Moves each selected channel of all 16 colours one unit towards the target and stops there.
// Channels are three bits wide, so seven steps complete any fade: 0x700 towards 0x722 passes 0x711
// and arrives after two.
void FadeOneStep(uint16_t mask) {
    static constexpr uint16_t kChannels[3] = {0x700, 0x070, 0x007};
    static constexpr uint16_t kUnits[3] = {0x100, 0x010, 0x001};
    static constexpr uint16_t kSelect[3] = {0x100, 0x010, 0x001};
    for (int c = 0; c < 16; ++c) {
        for (int ch = 0; ch < 3; ++ch) {
            if ((mask & kSelect[ch]) == 0) continue;
            const int have = fadeWork[c] & kChannels[ch];
            const int want = fadeTarget[c] & kChannels[ch];
            // Both tests use the values read before the change, so at most one applies, and
            // stopping at the target prevents a carry into the next channel.
            if (have < want) fadeWork[c] = static_cast<uint16_t>(fadeWork[c] + kUnits[ch]);
            if (have > want) fadeWork[c] = static_cast<uint16_t>(fadeWork[c] - kUnits[ch]);
        }
    }
}

void StartFade(int32_t tag, int32_t code, const FadeRecord& record) {
    if (record.kind != kFadeRecordKind || record.target == nullptr) {
        TAG009410(tag, 77);
        return;
    }
    // The order must match what FadeHintPalette reads: target, source, mask, delay, steps.
    CallRoutine5(code, reinterpret_cast<FrameWord>(record.target),
                 reinterpret_cast<FrameWord>(record.source), record.channelMask, record.delay,
                 record.steps);
}

}  // namespace

void DrawWrappedHintText(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    if (drawWrappedState == kDrawWrappedWaited) {
        drawWrappedState = kDrawWrappedStart;
        ReturnFromRoutine();
        return;
    }
    const auto* object = reinterpret_cast<const HintTextObject*>(args[1]);
    if (object == nullptr || object->kind != kHintTextKind) {
        TAG009410(tag, 1);
        ReturnFromRoutine();
        return;
    }
    // All lines are drawn in one go; the routine then waits for one vertical blank and returns to
    // its caller on the second entry.
    LayOutHintText(*object, DrawLineCallback, nullptr);
    drawWrappedState = kDrawWrappedWaited;
    CallRoutine(kWaitOneVBLRoutine);
}

// Waits one blank more than asked, since the count is compared with <=: a request of 0 waits once
// and 3 waits four times. A negative count returns at once.
void HintWaitTicks(const FrameWord* args) {
    if (args[1] != 5) {
        waitTicksDone = kHintWaitTicksStart;
        ReportUnreachableHintCode(23236);
        ReturnFromRoutine();
        return;
    }
    const int32_t n = static_cast<int32_t>(args[2]);
    if (waitTicksDone <= n) {
        ++waitTicksDone;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    waitTicksDone = kHintWaitTicksStart;
    ReturnFromRoutine();
}

void FadeHintPalette(const FrameWord* args) {
    const uint16_t mask = static_cast<uint16_t>(args[2]);
    const int32_t delay = static_cast<int32_t>(args[3]);
    if (fadeState == kFadeStart) {
        const auto* targetPalette = reinterpret_cast<const uint16_t*>(args[0]);
        const auto* source = reinterpret_cast<const uint16_t*>(args[1]);
        // The source is taken at the start, so a null source means the palette in force at that
        // moment. Later changes to the caller's tables don't affect the fade.
        std::memmove(fadeWork, source != nullptr ? source : CurrentAtariPalette, sizeof fadeWork);
        if (targetPalette != nullptr) {
            std::memmove(fadeTarget, targetPalette, sizeof fadeTarget);
        } else {
            std::memmove(fadeTarget, fadeWork, sizeof fadeTarget);
        }
        fadeStepsLeft = static_cast<int32_t>(static_cast<uint16_t>(args[4]));
        // Without a delay all steps run at once and the palette is set a single time, so no
        // intermediate colours are shown.
        if (delay <= 0) {
            for (int32_t i = 0; i < fadeStepsLeft; ++i) FadeOneStep(mask);
            SetHintPaletteColours(fadeWork);
            ReturnFromRoutine();
            return;
        }
        fadeState = kFadeWaiting;
        fadeWaitsLeft = 0;
    }
    if (fadeWaitsLeft > 0) {
        --fadeWaitsLeft;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    if (fadeStepsLeft <= 0) {
        fadeState = kFadeStart;
        ReturnFromRoutine();
        return;
    }
    --fadeStepsLeft;
    FadeOneStep(mask);
    SetHintPaletteColours(fadeWork);
    // The wait started below counts as the first, so each step lasts delay blanks. With delay 3
    // and 2 steps the fade takes 6, the last three of them after the final step.
    fadeWaitsLeft = delay - 1;
    CallRoutine(kWaitOneVBLRoutine);
}

void DrawHintMenuItems(const FrameWord* args) {
    const FrameWord tag = args[0];
    if (args[1] != 0) {
        drawMenuState = kDrawMenuStart;
        ReportUnreachableHintCode(36134);
        ReturnInt(0);
        return;
    }
    if (drawMenuState == kDrawMenuStart) {
        drawMenuState = kDrawMenuDrawing;
        drawMenuIndex = 0;
    }
    while (drawMenuIndex < HintMouseEntryCount()) {
        // The index moves on before the call, so re-entry continues with the next entry instead of
        // drawing this one again.
        const MouseEntry* entry = HintMouseEntryAt(drawMenuIndex++);
        const intptr_t index = FindMenuItem(0, entry->command, kMenuItemIndex, 0);
        if (index < 0) continue;
        CallRoutine3(kShowHintRecordRoutine, tag, reinterpret_cast<FrameWord>(&MenuItems()[index]),
                     reinterpret_cast<FrameWord>(entry));
        return;
    }
    drawMenuState = kDrawMenuStart;
    ReturnInt(0);
}

// Replaces the shown text in stages: fade the text colour away, flip to a screen with labels
// alone, draw labels and queued text on the hidden buffer, wait out the minimum time, flip, and
// fade the text in. Each state names the step that has just finished.
void RunHintScreen(const FrameWord* args) {
    const FrameWord tag = args[0];
    switch (runScreenState) {
        case kRunScreenStart:
            SetHintInk(tag, HintLayout[2]);
            runScreenState = kRunScreenLabelsDrawn;
            CallRoutine2(kDrawHintMenuItemsRoutine, tag, 0);
            return;
        case kRunScreenLabelsDrawn:
            runScreenFade = {kFadeRecordKind, nullptr, HintPalette, kAllChannels, 0, 0};
            CopyFadeSource(tag, &runScreenFade);
            // HintPalette now equals the current palette apart from the text colour, so the fades
            // change that one entry and leave the rest of the picture steady.
            HintPalette[HintLayoutColour(0)] = HintLayout[1];
            runScreenFade.delay = HintLayout[12];
            runScreenFade.steps = HintLayout[13];
            runScreenState = kRunScreenFirstFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&runScreenFade));
            return;
        case kRunScreenFirstFade:
            runScreenFade.delay = HintLayout[10];
            runScreenFade.steps = HintLayout[11];
            runScreenState = kRunScreenSecondFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&runScreenFade));
            return;
        case kRunScreenSecondFade:
            ResetHintInput();
            FlipHintScreens(tag);
            // The minimum time is counted from this flip, so the drawing that follows uses up part
            // of it.
            runScreenMark = VBLCount;
            SetHintInk(tag, HintLayout[2]);
            runScreenState = kRunScreenWaitedAfterFlip;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kRunScreenWaitedAfterFlip:
            // The labels are drawn a second time because the flip has refilled the new target with
            // the plain background.
            runScreenState = kRunScreenLabelsAgain;
            CallRoutine2(kDrawHintMenuItemsRoutine, tag, 0);
            return;
        case kRunScreenLabelsAgain:
            SetHintInk(tag, HintLayout[0]);
            [[fallthrough]];
        case kRunScreenRecordDrawn:
            // On the first pass the state is still kRunScreenLabelsAgain and this block is
            // skipped. It finishes a record after its text has been drawn.
            if (runScreenState == kRunScreenRecordDrawn && runScreenRecord != nullptr) {
                DisplayRecord* done = runScreenRecord;
                runScreenRecord = nullptr;
                auto* object = reinterpret_cast<HintTextObject*>(done->value);
                if (done->option == kDisplayFramed && object != nullptr) {
                    // 0x8000 asks for the frame without a fill, which would otherwise cover the
                    // text just drawn.
                    FrameHintRect1(object->box, HintLayoutColour(6), 0x8000);
                }
                // The text is freed before the record that holds its address. The record drawn was
                // the last in the list, so removing the last entry is right as long as nothing was
                // appended meanwhile.
                if (done->kind == kDisplayOwnedText) FreeTextObject(tag, object);
                RemoveDisplayRecord(kHintScreenList, ListCount(kHintScreenList));
            }
            while (ListCount(kHintScreenList) > 0) {
                DisplayRecord* record =
                    DisplayRecordAt(kHintScreenList, ListCount(kHintScreenList));
                // A plain value can't be drawn as a record, and stopping here avoids looping on an
                // entry that is not removed.
                if (record == nullptr) break;
                if (record->kind == kDisplayOwnedText || record->kind == kDisplayCallerText) {
                    runScreenRecord = record;
                    runScreenState = kRunScreenRecordDrawn;
                    CallRoutine2(kDrawWrappedHintTextRoutine, tag, record->value);
                    return;
                }
                RemoveDisplayRecord(kHintScreenList, ListCount(kHintScreenList));
            }
            // Sets the colour the text will fade to. The screen doesn't change yet, as this table
            // is the fade's target and not the current palette.
            HintPalette[HintLayoutColour(0)] = HintLayout[3];
            runScreenState = kRunScreenWaitingForFlip;
            [[fallthrough]];
        case kRunScreenWaitingForFlip:
            // If HintLayout[9] is 50 and drawing took 20 blanks, 30 more are waited here.
            if (VBLCount - runScreenMark < HintLayout[9]) {
                CallRoutine(kWaitOneVBLRoutine);
                return;
            }
            FlipHintScreens(tag);
            runScreenFade.delay = HintLayout[10];
            runScreenFade.steps = HintLayout[11];
            runScreenState = kRunScreenThirdFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&runScreenFade));
            return;
        case kRunScreenThirdFade:
            runScreenFade.delay = HintLayout[12];
            runScreenFade.steps = HintLayout[13];
            runScreenState = kRunScreenFourthFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&runScreenFade));
            return;
        default:
            SetHintInk(tag, HintLayout[4]);
            runScreenState = kRunScreenStart;
            ReturnFromRoutine();
            return;
    }
}

void ProcessHintScreenRequest(const FrameWord* args) {
    const FrameWord tag = args[0];
    if (screenRequestState == kScreenRequestShown) {
        screenRequestState = kScreenRequestStart;
        ReturnFromRoutine();
        return;
    }
    switch (args[1]) {
        case 6:
            // Queued as caller text, so RunHintScreen draws it without freeing it; the object must
            // stay valid until the routine returns.
            AddDisplayRecord(kHintScreenList, kDisplayCallerText, args[2], kDisplayPlain);
            screenRequestState = kScreenRequestShown;
            CallRoutine1(kRunHintScreenRoutine, tag);
            return;
        case 8:
            ReportUnreachableHintCode(20128);
            ReturnFromRoutine();
            return;
        default:
            TAG009410(static_cast<int32_t>(tag), 4);
            ReturnFromRoutine();
            return;
    }
}

void PromptHintDisk(const FrameWord* args) {
    if (promptState == kRelayDone) {
        promptState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    promptState = kRelayDone;
    CallRoutine3(kProcessHintScreenRequestRoutine, args[0], 8, args[1]);
}

void ShowHintTextScreen(const FrameWord* args) {
    if (textScreenState == kRelayDone) {
        textScreenState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    textScreenState = kRelayDone;
    CallRoutine3(kProcessHintScreenRequestRoutine, args[0], 6, args[1]);
}

void RunHintFade(const FrameWord* args) {
    if (runFadeState == kRelayDone) {
        runFadeState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    const auto* record = reinterpret_cast<const FadeRecord*>(args[1]);
    // The same test as in StartFade, made here first because StartFade returns without starting a
    // routine when it fails, and the state must not be set to done in that case.
    if (record == nullptr || record->kind != kFadeRecordKind || record->target == nullptr) {
        TAG009410(static_cast<int32_t>(args[0]), 77);
        ReturnFromRoutine();
        return;
    }
    runFadeState = kRelayDone;
    StartFade(static_cast<int32_t>(args[0]), kFadeHintPaletteRoutine, *record);
}

void HintPause(const FrameWord* args) {
    if (pauseState == kRelayDone) {
        pauseState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    pauseState = kRelayDone;
    CallRoutine3(kHintWaitTicksRoutine, args[0], 5, args[1]);
}

void ShowHintRecord(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    if (showRecordState == kShowRecordDrawn) {
        // The object had to outlive the drawing routine, which received its address, so it is
        // freed on this second entry.
        FreeTextObject(tag, showRecordObject);
        showRecordObject = nullptr;
        showRecordState = kShowRecordStart;
        ReturnFromRoutine();
        return;
    }
    const auto* item = reinterpret_cast<const HintMenuItem*>(args[1]);
    // Items without a label or with colour 0 end at once, with no wait for a blank.
    if (item == nullptr || item->label == nullptr || item->colour == 0) {
        ReturnFromRoutine();
        return;
    }
    showRecordObject = NewTextObjectWith(tag, item->label, item->rect, kHintTextCentred);
    if (showRecordObject == nullptr) {
        ReturnFromRoutine();
        return;
    }
    showRecordState = kShowRecordDrawn;
    CallRoutine2(kDrawWrappedHintTextRoutine, tag, reinterpret_cast<FrameWord>(showRecordObject));
}

void ShowHintMessage(const FrameWord* args) {
    if (messageState == kRelayDone) {
        // Undoes the redirection made on the first entry, so later drawing goes to the hidden
        // buffer again.
        UseBackScreen();
        messageState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    // The fixed item has no label, so nothing is drawn.
    UsePresentedScreen();
    messageState = kRelayDone;
    CallRoutine3(kShowHintRecordRoutine, args[0],
                 reinterpret_cast<FrameWord>(&MenuItems()[kHintMenuItemCount - 1]), 0);
}

// Puts all routines back to their first state, for use when a run is abandoned part way. It frees
// the label object and the display records, but leaves the screen buffers and font alone. Fade
// counters need no reset, as the fade's start state sets them.
void ResetHintScreenRoutines() {
    drawWrappedState = kDrawWrappedStart;
    waitTicksDone = kHintWaitTicksStart;
    fadeState = kFadeStart;
    drawMenuState = kDrawMenuStart;
    runScreenState = kRunScreenStart;
    runScreenRecord = nullptr;
    screenRequestState = kScreenRequestStart;
    promptState = textScreenState = runFadeState = pauseState = messageState = kRelayStart;
    showRecordState = kShowRecordStart;
    if (showRecordObject != nullptr) FreeTextObject(0, showRecordObject);
    showRecordObject = nullptr;
    ClearDisplayLists();
    ResetHintMenuLabels();
    ResetHintInk();
}
