/*
 * Checks how regions of the 320 x 200 planar game screen are chosen by display mode, converted to
 * 15-bit colours and blitted to a narrower window, and how window points map back to game points.
 * Tests draw into one shared planar screen, which the presentation reads through a source
 * callback, while recording callbacks collect its blits, fills and pixels in one shared window.
 * The display mode has to be set before a paint, and taps are mapped through the regions of the
 * last paint. Later tests replace the recorder with the headless platform window or run palette
 * fades against the same presentation.
 */
#include "host/presentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "dungeon/switches.h"
#include "game/game_state.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "render/palette.h"
#include "render/screen.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace {

// The equality operator lets whole vectors of blits be compared, so a test fixes their number and
// order as well as their places.
struct BlitRecord {
    int x, y, w, h;
    bool operator==(const BlitRecord& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

// What the presentation sent to the window: the blits in order, the fills, and the picture.
struct Window {
    std::vector<BlitRecord> blits;
    std::vector<char> events;  // 'f' fill, 'b' blit
    // Keeps its contents from frame to frame, as a real window does: a region that is not blitted
    // still shows its older pixels.
    uint16_t pixels[kPresentationClientHeight][kPresentationClientWidth];
};
Window window;

// The pitch counts pixels, not bytes, because it is added to a uint16_t pointer; the copy length
// of 2 * w is in bytes. A blit that reaches outside the window is logged but not copied: a failed
// ASSERT returns from this function before the memcpy could write past the pixel array.
void RecordBlit(const uint16_t* p, int pitch, int x, int y, int w, int h) {
    window.blits.push_back({x, y, w, h});
    window.events.push_back('b');
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    ASSERT_LE(x + w, kPresentationClientWidth);
    ASSERT_LE(y + h, kPresentationClientHeight);
    for (int r = 0; r < h; ++r) std::memcpy(&window.pixels[y + r][x], p + r * pitch, 2 * w);
}
// Zero is black in the window's 15-bit format, so clearing the bytes is the same as filling with
// black.
void RecordFill() {
    window.events.push_back('f');
    std::memset(window.pixels, 0, sizeof window.pixels);
}
// Nothing to record: the blits have already put their pixels into the window by the time they are
// presented.
void RecordPresent() {}
const PresentationOutput kRecorder{RecordBlit, RecordFill, RecordPresent};

// Shared by the tests of both fixtures, and filled with colour 0 in each SetUp. The presentation
// reads it through TestScreen when it paints, so a change made here shows up at the next paint.
std::vector<uint8_t> screen(kScreenBytes);
const uint8_t* TestScreen() {
    return screen.data();
}

// Sixteen pixels share a group of 8 bytes, with one big-endian 16-bit word for each of the four
// colour planes and the left-most pixel in the top bit. Pixel x 233 lies in group 14, at byte 112
// of its row; 233 & 15 is 9, so its bit is 6, which is mask 0x40 in the second byte of each word.
void SetPixel(int x, int y, int colour) {
    uint8_t* group = screen.data() + y * kScreenRowBytes + (x / 16) * 8;
    const int bit = 15 - (x & 15);
    for (int p = 0; p < 4; ++p) {
        uint8_t* byte = group + 2 * p + (bit >= 8 ? 0 : 1);
        const uint8_t mask = static_cast<uint8_t>(1 << (bit & 7));
        // Bits are cleared as well as set, so that a pixel can be drawn over an earlier colour.
        if (colour & (1 << p))
            *byte |= mask;
        else
            *byte &= static_cast<uint8_t>(~mask);
    }
}

// A palette whose colour c is distinct for every c.
void SetDistinctScreenPalette() {
    uint16_t palette[16];
    // Red repeats after eight colours, but green then differs: colour 1 is 0x104 and colour 9 is
    // 0x144. Each channel stays within 0 to 7.
    for (int c = 0; c < 16; ++c)
        palette[c] = static_cast<uint16_t>(((c & 7) << 8) | ((c >> 1) << 4) | ((c + 3) & 7));
    SetScreenPalette(palette);
}

// Starts each test from a blank screen, an empty log and the built-in region layout, with the
// recorder as the output. A test sets DisplayMode itself and then calls Present, or
// PaintGameScreen when it has no use for a fresh log.
class Presentation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests change ScreenLayout and leave it changed, so the layout and the memory of earlier
        // frames must be reset before the next one.
        ResetPresentation();
        std::fill(screen.begin(), screen.end(), 0);
        window.blits.clear();
        window.events.clear();
        std::memset(window.pixels, 0, sizeof window.pixels);
        SetPresentationOutput(&kRecorder);
        // Only the screen source is set. The overlay source keeps its default, so no overlay is
        // blended unless a test supplies one.
        PresentationSources sources;
        sources.planarScreen = TestScreen;
        SetPresentationSources(sources);
        OverlappedText = 0;
        OverlayActive = false;
        d.Time = 0;
        d.CurrentPalette = 0;
        VBLMultiplier = 1;
    }
    void TearDown() override {
        SetPresentationOutput(nullptr);
        SetPresentationSources(PresentationSources{});
        ResetPresentation();
        d.CurrentPalette = 0;
        VBLMultiplier = 1;
    }
    // Clears the log first, so that it holds this one frame. The pixels are kept, since a region
    // without changes is not drawn again.
    void Present() {
        window.blits.clear();
        window.events.clear();
        PaintGameScreen();
    }
    // Reads the global list, back-most region first. The end entry stops the loop, and the size
    // limits it should the list have no end entry.
    std::vector<int> Visible() const {
        std::vector<int> list;
        for (int i = 0; i < kVisibleListSize && VisibleRegionList[i] != kRegionEndEntry; ++i)
            list.push_back(VisibleRegionList[i]);
        return list;
    }
    // Selects into a list of its own, so the result is in selection order, not yet sorted by
    // depth. The second loop relies on the end entry being there.
    static std::vector<int> Select() {
        uint8_t list[kVisibleListSize];
        SelectVisibleRegions(list);
        std::vector<int> out;
        for (int i = 0; list[i] != kRegionEndEntry; ++i) out.push_back(list[i]);
        return out;
    }
};

// Positions in ScreenLayout for the regions of the dungeon screen, fifteen in all. Entry 17, the
// overlapped text, is left out because it only appears in place of entry 16.
const std::vector<int> kGameSetEntries = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};

TEST_F(Presentation, EachDisplayModeSelectsItsRegions) {
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {kDisplayModeNone, {0}},
        {kDisplayModeTitle, {1}},
        {kDisplayModeDialogOnClearScreen, {1}},
        {kDisplayModeDialogOverScreen, kGameSetEntries},
        {kDisplayModePlay, kGameSetEntries},
        {kDisplayModeDeadScreen, {1}},
        {kDisplayModeTimedPicture, {1}},
        {kDisplayModeHallOfFame, {0}},
        {kDisplayModeEntrance, {2}},
        {kDisplayModeInventory, kGameSetEntries},
        {kDisplayModeFrozen, {0}},
        {kDisplayModeSleep, kGameSetEntries},
        {kDisplayModeUtility, {20, 21, 22, 23}},
        {13, {0}},  // any other value: the full screen
        {-1, {0}},
    };
    for (const auto& [mode, expected] : cases) {
        DisplayMode = mode;
        EXPECT_EQ(Select(), expected) << "mode " << mode;
    }
    // The overlapped text takes the scrolling text's place in the game set.
    DisplayMode = kDisplayModePlay;
    OverlappedText = 1;
    std::vector<int> overlapped = kGameSetEntries;
    // Position 13 of the set holds entry 16, the scrolling text.
    overlapped[13] = 17;
    EXPECT_EQ(Select(), overlapped);
}

// The utility's mode shows every pixel of the screen once: each window point maps to one game
// point, and every game point is reached from exactly one window point inside the window.
TEST_F(Presentation, UtilityModeShowsTheWholeScreenInsideTheWindow) {
    DisplayMode = kDisplayModeUtility;
    PaintGameScreen();
    // Static, to keep the 64,000 flags off the stack. They would also outlive a repeated run of
    // the test, hence the memset.
    static bool reached[200][320];
    std::memset(reached, 0, sizeof reached);
    for (int y = 0; y < kPresentationClientHeight; ++y) {
        for (int x = 0; x < kPresentationClientWidth; ++x) {
            int32_t gx = 0, gy = 0;
            MapWindowPointToGame(x, y, &gx, &gy);
            // The point (0, 200) is the answer for no region: row 200 is one below the last game
            // row, so it can't be mistaken for a real point.
            if (gx == 0 && gy == 200) continue;
            ASSERT_TRUE(gx >= 0 && gx < 320 && gy >= 0 && gy < 200) << x << "," << y;
            EXPECT_FALSE(reached[gy][gx]) << gx << "," << gy;
            reached[gy][gx] = true;
        }
    }
    for (int gy = 0; gy < 200; ++gy)
        for (int gx = 0; gx < 320; ++gx) ASSERT_TRUE(reached[gy][gx]) << gx << "," << gy;
    int32_t gx = 0, gy = 0;
    // At this point the right part of the game screen lies below its left part: column 60 stands
    // for 240 + 60 = 300, and row 209 for 209 - 200 = 9.
    MapWindowPointToGame(60, 209, &gx, &gy);  // the utility's QUIT
    EXPECT_EQ(gx, 300);
    EXPECT_EQ(gy, 9);
}

TEST_F(Presentation, VisibleListRunsFromBackMostToFrontMost) {
    DisplayMode = kDisplayModePlay;
    PaintGameScreen();
    // A larger depth lies further back and comes first. Painting in this order lets later regions
    // cover earlier ones, which is why the portraits, entries 3 to 6, are at the end.
    EXPECT_EQ(Visible(), (std::vector<int>{18, 16, 15, 13, 14, 12, 11, 10, 9, 8, 7, 3, 4, 5, 6}));

    // Equal depths keep their list order.
    ResetPresentation();
    DisplayMode = kDisplayModePlay;
    ScreenLayout[9].depth = 11;  // ATTACK_CONTROLS level with MOVE_FORWARD
    // The two steps are run here without a paint. The selection has to come first, because the
    // sort only rearranges what is already in VisibleRegionList. Entry 9 was selected before entry
    // 11, so at equal depth it must stay before it.
    SelectVisibleRegions(VisibleRegionList);
    SortRegionsByDepth();
    EXPECT_EQ(Visible(), (std::vector<int>{18, 16, 15, 13, 14, 12, 9, 11, 10, 8, 7, 3, 4, 5, 6}));
}

TEST_F(Presentation, TapsMapFrontToBackThroughTheLastPresentation) {
    int32_t gx = -1, gy = -1;
    // Both outputs start at -1, so the result also shows that they are written when there is no
    // region.
    MapWindowPointToGame(190, 220, &gx, &gy);
    EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(0, 200)) << "before the first paint";

    DisplayMode = kDisplayModePlay;
    PaintGameScreen();
    // Each row is a window point and the game point expected for it. For MOVE_FORWARD, whose
    // window corner (182, 212) shows game point (262, 124), the tap at (190, 220) is 8 in from
    // each edge and gives (270, 132). At x 60 to 63 the portraits' 64 source columns overlap the
    // next box, and the region in front wins.
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {190, 220, 270, 132},                        // MOVE_FORWARD
        {4, 100, 0, 200},                            // left of the view: no region
        {62, 10, 71, 10},                            // PORTRAIT_B lies in front of PORTRAIT_A
        {59, 28, 59, 28},                            // PORTRAIT_A's last column before B
        {60, 0, 69, 0},       {64, 29, 56, 33},      // VIEWPORT's corner below the portraits
        {182, 212, 262, 124},                        // MOVE_FORWARD's corners
        {209, 233, 289, 145}, {210, 212, 290, 124},  // TURN_RIGHT starts
        {239, 256, 319, 168},                        // SLIDE_RIGHT's bottom-right corner
        {239, 257, 0, 200},                          // one row below it
        {240, 220, 0, 200},   {-1, 0, 0, 200},
    };
    for (const auto& [wx, wy, ex, ey] : cases) {
        MapWindowPointToGame(wx, wy, &gx, &gy);
        EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(ex, ey)) << wx << "," << wy;
    }
    // These take game points, not window points. The boxes start 69 game columns apart, so 69 is
    // the second and 207 the fourth. The probes sit on the edges of box columns 40 to 59 and just
    // below row 28.
    EXPECT_TRUE(IsPortraitHandPoint(69 + 40, 0));
    EXPECT_TRUE(IsPortraitHandPoint(207 + 59, 28));
    EXPECT_FALSE(IsPortraitHandPoint(207 + 60, 28));
    EXPECT_FALSE(IsPortraitHandPoint(39, 10));
    EXPECT_FALSE(IsPortraitHandPoint(45, 29));
    EXPECT_TRUE(IsTextRegionPoint(10, 170));
    EXPECT_FALSE(IsTextRegionPoint(10, 100));
    EXPECT_FALSE(IsTextRegionPoint(160, 190)) << "beyond the scrolling text's 153 columns";
}

TEST_F(Presentation, TextTapsAlternateTheTextBetweenFrontAndBack) {
    DisplayMode = kDisplayModePlay;
    PaintGameScreen();
    // The swap changes the depths of both text entries, so it holds whichever of them is shown.
    // Depth 0 puts them in front of the other regions and 18 behind them; entries 7 and 18 shift
    // by one to make room.
    SwapTextRegionOrder();
    EXPECT_EQ(ScreenLayout[16].depth, 0);
    EXPECT_EQ(ScreenLayout[17].depth, 0);
    EXPECT_EQ(ScreenLayout[7].depth, 8);
    EXPECT_EQ(ScreenLayout[18].depth, 18);
    // The list is read without another paint, so the swap itself must have sorted it again.
    EXPECT_EQ(Visible().back(), 16) << "the text is the front-most region";
    SwapTextRegionOrder();
    EXPECT_EQ(ScreenLayout[16].depth, 18);
    EXPECT_EQ(ScreenLayout[17].depth, 18);
    EXPECT_EQ(ScreenLayout[7].depth, 7);
    EXPECT_EQ(ScreenLayout[18].depth, 17);
    EXPECT_EQ(Visible().front(), 16);
}

TEST_F(Presentation, ChannelTablesAndDisplayColours) {
    // The levels are c * 255 / 7 rounded to the nearest: c = 2 gives 72.86 and so 73.
    const uint8_t levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    // Each table is indexed by the colour bits up to its own channel, three bits a channel: blue
    // from bit 0, green from bit 3, red from bit 6.
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(ColourChannels.red[c << 6], levels[c]);
        EXPECT_EQ(ColourChannels.green[c << 3], levels[c]);
        EXPECT_EQ(ColourChannels.blue[c], levels[c]);
        EXPECT_EQ(ColourChannels.red[(c << 6) | 0x3F], levels[c]) << "only its own bits count";
    }
    EXPECT_EQ(AtariColourToRGB555(0x777), 0x7FFF);
    EXPECT_EQ(AtariColourToRGB555(0x700), 0x7C00);
    EXPECT_EQ(AtariColourToRGB555(0x070), 0x03E0);
    EXPECT_EQ(AtariColourToRGB555(0x007), 0x001F);
    // Each channel has three bits in its own hex digit. 0xF888 sets only the fourth bit of those
    // digits and the unused top digit, so black is left.
    EXPECT_EQ(AtariColourToRGB555(0xF888), 0x0000) << "bits above each channel are ignored";
    // These are c * 31 / 7 with the fraction dropped, unlike the rounded levels above: c = 2 gives
    // 8.86 and so 8.
    const int steps[8] = {0, 4, 8, 13, 17, 22, 26, 31};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(AtariColourToRGB555(static_cast<uint16_t>(c)), steps[c]);
}

TEST_F(Presentation, RegionsTakeTheirOwnPalette) {
    uint16_t screenPalette[16] = {0, 0x700};
    SetScreenPalette(screenPalette);
    DisplayMode = kDisplayModePlay;
    SetPixel(0, 33, 1);    // VIEWPORT (second palette) at window (8, 29)
    SetPixel(233, 77, 1);  // ATTACK_CONTROLS (first palette) at window (102, 167)
    Present();
    EXPECT_EQ(window.pixels[29][8], 0x7C00) << "no game palettes: both are the screen palette";
    EXPECT_EQ(window.pixels[167][102], 0x7C00);

    const uint16_t mainPalette[16] = {0, 0x070};
    const uint16_t viewPalette[16] = {0, 0x007};
    std::memcpy(d.MainPalette, mainPalette, sizeof mainPalette);
    std::memcpy(d.ViewPalette, viewPalette, sizeof viewPalette);
    // From here a paint takes its colours from d.MainPalette and d.ViewPalette instead of the
    // screen palette, so the two pixels of colour 1 must come out different.
    d.CurrentPalette = 1;
    Present();
    EXPECT_EQ(window.pixels[29][8], 0x001F);
    EXPECT_EQ(window.pixels[167][102], 0x03E0);
    EXPECT_EQ(GetScreenPalette()[1], 0x070) << "the main palette becomes the screen palette";

    // A change of the second palette alone repaints only the regions that use it.
    d.ViewPalette[1] = 0x777;
    // The three regions that use the second palette are repainted, back-most first.
    // ATTACK_CONTROLS takes the first palette and so is not among them.
    Present();
    // MARCHING_ORDER is cut at the screen's right edge (45 columns); its squeezed image stops
    // at the last column that comes from converted pixels.
    EXPECT_EQ(window.blits,
              (std::vector<BlitRecord>{{195, 169, 44, 33}, {0, 169, 87, 43}, {8, 29, 224, 136}}));
    EXPECT_EQ(window.pixels[29][8], 0x7FFF);
}

TEST_F(Presentation, AnUnchangedFrameBlitsNothing) {
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModePlay;
    for (int x = 0; x < kScreenWidth; ++x)
        for (int y = 0; y < kScreenHeight; ++y) SetPixel(x, y, (x * 7 + y * 3) & 15);
    Present();
    // Stops the test here if nothing was sent, because front() on an empty vector is undefined.
    ASSERT_FALSE(window.events.empty());
    EXPECT_EQ(window.events.front(), 'f') << "a mode change fills black first";
    EXPECT_EQ(window.blits.size(), 15u);

    Present();
    EXPECT_TRUE(window.events.empty());

    // One changed pixel repaints its region only.
    SetPixel(270, 130, 5);
    Present();
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{182, 212, 28, 22}}));
    Present();
    EXPECT_TRUE(window.events.empty());

    // Draws the fifteen regions again although their pixels are the same, but without the black
    // fill, which belongs to a change of mode.
    RequestFullRepaint();
    Present();
    EXPECT_EQ(window.blits.size(), 15u);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), 'f'), 0);

    // Another mode blackens the window and draws its region.
    DisplayMode = kDisplayModeTitle;
    Present();
    EXPECT_EQ(window.events, (std::vector<char>{'f', 'b'}));
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{0, 0, 240, 200}}));
}

// A region counts as changed only by the pixels of its own columns, however its columns lie in
// the screen's 16-pixel groups; and a region shown again after the screen changed while it was
// hidden compares with what it showed, not with the last frame.
TEST_F(Presentation, ChangesAreSeenInTheRegionsColumnsOnly) {
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModePlay;
    for (int x = 0; x < kScreenWidth; ++x)
        for (int y = 0; y < kScreenHeight; ++y) SetPixel(x, y, (x * 7 + y * 3) & 15);
    Present();
    // Each row changes one pixel and names the blits that must follow. The first two rows lie in
    // the same 16-pixel group, columns 224 to 239, so a comparison by whole groups would wrongly
    // repaint for the first. Column 63 of the portrait still counts, because squeezing moves it to
    // window column 57.
    const struct {
        int x, y;
        std::vector<BlitRecord> blits;
    } cases[] = {
        {232, 40, {}},                    // the group of SPELL_CONTROLS' first column, left of it
        {233, 40, {{0, 169, 87, 43}}},    // SPELL_CONTROLS' first column
        {319, 74, {{0, 169, 87, 43}}},    // its last pixel
        {224, 100, {}},                   // right of VIEWPORT, left of ATTACK_CONTROLS
        {223, 168, {{8, 29, 224, 136}}},  // VIEWPORT's last pixel
        {10, 29, {}},                     // between the portraits and the view
        {63, 28, {{0, 0, 60, 29}}},       // PORTRAIT_A's last column (squeezed)
    };
    for (const auto& c : cases) {
        // Exclusive-or with 5 gives a colour that differs from the pattern's, whatever that was.
        // The change is left in place, so the second Present must already know it.
        SetPixel(c.x, c.y, ((c.x * 7 + c.y * 3) & 15) ^ 5);
        Present();
        EXPECT_EQ(window.blits, c.blits) << c.x << "," << c.y;
        Present();
        EXPECT_TRUE(window.blits.empty()) << c.x << "," << c.y;
    }

    // The text regions take turns: the scrolling text comes back after a change it missed.
    OverlappedText = 1;
    SetPixel(10, 180, 9);
    Present();
    ASSERT_FALSE(window.blits.empty());
    // Game row 169 is shown at window row 180 by the overlapped text, so its pieces start there.
    for (const BlitRecord& b : window.blits) EXPECT_EQ(b.y, 180);  // around the regions before it
    Present();
    EXPECT_TRUE(window.blits.empty());
    // The changed pixel (10, 180) was on the screen in the last frame, yet the scrolling text last
    // showed the older one. It must be drawn again; the pixel lands at window row 180 - 169 + 212
    // = 223.
    OverlappedText = 0;
    Present();
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{0, 212, 153, 30}}));
    Present();
    EXPECT_TRUE(window.blits.empty());
}

// The two ways of converting colours give the same picture.
TEST_F(Presentation, ShuffledAndLookedUpConversionsAgree) {
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModePlay;
    // A fixed seed gives the same noise in each run. The bytes come from bit 16 upwards because
    // the low bits of this kind of generator repeat after a short period.
    uint32_t seed = 99;
    for (uint8_t& b : screen) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    Present();
    std::vector<uint16_t> shuffled(&window.pixels[0][0],
                                   &window.pixels[0][0] + sizeof window.pixels / 2);
    AllowShuffleConversion(false);
    // Without the cleared window, shuffled pixels left from the first pass could hide a pixel that
    // the second failed to draw. The full repaint is needed too, since an unchanged screen blits
    // nothing.
    std::memset(window.pixels, 0, sizeof window.pixels);
    RequestFullRepaint();
    Present();
    // The switch is a global setting, so it is turned on again for the tests that follow.
    AllowShuffleConversion(true);
    std::vector<uint16_t> lookedUp(&window.pixels[0][0],
                                   &window.pixels[0][0] + sizeof window.pixels / 2);
    EXPECT_EQ(shuffled, lookedUp);
    // Agreement alone would also hold if both ways were wrong, so one pixel is decoded from the
    // planes by hand. Window (100, 100) shows game (92, 104): group 5, bit 3, which is mask 0x08
    // in the second byte of each plane word.
    int32_t gx, gy;
    MapWindowPointToGame(100, 100, &gx, &gy);
    int colour = 0;
    const uint8_t* group = screen.data() + gy * kScreenRowBytes + (gx / 16) * 8;
    const int bit = 15 - (gx & 15);
    for (int p = 0; p < 4; ++p)
        if (group[2 * p + (bit >= 8 ? 0 : 1)] & (1 << (bit & 7))) colour |= 1 << p;
    EXPECT_EQ(lookedUp[100 * kPresentationClientWidth + 100],
              AtariColourToRGB555(GetScreenPalette()[colour]));
}

TEST_F(Presentation, ConvertedPixelsLandAtTheirWindowPlaces) {
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModePlay;
    for (int x = 0; x < kScreenWidth; ++x)
        for (int y = 0; y < kScreenHeight; ++y) SetPixel(x, y, (x * 7 + y * 3) & 15);
    Present();
    const uint16_t* palette = GetScreenPalette();
    // Takes a window point and the game point it should show, and works out the colour from the
    // pattern. For game (233, 32) that is (1631 + 96) & 15 = 15.
    auto expect = [&](int wx, int wy, int gx, int gy) {
        EXPECT_EQ(window.pixels[wy][wx], AtariColourToRGB555(palette[(gx * 7 + gy * 3) & 15]))
            << wx << "," << wy;
    };
    expect(8, 29, 0, 33);  // VIEWPORT, aligned start
    expect(231, 164, 223, 168);
    expect(0, 169, 233, 32);  // SPELL_CONTROLS: starts at pixel 9 of a 16-pixel group
    expect(86, 211, 319, 74);
    expect(102, 167, 233, 77);   // ATTACK_CONTROLS
    expect(182, 212, 262, 124);  // MOVE_FORWARD
    expect(150, 241, 150, 198);  // SCROLLING_TEXT
    expect(195, 169, 275, 0);    // MARCHING_ORDER
}

TEST_F(Presentation, PortraitsAreSqueezedToSixtyColumns) {
    // Each column holds its own number, so the squeezed row tells where its columns came from.
    uint16_t row[64];
    for (int i = 0; i < 64; ++i) row[i] = static_cast<uint16_t>(i);
    SqueezePortraitColumns(row);
    for (int j = 0; j < 44; ++j) EXPECT_EQ(row[j], j);
    // Columns 44, 45, 51 and 52 are dropped, which takes 64 columns down to 60, and columns 58 and
    // 59 move behind 63.
    const uint16_t rest[16] = {46, 47, 48, 49, 50, 53, 54, 55, 56, 57, 60, 61, 62, 63, 58, 59};
    for (int j = 0; j < 16; ++j) EXPECT_EQ(row[44 + j], rest[j]) << "column " << 44 + j;
    EXPECT_EQ(SqueezedImageWidth(64), 60);
    // Of 45 columns, 0 to 43 are kept and 44 is dropped.
    EXPECT_EQ(SqueezedImageWidth(45), 44);
    EXPECT_EQ(SqueezedImageWidth(0), 0);

    // The four champion boxes fill the 240 columns exactly.
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModePlay;
    for (int x = 0; x < kScreenWidth; ++x) SetPixel(x, 5, x & 15);
    Present();
    for (int portrait = 0; portrait < 4; ++portrait)
        EXPECT_NE(std::find(window.blits.begin(), window.blits.end(),
                            BlitRecord{60 * portrait, 0, 60, 29}),
                  window.blits.end())
            << "portrait " << portrait;
    const uint16_t* palette = GetScreenPalette();
    // Window column 44 of the second box comes from its source column 46, so game column 69 + 46 =
    // 115 gives colour 3. The last column of the fourth box is its source column 59.
    EXPECT_EQ(window.pixels[5][60 + 44], AtariColourToRGB555(palette[(69 + 46) & 15]));
    EXPECT_EQ(window.pixels[5][180 + 59], AtariColourToRGB555(palette[(207 + 59) & 15]));
}

TEST_F(Presentation, OverlappedTextInFrontLeavesOnlySpellRowsAroundIt) {
    SetDistinctScreenPalette();
    OverlappedText = 1;
    DisplayMode = kDisplayModePlay;
    for (int x = 0; x < kScreenWidth; ++x)
        for (int y = 0; y < kScreenHeight; ++y) SetPixel(x, y, (x + y) & 15);
    // Swapped before the first paint, so the text at depth 0 covers window rows 180 to 209 from
    // the start.
    SwapTextRegionOrder();
    Present();
    // This pixel would appear at window row 50 - 32 + 169 = 187, under the text. SPELL_CONTROLS
    // still counts as changed, but only its free rows are sent: 169 to 179 above the text, and 210
    // and 211 below it.
    SetPixel(240, 50, ((240 + 50) & 15) ^ 1);  // inside SPELL_CONTROLS only
    Present();
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{0, 210, 87, 2}, {0, 169, 87, 11}}));
    const uint16_t* palette = GetScreenPalette();
    EXPECT_EQ(window.pixels[170][5], AtariColourToRGB555(palette[(238 + 33) & 15]));
    EXPECT_EQ(window.pixels[211][86], AtariColourToRGB555(palette[(319 + 74) & 15]));
}

TEST_F(Presentation, RegionsNeverReachOutsideTheScreen) {
    SetDistinctScreenPalette();
    DisplayMode = kDisplayModeTitle;
    // A region at the screen's last pixel with the largest size CEDISPLAY allows.
    ASSERT_TRUE(SetDisplayRegion("HCENTER_VFULL", {319, 199, 10, 20, 320, 200, 0, 0, 0, 1}));
    // The region starts at the screen's last pixel, so only 1 x 1 of its 320 x 200 has a source.
    // Neither the blit nor the mapping of taps may go beyond that.
    SetPixel(319, 199, 9);
    Present();
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{10, 20, 1, 1}}));
    EXPECT_EQ(window.pixels[20][10], AtariColourToRGB555(GetScreenPalette()[9]));
    int32_t gx, gy;
    MapWindowPointToGame(11, 20, &gx, &gy);
    EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(0, 200));

    // Far outside the window, nothing is copied.
    ASSERT_TRUE(SetDisplayRegion("HCENTER_VFULL", {0, 0, 4096, 4096, 320, 200, 0, 0, 0, 1}));
    RequestFullRepaint();
    Present();
    EXPECT_TRUE(window.blits.empty());
}

TEST_F(Presentation, FastPlayPresentsEverySixteenthTick) {
    // With a multiplier above 1 most ticks are skipped: time 17 is no multiple of 16 and paints
    // nothing, while 32 is and paints.
    VBLMultiplier = 4;
    DisplayMode = kDisplayModeTitle;
    d.Time = 17;
    Present();
    EXPECT_TRUE(window.events.empty());
    d.Time = 32;
    Present();
    EXPECT_EQ(window.events.front(), 'f');
}

// Stands for the overlay's data: one index per overlay pixel, and a table with 16 screen colours
// for each of 256 indices. It lives at namespace scope so that lambdas without captures can reach
// it.
struct OverlayFixture {
    uint8_t indices[kOverlayWidth * kOverlayHeight];
    uint16_t blend[16 * 256];
    bool changed;
    int builds;
};
OverlayFixture overlay;
ViewportOverlayView overlayView;

TEST_F(Presentation, TheOverlayBlendsOverTheViewInTheDungeonOnly) {
    SetDistinctScreenPalette();
    // Also clears the changed flag and the build count that an earlier test may have left.
    std::memset(&overlay, 0, sizeof overlay);
    // Each table value tells its own position, so a pixel on the window shows which colour and
    // index were blended.
    for (int i = 0; i < 16 * 256; ++i) overlay.blend[i] = static_cast<uint16_t>(0x4000 + i);
    // The index rows are stored bottom row first, so row 2 of the view is counted back from the
    // last row.
    overlay.indices[(kOverlayHeight - 1 - 2) * kOverlayWidth + 3] = 7;  // row 2, column 3
    overlayView = {overlay.indices, overlay.blend, &overlay.changed,
                   [](const uint16_t*) { ++overlay.builds; }};
    PresentationSources sources;
    sources.planarScreen = TestScreen;
    sources.viewportOverlay = [] { return static_cast<const ViewportOverlayView*>(&overlayView); };
    SetPresentationSources(sources);
    OverlayActive = true;
    SetPixel(3, 33 + 2, 5);
    DisplayMode = kDisplayModePlay;
    Present();
    // The table is entered at colour + 16 * index: 5 + 16 * 7 = 117.
    EXPECT_EQ(window.pixels[29 + 2][8 + 3], 0x4000 + 5 + 16 * 7);
    EXPECT_EQ(window.pixels[29][8], 0x4000) << "overlay index 0, colour 0";
    EXPECT_EQ(overlay.builds, 1);

    // The overlay's changed flag repaints the view and is cleared.
    overlay.changed = true;
    Present();
    EXPECT_EQ(window.blits, (std::vector<BlitRecord>{{8, 29, 224, 136}}));
    EXPECT_FALSE(overlay.changed);

    // Outside the dungeon view no overlay is laid over the region.
    DisplayMode = kDisplayModeDialogOverScreen;
    Present();
    EXPECT_EQ(window.pixels[29 + 2][8 + 3], AtariColourToRGB555(GetScreenPalette()[5]));
}

TEST_F(Presentation, BadDisplayRegionValuesChangeNothing) {
    ScreenRegion before[kRegionCount];
    std::memcpy(before, ScreenLayout, sizeof before);
    // The values are the source point, window point, width, height, copy mode, palette choice,
    // overlay switch and depth.
    const DisplayRegionValues good{0, 33, 8, 29, 224, 136, 0, 1, 1, 7};
    struct Case {
        const char* name;
        DisplayRegionValues values;
    };
    // The first three rows have good values under a name that may not be changed; each of the
    // others has one value just outside its range. Depth 18 is refused here, although the text
    // swap itself uses it, and 17 is accepted below.
    const Case bad[] = {
        {"END", good},
        {"NOWHERE", good},
        {"", good},
        {"VIEWPORT", {0, 33, 8, 29, 224, 136, 0, 1, 1, 18}},
        {"VIEWPORT", {320, 33, 8, 29, 224, 136, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 200, 8, 29, 224, 136, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 4097, 29, 224, 136, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 8, -1, 224, 136, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 8, 29, 321, 136, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 8, 29, 224, 201, 0, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 8, 29, 224, 136, 2, 1, 1, 7}},
        {"VIEWPORT", {0, 33, 8, 29, 224, 136, 0, 2, 1, 7}},
        {"VIEWPORT", {0, 33, 8, 29, 224, 136, 0, 1, -1, 7}},
    };
    for (const Case& c : bad) EXPECT_FALSE(SetDisplayRegion(c.name, c.values)) << c.name;
    EXPECT_FALSE(SetDisplayRegion(nullptr, good));
    // The whole table is compared, so a refused call may not leave even part of its values behind.
    EXPECT_EQ(std::memcmp(before, ScreenLayout, sizeof before), 0);

    // A good line changes the entry whose id it names: SLIDE_LEFT is entry 13.
    ASSERT_TRUE(SetDisplayRegion("slide_left", {1, 2, 3, 4, 5, 6, 1, 1, 1, 17}));
    const ScreenRegion& r = ScreenLayout[13];
    EXPECT_EQ(std::make_tuple(r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height),
              std::make_tuple(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(std::make_tuple(r.copyMode, r.paletteSelect, r.overlay, r.depth, r.id),
              std::make_tuple(1, 1, 1, 17, 14));
}

}  // namespace

namespace {

TEST_F(Presentation, DisplayRegionLinesOfConfigTxt) {
    ScreenRegion before[kRegionCount];
    std::memcpy(before, ScreenLayout, sizeof before);
    // Besides bad names and ranges, a line is refused when it has nine numbers instead of ten, or
    // when one, such as G, is not a number in hexadecimal either.
    const char* const refused[] = {
        "END 0 0 0 0 0 0 0 0 0 0",
        "NOWHERE 0 33 8 29 224 136 0 1 1 7",
        "VIEWPORT 0 33 8 29 224 136 0 1 1 18",
        "VIEWPORT 0 33 8 29 224 136 0 1 1",
        "VIEWPORT 0 33 8 29 224 136 0 1 1 G",
        "VIEWPORT 320 33 8 29 224 136 0 1 1 7",
        "",
    };
    for (const char* line : refused) {
        int cursor = 0;
        EXPECT_FALSE(ParseDisplayRegionLine(line, &cursor)) << line;
    }
    EXPECT_EQ(std::memcmp(before, ScreenLayout, sizeof before), 0);

    // A number without decimal digits reads as hexadecimal.
    int cursor = 0;
    // Leading spaces are skipped. E9 gives 233 and A gives 10, while 99 has decimal digits and
    // stays 99, not 153.
    ASSERT_TRUE(ParseDisplayRegionLine("  TURN_LEFT E9 7 99 212 29 22 0 0 0 A", &cursor));
    const ScreenRegion& r = ScreenLayout[10];
    EXPECT_EQ(std::make_tuple(r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height, r.depth),
              std::make_tuple(233, 7, 99, 212, 29, 22, 10));

    // The moved region is where taps land.
    DisplayMode = kDisplayModePlay;
    // Taps use the layout of the last paint, so the new region only takes effect for them after
    // this.
    PaintGameScreen();
    int32_t gx, gy;
    MapWindowPointToGame(99, 212, &gx, &gy);
    EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(233, 7));
}

}  // namespace

namespace {

TEST_F(Presentation, ThePlatformWindowShowsThePresentedRegions) {
    ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
    HeadlessReset();
    PlatformWindowSettings plan;
    plan.title = "presentation";
    plan.clientWidth = kPresentationClientWidth;
    plan.clientHeight = kPresentationClientHeight;
    ASSERT_TRUE(PlatformCreateWindow(plan));
    // Takes out the recorder that SetUp installed, and the presentation then draws into the
    // platform's window.
    SetPresentationOutput(nullptr);
    SetDistinctScreenPalette();
    for (int x = 0; x < kScreenWidth; ++x)
        for (int y = 0; y < kScreenHeight; ++y) SetPixel(x, y, (x * 5 + y) & 15);
    DisplayMode = kDisplayModePlay;
    PaintGameScreen();
    int width = 0, height = 0;
    const std::vector<uint16_t>& frame = PlatformFramePixels(&width, &height);
    // The width is also the row length of the frame, so a wrong one would spoil the indexing
    // below.
    ASSERT_EQ(width, kPresentationClientWidth);
    // The lowest regions of the play screen end at window row 256.
    ASSERT_GE(height, 257);
    const uint16_t* palette = GetScreenPalette();
    // Every window point of a region shows the game pixel that a tap there maps to.
    for (int wy = 0; wy < 257; wy += 3) {
        for (int wx = 0; wx < width; wx += 3) {
            int32_t gx, gy;
            MapWindowPointToGame(wx, wy, &gx, &gy);
            if (gy == 200) continue;
            // Squeezing moves columns within these regions, but the mapping of taps does not
            // follow it, so the pixel and the mapped point may differ there.
            const bool squeezed = wy < 29 || (wx >= 195 && wy >= 169 && wy < 202);
            if (squeezed) continue;  // the portraits and the marching order close up columns
            ASSERT_EQ(frame[wy * width + wx], AtariColourToRGB555(palette[(gx * 5 + gy) & 15]))
                << wx << "," << wy;
        }
    }
    PlatformDestroyWindow();
    PlatformStop();
}

}  // namespace

namespace {

TEST_F(Presentation, AViewLargerThanTheOverlayBlendsOnlyWhereTheOverlayIs) {
    SetDistinctScreenPalette();
    std::memset(&overlay, 0, sizeof overlay);
    for (int i = 0; i < 16 * 256; ++i) overlay.blend[i] = static_cast<uint16_t>(0x4000 + i);
    // The build callback may be null when the blend table is ready beforehand.
    overlayView = {overlay.indices, overlay.blend, &overlay.changed, nullptr};
    PresentationSources sources;
    sources.planarScreen = TestScreen;
    sources.viewportOverlay = [] { return static_cast<const ViewportOverlayView*>(&overlayView); };
    SetPresentationSources(sources);
    OverlayActive = true;
    // The whole screen with the overlay allowed: beyond the overlay's 224 x 136 indices the
    // plain palette is used and nothing past the overlay is read.
    ASSERT_TRUE(SetDisplayRegion("VIEWPORT", {0, 0, 0, 0, 320, 200, 0, 1, 1, 0}));  // in front
    // This region shows the screen unshifted, so game and window points are the same. Column 230
    // is right of the overlay's 224 columns, and row 150 is below its 136 rows.
    SetPixel(230, 10, 3);
    SetPixel(10, 150, 3);
    DisplayMode = kDisplayModePlay;
    Present();
    EXPECT_EQ(window.pixels[5][5], 0x4000) << "inside the overlay";
    EXPECT_EQ(window.pixels[10][230], AtariColourToRGB555(GetScreenPalette()[3]));
    EXPECT_EQ(window.pixels[150][10], AtariColourToRGB555(GetScreenPalette()[3]));
}

TEST_F(Presentation, AnUnknownCopyModeStopsTheProgramAndCopiesNothing) {
    ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
    HeadlessReset();
    ResetRoutineEngine();
    // Written straight into the table, because SetDisplayRegion refuses such a copy mode.
    ScreenLayout[1].copyMode = 2;  // no CEDISPLAY line can give this
    DisplayMode = kDisplayModeTitle;
    Present();
    EXPECT_TRUE(window.blits.empty());
    ASSERT_EQ(HeadlessBoxLog().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks how the
    // message begins.
    EXPECT_EQ(HeadlessBoxLog()[0].text.rfind("System Error  62453\n", 0), 0u);
    EXPECT_TRUE(ProgramStopping());
    ResetRoutineEngine();
    PlatformStop();
}

}  // namespace

namespace {

TEST_F(Presentation, EveryBuiltInRegionMapsItsCornersToItsSource) {
    struct Case {
        int mode;
        int overlapped;
        int wx, wy, gx, gy;
    };
    // Each row has a mode, the text switch, a window point and its game point. The regions are
    // mostly probed at their first and last pixels, which pins down both the offset and the size.
    // TURN_LEFT, for instance, runs from (153, 212) to (181, 233), giving 29 x 22. Rows that
    // expect (0, 200) lie outside all shown regions.
    const Case cases[] = {
        {kDisplayModeNone, 0, 0, 0, 0, 0},
        {kDisplayModeNone, 0, 239, 199, 239, 199},  // HFULL_VCENTER
        {kDisplayModeHallOfFame, 0, 10, 10, 10, 10},
        {kDisplayModeFrozen, 0, 10, 10, 10, 10},  //
        {kDisplayModeTitle, 0, 0, 0, 40, 0},
        {kDisplayModeTitle, 0, 239, 199, 279, 199},     // HCENTER_VFULL
        {kDisplayModeTimedPicture, 0, 0, 200, 0, 200},  // below it: no region
        {kDisplayModeEntrance, 0, 0, 0, 80, 0},
        {kDisplayModeEntrance, 0, 239, 199, 319, 199},  // PRISON_DOOR
        {kDisplayModePlay, 0, 0, 0, 0, 0},
        {kDisplayModePlay, 0, 179, 28, 197, 28},  // PORTRAIT_A, PORTRAIT_C
        {kDisplayModePlay, 0, 8, 29, 0, 33},
        {kDisplayModePlay, 0, 231, 164, 223, 168},  // VIEWPORT
        {kDisplayModePlay, 0, 0, 169, 233, 32},
        {kDisplayModePlay, 0, 86, 211, 319, 74},  // SPELL_CONTROLS
        {kDisplayModePlay, 0, 102, 166, 0, 200},
        {kDisplayModePlay, 0, 188, 211, 319, 121},  // ATTACK_CONTROLS
        {kDisplayModePlay, 0, 153, 212, 233, 124},
        {kDisplayModePlay, 0, 181, 233, 261, 145},  // TURN_LEFT
        {kDisplayModePlay, 0, 153, 234, 233, 146},
        {kDisplayModePlay, 0, 181, 256, 261, 168},  // SLIDE_LEFT
        {kDisplayModePlay, 0, 182, 234, 262, 146},
        {kDisplayModePlay, 0, 209, 256, 289, 168},  // MOVE_BACKWARD
        {kDisplayModePlay, 0, 0, 212, 0, 169},
        {kDisplayModePlay, 0, 152, 241, 152, 198},  // SCROLLING_TEXT
        {kDisplayModePlay, 0, 195, 169, 275, 0},
        {kDisplayModePlay, 0, 239, 201, 319, 32},  // MARCHING_ORDER
        {kDisplayModePlay, 1, 87, 180, 87, 169},
        {kDisplayModePlay, 1, 239, 209, 239, 198},  // OVERLAPPEDTEXT
        {kDisplayModePlay, 1, 0, 180, 233,
         43},  // SPELL_CONTROLS lies in front of the overlapped text
        {kDisplayModePlay, 0, 87, 190, 0,
         200},  // between SPELL_CONTROLS and ATTACK_CONTROLS: no region
        {kDisplayModeInventory, 0, 190, 220, 270, 132},
        {kDisplayModeSleep, 0, 190, 220, 270, 132},
        {kDisplayModeDialogOverScreen, 0, 190, 220, 270, 132},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that no visible list or mapping from the row before can supply
        // the answer.
        ResetPresentation();
        DisplayMode = c.mode;
        OverlappedText = c.overlapped;
        PaintGameScreen();
        int32_t gx = -1, gy = -1;
        MapWindowPointToGame(c.wx, c.wy, &gx, &gy);
        EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(c.gx, c.gy))
            << "mode " << c.mode << " at " << c.wx << "," << c.wy;
    }
}

}  // namespace

namespace {

// What the window showed at the viewport's first pixel at each wait of a fade.
std::vector<uint16_t> shownAtWaits;
// Takes the place of the routine that waits for a tick: it notes the pixel and returns at once, so
// a fade runs through without a timer. ReturnFromRoutine is needed to hand control back to the
// fade.
void RecordShownAtWait(const FrameWord*) {
    shownAtWaits.push_back(window.pixels[29][8]);
    ReturnFromRoutine();
}

// The fades, SetPalette and the presentation share one current palette.
class PresentedFade : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ResetPresentation();
        ResetPaletteFade();
        std::fill(screen.begin(), screen.end(), 0);
        std::memset(window.pixels, 0, sizeof window.pixels);
        SetPresentationOutput(&kRecorder);
        PresentationSources sources;
        sources.planarScreen = TestScreen;
        SetPresentationSources(sources);
        d.CurrentPalette = 0;
        VBLMultiplier = 1;
        DisplayMode = kDisplayModePlay;
        shownAtWaits.clear();
        // The recorder is bound after the render routines, so that its binding of the wait is the
        // one that counts.
        BindRenderRoutines();
        BindRoutine(kWaitOneVBLRoutine, RecordShownAtWait);
    }
    void TearDown() override {
        SetPresentationOutput(nullptr);
        SetPresentationSources(PresentationSources{});
        ResetPresentation();
        ResetPaletteFade();
        RuntimeTest::TearDown();
    }
    // Runs a fade to its end before returning, which lets callers pass a local array: the routine
    // only gets the pointer. At most 100 drains are made, and a fade that is still on the stack
    // then fails the assert.
    static void Fade(const uint16_t* target) {
        CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(target));
        for (int i = 0; i < 100 && RoutineStackDepth() > 0; ++i) DrainWorkItems();
        ASSERT_EQ(RoutineStackDepth(), 0);
    }
};

TEST_F(PresentedFade, AFadeStartsFromThePaletteOnScreenAndShowsEachStep) {
    SetPixel(0, 33, 1);  // the viewport's first pixel, colour 1
    // An earlier fade leaves the palette at one set of colours; SetPalette then shows black.
    uint16_t grey[16];
    std::fill(grey, grey + 16, static_cast<uint16_t>(0x444));
    Fade(grey);
    // SetPalette takes bytes: 32 of them make 16 colours of two bytes each.
    const uint8_t black[32] = {};
    SetPalette(black);
    PaintGameScreen();
    EXPECT_EQ(window.pixels[29][8], AtariColourToRGB555(0x000));
    // The fade to white starts from black: each wait after the first shows one more step.
    shownAtWaits.clear();
    uint16_t white[16];
    std::fill(white, white + 16, static_cast<uint16_t>(0x777));
    Fade(white);
    ASSERT_EQ(shownAtWaits.size(), 8u);
    // Wait k shows step k - 1: wait 1 is still black and wait 7 shows 0x666. The last step, 0x777,
    // has no wait of its own and only appears with the paint below.
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(shownAtWaits[k], AtariColourToRGB555(static_cast<uint16_t>(0x111 * (k - 1))))
            << "wait " << k;
    PaintGameScreen();
    EXPECT_EQ(window.pixels[29][8], AtariColourToRGB555(0x777));
    // The main palette that the presentation shows is where the next fade starts.
    std::fill(d.MainPalette, d.MainPalette + 16, static_cast<uint16_t>(0x700));
    // The watched pixel is in the viewport, which uses the second palette, so both palettes get
    // the same red.
    std::fill(d.ViewPalette, d.ViewPalette + 16, static_cast<uint16_t>(0x700));
    d.CurrentPalette = 1;
    PaintGameScreen();
    // The paint has made the main palette the screen palette. Left at 1, the switch would keep
    // showing the game palettes instead of the steps of the fade.
    d.CurrentPalette = 0;
    shownAtWaits.clear();
    Fade(white);
    EXPECT_EQ(shownAtWaits[1], AtariColourToRGB555(0x700));
    // Red is already at 7 and stays there, while green and blue go up by one at each step.
    EXPECT_EQ(shownAtWaits[2], AtariColourToRGB555(0x711));
}

}  // namespace
