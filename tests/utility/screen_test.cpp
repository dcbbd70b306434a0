// The utility's screen and champion menu: the formatter, the font, the frames, the flash, the
// class titles and statistics, and name editing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/planar.h"
#include "runtime/routines.h"
#include "tests/utility/utility_fixture.h"
#include "utility/champion_menu.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

namespace {

class UtilityScreenTest : public UtilityFileTest {
  protected:
    void SetUp() override {
        UtilityFileTest::SetUp();
        screen.assign(32000, 0);
        Utility.screen = screen.data();
        std::memset(images, 0, sizeof images);
        Utility.images = images;
    }
    int Pixel(int x, int y) const { return GetPlanarPixel(screen.data(), 160, x, y); }
    void Name(const char* name) {
        std::memset(ImageChampion(&images[0], 0), 0, 8);
        std::strcpy(reinterpret_cast<char*>(ImageChampion(&images[0], 0)), name);
        Utility.championCount = 1;
        Utility.currentChampion = 0;
    }
    std::string NameNow() const {
        return std::string(reinterpret_cast<const char*>(ImageChampion(&images[0], 0)));
    }
    std::vector<uint8_t> screen;
    SaveImage images[2];
};

TEST_F(UtilityScreenTest, FormatStringWritesShortsLongsAndStrings) {
    char out[64];
    EXPECT_EQ(
        FormatString(out, sizeof out, "%s %d", reinterpret_cast<intptr_t>("HEALTH     "), 65535),
        14);
    EXPECT_STREQ(out, "HEALTH      -1");
    FormatString(out, sizeof out, "%s %ud", reinterpret_cast<intptr_t>("HEALTH     "), 65535);
    EXPECT_STREQ(out, "HEALTH      65535");
    FormatString(out, sizeof out, "%ld", -5);
    EXPECT_STREQ(out, "-5");
    FormatString(out, sizeof out, "#0x%x", 0x9a8);
    EXPECT_STREQ(out, "#0x9A8");
    FormatString(out, 4, "%ud", 123456);  // 123456 & 0xFFFF = 57920, cut to the room
    EXPECT_STREQ(out, "579");
}

TEST_F(UtilityScreenTest, TextCellsSpanGroupsAndOutsideCharactersAreBlank) {
    // 'I' at x 12: its five pixels are 12-16, the fifth in the next group; write mode 12 gives
    // the background colour 12, colour mode 15 the glyph.
    DrawUtilityText(12, 10, 15, 12, "I-");
    EXPECT_EQ(Pixel(13, 6), 15);  // the top bar of the I
    EXPECT_EQ(Pixel(12, 7), 12);
    EXPECT_EQ(Pixel(16, 6), 12);
    EXPECT_EQ(Pixel(17, 6), 0);   // the sixth pixel is never written
    EXPECT_EQ(Pixel(19, 8), 15);  // the '-' starts at x 18
    // A character outside the font is a blank cell in the background colour.
    DrawUtilityText(100, 50, 15, 0, "\x7f");
    for (int x = 100; x < 105; ++x)
        for (int y = 46; y < 52; ++y) EXPECT_EQ(Pixel(x, y), 0);
    DrawUtilityText(100, 50, 15, 1, "\x7f");
    EXPECT_EQ(Pixel(102, 48), 1);
}

TEST_F(UtilityScreenTest, FramesGrowOutwardOrInwardAndAFlashTwiceRestores) {
    DrawFramedRectangle({20, 29, 20, 29}, 2, 5, 7);
    EXPECT_EQ(Pixel(18, 18), 5);
    EXPECT_EQ(Pixel(20, 20), 7);
    EXPECT_EQ(Pixel(31, 31), 5);
    DrawFramedRectangle({40, 49, 20, 29}, -2, 5, 7);
    EXPECT_EQ(Pixel(40, 20), 5);
    EXPECT_EQ(Pixel(42, 22), 7);
    EXPECT_EQ(Pixel(39, 20), 0);

    const std::vector<uint8_t> before = screen;
    Rect16 r{19, 50, 19, 30};
    const FrameWord args[1] = {reinterpret_cast<FrameWord>(&r)};
    FlashRectangle(args);  // the first step inverts and starts a VBL wait
    EXPECT_EQ(Pixel(20, 20), 15 - 7);
    EXPECT_EQ(Pixel(18, 18), 5);  // outside the rectangle: untouched
    ResetRoutineEngine();
    Utility.flashState = 0;
    FlashRectangle(args);
    EXPECT_EQ(screen, before);
    // A one-pixel-wide rectangle flashes too.
    Rect16 bar{70, 70, 5, 6};
    const FrameWord barArgs[1] = {reinterpret_cast<FrameWord>(&bar)};
    Utility.flashState = 0;
    FlashRectangle(barArgs);
    EXPECT_EQ(Pixel(70, 5), 15);
    EXPECT_EQ(Pixel(71, 5), 0);
    ResetRoutineEngine();
}

TEST_F(UtilityScreenTest, ClassTitlesCountHalvingsOfExperience) {
    struct Case {
        uint32_t experience;
        int title;
    };
    const Case cases[] = {{499, -1}, {500, 0},  {999, 0},         {1000, 1},
                          {1999, 1}, {2000, 2}, {500u << 14, 14}, {(500u << 14) - 1, 13}};
    for (const Case& c : cases) EXPECT_EQ(ClassTitleIndex(c.experience), c.title) << c.experience;
    EXPECT_STREQ(ClassTitles[14], "ARCHMASTER ");
}

TEST_F(UtilityScreenTest, StaminaShowsATenth) {
    // The statistics line of a maximum stamina of 1234 reads "STAMINA     123".
    DrawStatisticLine("STAMINA    ", 1234 / 10, 161);
    char expected[40];
    FormatString(expected, sizeof expected, "%s %d", reinterpret_cast<intptr_t>("STAMINA    "),
                 123);
    std::vector<uint8_t> drawn = screen;
    std::fill(screen.begin(), screen.end(), 0);
    DrawUtilityText(17, 161, 13, 0, expected);
    EXPECT_EQ(drawn, screen);
}

TEST_F(UtilityScreenTest, NameEditingInsertsUpperCaseAndBackspaceRemovesBeforeTheCursor) {
    Name("AB");
    Utility.cursorPosition = 2;
    EditChampionName('b');
    EXPECT_EQ(NameNow(), "ABB");
    EXPECT_EQ(Utility.cursorPosition, 3);
    EditChampionName('3');  // not a letter
    EditChampionName(' ');
    EXPECT_EQ(NameNow(), "ABB ");

    Name("TOM");
    Utility.cursorPosition = 1;
    EditChampionName(8);
    EXPECT_EQ(NameNow(), "OM");
    EXPECT_EQ(Utility.cursorPosition, 0);
    EditChampionName(8);  // at position 0: nothing
    EXPECT_EQ(NameNow(), "OM");

    Name("SEVENCH");
    Utility.cursorPosition = 3;
    EditChampionName('x');
    EXPECT_EQ(NameNow(), "SEVENCH");
    EXPECT_EQ(ImageChampion(&images[0], 0)[7], 0);
}

TEST_F(UtilityScreenTest, KeysReachTheNameEditorOnlyWhileTheMenuWaitsWithoutADialog) {
    Name("AB");
    Utility.menuRunning = true;
    EXPECT_TRUE(ChampionMenuTakesKeys());
    const FrameWord args[4] = {reinterpret_cast<FrameWord>("\nTEXT"), 15, 0, 0};
    ShowUtilityDialog(args);  // a dialog without buttons stays on the screen
    EXPECT_FALSE(ChampionMenuTakesKeys());
    CloseUtilityDialog();
    EXPECT_TRUE(ChampionMenuTakesKeys());
    Utility.menuRunning = false;
    EXPECT_FALSE(ChampionMenuTakesKeys());
    ResetRoutineEngine();
}

// The selected swatch is framed around its colour, the swatch itself left whole; the frame
// goes back to colour 0 when another swatch is selected.
TEST_F(UtilityScreenTest, SelectedSwatchIsFramedAroundItsColour) {
    Utility.selectedSwatch = -1;
    SelectPaletteEntry(3);  // swatch 3: 286-303, 67-73, colour 2
    EXPECT_EQ(Pixel(286, 67), 2);
    EXPECT_EQ(Pixel(303, 73), 2);
    EXPECT_EQ(Pixel(285, 70), 15);
    EXPECT_EQ(Pixel(304, 70), 15);
    EXPECT_EQ(Pixel(290, 66), 15);
    EXPECT_EQ(Pixel(290, 74), 15);
    SelectPaletteEntry(4);  // swatch 4: 286-303, 75-81, colour 13
    EXPECT_EQ(Pixel(285, 70), 0);
    EXPECT_EQ(Pixel(290, 66), 0);
    EXPECT_EQ(Pixel(286, 67), 2);
    EXPECT_EQ(Pixel(286, 75), 13);
    EXPECT_EQ(Pixel(285, 78), 15);
    EXPECT_EQ(Pixel(290, 74), 15);  // the row between the swatches frames the selected one
}

}  // namespace
