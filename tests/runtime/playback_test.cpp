#include "runtime/playback.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/replay_folder.h"

namespace {

class PlaybackTest : public ReplayFolderTest {
  protected:
    // Opens a playback file made of the version line and the given lines.
    void Open(const std::string& body) {
        WriteFile("Playfile.log", "#QVFwin Version 9.6Plus10\n" + body);
        SetPlayback(true);
        ASSERT_TRUE(PlaybackFileIsOpen());
    }
    bool Next(RecordedEvent* event) { return NextPlaybackEvent(&GlobalPlayback, event); }
};

TEST_F(PlaybackTest, FiveFieldLineIsDeliveredAtItsTick) {
    Open("00000010 0001 0002 0003 00000000\n");
    RecordedEvent event{};
    d.Time = 0xF;
    EXPECT_FALSE(Next(&event));
    d.Time = 0x10;
    d.RandomNumber = 0;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.x, 1);
    EXPECT_EQ(event.y, 2);
    EXPECT_EQ(event.command, 3);
    EXPECT_EQ(GlobalPlayback.lastEventTime, 0x10);
}

TEST_F(PlaybackTest, PlusLineAndShortenedFormsReplayFromTheTables) {
    Open("+a 10 20 3 5\n0 0 5\n0 7\n0\n");
    GlobalPlayback.lastEventTime = 0x100;
    RecordedEvent event{};
    d.Time = 0x10A;
    d.RandomNumber = 5;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.x, 0x10);
    EXPECT_EQ(event.y, 0x20);
    EXPECT_EQ(event.command, 3);
    ASSERT_EQ(PlaybackTableC.count, 1);
    // "0 0 5": table C entry 0 again, delta 0; five draws passes the check as a draw count.
    for (int i = 0; i < 5; i++) Random24();
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, 3);
    ASSERT_EQ(PlaybackTableB.count, 1);
    EXPECT_EQ(PlaybackEntry(&PlaybackTableB, 0)[0], 0);
    // "0 7" then "0": table B entry 0 twice, the second time with 7 from table A entry 0.
    for (int i = 0; i < 7; i++) Random24();
    ASSERT_TRUE(Next(&event));
    ASSERT_EQ(PlaybackTableA.count, 1);
    for (int i = 0; i < 7; i++) Random24();
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(GlobalPlayback.randomValue, 7);
    EXPECT_TRUE(BoxTexts().empty());
}

// Option lines take effect when read; an event line far ahead keeps the playback running so
// that the end of the file does not reset the speed.
TEST_F(PlaybackTest, OptionLines) {
    struct Case {
        const char* lines;
        int32_t multiplier;
        uint32_t quickPlayUntil;
    };
    const Case cases[] = {
        {"#FastVBL\n", 4, 7},
        {"#FastVBL99\n", 99, 7},
        {"#FastVBL150\n", 4, 7},
        {"#FastVBL0\n", 4, 7},
        {"#FastVBL12\r\n", 12, 7},
        {"#FastVBL99\n#SpeedLimit\n", 1, 0},
        {"#NoSpeedLimit\n", 2, 0x20000000},
        {"#FastVBLx\n# a comment\n#NoSpeedLimitX\n", 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TearDown();
        SetUp();
        VBLMultiplier = 2;
        QuickPlayUntil = 7;
        Open(std::string(c.lines) + "00010000 0001 0002 0003 00000000\n");
        RecordedEvent event{};
        d.Time = 1;
        EXPECT_FALSE(Next(&event));
        EXPECT_EQ(VBLMultiplier, c.multiplier);
        EXPECT_EQ(QuickPlayUntil, c.quickPlayUntil);
        EXPECT_FALSE(GlobalPlayback.atEndOfFile);
    }
    VBLMultiplier = 1;
    QuickPlayUntil = 0;
}

TEST_F(PlaybackTest, EndOfFileWaitsForTheLastTickThenXorsTheGenerator) {
    Open("00000010 0001 0002 0003 00000000\n");
    RecordedEvent event{};
    d.Time = 0x10;
    ASSERT_TRUE(Next(&event));
    d.RandomNumber = 0x1234;
    EXPECT_FALSE(Next(&event));
    EXPECT_TRUE(PlaybackFileIsOpen());
    d.Time = 0x11;
    EXPECT_FALSE(Next(&event));
    EXPECT_FALSE(PlaybackFileIsOpen());
    EXPECT_EQ(d.RandomNumber, 0x1234u ^ 0xAA00u);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "End Of PlaybackFile");
}

TEST_F(PlaybackTest, GeneratorMismatchAsksAndNoResynchronises) {
    Open("00000010 0001 0002 0003 12345678\n");
    HeadlessQueueBoxAnswer(2);  // No
    RecordedEvent event{};
    d.Time = 0x10;
    d.RandomNumber = 1;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(d.RandomNumber, 0x12345678u);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts()[0], "Sequence/timing error\nShould we quit?");
    EXPECT_FALSE(ProgramStopping());
}

// A 0x3333 line sets the generator and gives no event. A 0x00D7 line ends the replay there:
// the game goes on with the player's input, so the program no longer plays back (the pointer
// shows again and the speed is normal), and the lines after it are never read.
TEST_F(PlaybackTest, SpecialLines) {
    d.PointerHideCount = 0;
    Open(
        "#FastVBL20\n"
        "00000001 abcd 1234 3333 00000000\n"
        "00000002 0000 0000 00d7 00000000\n"
        "00000003 0001 0002 0003 00000000\n");
    RecordedEvent event{};
    d.Time = 1;
    EXPECT_FALSE(Next(&event));
    EXPECT_EQ(d.RandomNumber, 0xABCD1234u);
    EXPECT_EQ(VBLMultiplier, 20);
    d.Time = 2;
    EXPECT_FALSE(Next(&event));
    EXPECT_FALSE(PlaybackFileIsOpen());
    EXPECT_EQ(d.PointerHideCount, 0);
    EXPECT_EQ(VBLMultiplier, 1);
    d.Time = 3;
    EXPECT_FALSE(Next(&event));
    EXPECT_FALSE(ShownBox("End Of PlaybackFile"));
}

TEST_F(PlaybackTest, BadLinesStopWithTheirMessages) {
    struct Case {
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {"+1 2 3\n", "Playback Plus line did not have 5 fields"},
        {"zz\n", "Improper playfile format"},
        {"5 0 1\n", "Improper playfile format"},       // no table C entry 0
        {"ffffffff 1\n", "Improper playfile format"},  // index read as unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TearDown();
        SetUp();
        Open(c.body);
        RecordedEvent event{};
        d.Time = 1;
        EXPECT_FALSE(Next(&event));
        EXPECT_TRUE(ProgramStopping());
        EXPECT_TRUE(ShownBox(c.text));
    }
}

TEST_F(PlaybackTest, MissingFileAndWrongVersion) {
    SetPlayback(true);
    EXPECT_FALSE(PlaybackFileIsOpen());
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Cannot open Playfile \"Playfile.log\"");
    WriteFile("Playfile.log", "#Another version\r\n");
    SetPlayback(true);
    EXPECT_TRUE(PlaybackFileIsOpen());
    EXPECT_EQ(BoxTexts().back(), "Playback file is not the correct version");
}

TEST_F(PlaybackTest, ReopeningForgetsThePendingEvent) {
    Open("00000100 0001 0002 0003 00000000\n");
    RecordedEvent event{};
    d.Time = 1;
    EXPECT_FALSE(Next(&event));
    EXPECT_EQ(GlobalPlayback.pendingTime, 0x100);
    ClosePlayfile(&GlobalPlayback);
    GlobalPlayback.lastEventTime = 0x50;
    Open("00000002 0004 0005 0006 00000000\n");
    EXPECT_EQ(GlobalPlayback.lastEventTime, 0);
    EXPECT_EQ(GlobalPlayback.drawCountAtLastEvent, static_cast<int32_t>(RandomDrawCount));
    d.Time = 2;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, 6);
}

// The player's "&Playback" command stops a playback: the pointer hidden while it ran is shown
// again and quick play ends. Without a playback the command changes nothing.
TEST_F(PlaybackTest, StoppingFromTheMenuShowsThePointerAndEndsQuickPlay) {
    d.PointerHideCount = 0;
    Open("#FastVBL20\n#NoSpeedLimit\n00000100 0001 0002 0003 00000000\n");
    EXPECT_EQ(d.PointerHideCount, 1);
    RecordedEvent event{};
    d.Time = 1;
    EXPECT_FALSE(Next(&event));
    EXPECT_EQ(VBLMultiplier, 20);
    EXPECT_EQ(QuickPlayUntil, 0x20000000u);
    SetPlayback(false);
    EXPECT_FALSE(PlaybackFileIsOpen());
    EXPECT_EQ(d.PointerHideCount, 0);
    EXPECT_EQ(VBLMultiplier, 1);
    EXPECT_EQ(QuickPlayUntil, 0u);
    SetPlayback(false);
    EXPECT_EQ(d.PointerHideCount, 0);
    // Opening twice keeps one file and one hiding.
    Open("00000100 0001 0002 0003 00000000\n");
    Open("00000100 0001 0002 0003 00000000\n");
    EXPECT_EQ(d.PointerHideCount, 1);
    SetPlayback(false);
    EXPECT_EQ(d.PointerHideCount, 0);
}

// Files written on other systems: CRLF line ends, an empty or unterminated first line.
TEST_F(PlaybackTest, LineEndsAndShortFiles) {
    WriteFile("Playfile.log",
              "#QVFwin Version 9.6Plus10\r\n00000002 0001 0002 0003 00000000\r\n"
              "+1 4 5 6 0\r\n");
    SetPlayback(true);
    RecordedEvent event{};
    d.Time = 2;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, 3);
    d.Time = 3;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, 6);
    EXPECT_TRUE(BoxTexts().empty());
    for (const char* text : {"", "\n", "#QVFwin Version 9.6Plus10"}) {
        SCOPED_TRACE(text);
        TearDown();
        SetUp();
        WriteFile("Playfile.log", text);
        SetPlayback(true);
        ASSERT_TRUE(PlaybackFileIsOpen());
        EXPECT_EQ(ShownBox("Playback file is not the correct version"), *text != '#');
        d.Time = 1;
        EXPECT_FALSE(Next(&event));
        EXPECT_FALSE(PlaybackFileIsOpen());
        EXPECT_FALSE(ProgramStopping());
    }
}

// A 0x2222 line advances the generator by its count of draws, as that many draws would, in
// bounded time for any count a line can hold.
TEST_F(PlaybackTest, GeneratorAdvanceOfAnyCount) {
    Open(
        "00000001 0000 0000 2222 0016e360\n"
        "00000002 0000 0000 2222 7fffffff\n"
        "00000003 0000 0000 2222 7fffffff\n");
    RecordedEvent event{};
    d.Time = 1;
    d.RandomNumber = 0x2468ACE1;
    uint32_t expected = d.RandomNumber;
    for (int i = 0; i < 1500000; i++) expected = AdvanceGenerator(expected);
    uint32_t before = RandomDrawCount;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, RC_ADVANCE_GENERATOR);
    EXPECT_EQ(d.RandomNumber, expected);
    EXPECT_EQ(RandomDrawCount - before, 1500000u);
    for (uint32_t time : {2u, 3u}) {
        d.Time = time;
        before = RandomDrawCount;
        ASSERT_TRUE(Next(&event));
        EXPECT_EQ(RandomDrawCount - before, 0x7FFFFFFFu);
    }
    EXPECT_FALSE(ProgramStopping());
    // Two draws more make 2^32 draws from the state after the first line: the generator, whose
    // period is 2^32, is back at that state.
    d.RandomNumber = AdvanceGenerator(AdvanceGenerator(d.RandomNumber));
    EXPECT_EQ(d.RandomNumber, expected);
}

// Lines are read 79 characters at a time: the rest of a longer line is read as the next line,
// while a line of exactly 79 characters leaves no empty line behind. The numbers of a '+' line
// have any width.
TEST_F(PlaybackTest, LongLinesAndWideNumbers) {
    const std::string comment79 = "#" + std::string(78, 'x');
    Open(comment79 + "00000005 0001 0002 0003 00000000\n" + comment79 + "\n" +
         "+000000000a 10 0000000000000000020 3 0\n");
    RecordedEvent event{};
    d.Time = 5;
    d.RandomNumber = 0;
    ASSERT_TRUE(Next(&event));
    EXPECT_EQ(event.command, 3);
    d.Time = 0xF;
    ASSERT_TRUE(Next(&event)) << (BoxTexts().empty() ? "" : BoxTexts().back());
    EXPECT_EQ(event.x, 0x10);
    EXPECT_EQ(event.y, 0x20);
    EXPECT_EQ(event.command, 3);
    EXPECT_EQ(GlobalPlayback.lastEventTime, 0xF);
    EXPECT_FALSE(ProgramStopping());
}

}  // namespace
