// The hint screen: word wrap, the ink, the display lists, frames and fades.
#include "hint/hint_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hint/hint.h"
#include "render/palette.h"
#include "runtime/routines.h"
#include "tests/hint/hint_fixture.h"

namespace {

struct Line {
    int32_t x, y;
    std::string text;
};

// The captureless lambda converts to a plain function pointer, so the vector has to travel through
// the context argument. The writable buffer dies on return; the lines outlive it because the
// callback copies the given length of characters into strings.
std::vector<Line> LayOut(const char* text, Rect16 box, uint16_t flags) {
    std::vector<char> buffer(text, text + std::strlen(text) + 1);
    HintTextObject object = {kHintTextKind, buffer.data(), box, flags, {0, 0}};
    std::vector<Line> lines;
    LayOutHintText(
        object,
        [](void* context, int32_t x, int32_t y, const char* t, int32_t length) {
            static_cast<std::vector<Line>*>(context)->push_back({x, y, std::string(t, length)});
        },
        &lines);
    return lines;
}

using HintScreenTest = HintReaderTest;

TEST_F(HintScreenTest, WordWrapBreaksAtSlashesBlanksAndLongWords) {
    // Boxes are written left, right, top, bottom. The slash ends a line and belongs to neither
    // piece; with the top at 0 the baselines fall at 11 and 22.
    std::vector<Line> lines = LayOut("AB/CD", {0, 100, 0, 199}, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "AB");
    EXPECT_EQ(lines[1].text, "CD");
    EXPECT_EQ(lines[0].y, 11);
    EXPECT_EQ(lines[1].y, 22);

    lines = LayOut(std::string(40, 'W').c_str(), {0, 200, 0, 199}, 0);
    // A word wider than the box is cut where the width runs out, and no letter is lost: 21 + 19 =
    // 40.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 21u);
    EXPECT_EQ(lines[1].text.size(), 19u);

    lines = LayOut("ABCDE", {31, 291, 0, 199}, kHintTextCentred);
    ASSERT_EQ(lines.size(), 1u);
    // The box is 291 - 31 = 260 wide, and 107 is the margin that centres five letters in it. x is
    // a screen position, so the left edge of the box is added.
    EXPECT_EQ(lines[0].x, 31 + 107);

    lines = LayOut("ONE TWO THREE FOUR", {0, 80, 0, 199}, 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ONE TWO");
    EXPECT_EQ(lines[1].text, "THREE");
    EXPECT_EQ(lines[2].text, "FOUR");
}

TEST_F(HintScreenTest, ATextLongerThanItsBoxIsLaidOutButNotDrawnBelowIt) {
    std::vector<char> text(200, 'A');
    for (int i = 5; i < 200; i += 6) text[i] = '/';
    text.back() = 0;
    HintTextObject object = {kHintTextKind, text.data(), {0, 100, 0, 30}, 0, {0, 0}};
    int drawn = 0;
    const int lines = LayOutHintText(
        object, [](void* c, int32_t, int32_t, const char*, int32_t) { ++*static_cast<int*>(c); },
        &drawn);
    EXPECT_EQ(lines, 34);
    EXPECT_EQ(drawn, 2);  // baselines 11 and 22; 33 is below y2
    // A box too narrow for one character still makes progress, one character a line.
    EXPECT_EQ(LayOut("XYZ", {0, 5, 0, 199}, 0).size(), 3u);
}

TEST_F(HintScreenTest, InkWithTheCurrentInkLeavesTheFontAndInkRecolours) {
    std::vector<uint8_t> font(kHintFontBytes, 0);
    for (int x = 0; x < 8; ++x) SetPlanarPixel(font.data(), kHintFontByteWidth, x, 1, 10);
    // The font block is a global pointer and here it points into a local vector, so it must be
    // cleared before the vector is destroyed.
    HintFontBlock() = font.data();
    ResetHintInk();
    SetHintInk(0, 10, 15);
    EXPECT_EQ(GetPlanarPixel(font.data(), kHintFontByteWidth, 3, 1), 15);
    // The whole font is compared, not one pixel: its pixels already hold 15, so asking for 15
    // again must change no byte.
    const std::vector<uint8_t> before = font;
    SetHintInk(0, 15);
    EXPECT_EQ(font, before);
    SetHintInk(0, 4);
    EXPECT_EQ(GetPlanarPixel(font.data(), kHintFontByteWidth, 3, 1), 4);
    EXPECT_EQ(HintCurrentInk(), 4);
    HintFontBlock() = nullptr;
}

TEST_F(HintScreenTest, DisplayListsTakeFromEitherEndOnly) {
    AppendToList(9, 1);
    AppendToList(9, 2);
    AppendToList(9, 3);
    EXPECT_EQ(ListCount(9), 3);
    EXPECT_EQ(ListNodeAt(9, 2), 2);
    // The second argument is a position counted from 1, not a value. Taking position 3 and then
    // position 1 leaves just the node 2.
    EXPECT_EQ(RemoveFromList(9, 3), 3);
    EXPECT_EQ(RemoveFromList(9, 1), 1);
    EXPECT_EQ(ListCount(9), 1);
    EXPECT_FALSE(ProgramStopping());
    AppendToList(9, 4);
    AppendToList(9, 5);
    // The list is now 2, 4, 5, so position 2 is the node 4. Refusing it answers 0 and also stops
    // the program.
    EXPECT_EQ(RemoveFromList(9, 2), 0);  // the middle of three
    EXPECT_TRUE(ProgramStopping());
    ClearDisplayLists();
}

TEST_F(HintScreenTest, FindDisplayRecordSearchesFromTheLast) {
    Rect16 r = {1, 2, 3, 4};
    AddDisplayRecord(19, kDisplayRectangle, reinterpret_cast<intptr_t>(&r), 0);
    AddDisplayRecord(19, kDisplayCallerText, 0, kDisplayPlain);
    AddDisplayRecord(19, kDisplayRectangle, reinterpret_cast<intptr_t>(&r), 0);
    // The last argument counts matches from the end, starting at 0. The rectangles are at
    // positions 1 and 3, so 1 means the earlier one and 2 finds nothing.
    DisplayRecord* found = FindDisplayRecord(19, kDisplayRectangle, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->position, 1);
    // A kind of -1 matches whatever record is last.
    EXPECT_EQ(FindDisplayRecord(19, -1, 0)->position, 3);
    EXPECT_EQ(FindDisplayRecord(19, kDisplayRectangle, 2), nullptr);
    ClearDisplayLists();
    EXPECT_EQ(ListCount(19), 0);
}

TEST_F(HintScreenTest, FramesLieOutsideTheRectangleAndFadesStepEachChannel) {
    ASSERT_TRUE(SetUpHintScreens());
    uint8_t* target = HintDrawingTarget();
    std::memset(target, 0, kHintScreenBytes);
    FrameHintRect1({20, 30, 40, 50}, 7, 0x8000);
    // The frame runs from 19 to 31 across and from 39 to 51 down, one pixel outside the rectangle,
    // so the rectangle's own corner at 20, 40 is still 0.
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 19, 39), 7);
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 31, 51), 7);
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 25, 45), 0);  // not filled
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 20, 40), 0);
    FrameHintRect({20, 30, 40, 50}, -2, 3, 5);  // filled inside, frame on the shrunk edge
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 25, 45), 5);
    EXPECT_EQ(GetPlanarPixel(target, kHintScreenByteWidth, 20, 40), 3);
    FreeHintScreens();

    BindHintRoutines();
    uint16_t source[16] = {};
    uint16_t wanted[16];
    for (int i = 0; i < 16; ++i) wanted[i] = static_cast<uint16_t>(i < 8 ? 0x777 : 0x123);
    const FrameWord args[5] = {reinterpret_cast<FrameWord>(wanted),
                               reinterpret_cast<FrameWord>(source), 0x101, 0, 2};
    StartRoutine(kFadeHintPaletteRoutine);
    FadeHintPalette(args);                     // delay 0: every step at once
    // The step 0x101 adds 1 to red and 1 to blue, and two steps are asked for. Entry 9 wants
    // 0x123: red reaches 1 after one step and stays there, while blue gets to 2 of 3.
    EXPECT_EQ(CurrentAtariPalette[0], 0x202);  // red and blue two steps, green left alone
    EXPECT_EQ(CurrentAtariPalette[9], 0x102);
}

}  // namespace
