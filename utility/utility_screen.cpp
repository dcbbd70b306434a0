/*
 * Draws text, boxes and buttons into the planar bitmap at Utility.screen and runs the utility's
 * dialogs on top of it. ShowUtilityDialog saves the picture under the box, draws box, lines and
 * buttons, puts its own button list in force and then waits through routine 15 until a command
 * arrives. It and FlashRectangle return after each routine they call and are entered again, so
 * Utility.dialogState and Utility.flashState say where to go on and the static `dialog` holds the
 * rest. A dialog that is kept, or has no buttons, stays on screen until CloseUtilityDialog puts
 * the saved picture back.
 */
#include "utility/utility_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/routine_codes.h"
#include "utility/utility_input.h"
#include "utility/utility_state.h"

// The drawing below names colours by their index from 0 to 15: 15 for the dialog's frame and the
// button labels, 12 for the dialog's fill, 2 for button frames and 0 for button fills.
const uint16_t UtilityPalette[16] = {0x000, 0x333, 0x444, 0x310, 0x066, 0x420, 0x040, 0x060,
                                     0x700, 0x750, 0x643, 0x770, 0x222, 0x555, 0x007, 0x777};

// A 5x6 upper-case font with digits and punctuation; codes 96-101 are six rank symbols of one
// to six pips, which stand in front of " MASTER".
const uint8_t UtilityFont[kUtilityFontGlyphs * kUtilityFontRows] = {
    // row 0
    0x00,
    0x04,
    0x0A,
    0x0A,
    0x0F,
    0x19,
    0x0C,
    0x04,
    0x02,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x0E,
    0x04,
    0x0E,
    0x1E,
    0x12,
    0x1F,
    0x0E,
    0x1F,
    0x0E,
    0x0E,
    0x00,
    0x00,
    0x02,
    0x00,
    0x08,
    0x0E,
    0x0E,
    0x0E,
    0x1E,
    0x0F,
    0x1E,
    0x1F,
    0x1F,
    0x0F,
    0x11,
    0x0E,
    0x07,
    0x11,
    0x10,
    0x11,
    0x11,
    0x0E,
    0x1E,
    0x0E,
    0x1E,
    0x0F,
    0x1F,
    0x11,
    0x11,
    0x11,
    0x11,
    0x11,
    0x1F,
    0x06,
    0x10,
    0x0C,
    0x04,
    0x00,
    0x00,
    0x00,
    0x10,
    0x11,
    0x11,
    0x11,
    // row 1
    0x00,
    0x04,
    0x0A,
    0x1F,
    0x14,
    0x1A,
    0x12,
    0x04,
    0x04,
    0x04,
    0x0A,
    0x04,
    0x00,
    0x00,
    0x00,
    0x02,
    0x13,
    0x0C,
    0x11,
    0x01,
    0x12,
    0x10,
    0x10,
    0x02,
    0x11,
    0x11,
    0x04,
    0x04,
    0x04,
    0x1F,
    0x04,
    0x11,
    0x17,
    0x11,
    0x11,
    0x10,
    0x11,
    0x10,
    0x10,
    0x10,
    0x11,
    0x04,
    0x02,
    0x12,
    0x10,
    0x1B,
    0x19,
    0x11,
    0x11,
    0x11,
    0x11,
    0x10,
    0x04,
    0x11,
    0x11,
    0x11,
    0x0A,
    0x0A,
    0x02,
    0x04,
    0x08,
    0x04,
    0x0A,
    0x00,
    0x00,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    // row 2
    0x00,
    0x04,
    0x00,
    0x0A,
    0x0E,
    0x04,
    0x0C,
    0x00,
    0x04,
    0x04,
    0x04,
    0x0E,
    0x00,
    0x0E,
    0x00,
    0x04,
    0x15,
    0x04,
    0x06,
    0x0E,
    0x1F,
    0x1E,
    0x1E,
    0x04,
    0x0E,
    0x0F,
    0x00,
    0x00,
    0x08,
    0x00,
    0x02,
    0x06,
    0x15,
    0x1F,
    0x1E,
    0x10,
    0x11,
    0x1E,
    0x1E,
    0x13,
    0x1F,
    0x04,
    0x02,
    0x1C,
    0x10,
    0x15,
    0x15,
    0x11,
    0x1E,
    0x15,
    0x1E,
    0x0E,
    0x04,
    0x11,
    0x11,
    0x15,
    0x04,
    0x04,
    0x04,
    0x04,
    0x04,
    0x04,
    0x11,
    0x00,
    0x04,
    0x00,
    0x04,
    0x00,
    0x04,
    0x11,
    // row 3
    0x00,
    0x04,
    0x00,
    0x1F,
    0x05,
    0x0B,
    0x12,
    0x00,
    0x04,
    0x04,
    0x0A,
    0x04,
    0x04,
    0x00,
    0x00,
    0x08,
    0x19,
    0x04,
    0x08,
    0x01,
    0x02,
    0x01,
    0x11,
    0x08,
    0x11,
    0x01,
    0x04,
    0x04,
    0x04,
    0x1F,
    0x04,
    0x00,
    0x17,
    0x11,
    0x11,
    0x10,
    0x11,
    0x10,
    0x10,
    0x11,
    0x11,
    0x04,
    0x12,
    0x12,
    0x10,
    0x11,
    0x13,
    0x11,
    0x10,
    0x12,
    0x12,
    0x01,
    0x04,
    0x11,
    0x0A,
    0x1B,
    0x0A,
    0x04,
    0x08,
    0x04,
    0x02,
    0x04,
    0x00,
    0x00,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    0x00,
    // row 4
    0x00,
    0x00,
    0x00,
    0x0A,
    0x1E,
    0x13,
    0x0D,
    0x00,
    0x02,
    0x08,
    0x00,
    0x00,
    0x04,
    0x00,
    0x04,
    0x10,
    0x0E,
    0x0E,
    0x1F,
    0x1E,
    0x02,
    0x1E,
    0x0E,
    0x08,
    0x0E,
    0x0E,
    0x00,
    0x08,
    0x02,
    0x00,
    0x08,
    0x04,
    0x08,
    0x11,
    0x1E,
    0x0F,
    0x1E,
    0x1F,
    0x10,
    0x0F,
    0x11,
    0x0E,
    0x0C,
    0x11,
    0x1F,
    0x11,
    0x11,
    0x0E,
    0x10,
    0x0D,
    0x11,
    0x1E,
    0x04,
    0x0E,
    0x04,
    0x11,
    0x11,
    0x04,
    0x1F,
    0x06,
    0x01,
    0x0C,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x11,
    0x11,
    0x11,
    // row 5
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x06,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x1F,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
};

namespace {

constexpr uint16_t kLeftButton = 0x0100;  // the utility's masks: the high byte is tested
constexpr int kDialogX1 = 62;
constexpr int kDialogX2 = 255;
constexpr int kDialogY1 = 48;
constexpr int kDialogY2 = 149;
// A row holds 8 bytes for each 16 pixels, so the left edge 62 lies in group 62 / 16 = 3, which
// starts at byte 24 (pixel 48). Saving and restoring work on whole groups and must both start
// here.
constexpr int kDialogSaveFirstByte = (kDialogX1 / 16) * 8;
constexpr int kFlashWaits = 5;
// Counts the closing zero, so a line or label is cut after 63 characters.
constexpr int kMaxDialogLine = 64;

// Rectangles are written x1, x2, y1, y2 with both edges included. The empty last entry has command
// 0, which ends the button loop in ShowUtilityDialog. Labels are matched to entries by position,
// so reordering a table moves the labels, while the command is what the caller gets back.
MouseEntry oneButton[] = {{1, 0, {80, 237, 128, 136}, kLeftButton}, {}};
// The key carries the same command as the button, so in a kept dialog it makes the button flash
// too.
KeyEntry oneButtonKeys[] = {{1, 0, 0x0D00}, {}};
MouseEntry twoButtons[] = {
    {1, 0, {80, 148, 128, 136}, kLeftButton}, {2, 0, {165, 237, 128, 136}, kLeftButton}, {}};
// The first label belongs to the wide upper button, the next two to the pair below it.
MouseEntry diskButtons[] = {{1, 0, {80, 237, 108, 116}, kLeftButton},
                            {2, 0, {80, 148, 128, 136}, kLeftButton},
                            {3, 0, {165, 237, 128, 136}, kLeftButton},
                            {}};
MouseEntry whichGameButtons[] = {{1, 0, {80, 237, 88, 96}, kLeftButton},
                                 {2, 0, {80, 237, 108, 116}, kLeftButton},
                                 {3, 0, {80, 237, 128, 136}, kLeftButton},
                                 {}};
MouseEntry slotButtons[] = {{1, 0, {80, 148, 112, 120}, kLeftButton},
                            {2, 0, {165, 237, 112, 120}, kLeftButton},
                            {3, 0, {80, 148, 128, 136}, kLeftButton},
                            {4, 0, {165, 237, 128, 136}, kLeftButton},
                            {}};
// Holds just the closing entry, so layouts that use it are answered by taps alone.
KeyEntry noKeys[] = {{}};

// The dialog in force.
enum ShowUtilityDialogState : int32_t {
    kShowUtilityDialogStart = 0,
    kShowUtilityDialogWaited = 1,   // after routine 15
    kShowUtilityDialogFlashed = 2,  // after routine 25
};
// There is one such record, so one dialog is in force at a time. It is static because
// ShowUtilityDialog returns to wait and needs these values when it is entered again.
struct DialogState {
    // True while `saved` holds the picture from under the box.
    bool shown;
    uint8_t saved[kUtilityDialogSaveRowBytes * kUtilityDialogSaveRows];
    // The low 15 bits are the colour mode of the text; kUtilityDialogKeep is tested on the same
    // word.
    uint16_t flags;
    ButtonList* list;
    // Buttons really drawn, which is fewer than the layout's entries when the labels run out
    // first.
    int buttons;
    // Kept here because a flash may run between reading routine 15's result and returning it.
    int16_t answer;
    // The ring is given this array and goes on using it after ShowUtilityDialog has returned to
    // wait, so it can't be a local.
    ButtonList* lists[kActiveListSlots];
    // The lists that were in force before, put back before the answer is returned.
    ButtonList** previous;
    InputEvent event;
    // Routine 25 gets the address of this copy, so it must outlive the call that starts the flash.
    Rect16 flashed;
    char text[160];  // the text of the dialog shown last
};
DialogState dialog;

enum FlashRectangleState : int32_t {
    kFlashRectangleStart = 0,
    kFlashRectangleWaited = 1,  // after each of the five VBL waits
};

uint8_t* Screen() {
    return Utility.screen;
}

// The rectangle in the form the drawing primitives read.
struct StoredRect {
    uint8_t bytes[8];
};
StoredRect Store(int x1, int x2, int y1, int y2) {
    StoredRect r{};
    StoreRectangle(r.bytes, x1, x2, y1, y2);
    return r;
}

// Edges are inclusive, so x2 = 319 and y2 = 199 still pass. A rectangle that is inverted or sticks
// out at any side is refused whole; callers then draw nothing instead of clipping it.
bool OnScreen(const Rect16& r) {
    return r.x1 <= r.x2 && r.y1 <= r.y2 && r.x1 >= 0 && r.y1 >= 0 && r.x2 < 320 && r.y2 < 200;
}

// Clips one pixel at a time, so text may run over an edge. Two pixels fit in each byte of a row:
// 160 row bytes give x from 0 to 319. The lower limit is 200 rows whatever the bitmap, so in a
// shorter bitmap the caller must keep y within its height.
void SetPixel(uint8_t* bitmap, int32_t rowBytes, int32_t x, int32_t y, int colour) {
    if (x < 0 || y < 0 || x >= rowBytes * 2 || y >= 200) return;
    SetPlanarPixel(bitmap, rowBytes, x, y, colour);
}

// Turns the write mode into the colour painted behind glyphs. Bits 0-1 and bits 2-3 are handled as
// two pairs, and the upper bit of a pair also sets the lower one: mode 12 gives 12, mode 4 gives
// 4, mode 8 gives 12 and mode 2 gives 3.
int BackgroundOf(int writeMode) {
    int colour = 0;
    if (writeMode & 3) colour |= 1;
    if (writeMode & 2) colour |= 2;
    if (writeMode & 12) colour |= 4;
    if (writeMode & 8) colour |= 8;
    return colour;
}

}  // namespace

ButtonList OneButtonLayout = {0, 0, oneButton, oneButtonKeys, nullptr};
ButtonList TwoButtonLayout = {0, 0, twoButtons, noKeys, nullptr};
ButtonList NewAdventureDiskLayout = {0, 0, diskButtons, noKeys, nullptr};
ButtonList WhichGameLayout = {0, 0, whichGameButtons, noKeys, nullptr};
ButtonList FourSlotLayout = {0, 0, slotButtons, noKeys, nullptr};

// The source is read from its own top left corner, and its size is taken from the destination.
// Without a screen, or when the destination isn't wholly on it, nothing is drawn.
void BlitToUtilityScreen(const uint8_t* source, const Rect16& destination, int32_t sourceRowBytes,
                         int32_t transparent) {
    if (Screen() == nullptr || !OnScreen(destination)) return;
    const StoredRect r = Store(destination.x1, destination.x2, destination.y1, destination.y2);
    BlitBitmap(source, Screen(), r.bytes, 0, 0, sourceRowBytes, kUtilityScreenRowBytes,
               transparent);
}

void FillUtilityRectangle(const Rect16& rect, int colour) {
    if (Screen() == nullptr || !OnScreen(rect)) return;
    const StoredRect r = Store(rect.x1, rect.x2, rect.y1, rect.y2);
    FillPlanarRectangle(Screen(), r.bytes, static_cast<uint16_t>(colour), kUtilityScreenRowBytes);
}

// Moves each edge outwards by dx or dy; negative amounts shrink the rectangle.
void InflateRectangle(const Rect16& r, Rect16* out, int dx, int dy) {
    *out = Rect16{static_cast<int16_t>(r.x1 - dx), static_cast<int16_t>(r.x2 + dx),
                  static_cast<int16_t>(r.y1 - dy), static_cast<int16_t>(r.y2 + dy)};
}

// A positive thickness puts the frame around r, a negative one puts it inside r. With -2 the
// dialog's 62..255 by 48..149 is filled over 64..253 by 50..147 and the frame takes the two pixels
// left on each side. With 2 a button at 80..237 gets a frame reaching from 78 to 239, so
// neighbours need room for it.
void DrawFramedRectangle(const Rect16& r, int thickness, int frame, int fill) {
    Rect16 area = r;
    int t = thickness;
    if (t < 0) {
        InflateRectangle(r, &area, t, t);
        t = -t;
    }
    FillUtilityRectangle(area, fill);
    // Thickness 0 is a plain filled rectangle.
    if (t == 0) return;
    Rect16 o;
    InflateRectangle(area, &o, t, t);
    // The bars' edges are inclusive, so a bar t pixels wide ends t - 1 after its start. Each bar
    // is checked against the screen by itself.
    const int16_t k = static_cast<int16_t>(t - 1);
    FillUtilityRectangle({o.x1, static_cast<int16_t>(o.x1 + k), o.y1, o.y2}, frame);
    FillUtilityRectangle({static_cast<int16_t>(o.x2 - k), o.x2, o.y1, o.y2}, frame);
    FillUtilityRectangle({o.x1, o.x2, o.y1, static_cast<int16_t>(o.y1 + k)}, frame);
    FillUtilityRectangle({o.x1, o.x2, static_cast<int16_t>(o.y2 - k), o.y2}, frame);
}

// Characters are 6 pixels wide, so half a label is 3 pixels for each character. For "OK" on a
// button at 80..237 the middle is 317 / 2 = 158 and the text starts at 158 - 6 + 1 = 153. The
// frame lies outside the entry's rectangle, so the area that takes taps is the filled part.
void DrawDialogButton(const MouseEntry& entry, const char* label, int frame) {
    DrawFramedRectangle(entry.rect, 2, frame, 0);
    const int length = static_cast<int>(std::strlen(label));
    DrawUtilityText((entry.rect.x1 + entry.rect.x2) / 2 - 3 * length + 1, entry.rect.y2 - 2, 15, 0,
                    label);
}

void DrawUtilityText(int32_t x, int32_t y, int colourMode, int writeMode, const char* text) {
    if (Screen() == nullptr) return;
    DrawUtilityTextAt(Screen(), kUtilityScreenRowBytes, x, y, colourMode, writeMode, text);
}

// Draws glyph and background pixels alike, so new text covers old text of the same length without
// clearing first. y is the fifth of the six glyph rows: with y = 134 the rows run from 130 to 135.
// A null bitmap or text draws nothing.
void DrawUtilityTextAt(uint8_t* bitmap, int32_t rowBytes, int32_t x, int32_t y, int colourMode,
                       int writeMode, const char* text) {
    if (bitmap == nullptr || text == nullptr) return;
    const int background = BackgroundOf(writeMode);
    const int glyphColour = colourMode & 15;
    for (int i = 0; text[i] != 0; ++i) {
        const int code = static_cast<uint8_t>(text[i]);
        // A character the font does not hold is drawn as a blank.
        const bool inFont =
            code >= kUtilityFontFirst && code < kUtilityFontFirst + kUtilityFontGlyphs;
        // The step is 6 but five columns are painted; the gap column keeps what was there before.
        const int32_t cellX = x + 6 * i;
        for (int row = 0; row < kUtilityFontRows; ++row) {
            // The font is stored row by row over all glyphs, so the next row of the same glyph is
            // kUtilityFontGlyphs bytes further on.
            const uint8_t bits =
                inFont ? UtilityFont[(code - kUtilityFontFirst) + kUtilityFontGlyphs * row] : 0;
            // Bit 4 is the leftmost pixel: 0x0E paints the middle three of the five columns.
            for (int k = 0; k < 5; ++k)
                SetPixel(bitmap, rowBytes, cellX + k, y - 4 + row,
                         (bits >> (4 - k)) & 1 ? glyphColour : background);
        }
    }
}

// Copies one piece up to the separator and writes out '@' and '#' as drive names. Answers the
// start of the next piece, or null when the text ended, which is how callers walk through lines
// and labels. Text beyond capacity - 1 is dropped, yet the source is still read to the separator,
// so the next piece starts in the right place.
const char* ExpandDialogLine(const char* source, char* destination, int capacity, char separator) {
    int n = 0;
    auto put = [&](const char* piece) {
        for (; *piece != 0 && n < capacity - 1; ++piece) destination[n++] = *piece;
    };
    const char* p = source;
    for (; *p != 0 && *p != separator; ++p) {
        if (*p == '@') {
            put("DRIVE B:");
        } else if (*p == '#') {
            put("DRIVE A:");
        } else {
            const char one[2] = {*p, 0};
            put(one);
        }
    }
    if (capacity > 0) destination[n] = 0;
    return *p == separator ? p + 1 : nullptr;
}

// Lines are 13 pixels apart and centred at 3 pixels for each character, counted after the drive
// names are written out: 10 characters around 159 start at 129. An empty line between two others
// still takes its height; a newline at the very end adds nothing.
void DrawCentredLines(const char* text, int centreX, int firstY, int colourMode) {
    const char* p = text;
    for (int i = 0; p != nullptr && *p != 0; ++i) {
        char line[kMaxDialogLine];
        p = ExpandDialogLine(p, line, sizeof line, '\n');
        const int length = static_cast<int>(std::strlen(line));
        DrawUtilityText(centreX - 3 * length, firstY + 13 * i, colourMode, 12, line);
    }
}

// The text stays readable after the dialog is closed, until another dialog or ResetUtilityDialog
// replaces it. It is cut at 159 characters and keeps '@' and '#' unexpanded.
const char* UtilityDialogText() {
    return dialog.text;
}

bool UtilityDialogShown() {
    return dialog.shown;
}

// Does nothing to the screen when no dialog is shown, so it may be called at any time. Whatever
// was drawn over the saved area since the dialog opened is lost.
void CloseUtilityDialog() {
    if (dialog.shown && Screen() != nullptr)
        for (int row = 0; row < kUtilityDialogSaveRows; ++row)
            std::memcpy(
                Screen() + (kDialogY1 + row) * kUtilityScreenRowBytes + kDialogSaveFirstByte,
                dialog.saved + row * kUtilityDialogSaveRowBytes, kUtilityDialogSaveRowBytes);
    dialog.shown = false;
}

// Writes digits without a closing zero and answers the position after the last one. The caller
// needs room for 10 characters, the longest decimal form of 32 bits.
char* FormatUnsigned(char* out, uint32_t value, bool hexadecimal) {
    static const char digits[] = "0123456789ABCDEF";
    const uint32_t base = hexadecimal ? 16 : 10;
    char reversed[12];
    int n = 0;
    // Digits come out lowest first and are turned round afterwards. Testing at the end lets value
    // 0 give "0".
    do {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0) *out++ = reversed[--n];
    return out;
}

// Knows %d, %x and %s, with 'l' for 32 bits and 'u' for unsigned; without 'l' just the low 16 bits
// of a number count. Output is cut at capacity - 1 and always closed with a zero, and the answer
// is the number of characters stored. With a capacity of 0 or less the buffer is left untouched.
int32_t FormatString(char* buffer, int32_t capacity, const char* format, intptr_t a1, intptr_t a2,
                     intptr_t a3) {
    if (capacity <= 0) return 0;
    const intptr_t arguments[3] = {a1, a2, a3};
    int next = 0;
    int32_t n = 0;
    auto put = [&](char c) {
        if (n < capacity - 1) buffer[n++] = c;
    };
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        bool wide = false;
        bool isUnsigned = false;
        const char* q = p + 1;
        for (; *q == 'l' || *q == 'u'; ++q) (*q == 'l' ? wide : isUnsigned) = true;
        // An unknown conversion prints the '%' itself, and reading goes on with the very next
        // character. This also keeps a '%' at the end of the format from running past it.
        if (*q != 'd' && *q != 'x' && *q != 's') {
            put(*p);
            continue;
        }
        // Arguments are used up in order; a fourth conversion gets 0, which prints "0" for a
        // number and nothing for %s.
        const intptr_t argument = next < 3 ? arguments[next++] : 0;
        p = q;
        if (*q == 's') {
            for (const char* s = reinterpret_cast<const char*>(argument); s != nullptr && *s; ++s)
                put(*s);
            continue;
        }
        uint32_t value =
            wide ? static_cast<uint32_t>(argument) : static_cast<uint32_t>(argument) & 0xFFFF;
        // The sign bit is bit 31 for long values and bit 15 otherwise: 0xFFFF under %d prints '-'
        // and then 0x10000 - 0xFFFF = 1.
        const bool negative = *q == 'd' && !isUnsigned &&
                              (wide ? (value & 0x80000000u) != 0 : (value & 0x8000u) != 0);
        if (negative) {
            put('-');
            value = wide ? 0u - value : static_cast<uint32_t>(0x10000 - value);
        }
        char digits[12];
        char* end = FormatUnsigned(digits, value, *q == 'x');
        for (char* d = digits; d < end; ++d) put(*d);
    }
    buffer[n] = 0;
    return n;
}

int GetPortraitPixel(const uint8_t* image, int32_t x, int32_t y, int32_t rowBytes) {
    return GetPlanarPixel(image, rowBytes, x, y);
}

// Args are the text, the flags, the button labels separated by newlines, and the button list. The
// first entry draws and starts waiting; later entries read the answer of the routine that was
// called. The answer is routine 15's word unchanged, with the command in its low byte.
void ShowUtilityDialog(const FrameWord* args) {
    switch (Utility.dialogState) {
        case kShowUtilityDialogStart: {
            const char* text = reinterpret_cast<const char*>(args[0]);
            dialog.flags = static_cast<uint16_t>(args[1]);
            const char* labels = reinterpret_cast<const char*>(args[2]);
            dialog.list = reinterpret_cast<ButtonList*>(args[3]);
            std::snprintf(dialog.text, sizeof dialog.text, "%s", text != nullptr ? text : "");
            // An unattended run logs every dialog, so that its events show what was asked.
            PlatformLogEvent("utility-dialog text=" + PlatformQuoteText(dialog.text) +
                             (labels != nullptr ? " buttons=" + PlatformQuoteText(labels) : ""));
            // Saved only when no dialog is up. A dialog drawn over a kept one must not save again,
            // or closing would bring back the older box instead of the picture beneath it.
            if (!dialog.shown && Screen() != nullptr) {
                for (int row = 0; row < kUtilityDialogSaveRows; ++row)
                    std::memcpy(dialog.saved + row * kUtilityDialogSaveRowBytes,
                                Screen() + (kDialogY1 + row) * kUtilityScreenRowBytes +
                                    kDialogSaveFirstByte,
                                kUtilityDialogSaveRowBytes);
                dialog.shown = true;
            }
            DrawFramedRectangle({kDialogX1, kDialogX2, kDialogY1, kDialogY2}, -2, 15, 12);
            DrawCentredLines(text != nullptr ? text : "", 159, 65, dialog.flags & 0x7FFF);
            // Without a list the box is just a notice: it answers 0 at once, stays on screen and
            // leaves the button lists and the dialog state alone.
            if (dialog.list == nullptr) {
                ReturnShort(0);
                return;
            }
            dialog.buttons = 0;
            const char* label = labels;
            // Entries and labels advance together, and the loop stops at whichever ends first. An
            // entry without a label isn't drawn but is still in the list that gets put in force.
            for (const MouseEntry* e = dialog.list->mouseEntries;
                 e != nullptr && e->command != 0 && label != nullptr && *label != 0; ++e) {
                char line[kMaxDialogLine];
                label = ExpandDialogLine(label, line, sizeof line, '\n');
                DrawDialogButton(*e, line, 2);
                ++dialog.buttons;
            }
            std::memset(dialog.lists, 0, sizeof dialog.lists);
            dialog.lists[0] = dialog.list;
            dialog.previous = SetButtonLists(&UtilityInputRing, dialog.lists);
            dialog.event = InputEvent{};
            // The state is set before the call, so the next entry comes in at the waiting case.
            Utility.dialogState = kShowUtilityDialogWaited;
            CallRoutine1(kWaitForButtonRoutine, reinterpret_cast<FrameWord>(&dialog.event));
            return;
        }
        case kShowUtilityDialogWaited: {
            dialog.answer = ResultShort();
            // A zero command means that a VBL passed with nothing chosen, so routine 15 is asked
            // again in the same state.
            if ((dialog.answer & 0xFF) == 0) {
                CallRoutine1(kWaitForButtonRoutine, reinterpret_cast<FrameWord>(&dialog.event));
                return;
            }
            const int command = dialog.answer & 0xFF;
            PlatformLogEvent("utility-dialog choice=" + std::to_string(command));
            // A dialog that isn't kept vanishes at once, so its button needs no flash. A kept one
            // shows the choice by flashing the button, and its answer is returned after that.
            if ((dialog.flags & kUtilityDialogKeep) == 0) {
                CloseUtilityDialog();
            } else if (command <= dialog.buttons) {
                // The button tapped is found by its command among the drawn ones.
                for (int i = 0; i < dialog.buttons; ++i)
                    if (dialog.list->mouseEntries[i].command == command)
                        dialog.flashed = dialog.list->mouseEntries[i].rect;
                Utility.dialogState = kShowUtilityDialogFlashed;
                CallRoutine1(kFlashRectangleRoutine, reinterpret_cast<FrameWord>(&dialog.flashed));
                return;
            }
            // Reached directly when the box was closed, or when a kept dialog got a command above
            // the number of drawn buttons.
            SetButtonLists(&UtilityInputRing, dialog.previous);
            Utility.dialogState = kShowUtilityDialogStart;
            ReturnShort(dialog.answer);
            return;
        }
        // The flash is over; the answer stored before it is returned now, with the earlier lists
        // back in force.
        case kShowUtilityDialogFlashed:
        default:
            SetButtonLists(&UtilityInputRing, dialog.previous);
            Utility.dialogState = kShowUtilityDialogStart;
            ReturnShort(dialog.answer);
            return;
    }
}

// Inverts the rectangle once and then holds it for five VBLs. Nothing here turns it back, so the
// area stays inverted until someone draws over it. A rectangle that isn't wholly on screen is left
// alone but takes the same time.
void FlashRectangle(const FrameWord* args) {
    // As large as the whole screen, which is enough for any rectangle that OnScreen accepts.
    static uint8_t work[kUtilityScreenRowBytes * 200];
    if (Utility.flashState == kFlashRectangleStart) {
        const Rect16 r = *reinterpret_cast<const Rect16*>(args[0]);
        if (Screen() != nullptr && OnScreen(r)) {
            // Whole 16-pixel groups that hold the rectangle's width.
            const int32_t width = r.x2 - r.x1 + 1;
            // A button from 80 to 237 is 158 pixels wide, so (158 + 15) / 16 = 10 groups, or 80
            // bytes a row.
            const int32_t rowBytes = ((width + 15) / 16) * 8;
            const int32_t height = r.y2 - r.y1 + 1;
            const StoredRect inBuffer = Store(0, width - 1, 0, height - 1);
            BlitBitmap(Screen(), work, inBuffer.bytes, r.x1, r.y1, kUtilityScreenRowBytes, rowBytes,
                       -1);
            // Inverting all planes turns colour c into 15 - c, so a label in 15 on 0 becomes 0 on
            // 15. The padding right of the rectangle is inverted too, but the copy back leaves it
            // out.
            for (int32_t i = 0; i < rowBytes * height; ++i)
                work[i] = static_cast<uint8_t>(~work[i]);
            BlitToUtilityScreen(work, r, rowBytes, -1);
        }
        Utility.flashWaits = 0;
        Utility.flashState = kFlashRectangleWaited;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    // The first entry already asked for one VBL, so counts 1 to 4 ask for another and count 5 ends
    // the flash.
    if (++Utility.flashWaits < kFlashWaits) {
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    Utility.flashState = kFlashRectangleStart;
    ReturnFromRoutine();
}

// Forgets the saved picture without putting it back; a dialog still on screen has to be closed
// first if the area under it is wanted.
void ResetUtilityDialog() {
    std::memset(&dialog, 0, sizeof dialog);
}
