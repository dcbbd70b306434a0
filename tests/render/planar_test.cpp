#include "render/planar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"

namespace {

class PlanarTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        d.ByteRectangleMode = 0;
    }
    // A bitmap of `byteWidth` x height with a pattern of every colour.
    static Bytes Pattern(int byteWidth, int height, int seed) {
        Bytes b(static_cast<size_t>(byteWidth) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < byteWidth * 2; ++x)
                SetPlanarPixel(b.data(), byteWidth, x, y, (x * 7 + y * 3 + seed) & 15);
        return b;
    }
    static Bytes Rect(int x1, int x2, int y1, int y2) {
        Bytes r(8);
        StoreRectangle(r.data(), x1, x2, y1, y2);
        return r;
    }
};

TEST_F(PlanarTest, BlitMatchesThePixelRuleEverywhere) {
    struct Case {
        int x1, x2, y1, y2, sx, sy, t;
    } cases[] = {
        {3, 9, 0, 0, 0, 0, -1},     // inside one group
        {7, 40, 1, 4, 3, 2, -1},    // source shifted right by 4 across groups
        {0, 63, 0, 7, 0, 0, 10},    // transparent colour 10
        {20, 20, 5, 5, 61, 6, -1},  // one pixel
        {5, 60, 2, 6, 17, 0, 0},    // source to the right, transparent 0
        {16, 47, 0, 7, 16, 1, -1},  // aligned groups
    };
    for (const Case& c : cases) {
        Bytes source = Pattern(32, 10, 1);
        Bytes dest = Pattern(32, 10, 5);
        Bytes before = dest;
        Bytes r = Rect(c.x1, c.x2, c.y1, c.y2);
        EXPECT_NE(BlitBitmap(source.data(), dest.data(), r.data(), c.sx, c.sy, 32, 32, c.t), 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 64; ++x) {
                int want = GetPlanarPixel(before.data(), 32, x, y);
                if (x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2) {
                    int s = GetPlanarPixel(source.data(), 32, c.sx + x - c.x1, c.sy + y - c.y1);
                    if (s != c.t) want = s;
                }
                ASSERT_EQ(GetPlanarPixel(dest.data(), 32, x, y), want)
                    << "case x1=" << c.x1 << " pixel " << x << "," << y;
            }
    }
}

TEST_F(PlanarTest, BlitReadsNoGroupOutsideTheSource) {
    // The source is exactly one group wide; reading a neighbour would touch guard bytes that
    // differ and show up in the result through the shift.
    Bytes source(8 * 3, 0xFF);
    std::memset(source.data() + 8, 0x00, 8);  // the one group used: colour 0
    Bytes dest(16, 0xFF);
    Bytes r = Rect(5, 20, 0, 0);
    BlitBitmap(source.data() + 8, dest.data(), r.data(), 0, 0, 8, 16, -1);
    for (int x = 5; x <= 20; ++x) EXPECT_EQ(GetPlanarPixel(dest.data(), 16, x, 0), 0) << x;
    EXPECT_EQ(GetPlanarPixel(dest.data(), 16, 4, 0), 15);
    EXPECT_EQ(GetPlanarPixel(dest.data(), 16, 21, 0), 15);
}

TEST_F(PlanarTest, ByteRectanglesAndBadTransparentColour) {
    Bytes source = Pattern(16, 4, 2), dest(64, 0);
    uint8_t r8[4] = {1, 30, 0, 3};
    d.ByteRectangleMode = 1;
    BlitBitmap(source.data(), dest.data(), r8, 1, 0, 16, 16, -1);
    EXPECT_EQ(GetPlanarPixel(dest.data(), 16, 30, 3), GetPlanarPixel(source.data(), 16, 30, 3));
    EXPECT_EQ(GetPlanarPixel(dest.data(), 16, 0, 0), 0);
    Bytes untouched = dest;
    EXPECT_EQ(BlitBitmap(source.data(), dest.data(), r8, 0, 0, 16, 16, 16), 0);
    EXPECT_EQ(dest, untouched);
    EXPECT_TRUE(PlatformFatalStopSeen());
}

TEST_F(PlanarTest, FillWithCheckerAndEdges) {
    Bytes b(16, 0);
    Bytes r = Rect(0, 1, 0, 1);
    FillPlanarRectangle(b.data(), r.data(), 0x8005, 8);
    EXPECT_EQ(GetPlanarPixel(b.data(), 8, 0, 0), 0);
    EXPECT_EQ(GetPlanarPixel(b.data(), 8, 1, 0), 5);
    EXPECT_EQ(GetPlanarPixel(b.data(), 8, 0, 1), 5);
    EXPECT_EQ(GetPlanarPixel(b.data(), 8, 1, 1), 0);
    EXPECT_EQ(GetPlanarPixel(b.data(), 8, 2, 0), 0);
    Bytes p = Pattern(16, 3, 0);
    Bytes before = p;
    r = Rect(3, 28, 1, 1);
    FillPlanarRectangle(p.data(), r.data(), 9, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(GetPlanarPixel(p.data(), 16, x, y),
                      y == 1 && x >= 3 && x <= 28 ? 9 : GetPlanarPixel(before.data(), 16, x, y));
}

TEST_F(PlanarTest, MirrorCopyFlipAndFill) {
    for (int byteWidth : {24, 32}) {  // odd and even group counts
        Bytes b = Pattern(byteWidth, 5, 3);
        Bytes original = b;
        MirrorBitmap(b.data(), byteWidth, 5);
        for (int x = 0; x < byteWidth * 2; ++x)
            EXPECT_EQ(GetPlanarPixel(b.data(), byteWidth, x, 2),
                      GetPlanarPixel(original.data(), byteWidth, byteWidth * 2 - 1 - x, 2));
        MirrorBitmap(b.data(), byteWidth, 5);
        EXPECT_EQ(b, original);
        Bytes copy(b.size());
        CopyMirroredBitmap(original.data(), copy.data(), byteWidth, 5);
        MirrorBitmap(copy.data(), byteWidth, 5);
        EXPECT_EQ(copy, original);
    }
    Bytes b = Pattern(8, 3, 1), flipped = b;
    FlipBitmapVertically(flipped.data(), 8, 3);
    EXPECT_EQ(Bytes(flipped.begin(), flipped.begin() + 8), Bytes(b.begin() + 16, b.begin() + 24));
    EXPECT_EQ(Bytes(flipped.begin() + 8, flipped.begin() + 16),
              Bytes(b.begin() + 8, b.begin() + 16));
    Bytes f(24, 0x55);
    FillBitmap(f.data(), 6, 2);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(f[16], 0x55);
}

TEST_F(PlanarTest, ScaleSamplesAndRemaps) {
    uint8_t identity[16];
    for (int i = 0; i < 16; ++i) identity[i] = static_cast<uint8_t>(10 * i);
    Bytes b = Pattern(16, 6, 4), original = b;
    ScaleBitmap(b.data(), b.data(), 32, 6, 32, 6, identity);
    EXPECT_EQ(b, original);
    // 32 -> 16 columns samples the odd source columns.
    Bytes half(8 * 3);
    ScaleBitmap(original.data(), half.data(), 32, 6, 16, 3, identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(GetPlanarPixel(half.data(), 8, i, 0),
                  GetPlanarPixel(original.data(), 16, 2 * i + 1, 1));
    // A remap through the divide-by-ten form, and zero pixels past the destination width.
    uint8_t toSeven[16];
    for (int i = 0; i < 16; ++i) toSeven[i] = 79;
    Bytes narrow(8 * 2, 0xFF);
    ScaleBitmap(original.data(), narrow.data(), 32, 6, 5, 2, toSeven);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPlanarPixel(narrow.data(), 8, i, 1), i < 5 ? 7 : 0);
}

// Enlarging maps the last rows and columns to the bitmap's edge, never past it: the source
// lies in a larger buffer whose row after it and padding columns are colour 9.
TEST_F(PlanarTest, EnlargingStaysInsideTheSource) {
    uint8_t identity[16];
    for (int i = 0; i < 16; ++i) identity[i] = static_cast<uint8_t>(10 * i);
    Bytes buffer(8 * 11, 0);
    FillBitmap(buffer.data(), 9, 11);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) SetPlanarPixel(buffer.data(), 8, x, y, y == 9 ? 4 : 2);
    // 12 x 10 (byte width 8) to 24 x 20.
    Bytes big(16 * 20, 0);
    ScaleBitmap(buffer.data(), big.data(), 12, 10, 24, 20, identity);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(GetPlanarPixel(big.data(), 16, x, y), y >= 17 ? 4 : 2) << x << "," << y;
}

TEST_F(PlanarTest, PaintStringCellsAndStraddling) {
    Bytes font(768, 0);
    for (int r = 0; r < 6; ++r) font[128 * r + 'A'] = 0x1F;  // a full 5x6 block
    font[128 * 0 + 'B'] = 0x10;                              // one top-left pixel
    FontBuffer = font.data();
    Bytes b(16 * 8, 0);
    FillBitmap(b.data(), 3, 16);
    EXPECT_EQ(PaintString(b.data(), 16, 9, 4, 1, 2, "", 5, 0), 9);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 9, 0), 3);
    // Position 12: the cell straddles groups; the next character starts at 2 of group 1.
    EXPECT_EQ(PaintString(b.data(), 16, 12, 4, 1, 2, "A", 5, 0), 2);
    for (int x = 11; x <= 18; ++x)
        EXPECT_EQ(GetPlanarPixel(b.data(), 16, x, 0), x >= 12 && x <= 16 ? 1 : 3) << x;
    EXPECT_EQ(PaintString(b.data(), 16, 0, 4, 4, 5, "BB", 1, 0), 6);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 0, 0), 4);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 1, 0), 5);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 5, 0), 3);  // the gap column keeps its pixels
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 6, 0), 3);  // maxCharacters stops the second B
    EXPECT_EQ(PaintString(b.data(), 16, 10, 4, 4, 5, "B", 1, 0), 0);
    // The message area's font, once loaded, wins over the empty buffer of SetTextDestination.
    Bytes empty(768, 0);
    FontBuffer = empty.data();
    d.MessageFont = font.data();
    PaintString(b.data(), 16, 20, 4, 6, 2, "B", 1, 0);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 20, 0), 6);
    EXPECT_EQ(GetPlanarPixel(b.data(), 16, 21, 0), 2);
    d.MessageFont = nullptr;
    FontBuffer = nullptr;
}

// An icon lands on x..x+15, y..y+15 of the screen, also across a group border, and its 128
// bytes of game memory are given back.
TEST_F(PlanarTest, ObjectIconDrawsSixteenSquareAndGivesTheMemoryBack) {
    SetUpGameMemory();
    uint8_t* screen = GetScreenBitmap();
    FillBitmap(screen, 5, kScreenBytes / 8);
    int32_t free = gameMemory.free;
    uint8_t* top = gameMemory.top;
    DrawObjectIcon(7, 20, 10);
    EXPECT_EQ(gameMemory.free, free);
    EXPECT_EQ(gameMemory.top, top);
    uint8_t icon[128];
    GetObjectIconBitmap(7, icon);
    for (int y = 8; y < 28; ++y)
        for (int x = 16; x < 40; ++x) {
            bool inside = x >= 20 && x <= 35 && y >= 10 && y <= 25;
            int expected = inside ? GetPlanarPixel(icon, 8, x - 20, y - 10) : 5;
            ASSERT_EQ(GetPlanarPixel(screen, 160, x, y), expected) << x << "," << y;
        }
    FreeGameMemory();
}

TEST_F(PlanarTest, FlashTouchesOnlyPlaneTwoAndUndoes) {
    uint8_t* screen = GetScreenBitmap();
    for (int i = 0; i < kScreenBytes; ++i) screen[i] = static_cast<uint8_t>(i * 31);
    Bytes before(screen, screen + kScreenBytes);
    d.ScreenBuffer = screen;
    vblFlashButn(5, 40, 10, 12);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int was = GetPlanarPixel(before.data(), 160, x, y);
            int now = GetPlanarPixel(screen, 160, x, y);
            bool inside = x >= 5 && x <= 40 && y >= 10 && y <= 12;
            ASSERT_EQ(now, inside ? was ^ 4 : was) << x << "," << y;
        }
    vblFlashButn(5, 40, 10, 12);
    EXPECT_EQ(Bytes(screen, screen + kScreenBytes), before);
    vblFlashButn(3, 7, 0, 0);  // one group
    EXPECT_EQ(GetPlanarPixel(screen, 160, 2, 0), GetPlanarPixel(before.data(), 160, 2, 0));
    EXPECT_EQ(GetPlanarPixel(screen, 160, 8, 0), GetPlanarPixel(before.data(), 160, 8, 0));
    d.ScreenBuffer = nullptr;
}

TEST_F(PlanarTest, MaskedBlitModes) {
    // Two source groups of colour 3, a mask that keeps the left half of every group.
    Bytes source(16), mask(16, 0), temp(64), dest(16);
    FillBitmap(source.data(), 3, 2);
    for (int g = 0; g < 2; ++g) {
        mask[8 * g] = 0xFF;
        mask[8 * g + 1] = 0x00;
    }
    for (int mode : {0, 10}) {
        FillBitmap(dest.data(), 12, 2);
        Bytes r = Rect(0, 31, 0, 0);
        BlitThroughMask(source.data(), dest.data(), mask.data(), temp.data(), r.data(), 2, 1, 16,
                        mode, 0, 0);
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(GetPlanarPixel(dest.data(), 16, x, 0), (x & 15) < 8 ? 3 : 12);
    }
    // Mode with bit 7: colour 3 transparent, so nothing changes.
    FillBitmap(dest.data(), 12, 2);
    Bytes r = Rect(0, 31, 0, 0);
    BlitThroughMask(source.data(), dest.data(), mask.data(), temp.data(), r.data(), 2, 0, 16, 0x83,
                    0, 0);
    EXPECT_EQ(GetPlanarPixel(dest.data(), 16, 0, 0), 12);
}

// The mask groups advance with the groups stored (0, 1, 2, ...), while the source run wraps
// at its period from the first group.
TEST_F(PlanarTest, MaskGroupsFollowTheStoredGroupsNotTheSourceRun) {
    Bytes source(16), mask(32, 0), temp(64), dest(32);
    FillBitmap(source.data(), 3, 2);  // groups 0 and 1: colour 3
    // Source group 1 is colour 5, so the run's wrap shows.
    for (int x = 16; x < 32; ++x) SetPlanarPixel(source.data(), 16, x, 0, 5);
    const uint16_t maskWords[4] = {0xFF00, 0x00FF, 0xF0F0, 0x0F0F};
    for (int g = 0; g < 4; ++g) WriteBE16(&mask[8 * g], maskWords[g]);
    FillBitmap(dest.data(), 12, 4);
    Bytes r = Rect(0, 63, 0, 0);
    BlitThroughMask(source.data(), dest.data(), mask.data(), temp.data(), r.data(), 2, 1, 32, 0, 0,
                    0);
    for (int x = 0; x < 64; ++x) {
        const int g = x / 16;
        const bool kept = (maskWords[g] >> (15 - x % 16)) & 1;
        const int colour = g % 2 == 0 ? 5 : 3;  // source groups 1, 0, 1, 0
        EXPECT_EQ(GetPlanarPixel(dest.data(), 32, x, 0), kept ? colour : 12) << x;
    }
}

}  // namespace
