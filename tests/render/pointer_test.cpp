#include "render/pointer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/mouse_switches.h"
#include "render/game_memory.h"
#include "render/planar.h"
#include "render/screen.h"
#include "tests/support/runtime_fixture.h"

namespace {

constexpr int kBackground = 5;

class PointerTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        SetUpGameMemory();
        AllocatePointerBuffers();
        ASSERT_NE(Pointer.save, nullptr);
        screen_ = GetScreenBitmap();
        FillBitmap(screen_, kBackground, kScreenBytes / 8);
        std::memcpy(before_, screen_, kScreenBytes);
        // The arrows: colour 12 with a 3-pixel stem of colour 1 at the left edge.
        for (int offset : kPointerArrowImages) {
            FillBitmap(d.Item562 + offset, kPointerTransparent, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 3; ++x) SetPlanarPixel(d.Item562 + offset, 8, x, y, 1);
        }
        // Identity remaps, and the icon and shadow places inside the held-object images.
        for (int i = 0; i < 16; ++i) {
            d.Item562[kPointerShadowRemap + i] = static_cast<uint8_t>(10 * i);
            d.Item562[kPointerRecolourRemap + i] = static_cast<uint8_t>(10 * i);
        }
        const uint8_t byteRects[2][4] = {{0, 15, 0, 15}, {2, 17, 2, 17}};
        std::memcpy(d.PointerByteRects, byteRects, sizeof byteRects);
    }
    void TearDown() override {
        SetPointerScreenCheck(false);
        ResetPointerState();
        FreeGameMemory();
        RuntimeTest::TearDown();
    }
    int ScreenPixel(int x, int y) { return GetPlanarPixel(screen_, kScreenRowBytes, x, y); }
    // The pointer shown, for vertical blanks that draw it (no message scroll, no tick).
    static void ShowForVerticalBlanks() {
        d.MessageScrollStep = -1;
        d.VBLsPerTick = 100;
        d.PointerHideCount = 1;
        ShowMouseCursor();
    }
    static void Vbls(int n) {
        for (int i = 0; i < n; ++i) DoVerticalBlank();
    }
    void At(int x, int y) {
        d.PointerDrawX = static_cast<int16_t>(x);
        d.PointerDrawY = static_cast<int16_t>(y);
        BuildPointerImage();
        DrawPointer();
    }
    // The held-object image: the icon (colour 0 from the blank icon sheet) over colour 12.
    void HoldAnObject() {
        d.ChampionCount = 0;
        BuildHeldObjectPointer(0);
        ASSERT_EQ(Pointer.heldMode, 1);
    }
    uint8_t* screen_ = nullptr;
    uint8_t before_[kScreenBytes];
};

TEST_F(PointerTest, AHeldObjectAtTheTopLeftCornerDrawsItsLowerRightPart) {
    HoldAnObject();
    At(0, 0);
    EXPECT_EQ(Pointer.hotX, 8);
    EXPECT_EQ(Pointer.hotY, 8);
    EXPECT_EQ(Pointer.saveGroup, 0);
    EXPECT_EQ(Pointer.saveRow, 0);
    EXPECT_EQ(d.PointerDrawn, 1);
    // Image pixel (8 + x, 8 + y) lands on (x, y): the icon covers image columns and rows 0-17.
    EXPECT_EQ(ScreenPixel(0, 0), 0);
    EXPECT_EQ(ScreenPixel(9, 9), 0);
    EXPECT_EQ(ScreenPixel(10, 10), kBackground);  // colour 12 is not drawn
    EXPECT_EQ(ScreenPixel(0, 10), kBackground);
    RestorePointerBackground();
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
}

TEST_F(PointerTest, AtTheBottomRightCornerOnlyTheUpperLeftPartIsDrawn) {
    // Below the view the hand's object gives way to the arrow; hot spot (0, 0).
    HoldAnObject();
    At(319, 199);
    EXPECT_EQ(Pointer.hotX, 0);
    EXPECT_EQ(Pointer.saveGroup, 17);
    EXPECT_EQ(Pointer.saveRow, 182);
    EXPECT_EQ(ScreenPixel(319, 199), 1);
    EXPECT_EQ(ScreenPixel(318, 199), kBackground);
    EXPECT_EQ(ScreenPixel(319, 198), kBackground);
    RestorePointerBackground();
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
    // Over the view's lower right corner the object is shown, cut at the right by nothing.
    At(223, 168);
    EXPECT_EQ(Pointer.hotX, 8);
    EXPECT_EQ(Pointer.groups, 2);
    EXPECT_EQ(ScreenPixel(215, 160), 0);
    EXPECT_EQ(ScreenPixel(232, 177), 0);
    EXPECT_EQ(ScreenPixel(233, 177), kBackground);
    RestorePointerBackground();
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
}

TEST_F(PointerTest, TheArrowIsShiftedOnlyOffTheGroupEdge) {
    SetArrowPointer(0);
    for (int x : {0, 16, 160, 304}) {
        At(x, 100);
        EXPECT_EQ(Pointer.image, d.Item562 + kPointerArrowImages[1]) << x;
        EXPECT_EQ(Pointer.groups, 1);
        EXPECT_EQ(ScreenPixel(x, 100), 1);
        EXPECT_EQ(ScreenPixel(x + 2, 115), 1);
        EXPECT_EQ(ScreenPixel(x + 3, 100), kBackground);
        RestorePointerBackground();
    }
    // Off the group edge the arrow is shifted into the built image; a small shift stays in one
    // group for the arrow without a leader, the leader's arrow takes two.
    At(21, 50);
    EXPECT_EQ(Pointer.image, Pointer.shifted);
    EXPECT_EQ(Pointer.groups, 1);
    EXPECT_EQ(ScreenPixel(21, 50), 1);
    EXPECT_EQ(ScreenPixel(20, 50), kBackground);
    RestorePointerBackground();
    SetArrowPointer(1);
    At(40, 100);  // over the view: the leader's arrow
    EXPECT_EQ(Pointer.groups, 2);
    EXPECT_EQ(ScreenPixel(40, 100), 1);
    EXPECT_EQ(ScreenPixel(39, 100), kBackground);
    RestorePointerBackground();
    // At the right edge the groups past the screen are not drawn, the rest is.
    At(318, 10);
    EXPECT_EQ(ScreenPixel(318, 10), 1);
    EXPECT_EQ(ScreenPixel(319, 10), 1);
    RestorePointerBackground();
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
}

TEST_F(PointerTest, ThePaletteSplitTakesRowsBelowTheViewTopFromTheRecolouredImage) {
    // Recolouring maps colour 0 to colour 3: image A shows the icon in 3, image B in 0.
    d.Item562[kPointerRecolourRemap] = 30;
    HoldAnObject();
    d.CurrentPalette = 1;
    At(100, 30);  // image rows 0-6 above screen row 29, the rest below
    EXPECT_EQ(ScreenPixel(92, 22), 0);
    EXPECT_EQ(ScreenPixel(92, 28), 0);
    EXPECT_EQ(ScreenPixel(92, 29), 3);
    RestorePointerBackground();
    d.CurrentPalette = 0;
    At(100, 30);
    EXPECT_EQ(ScreenPixel(92, 29), 0);
}

// The vertical blank keeps a shown pointer where the mouse is: a new position is drawn within
// two VBLs and the screen it covered before gets its own pixels back; a hidden pointer is not
// drawn, whatever asks for a new image.
TEST_F(PointerTest, AShownPointerFollowsTheMouseAndAHiddenOneIsNotDrawn) {
    ShowForVerticalBlanks();
    SamplePointerPosition(100, 100);
    Vbls(2);
    EXPECT_EQ(ScreenPixel(100, 100), 1);
    EXPECT_EQ(ScreenPixel(102, 115), 1);
    EXPECT_EQ(ScreenPixel(103, 100), kBackground);
    SamplePointerPosition(205, 150);  // off a group edge: the image is shifted
    Vbls(2);
    EXPECT_EQ(ScreenPixel(205, 150), 1);
    EXPECT_EQ(ScreenPixel(207, 165), 1);
    EXPECT_EQ(ScreenPixel(204, 150), kBackground);
    for (int y = 100; y < 116; ++y)
        for (int x = 100; x < 103; ++x) EXPECT_EQ(ScreenPixel(x, y), kBackground) << x << "," << y;
    HideMouseCursor(1);
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
    SetArrowPointer(1);  // a new image is asked for while the pointer stays hidden
    SamplePointerPosition(50, 60);
    Vbls(3);
    EXPECT_EQ(std::memcmp(screen_, before_, kScreenBytes), 0);
    ShowMouseCursor();
    Vbls(2);
    EXPECT_EQ(ScreenPixel(50, 60), 1);
}

}  // namespace

// The screen check notes a write while the pointer is drawn, anywhere on the screen (caught at
// the next vertical blank or at the hide that comes too late), and a vertical blank's own write
// under the pointer that a restore would undo; a write between a hide and a show, and the
// vertical blank's own drawing, are not faults, and nothing the check does shows on the screen.
TEST_F(PointerTest, TheScreenCheckNotesWritesWhileThePointerIsDrawn) {
    ShowForVerticalBlanks();
    const Rect16 farAway{300, 310, 180, 190};
    const Rect16 under{96, 111, 100, 105};
    SetPointerScreenCheck(true);
    SamplePointerPosition(100, 100);
    Vbls(3);
    ASSERT_EQ(d.PointerDrawn, 1);
    EXPECT_EQ(PointerScreenFaults(), 0);

    // Drawn between a hide and a show: no fault.
    HideMouseCursor(1);
    FillPlanarRectangle(screen_, &farAway, 3, kScreenRowBytes);
    FillPlanarRectangle(screen_, &under, 3, kScreenRowBytes);
    ShowMouseCursor();
    Vbls(3);
    EXPECT_EQ(PointerScreenFaults(), 0);
    ASSERT_EQ(d.PointerDrawn, 1);

    // Far from the pointer, without a hide: the next vertical blank notes it.
    FillPlanarRectangle(screen_, &farAway, 4, kScreenRowBytes);
    Vbls(1);
    EXPECT_EQ(PointerScreenFaults(), 1);
    EXPECT_NE(std::strstr(FirstPointerScreenFault(), "y 180"), nullptr)
        << FirstPointerScreenFault();

    // Under the pointer, hidden only afterwards: the hide notes it, and the restore that puts
    // stale bytes back over it too.
    FillPlanarRectangle(screen_, &under, 4, kScreenRowBytes);
    HideMouseCursor(1);
    EXPECT_EQ(PointerScreenFaults(), 3);
    ShowMouseCursor();
    Vbls(3);
    ASSERT_EQ(d.PointerDrawn, 1);

    // A vertical blank's own write under the drawn pointer, left there by its overlap test.
    uint8_t* row = screen_ + 102 * kScreenRowBytes + 6 * 8;
    std::memset(row, 0xFF, 8);
    NoteScreenAfterVerticalBlank();
    const int32_t before = PointerScreenFaults();
    HideMouseCursor(1);
    EXPECT_EQ(PointerScreenFaults(), before + 1);
    ShowMouseCursor();

    // The check changes nothing the screen shows.
    SetPointerScreenCheck(false);
    FillBitmap(screen_, kBackground, kScreenBytes / 8);
    Vbls(3);
    uint8_t unchecked[kScreenBytes];
    std::memcpy(unchecked, screen_, kScreenBytes);
    HideMouseCursor(1);
    FillBitmap(screen_, kBackground, kScreenBytes / 8);
    ShowMouseCursor();
    SetPointerScreenCheck(true);
    Vbls(3);
    EXPECT_EQ(std::memcmp(screen_, unchecked, kScreenBytes), 0);
    SetPointerScreenCheck(false);
}
