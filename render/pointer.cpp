/*
 * Builds the pointer's picture for one position, saves the screen beneath it, draws it through a
 * colour 12 mask and puts the saved bytes back. Shared state lives in Pointer and the game state
 * d. BuildPointerImage chooses the arrow, held object or dragged formation icon and records the
 * position it was built for; DrawPointer uses that recorded position, so building has to come
 * first, and RestorePointerBackground relies on the area DrawPointer saved. Code that changes the
 * source images hides the pointer first, because the background buffer also serves as scratch
 * space. An optional check compares screen snapshots to detect writes made while the pointer is
 * up.
 */
#include "render/pointer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/party_movement.h"
#include "game/status_boxes.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

// Zeroed at start, so saveGroup reads as group 0 until ResetPointerState sets it to -1; until then
// the null buffer tests are what stop a restore or a draw.
PointerState Pointer;

namespace {

// Sizes are groups x 8 bytes x rows: 2 x 8 x 18 = 288 held, 2 x 8 x 16 = 256 dragged, and 3 x 8 x
// 18 = 432 for both the shifted image and the background.
constexpr int32_t kHeldBytes = 288;
constexpr int32_t kDragBytes = 256;
constexpr int32_t kShiftedBytes = 432;
constexpr int32_t kSaveBytes = 432;
constexpr int kScreenGroups = kScreenRowBytes / kPlanarGroupBytes;  // 20
// The save area is three groups wide, so 17 is the last start that keeps groups 17 to 19 on the
// screen.
constexpr int kLastSaveGroup = kScreenGroups - 3;                   // 17
constexpr int kLastSaveRow = kScreenHeight - kPointerSaveRows;      // 182

// Copies rows [first, last) of a two-group source into the image at pixel offset e (the rest of
// the image is colour 12), or row by row unshifted when e is 0.
void PlacePart(uint8_t* image, int32_t imageByteWidth, const uint8_t* source, int32_t first,
               int32_t last, int32_t e, int32_t width) {
    // An empty part has to stop here: with first and last both 0, last - 1 would become 255 in the
    // byte rectangle.
    if (first >= last) return;
    if (e == 0) {
        for (int32_t r = first; r < last; ++r)
            std::memcpy(image + r * imageByteWidth, source + r * 16, 16);
        return;
    }
    // Byte rectangles need d.ByteRectangleMode set, which BuildPointerImage does before it gets
    // here.
    uint8_t r[4] = {static_cast<uint8_t>(e), static_cast<uint8_t>(e + width - 1),
                    static_cast<uint8_t>(first), static_cast<uint8_t>(last - 1)};
    // The source row starts at first as well, so row r of the source lands on row r of the image
    // and the two parts join without an offset.
    BlitBitmap(source, image, r, 0, first, 16, imageByteWidth, -1);
}

// Builds a two-version image (held object or drag icon) for left edge e and split row.
void BuildTwoVersionImage(const uint8_t* a, const uint8_t* b, int32_t rows, int32_t e,
                          int32_t width, int32_t groups, int32_t split) {
    PointerState& p = Pointer;
    bool twoPalettes = d.CurrentPalette == 1;
    // split counts the image rows that lie above the view. A held object at y 30 has its top at
    // row 22 and split 7: rows 0 to 6 come from b, rows 7 to 17 from a. At y 50 the split of -13
    // becomes 0, so all rows come from a. Outside palette 1 b supplies every row.
    split = twoPalettes ? std::clamp(split, 0, rows) : rows;
    p.rows = rows;
    p.groups = groups;
    // With no shift and a single version, the image points straight at the source buffer and
    // nothing is copied. Such an image changes as soon as heldA, heldB, dragA or dragB is
    // rewritten.
    if (e == 0 && split == rows) {
        p.image = b;
        p.imageByteWidth = 16;
        return;
    }
    if (e == 0 && split == 0) {
        p.image = a;
        p.imageByteWidth = 16;
        return;
    }
    // Without a shift the two parts overwrite all the 16-byte rows between them, so only a shifted
    // image needs filling with the transparent colour first.
    int32_t byteWidth = e == 0 ? 16 : 8 * groups;
    if (e != 0) FillBitmap(p.shifted, kPointerTransparent, static_cast<uint16_t>(groups * rows));
    PlacePart(p.shifted, byteWidth, b, 0, split, e, width);
    PlacePart(p.shifted, byteWidth, a, split, rows, e, width);
    p.image = p.shifted;
    p.imageByteWidth = byteWidth;
}

// Whether the pointer at (x, y) over the view or the status boxes shows the object in hand.
bool HeldObjectShownAt(int32_t x, int32_t y) {
    if (y >= 169 || x >= 274) return false;
    // Below row 28 only the 224 pixels of the view count. Above that, boxes repeat every 69
    // pixels, and the object shows over a missing champion's box, in the gap past column 42, or
    // below row 6 of a box whose champion's inventory is not open. At x 100, y 10 that is box 1,
    // column 31: shown unless d.InventoryChampion is 2.
    if (y > 28) return x < 224;
    int32_t box = x / 69;
    return box >= d.ChampionCount || x % 69 > 42 || (box + 1 != d.InventoryChampion && y > 6);
}

const uint8_t* FormationRect(int32_t slot) {
    return d.Item562 + kPointerFormationRects + 8 * slot;
}

// The screen check's state: the screen as the last vertical blank left it while the pointer
// was drawn, and the pointer's saved area as it stood right after the pointer was drawn.
struct ScreenCheck {
    bool on = false;
    bool haveScreen = false;
    bool haveArea = false;
    int32_t faults = 0;
    std::string first;
    uint8_t screen[kScreenBytes];
    uint8_t area[kSaveBytes];
};
ScreenCheck Check;
constexpr int32_t kLoggedScreenFaults = 8;

// Turns a byte offset into a pixel place: offset 1616 is row 10, byte 16, hence group 2 and x 32.
// Only the first few faults are logged, but all are counted. The double modulo keeps the hide log
// index in 0 to 31 even when the count is 0 or negative.
void NoteScreenFault(const char* what, const char* where, int32_t offset) {
    const int32_t row = offset / kScreenRowBytes;
    const int32_t x = (offset % kScreenRowBytes) / kPlanarGroupBytes * 16;
    char text[256];
    std::snprintf(text, sizeof text,
                  "pointer fault: %s (%s): screen group at x %d, y %d changed; pointer saved at x "
                  "%d, y %d; routine %d; last hide %d; VBL %u",
                  what, where, x, row, Pointer.saveGroup * 16, Pointer.saveRow, TopRoutineCode(),
                  PointerHideLog[((d.PointerHideCount - 1) % 32 + 32) % 32],
                  static_cast<unsigned>(VBLCount));
    if (Check.faults == 0) Check.first = text;
    if (Check.faults < kLoggedScreenFaults) PlatformLogEvent(text);
    ++Check.faults;
}

// The first byte at which two blocks differ, or -1.
int32_t FirstDifference(const uint8_t* a, const uint8_t* b, int32_t size) {
    if (std::memcmp(a, b, static_cast<size_t>(size)) == 0) return -1;
    // The loop needs no bound, since memcmp has already shown that some byte differs.
    int32_t i = 0;
    while (a[i] == b[i]) ++i;
    return i;
}

// Checks the saved area on the screen against what it held when the pointer was drawn.
void CheckSavedArea(const char* where) {
    uint8_t* screen = GetScreenBitmap();
    if (!Check.on || !Check.haveArea || screen == nullptr || Pointer.saveGroup < 0) return;
    // Cleared before comparing, so one drawing is checked at most once even if the restore is
    // repeated.
    Check.haveArea = false;
    for (int r = 0; r < kPointerSaveRows; ++r) {
        const int32_t at =
            (Pointer.saveRow + r) * kScreenRowBytes + Pointer.saveGroup * kPlanarGroupBytes;
        const int32_t i = FirstDifference(screen + at, Check.area + r * kPointerSaveBytesPerRow,
                                          kPointerSaveBytesPerRow);
        if (i >= 0) {
            NoteScreenFault("a restore puts stale bytes back", where, at + i);
            return;
        }
    }
}

}  // namespace

void SetPointerScreenCheck(bool on) {
    // Switching either way discards old snapshots and results, so a later check cannot compare
    // against a stale screen.
    Check.on = on;
    Check.haveScreen = Check.haveArea = false;
    Check.faults = 0;
    Check.first.clear();
}

bool PointerScreenCheckOn() {
    return Check.on;
}

int32_t PointerScreenFaults() {
    return Check.faults;
}

const char* FirstPointerScreenFault() {
    return Check.first.c_str();
}

void CheckScreenUnderPointer(const char* where) {
    uint8_t* screen = GetScreenBitmap();
    if (!Check.on || !Check.haveScreen || screen == nullptr) return;
    // The snapshot is used up even when the pointer is no longer drawn; the next one comes from
    // NoteScreenAfterVerticalBlank.
    Check.haveScreen = false;
    if (!d.PointerDrawn) return;
    const int32_t i = FirstDifference(screen, Check.screen, kScreenBytes);
    if (i >= 0) NoteScreenFault("the screen was written while the pointer was drawn", where, i);
}

void NoteScreenAfterVerticalBlank() {
    uint8_t* screen = GetScreenBitmap();
    if (!Check.on || screen == nullptr) return;
    Check.haveScreen = d.PointerDrawn != 0;
    if (Check.haveScreen) std::memcpy(Check.screen, screen, kScreenBytes);
}

void ResetPointerState() {
    // Buffer addresses are dropped, not released. The group and row of -1 make a restore do
    // nothing until DrawPointer has saved an area.
    Pointer = PointerState{};
    Pointer.saveGroup = Pointer.saveRow = -1;
    Pointer.groups = 1;
    Pointer.rows = 16;
}

void AllocatePointerBuffers() {
    ResetPointerState();
    PointerState& p = Pointer;
    p.heldA = AllocateGameMemory(kHeldBytes, 1);
    p.heldB = AllocateGameMemory(kHeldBytes, 1);
    p.dragA = AllocateGameMemory(kDragBytes, 1);
    p.dragB = AllocateGameMemory(kDragBytes, 1);
    p.shifted = AllocateGameMemory(kShiftedBytes, 1);
    p.save = AllocateGameMemory(kSaveBytes, 1);
    p.image = nullptr;
    p.saveGroup = p.saveRow = -1;
    d.PointerX = 251;
    d.PointerY = 51;
}

void RestorePointerBackground() {
    PointerState& p = Pointer;
    // Calls are counted, including those that return below without touching the screen.
    ++p.restoreCount;
    uint8_t* screen = GetScreenBitmap();
    if (p.save == nullptr || screen == nullptr || p.saveGroup < 0) return;
    // Has to run before the copy, which overwrites the very bytes it examines.
    CheckSavedArea("restore");
    for (int r = 0; r < kPointerSaveRows; ++r)
        std::memcpy(screen + (p.saveRow + r) * kScreenRowBytes + p.saveGroup * kPlanarGroupBytes,
                    p.save + r * kPointerSaveBytesPerRow, kPointerSaveBytesPerRow);
}

void BuildPointerImage() {
    PointerState& p = Pointer;
    if (p.shifted == nullptr) return;
    int16_t savedMode = d.ByteRectangleMode;
    d.ByteRectangleMode = 1;
    int32_t x = d.PointerDrawX, y = d.PointerDrawY;
    // DrawPointer places the image by these values and not by PointerDrawX and PointerDrawY,
    // because the pixel shift built into the image fits only this position.
    p.builtX = static_cast<int16_t>(x);
    p.builtY = static_cast<int16_t>(y);
    bool shownHere = HeldObjectShownAt(x, y);
    if (d.FormationDragActive) {
        p.hotX = 9;
        p.hotY = 7;
        // The left edge is x - 9, and (x + 7) & 15 is its offset in a group, free of negative
        // values. The icon with its shadow is 21 pixels wide, so from offset 12 it reaches column
        // 32 and needs a third group. The split 36 - y is 29 minus the top row y - 7.
        int32_t e = (x + 7) & 15;
        BuildTwoVersionImage(p.dragA, p.dragB, 16, e, 21, e >= 12 ? 3 : 2, 36 - y);
    } else if (p.heldMode && shownHere) {
        p.hotX = 8;
        p.hotY = 8;
        // The left edge is x - 8. When x & 15 is 7 the offset is 15 and 18 pixels end at column
        // 32, the one case that needs three groups. The split is 37 - y because the top row is y -
        // 8.
        int32_t e = (x + 8) & 15;
        BuildTwoVersionImage(p.heldA, p.heldB, 18, e, 18, (x & 15) == 7 ? 3 : 2, 37 - y);
        d.PointerShowsObject = 1;
    } else {
        p.hotX = p.hotY = 0;
        p.rows = 16;
        // A held object outside its display area also gets an arrow, and heldMode then forces the
        // second arrow image.
        bool leaderArrow = shownHere && !p.heldMode && p.arrowKind;
        const uint8_t* arrow = d.Item562 + kPointerArrowImages[leaderArrow ? 0 : 1];
        int32_t threshold = leaderArrow ? 0 : 6;
        int32_t h = x & 15;
        if (h == 0) {
            p.image = arrow;
            p.imageByteWidth = 8;
            p.groups = 1;
        } else {
            // The second arrow stays in one group up to offset 6, giving up its rightmost columns:
            // at offset 6 the rectangle is 6 to 15, ten columns. At offset 7 it is 7 to 22 in two
            // groups. The leader arrow takes two groups at any shift.
            p.groups = h <= threshold ? 1 : 2;
            p.imageByteWidth = 8 * p.groups;
            FillBitmap(p.shifted, kPointerTransparent, static_cast<uint16_t>(p.groups * 16));
            uint8_t r[4] = {static_cast<uint8_t>(h),
                            static_cast<uint8_t>(std::min(h + 15, 16 * p.groups - 1)), 0, 15};
            BlitBitmap(arrow, p.shifted, r, 0, 0, 8, p.imageByteWidth, -1);
            p.image = p.shifted;
        }
        d.PointerShowsObject = 0;
    }
    d.ByteRectangleMode = savedMode;
}

void DrawPointer() {
    PointerState& p = Pointer;
    ++p.drawCount;
    uint8_t* screen = GetScreenBitmap();
    if (p.image == nullptr || p.save == nullptr || screen == nullptr) return;
    d.PointerDrawn = 1;
    int32_t left = p.builtX - p.hotX, top = p.builtY - p.hotY;
    // Clamping still covers every visible part of the image: a left edge of 272 or more starts in
    // group 17 or later, and 18 saved rows are at least as many as an image has.
    p.saveGroup = left < 0 ? 0 : left >= 272 ? kLastSaveGroup : left >> 4;
    p.saveRow = std::max(0, std::min(top, kLastSaveRow));
    // The background has to be saved before the image is merged into the screen below.
    for (int r = 0; r < kPointerSaveRows; ++r)
        std::memcpy(p.save + r * kPointerSaveBytesPerRow,
                    screen + (p.saveRow + r) * kScreenRowBytes + p.saveGroup * kPlanarGroupBytes,
                    kPointerSaveBytesPerRow);
    if (!PlaybackFileIsOpen()) {
        d.PointerLastDrawX = p.builtX;
        d.PointerLastDrawY = p.builtY;
    }
    // The image's group k lies over screen group (left >> 4) + k; groups off the screen and
    // rows above or below it are not drawn.
    int32_t firstGroup = left >= 0 ? left >> 4 : -((15 - left) >> 4);
    for (int32_t r = 0; r < p.rows; ++r) {
        int32_t row = top + r;
        if (row < 0 || row >= kScreenHeight) continue;
        const uint8_t* source = p.image + r * p.imageByteWidth;
        uint8_t* out = screen + row * kScreenRowBytes;
        for (int32_t k = 0; k < p.groups; ++k) {
            int32_t g = firstGroup + k;
            if (g < 0 || g >= kScreenGroups || 8 * (k + 1) > p.imageByteWidth) continue;
            const uint8_t* s = source + 8 * k;
            uint16_t planes[4];
            for (int i = 0; i < 4; ++i) planes[i] = ReadBE16(s + 2 * i);
            // Colour 12: planes 2 and 3 set, planes 0 and 1 clear.
            uint16_t transparent =
                static_cast<uint16_t>(~planes[0] & ~planes[1] & planes[2] & planes[3]);
            uint16_t mask = static_cast<uint16_t>(~transparent);
            uint8_t* dg = out + 8 * g;
            for (int i = 0; i < 4; ++i) {
                uint16_t v = ReadBE16(dg + 2 * i);
                // Transparent pixels keep the screen's bits, the others take the image's, in all
                // four planes.
                WriteBE16(dg + 2 * i, static_cast<uint16_t>((v & ~mask) | (planes[i] & mask)));
            }
        }
    }
    // Taken after drawing, so the area includes the pointer's own pixels, as the screen should
    // when the restore begins.
    if (Check.on) {
        for (int r = 0; r < kPointerSaveRows; ++r)
            std::memcpy(
                Check.area + r * kPointerSaveBytesPerRow,
                screen + (p.saveRow + r) * kScreenRowBytes + p.saveGroup * kPlanarGroupBytes,
                kPointerSaveBytesPerRow);
        Check.haveArea = true;
    }
}

void BuildHeldObjectPointer(int32_t icon) {
    PointerState& p = Pointer;
    if (p.heldA == nullptr || p.heldB == nullptr || p.save == nullptr) return;
    // Has to precede the use of p.save as scratch below, which destroys the saved background.
    HideMouseCursor(23);
    p.heldMode = 1;
    int16_t savedMode = d.ByteRectangleMode;
    d.ByteRectangleMode = 1;
    uint8_t iconBitmap[128];
    GetObjectIconBitmap(icon, iconBitmap);
    uint8_t* scratch = p.save;
    FillBitmap(p.heldA, kPointerTransparent, 36);
    ScaleBitmap(iconBitmap, scratch, 16, 16, 16, 16, d.Item562 + kPointerShadowRemap);
    BlitBitmap(scratch, p.heldA, d.PointerByteRects[1], 0, 0, 8, 16, -1);
    // Copied once the shadow is in place and before any icon, so both versions share the shadow
    // and differ only in the icon's colours.
    std::memcpy(p.heldB, p.heldA, kHeldBytes);
    ScaleBitmap(iconBitmap, scratch, 16, 16, 16, 16, d.Item562 + kPointerRecolourRemap);
    BlitBitmap(scratch, p.heldA, d.PointerByteRects[0], 0, 0, 8, 16, kPointerTransparent);
    BlitBitmap(iconBitmap, p.heldB, d.PointerByteRects[0], 0, 0, 8, 16, kPointerTransparent);
    d.ByteRectangleMode = savedMode;
    d.PointerCarriesObject = 1;
    ShowMouseCursor();
}

void SetArrowPointer(int32_t leader) {
    HideMouseCursor(22);
    Pointer.heldMode = 0;
    d.PointerCarriesObject = 0;
    Pointer.arrowKind = static_cast<int16_t>(leader != 0);
    d.PointerImageChange = 1;
    // The hiding ends here without drawing: the next vertical blank draws the new image.
    d.PointerHideCount = static_cast<int16_t>(d.PointerHideCount - 1);
    // Only the end of the outermost hide makes the pointer visible again; inside a nested hide the
    // count stays above 0.
    if (d.PointerHideCount == 0) {
        d.PointerShown = 1;
        d.PointerMoved = 1;
    }
}

void UpdatePointerForHand() {
    if (d.HandObject == kRNnul)
        SetArrowPointer(d.LeaderIndex != -1);
    else
        BuildHeldObjectPointer(d.HandObjectIcon);
}

void CancelChampionIconDrag() {
    // FormationDragActive holds the slot plus one, so 0, no drag, gives -1 and returns.
    int32_t slot = d.FormationDragActive - 1;
    if (slot < 0 || slot > 3) return;
    d.FormationDragActive = 0;
    d.PointerImageChange = 1;
    if (!PlaybackFileIsOpen()) RecordEventWords(-1, -1, -1);
    if (Pointer.dragB == nullptr) return;
    HideMouseCursor(26);
    int16_t savedMode = d.ByteRectangleMode;
    d.ByteRectangleMode = 0;
    // dragB holds the icon in its screen colours, so it can be put back in the slot it was lifted
    // from. No champion's cell or facing changes.
    BlitToScreen(Pointer.dragB, FormationRect(slot), 16, kPointerTransparent);
    d.ByteRectangleMode = savedMode;
    ShowMouseCursor();
}

void MoveChampionIcon(int32_t s) {
    PointerState& p = Pointer;
    if (s < 0 || s > 3) return;
    uint8_t* screen = GetScreenBitmap();
    if (!d.FormationDragActive) {
        // Slots are relative to the party's facing: slot 1 while facing 3 is cell 0.
        int32_t champion = ChampionAtPosition((s + d.PartyFacing) & 3);
        if (champion < 0 || p.dragA == nullptr || screen == nullptr) return;
        d.PointerImageChange = 1;
        HideMouseCursor(24);
        int16_t savedMode = d.ByteRectangleMode;
        d.ByteRectangleMode = 0;
        const uint8_t* slotRect = FormationRect(s);
        int x1 = static_cast<int16_t>(ReadLE16(slotRect));
        int y1 = static_cast<int16_t>(ReadLE16(slotRect + 4));
        const int16_t* iconRect = d.PointerWordRects[0];
        const int16_t* shadowRect = d.PointerWordRects[1];
        // Limits the rectangles to the 32 x 16 pixels that a drag buffer holds.
        int rx2 = std::min<int>(shadowRect[1], 31), ry2 = std::min<int>(shadowRect[3], 15);
        Rect16 shadow{shadowRect[0], static_cast<int16_t>(rx2), shadowRect[2],
                      static_cast<int16_t>(ry2)};
        Rect16 icon{iconRect[0], static_cast<int16_t>(std::min<int>(iconRect[1], 31)), iconRect[2],
                    static_cast<int16_t>(std::min<int>(iconRect[3], 15))};
        bool fits = x1 >= 0 && y1 >= 0 && x1 + 31 < kScreenWidth && y1 + 15 < kScreenHeight;
        FillBitmap(p.dragA, kPointerTransparent, 32);
        if (fits) {
            // Colour 0 of the screen is left out, so the slot's background stays transparent and
            // only the icon's shape is remapped into a shadow.
            BlitBitmap(screen, p.dragA, &shadow, x1, y1, kScreenRowBytes, 16, 0);
            ScaleBitmap(p.dragA, p.shifted, 32, 16, 32, 16, d.Item562 + kPointerShadowRemap);
            std::memcpy(p.dragA, p.shifted, kDragBytes);
        }
        std::memcpy(p.dragB, p.dragA, kDragBytes);
        if (fits) {
            BlitBitmap(screen, p.dragB, &icon, x1, y1, kScreenRowBytes, 16, 0);
            FillBitmap(p.save, kPointerTransparent, 32);
            BlitBitmap(screen, p.save, &icon, x1, y1, kScreenRowBytes, 16, 0);
            // The first 14 rows recoloured for the view's palette.
            std::memcpy(p.shifted, p.save, kDragBytes);
            // p.shifted already holds a full copy, so rows 14 and 15, which this call does not
            // write, keep their original colours.
            ScaleBitmap(p.save, p.shifted, 32, 14, 32, 14, d.Item562 + kPointerRecolourRemap);
            BlitBitmap(p.shifted, p.dragA, &icon, icon.x1, icon.y1, 16, 16, kPointerTransparent);
            // Blanks the slot only after every copy of the icon has been read from the screen.
            FillPlanarRectangle(screen, slotRect, 0, kScreenRowBytes);
        }
        d.ByteRectangleMode = savedMode;
        ShowMouseCursor();
        d.FormationDragActive = static_cast<int16_t>(s + 1);
        return;
    }
    int32_t c = d.FormationDragActive - 1;
    d.PointerImageChange = 1;
    d.FormationDragActive = 0;
    int32_t dragged = ChampionAtPosition((c + d.PartyFacing) & 3);
    if (dragged < 0) return;
    // Applies even when the icon is put down on its own slot, which then only turns the champion
    // to the party's facing.
    ChampionAt(dragged)->facing = static_cast<uint8_t>(d.PartyFacing);
    if (s != c) {
        HideMouseCursor(25);
        // Looked up before any cell changes, so the dragged champion cannot be found in its new
        // place. Dragging slot 0 to slot 2 while facing 1 moves the dragged champion to cell 3 and
        // the other one to cell 1.
        int32_t other = ChampionAtPosition((s + d.PartyFacing) & 3);
        if (other >= 0) {
            ChampionAt(other)->cell = static_cast<uint8_t>((c + d.PartyFacing) & 3);
            DrawChampionState(other);
        } else if (screen != nullptr) {
            int16_t savedMode = d.ByteRectangleMode;
            d.ByteRectangleMode = 0;
            // Nobody moves into the old slot, so no champion's redraw would cover it and it is
            // blanked here.
            FillPlanarRectangle(screen, FormationRect(c), 0, kScreenRowBytes);
            d.ByteRectangleMode = savedMode;
        }
        ChampionAt(dragged)->cell = static_cast<uint8_t>((s + d.PartyFacing) & 3);
        DrawChampionState(dragged);
        ShowMouseCursor();
    } else {
        DrawChampionState(dragged);
    }
}

void PointerCodeTrap() {
    ReportUnreachableCode(12396);
}
