/*
 * Draws the inventory screen and its lower panel into the viewport buffer, and runs the eye and
 * mouth presses that replace that panel while they last. ShowHideInventory opens and closes it
 * through d.InventoryChampion, which is zero when closed and otherwise the champion index plus
 * one. DrawInventoryPanel chooses the lower panel and records it in d.PanelContent, which
 * PressMouth and TAG02076e read later. A press sets PressingEye or PressingMouth and hides the
 * pointer; the main step clears the flag and calls the matching release function, which redraws
 * the panel and shows the pointer again.
 */
#include "game/inventory.h"

#include <cstdarg>
#include <cstdio>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/descriptions.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "script/hooks.h"

namespace {

constexpr int kViewportRows = 136;
constexpr int kViewportBytes = kViewportByteWidth * kViewportRows;
constexpr int kInventoryHideCode = 30;
constexpr int kMouthHideCode = 5;
constexpr int kEyeHideCode = 47;
constexpr int kPanelHideCode = 8;
constexpr int kDimHideCode = 9;

enum ClickEyeState : int32_t {
    kClickEyeStart = 0,
    kClickEyeAfterWait = 1,
};
// Kept outside ClickEye because that function returns to its caller during the wait and must know
// where to resume.
int32_t ClickEyeStep = kClickEyeStart;

// Reads four little-endian words in the member order x1, x2, y1, y2, with x before y. The offset
// is not range-checked, so callers pass known table offsets.
Rect16 InterfaceRect(int offset) {
    const uint8_t* p = d.Item562 + offset;
    return {static_cast<int16_t>(ReadLE16(p)), static_cast<int16_t>(ReadLE16(p + 2)),
            static_cast<int16_t>(ReadLE16(p + 4)), static_cast<int16_t>(ReadLE16(p + 6))};
}

// Both far edges are inclusive: x2 may be at most width - 1, and x1 == x2 is a valid one-pixel
// column. Inverted rectangles are rejected too.
bool RectFits(const Rect16& r, int width, int height) {
    return r.x1 >= 0 && r.x1 <= r.x2 && r.x2 < width && r.y1 >= 0 && r.y1 <= r.y2 && r.y2 < height;
}

// A rectangle that does not fit is dropped whole, not clipped. The width limit is twice the byte
// width because each byte of a row accounts for two pixels.
void FillViewportRect(const Rect16& r, int colour) {
    if (d.ViewportBuffer == nullptr || !RectFits(r, 2 * kViewportByteWidth, kViewportRows)) return;
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(d.ViewportBuffer, &r, static_cast<uint16_t>(colour), kViewportByteWidth);
}

// Copies graphic n into a rectangle of a bitmap; a copy that does not fit draws nothing.
void BlitGraphicInto(int32_t n, uint8_t* bitmap, int32_t byteWidth, int32_t bytes, const Rect16& r,
                     int32_t sourceWidth, int32_t transparent) {
    if (bitmap == nullptr || !HasImageGraphic(n)) return;
    const uint8_t* source = GetGraphic(n);
    if (source == nullptr) return;
    // Source rows are padded to a multiple of 16 pixels and take 8 bytes per 16. A width of 144
    // gives 72 bytes, while 40 rounds up to 48 pixels and gives 24.
    const int32_t sourceByteWidth = ((sourceWidth + 15) / 16) * 8;
    d.ByteRectangleMode = 0;
    if (!BlitFits(&r, 0, 0, sourceByteWidth, GetGraphicBitmapBytes(n), byteWidth, bytes)) return;
    BlitBitmap(source, bitmap, &r, 0, 0, sourceByteWidth, byteWidth, transparent);
}

}  // namespace

// Writes straight to the screen bitmap, so callers hide the pointer first. The added 0x8000
// selects the checker fill; FillViewportRect passes its colour without it.
void DimScreenRect(const void* rect, int32_t colour) {
    uint8_t* screen = GetScreenBitmap();
    if (screen == nullptr || rect == nullptr) return;
    const Rect16 r = *static_cast<const Rect16*>(rect);
    if (!RectFits(r, kScreenWidth, kScreenHeight)) return;
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(screen, &r, static_cast<uint16_t>(colour + 0x8000), kScreenRowBytes);
}

void DrawGraphicIntoBitmap(int32_t n, uint8_t* bitmap) {
    if (bitmap == nullptr || !HasImageGraphic(n)) return;
    const uint8_t* source = GetGraphic(n);
    if (source == nullptr) return;
    int32_t bytes = GetGraphicBitmapBytes(n);
    // The cap keeps a graphic larger than the view from running past the viewport buffer; a
    // smaller one leaves the remaining bytes as they were.
    if (bytes > kViewportBytes) bytes = kViewportBytes;
    for (int32_t i = 0; i < bytes; ++i) bitmap[i] = source[i];
}

// k picks one of six consecutive 8-byte rectangles, so k = 5 reads at 864 + 40 = 904. Here that
// rectangle takes the backdrops, graphics 20 and 40, and the lower ones take the labels laid over
// them.
void DrawPanelGraphic(int32_t n, int32_t k, int32_t sourceWidth, int32_t transparent) {
    if (k < 0 || k > 5) return;
    BlitGraphicInto(n, d.ViewportBuffer, kViewportByteWidth, kViewportBytes,
                    InterfaceRect(kItem562PanelRects + 8 * k), sourceWidth, transparent);
}

void DrawPanelGraphic13() {
    // This goes to the screen and not to the viewport buffer, so the pointer has to be off the
    // screen during the copy.
    HideMouseCursor(kPanelHideCode);
    BlitGraphicInto(13, GetScreenBitmap(), kScreenRowBytes, kScreenBytes,
                    InterfaceRect(kItem562ArrowsRect), 96, -1);
    ShowMouseCursor();
}

void DrawMirrorPanel() {
    d.PanelContent = 5;
    DrawPanelGraphic(40, 5, 144, 6);
}

// The right edge is inclusive, so a bar covers width + 1 columns and seven rows; a width of 0
// still paints one column.
void FillViewportBar(int32_t x, int32_t y, int32_t width, int32_t colour) {
    FillViewportRect({static_cast<int16_t>(x), static_cast<int16_t>(x + width),
                      static_cast<int16_t>(y), static_cast<int16_t>(y + 6)},
                     colour);
}

// The colour passed in is kept for values of 0 and up, becomes 11 from -1 to -512 and 8 below
// that. Length is (value + 1024) / 32: a value of 500 gives 1524 / 32 = 47, and the cap of 3071
// limits the bar to 95.
void DrawFoodWaterBar(int32_t value, int32_t y, int32_t colour) {
    if (value < -512)
        colour = 8;
    else if (value < 0)
        colour = 11;
    int32_t v = value + 1024;
    if (v > 3071) v = 3071;
    int32_t w = v / 32;
    // A value below -1024 (a script may set one) shows no bar rather than one running left.
    if (w < 0) return;
    // The colour 0 bar goes first, two pixels right and down, so that the coloured bar covers most
    // of it and leaves a shadow edge.
    FillViewportBar(115, y + 2, w, 0);
    FillViewportBar(113, y, w, colour);
}

void DisplayFoodWater() {
    if (d.InventoryChampion < 1 || d.InventoryChampion > 4) return;
    const Champion* c = ChampionAt(d.InventoryChampion - 1);
    TimerTraceLine("%06x DisplayFoodWater calling Repack Chest\n", d.Time);
    // An open chest is repacked before its panel is painted over.
    RepackChest();
    DrawPanelGraphic(20, 5, 144, 8);
    DrawPanelGraphic(30, 2, 48, 12);
    DrawPanelGraphic(31, 1, 48, 12);
    if (c->poisonCount != 0) DrawPanelGraphic(32, 0, 96, 12);
    DrawFoodWaterBar(c->food, 69, 5);
    DrawFoodWaterBar(c->water, 92, 14);
}

void TAG019036() {
    if (d.InventoryChampion < 1 || d.InventoryChampion > 4) return;
    const int c = d.InventoryChampion - 1;
    Champion* ch = ChampionAt(c);
    TimerTraceLine("%06x TAG019036 calling Repack Chest\n", d.Time);
    RepackChest();
    CallDescribeHook(0, -1, c);
    DrawPanelGraphic(20, 5, 144, 8);
    int y = 58;
    for (int i = 0; i < 4; ++i) {
        int level = DetermineMastery(c, i | 0x8000);
        // Titles are indexed by level - 2, so levels 2 to 16 use entries 0 to 14; level 5 reads
        // entry 3. Level 1 has no title and is skipped without advancing y, so later skills move
        // up a row.
        if (level > 16) level = 16;
        if (level == 1) continue;
        if (level <= 0) {
            SystemError(36169, "Mastery = 0");
            return;
        }
        char line[80];
        const char* title =
            level - 2 < kSkillLevelNameCount && d.SkillLevelNames[level - 2] != nullptr
                ? d.SkillLevelNames[level - 2]
                : "";
        const char* name = d.ClassNames[i] != nullptr ? d.ClassNames[i] : "";
        std::snprintf(line, sizeof line, "%s %s", TranslateText(title), TranslateText(name));
        PaintViewportText(108, y, 13, line, 0);
        y += 7;
    }
    y = 86;
    for (int a = 1; a <= 6; ++a) {
        PaintViewportText(108, y, 13, d.AttributeNames[a] != nullptr ? d.AttributeNames[a] : "", 1);
        const int current = GetAttributeCurrent(ch, a), maximum = GetAttributeMaximum(ch, a);
        // The current value is drawn in 8 when below the maximum, 7 when raised above it and 13
        // when equal.
        const int colour = current < maximum ? 8 : current > maximum ? 7 : 13;
        PaintViewportText(174, y, colour, NumberToText(current, true, 3), 0);
        char text[8];
        std::snprintf(text, sizeof text, "/%s", NumberToText(maximum, true, 3));
        PaintViewportText(192, y, 13, text, 0);
        y += 7;
    }
}

// A mirror candidate takes precedence over the champion's own panel. Otherwise the object in slot
// 1 decides: a chest gives content 4, a scroll 2, and anything else 0, the food and water panel.
void DrawInventoryPanel() {
    if (d.MirrorCandidate != 0) {
        DrawMirrorPanel();
        return;
    }
    d.PanelContent = 0;
    if (d.InventoryChampion < 1 || d.InventoryChampion > 4) return;
    const RN object = ChampionAt(d.InventoryChampion - 1)->slots[1];
    const int type = GetRecordType(object);
    if (type == DBChest)
        d.PanelContent = 4;
    else if (type == DBScroll)
        d.PanelContent = 2;
    if (d.PanelContent == 0)
        DisplayFoodWater();
    else
        DescribeObject(object, 0);
}

void ShowHideInventory(int32_t n) {
    if (n < 0 || n > 4) return;
    if (n < 4 && (n >= d.ChampionCount || ChampionAt(n)->hp == 0)) return;
    if (d.PressingMouth || d.PressingEye) return;
    // Marks a tick as due, so the main step starts the next one without waiting for the remaining
    // VBLs.
    d.TickDue = 1;
    const int k = d.InventoryChampion;
    // Asking for the champion already shown closes the inventory: with InventoryChampion at 2, n =
    // 1 becomes 4.
    if (n + 1 == k) n = 4;
    // Each return below this point must call ShowMouseCursor once, or the pointer stays hidden.
    HideMouseCursor(kInventoryHideCode);
    if (k != 0) {
        d.InventoryChampion = 0;
        DisplayMode = kDisplayModePlay;
        TimerTraceLine("%06x ShowHideInventory calling Repack Chest\n", d.Time);
        RepackChest();
        if (k >= 1 && k <= 4 && ChampionAt(k - 1)->hp != 0 && d.MirrorCandidate == 0) {
            ChampionAt(k - 1)->flags |= 0x1000;
            DrawChampionState(k - 1);
        }
        if (d.PartySleeping) {
            ShowMouseCursor();
            return;
        }
        if (n == 4) {
            // The arrow pointer is not restored here; the main step does it after it has next
            // drawn the viewport.
            d.ArrowPointerPending = 1;
            DrawPanelGraphic13();
            ShowMouseCursor();
            d.SecondaryZoneList = d.Item561 + kPlayZoneListSecond;
            d.SecondaryKeyList = d.Item561 + kPlayKeyListSecond;
            FlushInputQueue();
            PrepareViewportBackground();
            return;
        }
    }
    if (n == 4) {
        ShowMouseCursor();
        return;
    }
    d.InventoryChampion = static_cast<int16_t>(n + 1);
    DisplayMode = kDisplayModeInventory;
    // Coming from play, the movement arrows have to be dimmed; when switching between champions
    // they already are.
    if (k == 0) {
        const Rect16 arrows = InterfaceRect(kItem562ArrowsRect);
        DimScreenRect(&arrows, 0);
    }
    DrawGraphicIntoBitmap(17, d.ViewportBuffer);
    if (d.MirrorCandidate != 0) FillViewportRect(InterfaceRect(kItem562MirrorRect), 12);
    PaintViewportText(5, 116, 13, "HEALTH", 1);
    PaintViewportText(5, 124, 13, "STAMINA", 1);
    PaintViewportText(5, 132, 13, "MANA", 1);
    for (int s = 0; s < 30; ++s) DrawSlotBox(n, s);
    ChampionAt(n)->flags |= 0x0080 | 0x0100 | 0x0200 | 0x0800 | 0x1000 | 0x4000;
    DrawChampionState(n);
    d.PointerImageChange = 1;
    ShowMouseCursor();
    d.SecondaryZoneList = d.Item561 + kItem561InventoryZoneList;
    d.SecondaryKeyList = nullptr;
    // Input queued under the previous zone and key lists is dropped so that it is not read against
    // the new ones.
    FlushInputQueue();
}

void TAG02076e() {
    if (d.PartySleeping) return;
    HideMouseCursor(kDimHideCode);
    // A button still inverted is restored first, before the control areas are dimmed over it.
    EndButtonFlash();
    if (d.InventoryChampion == 0) {
        const Rect16 arrows = InterfaceRect(kItem562ArrowsRect);
        DimScreenRect(&arrows, 0);
    } else if (d.PanelContent == 4) {
        TimerTraceLine("%06x TAG02076e calling Repack Chest\n", d.Time);
        RepackChest();
    }
    const Rect16 b = InterfaceRect(kItem562ControlRectB);
    DimScreenRect(&b, 0);
    const Rect16 a = InterfaceRect(kItem562ControlRectA);
    DimScreenRect(&a, 0);
    SetArrowPointer(0);
    ShowMouseCursor();
}

void ReleaseEye() {
    DrawIconInViewport(202, 12, 13);
    // If the open chest is itself the object in hand, it is repacked before the panel is redrawn.
    if (d.objOpenChest != kRNnul && d.objOpenChest == d.HandObject) RepackChest();
    DrawInventoryPanel();
    RequestPalette(0);
    if (d.HandObject != kRNnul) DrawHandObjectName(d.HandObject);
    ShowMouseCursor();
}

void ReleaseMouth() {
    DrawInventoryPanel();
    RequestPalette(0);
    ShowMouseCursor();
}

// Content 0 already shows food and water, so there is nothing to swap in.
void PressMouth() {
    if (d.PanelContent == 0) return;
    d.PressHeld = 1;
    d.PressingMouth = 1;
    // If the button is already up, the press is undone and MouthReleased cleared, so the main step
    // does not run ReleaseMouth for a pointer that was never hidden.
    if ((d.MouseSwitches & 2) == 0) {
        d.PressHeld = 0;
        d.PressingMouth = 0;
        d.MouthReleased = 0;
        return;
    }
    HideMouseCursor(kMouthHideCode);
    // Sets the count outright, so the single ShowMouseCursor in ReleaseMouth is enough to undo it.
    d.PointerHideCount = 1;
    DisplayFoodWater();
    RequestPalette(0);
}

void ClickEye() {
    switch (ClickEyeStep) {
        case kClickEyeStart:
            // An eye already pressed ends the routine: the press under way is not pressed again.
            if (d.PressingEye) {
                ReturnFromRoutine();
                return;
            }
            d.PressHeld = 1;
            d.PressingEye = 1;
            // A replayed click stands in for the held button and is used up by this one press.
            if (ReplayedEyeClick || (d.MouseSwitches & 2) != 0) {
                ReplayedEyeClick = 0;
                FlushInputQueue();
                HideMouseCursor(kEyeHideCode);
                // The step is stored before the call, because the routine is entered again from
                // the top once the 8 VBLs have passed.
                ClickEyeStep = kClickEyeAfterWait;
                CallRoutine1(kWaitVerticalBlanksRoutine, 8);
                return;
            }
            d.PressHeld = 0;
            d.PressingEye = 0;
            d.EyeReleased = 0;
            ReturnFromRoutine();
            return;
        case kClickEyeAfterWait:
        default:
            DrawIconInViewport(203, 12, 13);
            // An empty hand brings up the skills page; otherwise the held object is described. The
            // pointer stays hidden until ReleaseEye.
            if (d.EmptyHanded) {
                TAG019036();
            } else {
                ClearScreenArea();
                DescribeObject(d.HandObject, 1);
            }
            RequestPalette(0);
            ClickEyeStep = kClickEyeStart;
            ReturnFromRoutine();
            return;
    }
}

namespace {
void ClickEyeEntry(const FrameWord*) {
    ClickEye();
}
}  // namespace

void BindInventoryRoutines() {
    ClickEyeStep = kClickEyeStart;
    BindRoutine(kClickEyeRoutine, ClickEyeEntry);
}
