/*
 * Checks the message text at the bottom of the screen by printing into a real screen bitmap and
 * reading the pixels back. The tests share global state: the cursor, the message counter, the list
 * of pending pieces, the rows' expiry times and ids, and the scroll step. Text that has a row is
 * painted at once; text that needs a scroll waits as a piece until vertical blanks end the scroll
 * and ServiceMessageArea paints it. Other tests drain the queue of lines to print, or paint at the
 * screen's edges. The last one starts the area from a graphics file.
 */
#include "game/message_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/main_step.h"
#include "host/shell.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/game/game_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

// Expiry times are absolute, so they are checked as offsets from this value: a message printed now
// expires at 1070.
constexpr uint32_t kStart = 1000;

// Lends the global state its own font and scroll buffer and empties the area before and after a
// test, because pending pieces and queued lines would otherwise leak into the next one.
class MessageAreaTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        // A font whose every glyph is a solid 5 x 6 block: a painted character shows as ink
        // in the first five pixels of its cell; the blank stays blank.
        std::memset(font, 0x1F, sizeof font);
        // The font is stored by glyph line, 128 characters to a line, so the six bytes of the
        // blank lie 128 apart.
        for (int r = 0; r < 6; ++r) font[128 * r + ' '] = 0;
        // Filled with ink, so a scroll that brought up an unprepared buffer would show in the
        // bottom row.
        std::memset(scrollBuffer, 0xEE, sizeof scrollBuffer);
        d.MessageFont = font;
        d.MessageScrollBuffer = scrollBuffer;
        d.ScreenBuffer = GetScreenBitmap();
        std::memset(GetScreenBitmap(), 0, kScreenBytes);
        // An expiry of -1 marks a row with nothing to expire, and a scroll step of -1 means that
        // no scroll is running.
        for (int32_t& expiry : d.MessageRowExpiry) expiry = -1;
        d.MessageScrollStep = -1;
        d.MessageScrollAll = 0;
        d.Time = kStart;
        d.PartySleeping = 0;
        d.VBLsPerTick = 100;
        OverlappedText = 0;
        ResetMessageArea();
        while (PrintLineNode* node = TakePrintLineNode(&GlobalPrintLineQueue)) FreeMemory(node);
    }
    void TearDown() override {
        ResetMessageArea();
        while (PrintLineNode* node = TakePrintLineNode(&GlobalPrintLineQueue)) FreeMemory(node);
        // The font and the buffer are members of the fixture and die with it, so the global
        // pointers must not outlive the test.
        d.MessageFont = nullptr;
        d.MessageScrollBuffer = nullptr;
        OverlappedText = 0;
        GameCoreTest::TearDown();
    }

    // Whether the character cell (column, row) shows ink of the colour.
    static bool Painted(int column, int row, int colour = 9) {
        // One pixel stands for the whole cell: with the block font the leftmost pixel on the
        // baseline is inked for any character but the blank. Cells are 6 pixels wide and rows 7
        // lines high.
        return GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 6 * column,
                              kMessageBaseline + 7 * row) == colour;
    }
    // The columns of a row that show ink.
    static std::string InkedColumns(int row) {
        std::string columns;
        // Trailing dots are cut off afterwards, so an empty row gives "" and a two-letter word at
        // column 2 gives "..##".
        for (int c = 0; c <= kMessageLastColumn; ++c) columns += Painted(c, row) ? '#' : '.';
        while (!columns.empty() && columns.back() == '.') columns.pop_back();
        return columns;
    }
    static int InkInLines(int firstLine, int lastLine) {
        int ink = 0;
        for (int y = firstLine; y <= lastLine; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                ink += GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y) != 0;
        return ink;
    }
    // Walks the list without taking anything off it. A request to scroll counts as a piece, just
    // like a word.
    static int PendingPieces() {
        int n = 0;
        for (MessagePiece* p = GameMessageArea.head; p != nullptr; p = p->next) ++n;
        return n;
    }
    // Empties the queue as it reads and frees the nodes, which belong to whoever takes them. A
    // second call gives nothing until more lines are queued.
    static std::vector<std::string> QueuedLines() {
        std::vector<std::string> lines;
        while (PrintLineNode* node = TakePrintLineNode(&GlobalPrintLineQueue)) {
            lines.emplace_back(node->text);
            FreeMemory(node);
        }
        return lines;
    }
    // Expects a scroll that stands at step 0; seven vertical blanks bring it back to -1. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    static void RunScroll() {
        for (int i = 0; i < 7; ++i) DoVerticalBlank();
        ASSERT_EQ(d.MessageScrollStep, -1);
        ASSERT_EQ(d.MessageScrollAll, 0);
    }

    uint8_t font[kFontBytes];
    uint8_t scrollBuffer[kMessageScrollBufferBytes];
};

// The 25 letters fill row 0 exactly, so the blank after them is dropped. BB would end past the
// row, so it moves to row 1, takes columns 2 and 3 and leaves the cursor at 4.
TEST_F(MessageAreaTest, FullRowDropsTheBlankAndTheNextWordWrapsToColumnTwo) {
    const std::string text = "\n" + std::string(25, 'A') + " BB";
    PrintMessageText(9, text.c_str());
    EXPECT_EQ(InkedColumns(0), std::string(25, '#'));
    EXPECT_EQ(InkedColumns(1), "..##");
    EXPECT_EQ(MessageColumn, 4);
    EXPECT_EQ(MessageRow, 1);
    // Ids belong to messages, not rows: the wrapped row carries the id of the message that began
    // on row 0.
    EXPECT_EQ(GameMessageArea.RowMessageId[1], 1);

    // The overlapped text's rows hold 40 characters: the blank is kept, nothing wraps.
    ResetMessageArea();
    std::memset(GetScreenBitmap(), 0, kScreenBytes);
    OverlappedText = 1;
    // The text needs 25 + 1 + 2 = 28 columns, which fits in 40.
    PrintMessageText(9, text.c_str());
    EXPECT_EQ(InkedColumns(0), std::string(25, '#') + ".##");
    EXPECT_EQ(InkedColumns(1), "");
}

// In the corner the first line feed is swallowed and AB lands on row 0. From there the two feeds
// of the second message step to row 1 and then to row 2, so row 1 stays empty.
TEST_F(MessageAreaTest, LineFeedsMoveOnOnlyAwayFromTheTopLeftCorner) {
    PrintMessageText(9, "\nAB");
    PrintMessageText(9, "\n\nCD");
    EXPECT_EQ(InkedColumns(0), "##");
    EXPECT_EQ(InkedColumns(1), "");
    EXPECT_EQ(InkedColumns(2), "##");
    EXPECT_EQ(MessageCounter, 2);
    EXPECT_EQ(d.MessageRowExpiry[0], static_cast<int32_t>(kStart + 70));
}

TEST_F(MessageAreaTest, FifthOneLineMessageScrollsAtOnceAndLandsOnTheBottomRow) {
    for (int i = 0; i < 4; ++i) {
        d.Time = kStart + i;
        PrintMessageText(9, "\nLINE");
    }
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(InkedColumns(r), "####") << r;
        EXPECT_EQ(d.MessageRowExpiry[r], static_cast<int32_t>(kStart + 70 + r));
    }
    PrintMessageText(9, "\nFIFTH");
    // A newer message than row 0's: the rows start to scroll up at once.
    EXPECT_EQ(d.MessageScrollStep, 0);
    EXPECT_EQ(d.MessageScrollAll, 1);
    // The tables move up before the pixels do. Row 0 already has the second message's expiry 1071
    // and id 2, while the bottom row has id 5 but no expiry until its text is painted.
    EXPECT_EQ(d.MessageRowExpiry[0], static_cast<int32_t>(kStart + 71));
    EXPECT_EQ(d.MessageRowExpiry[2], static_cast<int32_t>(kStart + 73));
    EXPECT_EQ(d.MessageRowExpiry[3], -1);
    EXPECT_EQ(GameMessageArea.RowMessageId[0], 2);
    EXPECT_EQ(GameMessageArea.RowMessageId[3], 5);
    EXPECT_EQ(PendingPieces(), 1);  // the text waits for the scroll

    // Nothing is painted while the rows move.
    ServiceMessageArea();
    EXPECT_EQ(PendingPieces(), 1);
    RunScroll();
    EXPECT_EQ(InkedColumns(3), "");  // the blank buffer rose into the bottom row
    EXPECT_EQ(InkedColumns(2), "####");
    ServiceMessageArea();
    EXPECT_EQ(PendingPieces(), 0);
    EXPECT_EQ(InkedColumns(3), "#####");
    // The time is still 1003, so the row's own 1003 + 70 gives the same 1073.
    EXPECT_EQ(d.MessageRowExpiry[3], static_cast<int32_t>(kStart + 73));  // not below row 2's
}

// Two words of 20 letters don't fit on one row, so the first four words fill the area. The fifth
// would push out row 0, which belongs to the same message, so the scroll is put off until that row
// has had its full time.
TEST_F(MessageAreaTest, MessageLongerThanTheAreaWaitsForItsTopRowToExpire) {
    const std::string word(20, 'W');
    std::string text = "\n" + word;
    for (int i = 0; i < 4; ++i) text += " " + word;
    PrintMessageText(9, text.c_str());
    for (int r = 0; r < 4; ++r) EXPECT_EQ(GameMessageArea.RowMessageId[r], 1);
    ASSERT_EQ(PendingPieces(), 2);  // the scroll request and the fifth word
    // Row -1 marks the scroll request. It stands ahead of the word, which can't be painted until
    // the bottom row is free.
    EXPECT_EQ(GameMessageArea.head->row, -1);

    d.Time = kStart + 69;
    ServiceMessageArea();
    EXPECT_EQ(d.MessageScrollStep, -1);
    EXPECT_EQ(InkedColumns(0), std::string(20, '#'));

    // Every row expires together: all are cleared, and only then the rows scroll.
    d.Time = kStart + 70;
    ServiceMessageArea();
    EXPECT_EQ(InkInLines(172, 199), 0);
    EXPECT_EQ(d.MessageScrollStep, 0);
    RunScroll();
    ServiceMessageArea();
    EXPECT_EQ(InkedColumns(3), ".." + std::string(20, '#'));
    // The time of a delayed word runs from its painting, 1070 + 70, not from the call that printed
    // it.
    EXPECT_EQ(d.MessageRowExpiry[3], static_cast<int32_t>(kStart + 140));
}

// A row gets the later of its own expiry and that of the row above, so it can't vanish first.
// Asleep, a message lasts 700 ticks instead of 70; AWAKE, printed at 1005, therefore gets 1700 and
// not 1075.
TEST_F(MessageAreaTest, RowExpiryNeverFallsBelowTheRowAbove) {
    d.PartySleeping = 1;
    PrintMessageText(9, "\nASLEEP");
    EXPECT_EQ(d.MessageRowExpiry[0], static_cast<int32_t>(kStart + 700));
    d.PartySleeping = 0;
    d.Time = kStart + 5;
    PrintMessageText(9, "\nAWAKE");
    EXPECT_EQ(d.MessageRowExpiry[1], static_cast<int32_t>(kStart + 700));
    // A row above that expires sooner does not shorten the new row's time.
    d.MessageRowExpiry[1] = static_cast<int32_t>(kStart + 10);
    PrintMessageText(9, "\nLATER");
    EXPECT_EQ(d.MessageRowExpiry[2], static_cast<int32_t>(kStart + 75));
}

TEST_F(MessageAreaTest, ExpiredRowsAreClearedButNotWhileRowsScroll) {
    PrintMessageText(9, "\nGONE");
    PrintMessageText(9, "\nSTAYS");
    d.MessageRowExpiry[1] = static_cast<int32_t>(kStart + 200);
    d.Time = kStart + 70;
    // Stands for a scroll half done. Row 0 is already due at 1070, but while pixels are on the
    // move it has to keep both its text and its expiry.
    d.MessageScrollStep = 3;
    ServiceMessageArea();
    EXPECT_EQ(InkedColumns(0), "####");
    EXPECT_EQ(d.MessageRowExpiry[0], static_cast<int32_t>(kStart + 70));

    d.MessageScrollStep = -1;
    ServiceMessageArea();
    EXPECT_EQ(InkInLines(172, 178), 0);
    EXPECT_EQ(d.MessageRowExpiry[0], -1);
    EXPECT_EQ(InkedColumns(1), "#####");
    EXPECT_EQ(d.ByteRectangleMode, 0);
}

// A tick lasts VBLs + 1 vertical blanks, so the remaining ticks become (before * (old + 1) + new)
// / (new + 1). Adding new rounds up: 360 / 34 gives 11, not 10, and no message is cut short.
TEST_F(MessageAreaTest, RescalingKeepsTheRemainingTimeInRealTime) {
    struct Case {
        int32_t before, oldVBLs, newVBLs, after;
    };
    const Case cases[] = {
        {20, 22, 0, 460},  // going to sleep
        {460, 0, 22, 20},  // waking up: (460 + 22) / 23
        {20, 22, 22, 20},  // unchanged tick length
        {30, 11, 33, 11},  // (30 * 12 + 33) / 34
    };
    for (const Case& c : cases) {
        d.MessageRowExpiry[0] = static_cast<int32_t>(kStart) + c.before;
        // A free row's -1 is a mark and not a time, so it must come through unscaled.
        d.MessageRowExpiry[1] = -1;
        RescaleMessageTimes(c.oldVBLs, c.newVBLs);
        EXPECT_EQ(d.MessageRowExpiry[0] - static_cast<int32_t>(kStart), c.after) << c.before;
        EXPECT_EQ(d.MessageRowExpiry[1], -1);
    }
}

// The argument is the new game time. The old one comes from d.Time, so the call belongs before
// d.Time changes: 1030 - 1000 + 10 = 40.
TEST_F(MessageAreaTest, RebaseKeepsEachRowsRemainingTime) {
    d.MessageRowExpiry[0] = static_cast<int32_t>(kStart + 30);
    d.MessageRowExpiry[2] = static_cast<int32_t>(kStart + 50);
    RebaseMessageTimes(10);
    EXPECT_EQ(d.MessageRowExpiry[0], 40);
    EXPECT_EQ(d.MessageRowExpiry[1], -1);
    EXPECT_EQ(d.MessageRowExpiry[2], 60);
}

TEST_F(MessageAreaTest, ExpandedTextBecomesOneQueuedLine) {
    std::memcpy(ChampionAt(1)->name, "HALKBEAR", 8);  // a full name has no NUL
    struct Case {
        const char* text;
        // Counts from 1, so 2 picks ChampionAt(1); 0 means no champion and gives an empty name.
        int16_t actionChampion;
        std::vector<std::string> lines;
    };
    // A line begins with a line feed. An escape's replacement is followed by a blank, and also
    // preceded by one if text stands before it: "A@NB" gains two blanks, "@N" only the last. Empty
    // text queues nothing.
    const Case cases[] = {
        {"A@NB", 0, {"\nA \n B"}},
        {"@p SAYS HI", 2, {"\nHALKBEAR  SAYS HI"}},
        {"@p SAYS HI", 0, {"\n  SAYS HI"}},
        {"", 0, {}},
        {"@N", 0, {"\n\n "}},
    };
    for (const Case& c : cases) {
        d.ActionChampion = c.actionChampion;
        PrintExpandedText(c.text, 4, 0);
        EXPECT_EQ(QueuedLines(), c.lines) << c.text;
    }
    EXPECT_FALSE(QuitWasPosted());
}

TEST_F(MessageAreaTest, UnknownEscapeStopsTheProgram) {
    for (const char* text : {"AB@x", "AB@"}) {
        PrintExpandedText(text, 4, 0);
        EXPECT_TRUE(QuitWasPosted()) << text;
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_NE(BoxTexts().back().find("0x01abde"), std::string::npos);
    }
    EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"\nAB HUH??? ", "\nAB HUH??? "}));
}

TEST_F(MessageAreaTest, ClearingEmptiesTheAreaAndTheNextLineStartsAtTheTop) {
    PrintMessageText(9, "\nONE");
    PrintMessageText(9, "\nTWO");
    d.MessageScrollStep = 2;  // a scroll under way holds back a pending piece
    PrintMessageText(9, "\nTHREE");
    ASSERT_EQ(PendingPieces(), 1);
    ClearMessageArea();
    EXPECT_EQ(PendingPieces(), 0);
    EXPECT_EQ(InkInLines(172, 199), 0);
    EXPECT_EQ(d.MessageScrollStep, -1);
    EXPECT_EQ(GameMessageArea.RowMessageId[0], -1);
    // Clearing drops the pixels, the ids, the pending pieces and the scroll, but not the expiry
    // times.
    EXPECT_EQ(d.MessageRowExpiry[0], static_cast<int32_t>(kStart + 70));  // kept

    // The cursor is back in the corner, so this line feed is swallowed and the text goes to row 0.
    PrintMessageText(9, "\nNEW");
    EXPECT_EQ(InkedColumns(0), "###");
}

TEST_F(MessageAreaTest, OverlongWordIsCutAndStopsAtTheScreenEdge) {
    const std::string text = "\n" + std::string(60, 'X');
    PrintMessageText(9, text.c_str());
    // 55 characters kept, placed from column 2 of the next row; the cells past the screen's
    // right edge are not painted, and nothing spills into the neighbouring lines.
    EXPECT_EQ(MessageColumn, 57);
    EXPECT_EQ(InkedColumns(0), "");
    // Cells 2 to 52 are painted. Cell 53 would begin at pixel 318 and its glyph would run past
    // 319.
    EXPECT_EQ(InkedColumns(1), ".." + std::string(51, '#'));
    EXPECT_EQ(InkInLines(172, 178), 0);
    EXPECT_EQ(InkInLines(186, 199), 0);
    // Pixels 0 and 1 would catch ink that ran over the right edge into the start of a line.
    for (int y = 179; y <= 185; ++y)
        for (int x : {0, 1, 318, 319})
            EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y), 0) << x << "," << y;
}

TEST_F(MessageAreaTest, PaintingOnTheScreenStopsAtItsEdges) {
    PaintStringOnScreen(300, 198, 9, 0, "ABCDEFGH", 0);
    // C is the last letter that fits, at 300 + 2 * 6 = 312; D would start at 318.
    EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 312, 198), 9);
    EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 318, 198), 0);
    EXPECT_EQ(InkInLines(0, 193), 0);
    // A baseline whose glyph lines would leave the screen paints nothing.
    PaintStringOnScreen(0, 199, 9, 0, "ABC", 0);
    PaintStringOnScreen(0, 3, 9, 0, "ABC", 0);
    EXPECT_EQ(InkInLines(0, 10), 0);
    EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 0, 199), 0);
}

// Columns run from 0 to 52 and rows from 0 to 3. Values outside are moved to the nearest end, so
// (60, 7) becomes (52, 3).
TEST_F(MessageAreaTest, CursorIsClampedToTheArea) {
    const int cases[][4] = {{-5, -1, 0, 0}, {60, 7, 52, 3}, {10, 2, 10, 2}};
    for (const auto& c : cases) {
        SetMessageCursor(c[0], c[1]);
        EXPECT_EQ(MessageColumn, c[2]);
        EXPECT_EQ(MessageRow, c[3]);
    }
}

TEST_F(MessageAreaTest, Item562LineIsTheTablesLeadingText) {
    // Copies 15 letters and the NUL that ends the line.
    std::memcpy(d.Item562, "A STRANGE POWER", 16);
    QueueItem562Line();
    // A table without a NUL gives its whole length and no more.
    std::memset(d.Item562, 'Z', kItem562Bytes);
    QueueItem562Line();
    const std::vector<std::string> lines = QueuedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A STRANGE POWER");
    EXPECT_EQ(lines[1], std::string(kItem562Bytes, 'Z'));
}

// The start of a game: the buffers come from the game memory and the font from the graphics
// file, and a line printed then is painted with that font from the top-left corner.
TEST_F(GameCoreTest, StartOfAGameReadsTheFontAndResetsTheCursor) {
    // mkdtemp writes the final name into this array, so it can't be a string constant.
    char pattern[] = "/tmp/qvf-message-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    ASSERT_TRUE(WriteBytesToFile(folder + "/graphics.dat", BuildGraphicsFile(items, false)));
    std::string dataFolder = folder + "/";
    for (char& c : dataFolder)
        if (c == '/') c = '\\';
    SetDataFolder(dataFolder.c_str());
    SetUpGameMemory();
    LoadGraphicsIndex();
    ASSERT_FALSE(ProgramStopping());

    // Spoils the cursor and one expiry first, so that the reset can be seen to do something.
    SetMessageCursor(30, 3);
    d.MessageRowExpiry[2] = 5;
    InitializeMessageArea();
    ASSERT_NE(d.MessageFont, nullptr);
    ASSERT_NE(d.MessageScrollBuffer, nullptr);
    // Item 557 of the graphics file holds the font.
    EXPECT_EQ(std::memcmp(d.MessageFont, items[557].bytes.data(), kFontBytes), 0);
    EXPECT_EQ(MessageColumn, 0);
    EXPECT_EQ(MessageRow, 0);
    for (int32_t expiry : d.MessageRowExpiry) EXPECT_EQ(expiry, -1);

    std::memset(GetScreenBitmap(), 0, kScreenBytes);
    d.ScreenBuffer = GetScreenBitmap();
    d.Time = kStart;
    PrintMessageText(15, "\nI");  // the sample 'I' has ink in its middle column
    const uint8_t glyphRow = d.MessageFont[128 * 1 + 'I'];
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, 174),
                  (glyphRow & (0x10 >> x)) ? 15 : 0)
            << x;
    // With an empty glyph line the loop above would pass on a blank screen.
    EXPECT_NE(glyphRow, 0);

    ResetMessageArea();
    CloseGraphicsFile();
    CloseAllFileSlots();
    FreeGameMemory();
    // The memory behind both pointers has just been freed, and later tests share d.
    d.MessageFont = nullptr;
    d.MessageScrollBuffer = nullptr;
    SetDataFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
