/*
 * Paints the status boxes along the top of the screen, the action-hand boxes and the inventory's
 * viewport texts and slots. Callers set request bits in a champion's flags; DrawChampionState
 * turns them into calls to the slot, bar, portrait and text helpers and clears the requests at the
 * end. UpdateSlotIcons works apart from the flags, comparing each box's recorded icon with the
 * object's present one. Boxes 0-7 are the hands shown on the screen, boxes 8 and up lie in the
 * viewport buffer, which needs a palette request after painting. Screen drawing runs between a
 * paired HideMouseCursor and ShowMouseCursor, and these pairs nest.
 */
#include "game/status_boxes.h"

#include <cstdio>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/inventory.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

namespace {

constexpr int kBarsHideCode = 2;
constexpr int kSlotHideCode = 3;
constexpr int kStateHideCode = 4;
constexpr int kIconHideCode = 10;
// Distance between the left edges of two status boxes; a box is 67 pixels wide (x0 to x0 + 66), so
// two pixels stay free between neighbours.
constexpr int kStatusBoxPitch = 69;
constexpr int kViewportBytes = kViewportByteWidth * 136;
constexpr int kScreenRows = 200;

int16_t S16(int32_t v) {
    return static_cast<int16_t>(v);
}
int16_t InterfaceWord(int offset) {
    return static_cast<int16_t>(ReadLE16(d.Item562 + offset));
}
// An entry starts with the words x and y; the icon last drawn in the box is kept at
// kSlotBoxShownIcon. The table is thus live state as well as layout. There is no range check here,
// so callers check the box number first.
uint8_t* SlotBoxEntry(int box) {
    return d.Item562 + kItem562SlotBoxTable + kSlotBoxBytes * box;
}
// InventoryChampion counts from one, with 0 for a closed inventory, while c counts from zero.
bool InventoryOpenFor(int c) {
    return d.InventoryChampion == c + 1;
}

// A target bitmap: the screen or the viewport buffer.
struct Target {
    // The bitmap can be null; the drawing helpers below then do nothing. `bytes` is the size of
    // the whole bitmap and serves as the limit for the bounds checks.
    uint8_t* bitmap;
    int32_t byteWidth;
    int32_t bytes;
};
Target ScreenTarget() {
    return {GetScreenBitmap(), kScreenRowBytes, kScreenRowBytes * kScreenRows};
}
Target ViewportTarget() {
    return {d.ViewportBuffer, kViewportByteWidth, kViewportBytes};
}

// Blits part of a graphic whose lines are `sourceByteWidth` bytes into a target; a blit that
// would reach outside the graphic or the target draws nothing.
void BlitGraphic(int graphic, const Target& target, const Rect16& r, int32_t sourceByteWidth,
                 int32_t sourceX, int32_t sourceY, int32_t transparent) {
    if (target.bitmap == nullptr || !HasImageGraphic(graphic)) return;
    const uint8_t* source = GetGraphic(graphic);
    if (source == nullptr) return;
    // This mode is part of the shared state and may hold another caller's value, so each blit and
    // fill helper here sets it to 0 before drawing.
    d.ByteRectangleMode = 0;
    if (!BlitFits(&r, sourceX, sourceY, sourceByteWidth, GetGraphicBitmapBytes(graphic),
                  target.byteWidth, target.bytes))
        return;
    BlitBitmap(source, target.bitmap, &r, sourceX, sourceY, sourceByteWidth, target.byteWidth,
               transparent);
}
void BlitBytes(const uint8_t* source, int32_t sourceBytes, const Target& target, const Rect16& r,
               int32_t sourceByteWidth, int32_t transparent) {
    if (target.bitmap == nullptr || source == nullptr) return;
    d.ByteRectangleMode = 0;
    if (!BlitFits(&r, 0, 0, sourceByteWidth, sourceBytes, target.byteWidth, target.bytes)) return;
    BlitBitmap(source, target.bitmap, &r, 0, 0, sourceByteWidth, target.byteWidth, transparent);
}
void Fill(const Target& target, const Rect16& r, int colour) {
    if (target.bitmap == nullptr) return;
    // Four planes make two pixels per byte, hence byteWidth * 2: a row of 8 bytes holds 16 pixels.
    // Rectangle edges are inclusive, so the last row needs (y2 + 1) full rows of bytes. A
    // rectangle that does not fit is dropped whole, not clipped.
    if (r.x1 < 0 || r.x2 < r.x1 || r.y1 < 0 || r.y2 < r.y1 || r.x2 >= target.byteWidth * 2 ||
        (r.y2 + 1) * target.byteWidth > target.bytes)
        return;
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(target.bitmap, &r, static_cast<uint16_t>(colour), target.byteWidth);
}
// The four words are stored in the order x1, x2, y1, y2, the same order as the Rect16 initialisers
// in this code.
Rect16 InterfaceRect(int offset) {
    return {InterfaceWord(offset), InterfaceWord(offset + 2), InterfaceWord(offset + 4),
            InterfaceWord(offset + 6)};
}

// Sets the pixels of `mask` in one 16-pixel group to `colour`.
void SetGroupPixels(uint8_t* group, uint16_t mask, int colour) {
    // A group is four big-endian words, one per plane, and bit p of the colour decides whether the
    // masked bits of plane p are set or cleared. Colour 11 (binary 1011) sets planes 0, 1 and 3
    // and clears plane 2; pixels outside the mask keep their colour.
    for (int p = 0; p < 4; ++p) {
        uint16_t w = ReadBE16(group + 2 * p);
        w = (colour >> p) & 1 ? static_cast<uint16_t>(w | mask) : static_cast<uint16_t>(w & ~mask);
        WriteBE16(group + 2 * p, w);
    }
}

// Scales to 0..25 rows in 1/1024 steps and rounds up, so that a small remainder still shows: 1 of
// 100 gives 256, then (256 + 1023) / 1024 = 1 row, and 50 of 100 gives 13. The zero test comes
// first, so 0 of 0 is an empty bar, while a positive value with no maximum is a full one.
int BarHeight(int32_t value, int32_t maximum) {
    if (value <= 0) return 0;
    if (maximum <= 0) return 25;
    const int32_t h = (value * 25600 / maximum + 1023) / 1024;
    return h > 25 ? 25 : h;
}

int SlotBoxX(int box) {
    return static_cast<int16_t>(ReadLE16(SlotBoxEntry(box)));
}
int SlotBoxY(int box) {
    return static_cast<int16_t>(ReadLE16(SlotBoxEntry(box) + 2));
}

}  // namespace

// Digits are written from the right end of a shared four-character buffer, and the answer points
// into it. For 42 the digits land at places 3 and 2: padded to width 3 the result is " 42",
// unpadded "42". A width smaller than the number cuts leading digits, so 1234 at width 3 reads
// "234".
const char* NumberToText(int32_t value, bool padded, int32_t width) {
    // A negative value shows as 0: the digits never run past the four places of the buffer.
    if (value > 9999) value = 9999;
    if (value < 0) value = 0;
    std::memcpy(d.NumberTextBuffer, "    ", 5);
    int at = 3;
    // The test stands at the end so that 0 still yields one digit.
    do {
        d.NumberTextBuffer[at--] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at >= 0);
    if (padded) {
        if (width < 1) width = 1;
        if (width > 4) width = 4;
        return d.NumberTextBuffer + 4 - width;
    }
    return d.NumberTextBuffer + (at + 1);
}

// The answer lies one past the copied NUL, so a caller that appends must step back by one, as
// FormatLoadText does. The destination needs room for the text and its NUL; no length is checked.
char* CopyString(char* destination, const char* source) {
    while ((*destination++ = *source++) != 0) {
    }
    return destination;
}

int32_t ScaleByShift(int32_t value, int32_t shift, int32_t factor) {
    if (shift > 31) shift = 31;
    if (shift < 0) shift = 0;
    // Both factors are cut to 16 unsigned bits, so the product fits 32 unsigned bits even at 65535
    // x 65535. The shift is limited to 0..31 because a larger or negative one is undefined in C++.
    const uint32_t product =
        static_cast<uint32_t>(static_cast<uint16_t>(value)) * static_cast<uint16_t>(factor);
    return S16(static_cast<int32_t>(product >> shift));
}

int32_t Tag009470(const uint8_t* entry, int32_t scaled) {
    if (entry == nullptr) return 0;
    if (!scaled) return entry[1];
    // The low three bits of entry[2] give a factor from 4/8 to 11/8. With entry[1] = 40 and low
    // bits 2 the result is 40 * 6 >> 3 = 30.
    return ScaleByShift(entry[1], 3, (entry[2] & 7) + 4);
}

void PaintViewportText(int32_t x, int32_t y, int32_t colour, const char* text, int32_t translate) {
    if (d.ViewportBuffer == nullptr || text == nullptr) return;
    PaintString(d.ViewportBuffer, kViewportByteWidth, x, y, colour, 12,
                translate ? TranslateText(text) : text, 999, 0);
}

void PaintPaddedText(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int32_t colour,
                     int32_t background, const char* text, int32_t width) {
    if (bitmap == nullptr) return;
    char buffer[80];
    int n = 0;
    while (text != nullptr && n < 79 && text[n] != 0) {
        buffer[n] = text[n];
        ++n;
    }
    // The limit of 79 leaves the last byte of the buffer for the NUL. `width` is a minimum: a
    // longer text is not cut to it. The trailing spaces paint over what remains of a longer text
    // drawn before.
    if (width > 79) width = 79;
    while (n < width) buffer[n++] = ' ';
    buffer[n] = 0;
    PaintString(bitmap, byteWidth, x, y, colour, background, buffer, 999, 0);
}

void DrawIconInBox(int32_t box, int32_t icon) {
    if (box < 0 || box >= kSlotBoxCount) return;
    // The icon is recorded before the test for 255, so an undrawn box is remembered too, and
    // UpdateBoxIcon compares against this value later.
    WriteLE16(SlotBoxEntry(box) + kSlotBoxShownIcon, static_cast<uint16_t>(icon));
    if (icon == 255) return;
    // 16 x 16 pixels in four planes take 128 bytes.
    uint8_t bitmap[128];
    GetObjectIconBitmap(icon, bitmap);
    const int x = SlotBoxX(box), y = SlotBoxY(box);
    const Rect16 r = {S16(x), S16(x + 15), S16(y), S16(y + 15)};
    BlitBytes(bitmap, sizeof bitmap, box < 8 ? ScreenTarget() : ViewportTarget(), r,
              kPlanarGroupBytes, -1);
}

void DrawIconInViewport(int32_t icon, int32_t x, int32_t y) {
    // The scratch bitmap is given back by size, not by pointer, so the release must name the same
    // 128 bytes as the request.
    uint8_t* bitmap = AllocateGameMemory(128, 0);
    if (bitmap == nullptr) return;
    GetObjectIconBitmap(icon, bitmap);
    const Rect16 r = {S16(x), S16(x + 15), S16(y), S16(y + 15)};
    BlitBytes(bitmap, 128, ViewportTarget(), r, kPlanarGroupBytes, -1);
    ReleaseGameMemory(128);
}

// With the inventory open for this champion, slot n is drawn in viewport box 8 + n, so chest slots
// 30-37 use boxes 38-45. Otherwise just the two hands have a box, 2c + slot on the screen;
// champion 2's slot 1 is box 5. Other slots, and the hands of the champion shown as mirror
// candidate, return before the pointer is hidden, which keeps hide and show paired.
void DrawSlotBox(int32_t c, int32_t slot) {
    if (c < 0 || c >= 4 || slot < 0 || slot > 37) return;
    const Champion* champion = ChampionAt(c);
    const bool inventory = InventoryOpenFor(c);
    int box;
    if (inventory) {
        box = 8 + slot;
    } else {
        if (slot > 1 || d.MirrorCandidate == c + 1) return;
        box = 2 * c + slot;
        HideMouseCursor(kSlotHideCode);
    }
    const RN object = slot >= 30 ? d.ChestSlots[slot - 30] : champion->slots[slot];
    // Wound bits 0-5 match slots 0-5.
    const bool wounded = slot <= 5 && (champion->wounds & (1 << slot)) != 0;
    int icon, frame = -1;
    if (object == kRNnul) {
        if (slot <= 5) {
            // Empty body slots have two pictures each, plain and wounded: a wounded slot 1 gives
            // 212 + 2 + 1 = 215. Empty slots 10-13 use icons 208-211, and the remaining empty
            // slots share icon 204.
            icon = 212 + 2 * slot + (wounded ? 1 : 0);
            frame = wounded ? 34 : 33;
        } else if (slot >= 10 && slot <= 13) {
            icon = slot + 198;
        } else {
            icon = 204;
        }
    } else {
        icon = GetObjectIconNumber(object);
        if (inventory && slot == 1) {
            if (icon == 30) icon = 31;
            if (icon == 144) icon = 145;
        }
        if (slot <= 5) frame = wounded ? 34 : 33;
    }
    // The acting champion's frame comes last, so it replaces the plain or wounded frame of the
    // action hand.
    if (slot == 1 && d.ActionChampion == c + 1) frame = 35;
    if (frame >= 0) {
        const int x = SlotBoxX(box), y = SlotBoxY(box);
        // The frame reaches one pixel past the 16 x 16 icon on each side. It is painted before the
        // icon, which then lies on top.
        const Rect16 r = {S16(x - 1), S16(x + 16), S16(y - 1), S16(y + 16)};
        BlitGraphic(frame, box < 8 ? ScreenTarget() : ViewportTarget(), r, 16, 0, 0, 12);
    }
    DrawIconInBox(box, icon);
    if (!inventory) ShowMouseCursor();
}

void DrawChampionBars(int32_t c) {
    if (c < 0 || c >= 4) return;
    const Champion* ch = ChampionAt(c);
    int heights[3];
    heights[0] = BarHeight(static_cast<int16_t>(ch->hp), ch->maxHP);
    heights[1] = BarHeight(static_cast<int16_t>(ch->stamina), ch->maxStamina);
    const int16_t mana = static_cast<int16_t>(ch->mana);
    // Mana above its maximum shows a full bar; the order of the tests makes zero mana an empty bar
    // even when the maximum is zero too.
    heights[2] = mana <= 0                                  ? 0
                 : mana > static_cast<int16_t>(ch->maxMana) ? 25
                                                            : BarHeight(mana, ch->maxMana);
    static const int kColours[4] = {7, 11, 8, 14};
    HideMouseCursor(kBarsHideCode);
    uint8_t* screen = GetScreenBitmap();
    for (int b = 0; b < 3 && screen != nullptr; ++b) {
        const int k = 3 * c + b;
        // A bar may straddle two neighbouring 16-pixel groups, so each bar has one start offset
        // and two masks, one for each group. k runs over 12 bars, three per champion.
        const int32_t start = 320 + InterfaceWord(kItem562BarPositions + 2 * k);
        const uint16_t first = ReadLE16(d.Item562 + kItem562BarMasks + 4 * k);
        const uint16_t second = ReadLE16(d.Item562 + kItem562BarMasks + 4 * k + 2);
        // Row 24 is the top line and row 0 the bottom one. With a height of 13, rows 12 to 0 take
        // the champion's colour and the rows above are reset to 12, so a shrinking bar needs no
        // separate erase.
        for (int row = 24; row >= 0; --row) {
            const int32_t at = start + (24 - row) * kScreenRowBytes;
            // A bar placed off the screen draws nothing there.
            if (at < 0 || at + 16 > kScreenRowBytes * kScreenRows) continue;
            const int colour = row < heights[b] ? kColours[c] : 12;
            SetGroupPixels(screen + at, first, colour);
            SetGroupPixels(screen + at + 8, second, colour);
        }
    }
    ShowMouseCursor();
}

void DrawValuePair(int32_t y, int32_t current, int32_t maximum) {
    // Characters are 6 pixels wide: three digits from 55 end at 73, where the slash goes, and the
    // maximum follows at 79.
    PaintViewportText(55, y, 13, NumberToText(current, true, 3), 0);
    PaintViewportText(73, y, 13, "/", 0);
    PaintViewportText(79, y, 13, NumberToText(maximum, true, 3), 0);
}

void DrawHealthStaminaMana(const Champion* ch) {
    DrawValuePair(116, ch->hp, ch->maxHP);
    // Stamina is kept in tenths, so 615 is shown as 61.
    DrawValuePair(124, ch->stamina / 10, ch->maxStamina / 10);
    DrawValuePair(132, ch->mana, ch->maxMana);
}

void DrawChampionPortrait(int32_t c) {
    if (c < 0 || c >= 4) return;
    // The portrait is 32 pixels wide, 16 bytes a row, and 29 rows high. It starts 7 pixels into
    // the box: for champion 2 it covers x 145 to 176.
    const int x0 = kStatusBoxPitch * c;
    const Rect16 r = {S16(x0 + 7), S16(x0 + 38), 0, 28};
    BlitBytes(ChampionAt(c)->portrait, sizeof ChampionAt(c)->portrait, ScreenTarget(), r, 16, -1);
}

void DrawActionHandIcon(int32_t c) {
    if (!d.ShowActionIcons || c < 0 || c >= 4) return;
    const Champion* ch = ChampionAt(c);
    const Rect16 box = {S16(233 + 22 * c), S16(252 + 22 * c), 86, 120};
    // Some callers draw the box with the pointer shown (a recruit, a changed icon in the
    // open inventory's action hand): the box hides the pointer itself.
    HideMouseCursor(kIconHideCode);
    // A dead champion's action box is blanked with colour 0, and no icon is looked up.
    if (ch->hp == 0) {
        Fill(ScreenTarget(), box, 0);
        ShowMouseCursor();
        return;
    }
    uint8_t* icon = AllocateGameMemory(128, 0);
    if (icon == nullptr) {
        ShowMouseCursor();
        return;
    }
    const RN object = ch->slots[1];
    const uint8_t* remap = d.Item560 + 48;
    uint8_t plain[128];
    // The starting value is nonzero so that an empty hand gets a picture, icon 201. An object
    // whose info byte 3 is 0, or whose info index is out of range, leaves a plain patch of colour
    // 4 instead.
    int actionSet = 2;
    if (object != kRNnul) {
        const int info = GetObjectInfoIndex(object);
        actionSet = info >= 0 && info < kObjectInfoEntries
                        ? DatabaseGameTables.objectInfo[kObjectInfoEntryBytes * info + 3]
                        : 0;
    }
    if (object == kRNnul || actionSet != 0) {
        GetObjectIconBitmap(object == kRNnul ? 201 : GetObjectIconNumber(object), plain);
        // Source and target are both 16 x 16, so this call keeps the size and serves to pass the
        // colours through the remap table.
        ScaleBitmap(plain, icon, 16, 16, 16, 16, remap);
    } else {
        FillBitmap(icon, 4, 16);
    }
    Fill(ScreenTarget(), box, 4);
    const Rect16 at = {S16(box.x1 + 2), S16(box.x2 - 2), 95, 110};
    BlitBytes(icon, 128, ScreenTarget(), at, kPlanarGroupBytes, -1);
    // Dimming works on what is already on the screen, so it must follow the fill and the icon.
    if ((ch->flags & 0x0008) || d.MirrorCandidate || d.PartySleeping) DimScreenRect(&box, 0);
    ReleaseGameMemory(128);
    ShowMouseCursor();
}

void DrawHandObjectName(RN object) {
    const int icon = GetObjectIconNumber(object);
    char text[80];
    // Icon 147 is named after a champion: the top two bits of the record's word 1 give the index
    // 0-3. Up to 8 characters of the name and then the item's text are joined, stopping at 15
    // characters.
    if (icon == 147) {
        const uint8_t* record = GetRecordAddress(object);
        const int index = record != nullptr ? RecordWord(record, 1) >> 14 : 0;
        const char* name = ChampionAt(index)->name;
        const char* tail = d.InterfaceTexts[147] != nullptr ? d.InterfaceTexts[147] : "";
        int n = 0;
        for (int k = 0; k < 8 && name[k] != 0 && n < 15; ++k) text[n++] = name[k];
        for (int k = 0; tail[k] != 0 && n < 15; ++k) text[n++] = tail[k];
        text[n] = 0;
    } else {
        const char* t = icon >= 0 && icon < kInterfaceTextCount && d.InterfaceTexts[icon] != nullptr
                            ? d.InterfaceTexts[icon]
                            : "";
        std::snprintf(text, sizeof text, "%s", t);
    }
    PaintPaddedText(GetScreenBitmap(), kScreenRowBytes, 233, 37, 4, 0, text, 14);
}

int32_t UpdateBoxIcon(int32_t box, RN object) {
    if (box < 0 || box >= kSlotBoxCount) return 0;
    const int old = static_cast<int16_t>(ReadLE16(SlotBoxEntry(box) + kSlotBoxShownIcon));
    // Just these icons are followed for a changing look. A box that shows another icon answers 0
    // even if its object has been replaced, so a change of contents has to be drawn with
    // DrawSlotBox.
    if (!((old >= 0 && old <= 31) || (old >= 148 && old <= 163) || old == 195)) return 0;
    const int icon = GetObjectIconNumber(object);
    if (icon == old) return 0;
    // The pointer is hidden once, at the first screen box that changes, and stays hidden. The
    // caller must clear SlotIconPointerHidden beforehand and show the pointer afterwards, as
    // UpdateSlotIcons does.
    if (box < 8 && d.SlotIconPointerHidden == 0) {
        d.SlotIconPointerHidden = 1;
        HideMouseCursor(kIconHideCode);
    }
    DrawIconInBox(box, icon);
    return 1;
}

// Checks the held object first, then the hands in the status boxes, then the open inventory and
// its chest. The pointer is hidden at the first change that needs it and shown once at the end, so
// a pass without changes leaves it alone.
void UpdateSlotIcons() {
    if (d.PressingEye && d.InventoryChampion == 0) return;
    d.SlotIconPointerHidden = 0;
    const int shown = d.HandIconShown;
    if (((shown >= 0 && shown <= 31) || (shown >= 148 && shown <= 163) || shown == 195)) {
        const int icon = GetObjectIconNumber(d.HandObject);
        if (icon != shown) {
            d.SlotIconPointerHidden = 1;
            HideMouseCursor(kIconHideCode);
            // The new picture must be in HandObjectImage before the pointer is built.
            // HandIconShown is updated as well, or the next pass would find the same difference
            // again.
            GetObjectIconBitmap(icon, d.HandObjectImage);
            d.HandIconBitmap = d.HandObjectImage;
            BuildHeldObjectPointer(icon);
            d.HandIconShown = static_cast<int16_t>(icon);
            DrawHandObjectName(d.HandObject);
        }
    }
    for (int c = 0; c < d.ChampionCount && c < 4; ++c) {
        // This champion's hands are drawn in the inventory's boxes and are handled below.
        if (InventoryOpenFor(c)) continue;
        for (int hand = 0; hand < 2; ++hand)
            if (UpdateBoxIcon(2 * c + hand, ChampionAt(c)->slots[hand]) && hand == 1)
                DrawActionHandIcon(c);
    }
    if (d.InventoryChampion >= 1 && d.InventoryChampion <= 4) {
        const int c = d.InventoryChampion - 1;
        Champion* ch = ChampionAt(c);
        bool changed = false;
        for (int slot = 0; slot < 30; ++slot) {
            if (UpdateBoxIcon(8 + slot, ch->slots[slot])) {
                changed = true;
                if (slot == 1) DrawActionHandIcon(c);
            }
        }
        // Panel content 4 has the chest slots in boxes 38-45. The update call stands before `||
        // changed`, as the short circuit would otherwise skip the remaining chest boxes after the
        // first change.
        if (d.PanelContent == 4)
            for (int k = 0; k < 8; ++k) changed = UpdateBoxIcon(38 + k, d.ChestSlots[k]) || changed;
        if (changed) {
            // Bit 0x4000 says that the viewport was painted; DrawChampionState answers it with a
            // palette request.
            ch->flags |= 0x4000;
            DrawChampionState(c);
        }
    }
    if (d.SlotIconPointerHidden) {
        ShowMouseCursor();
        d.SlotIconPointerHidden = 0;
    }
}

// Each request bit selects one part: 0x1000 the whole box, 0x0080 name, 0x0100 bars and values,
// 0x2000 slots 0-5 or the hands, 0x0200 load, 0x0400 formation, 0x0800 panel, 0x8000 action hand,
// 0x4000 palette. The whole-box step comes first because it erases the box and then raises the
// bits of the parts to put back.
void DrawChampionState(int32_t c) {
    if (c < 0 || c >= 4) return;
    Champion* ch = ChampionAt(c);
    const bool inventory = InventoryOpenFor(c);
    const int x0 = kStatusBoxPitch * c;
    HideMouseCursor(kStateHideCode);
    const Rect16 boxRect = {S16(x0), S16(x0 + 66), 0, 28};
    const Target screen = ScreenTarget();
    if (ch->flags & 0x1000) {
        if (ch->hp == 0) {
            BlitGraphic(8, screen, boxRect, 40, 0, 0, -1);
            Fill(screen, {S16(x0), S16(x0 + 42), 0, 6}, 1);
            if (screen.bitmap != nullptr)
                PaintString(screen.bitmap, kScreenRowBytes, x0 + 1, 5, 13, 1, ch->name, 8, 0);
            DrawActionHandIcon(c);
            // A dead champion's box is complete here, so the other requests are dropped. Without
            // 0x1000 a dead champion's requests are cleared with nothing drawn, so a death needs
            // that bit set.
            ch->flags &= 0x007F;
            ShowMouseCursor();
            return;
        }
        Fill(screen, boxRect, 12);
        // The list is drawn from its end: 37 first, then 39, with 38 on top. Colour 10 is
        // transparent, so the lower borders show through.
        int frames[3], n = 0;
        if (d.Party.Trailer.FireShield > 0) frames[n++] = 38;
        if (d.Party.Trailer.SpellShield > 0) frames[n++] = 39;
        if (d.Party.Trailer.PartyShield > 0 || ch->shieldStrength != 0) frames[n++] = 37;
        while (n > 0) BlitGraphic(frames[--n], screen, boxRect, 40, 0, 0, 10);
        // With the inventory open the portrait takes the place of the name and hands in the box,
        // so just the bars are asked for again.
        if (inventory) {
            DrawChampionPortrait(c);
            ch->flags |= 0x0100;
        } else {
            ch->flags |= 0x0080 | 0x0100 | 0x2000 | 0x8000;
        }
    }
    if (ch->hp != 0) {
        const int nameColour = d.LeaderIndex == c ? 9 : 13;
        // The copy adds a NUL, since a name may fill all 8 bytes without one; the 20-byte title is
        // treated alike.
        char name[9];
        std::memcpy(name, ch->name, 8);
        name[8] = 0;
        if (ch->flags & 0x0080) {
            if (inventory) {
                PaintViewportText(3, 7, nameColour, name, 0);
                char title[21];
                std::memcpy(title, ch->title, 20);
                title[20] = 0;
                // The title follows the name at 6 pixels a character, with one more space unless
                // it opens with punctuation. After a four-letter name, ", ..." starts at 27 and a
                // plain title at 33.
                int x = 6 * static_cast<int>(std::strlen(name)) + 3;
                if (title[0] != ',' && title[0] != ';' && title[0] != '-') x += 6;
                PaintViewportText(x, 7, nameColour, title, 0);
                ch->flags |= 0x4000;
            } else {
                Fill(screen, {S16(x0), S16(x0 + 42), 0, 6}, 1);
                if (screen.bitmap != nullptr)
                    PaintString(screen.bitmap, kScreenRowBytes, x0 + 1, 5, nameColour, 1, name, 8,
                                0);
            }
        }
        if (ch->flags & 0x0100) {
            DrawChampionBars(c);
            if (inventory) {
                DrawHealthStaminaMana(ch);
                // The mouth gets the marked frame 34 for negative food or water or for poison; the
                // eye gets it when at least one of attributes 1-6 is below its maximum.
                const bool hungry = ch->food < 0 || ch->water < 0 || ch->poisonCount != 0;
                BlitGraphic(hungry ? 34 : 33, ViewportTarget(), InterfaceRect(kItem562MouthRect),
                            16, 0, 0, 12);
                bool drained = false;
                for (int a = 1; a <= 6; ++a)
                    drained = drained || GetAttributeCurrent(ch, a) < GetAttributeMaximum(ch, a);
                BlitGraphic(drained ? 34 : 33, ViewportTarget(), InterfaceRect(kItem562EyeRect), 16,
                            0, 0, 12);
                ch->flags |= 0x4000;
            }
        }
        if (ch->flags & 0x2000) {
            if (inventory) {
                for (int k = 5; k >= 0; --k) DrawSlotBox(c, k);
                ch->flags |= 0x4000;
            } else {
                DrawSlotBox(c, 1);
                DrawSlotBox(c, 0);
            }
        }
        if ((ch->flags & 0x0200) && inventory) {
            const int32_t m = MaxLoad(c);
            const int colour = LoadLineColour(ch->load, m);
            PaintViewportText(104, 132, colour, "LOAD", 1);
            char text[32];
            FormatLoadText(ch->load, m, text);
            PaintViewportText(148, 132, colour, text, 0);
            ch->flags |= 0x4000;
        }
        if (ch->flags & 0x0400) {
            // The cell is turned relative to the party's facing: cell 1 with facing 2 gives (1 -
            // 2) & 3 = 3. The figure being dragged is skipped, FormationDragActive counting from
            // one.
            const int r = (ch->cell - d.PartyFacing) & 3;
            if (d.FormationDragActive != r + 1) {
                const Rect16 rect = InterfaceRect(kItem562FormationRects + 8 * r);
                Fill(screen, rect, d.Item562[kItem562ChampionColours + c]);
                // Graphic 28 holds the facings side by side, 19 pixels apart, so the relative
                // facing selects the source column.
                BlitGraphic(28, screen, rect, 40, 19 * ((ch->facing - d.PartyFacing) & 3), 0, 12);
            }
        }
        if ((ch->flags & 0x0800) && inventory) {
            // A press held on the mouth or eye decides what the panel shows; the normal panel is
            // drawn when neither is held.
            if (d.PressingMouth)
                DisplayFoodWater();
            else if (d.PressingEye) {
                if (d.EmptyHanded) TAG019036();
            } else
                DrawInventoryPanel();
            ch->flags |= 0x4000;
        }
        if (ch->flags & 0x8000) {
            DrawSlotBox(c, 1);
            DrawActionHandIcon(c);
            if (inventory) ch->flags |= 0x4000;
        }
        // Must come after the parts above, which raise 0x4000 when they paint the viewport.
        if (ch->flags & 0x4000) RequestPalette(0);
    }
    // Drops the request bits and keeps bits 0-6, among them 0x0008, which DrawActionHandIcon
    // reads.
    ch->flags &= 0x007F;
    ShowMouseCursor();
}

int32_t LoadLineColour(int32_t load, int32_t m) {
    // Multiplying out keeps the 5/8 test exact in whole numbers. With a maximum of 500, a load of
    // 312 gives 13, 313 gives 11 (2504 > 2500) and 501 gives 8.
    return load > m ? 8 : 8 * load > 5 * m ? 11 : 13;
}

// Load 347 with maximum 500 gives " 34.7/ 50 KG". The maximum is rounded to whole kilograms, so
// 456 shows as 46. Each number is copied before the next NumberToText call overwrites the shared
// buffer, and each - 1 puts the next piece over the previous NUL.
void FormatLoadText(int32_t load, int32_t m, char* text) {
    char* p = CopyString(text, NumberToText(load / 10, true, 3)) - 1;
    p = CopyString(p, ".") - 1;
    p = CopyString(p, NumberToText(load % 10, false, 1)) - 1;
    p = CopyString(p, "/") - 1;
    p = CopyString(p, NumberToText((m + 5) / 10, true, 3)) - 1;
    CopyString(p, " KG");
}

void DrawAllChampionStates() {
    for (int c = 0; c < d.ChampionCount && c < 4; ++c) DrawChampionState(c);
}

void MarkAllChampionsForRedraw() {
    // All boxes are marked first and then drawn at once, so the redraw is finished on return.
    for (int c = 0; c < d.ChampionCount && c < 4; ++c) ChampionAt(c)->flags |= 0x1000;
    DrawAllChampionStates();
}
