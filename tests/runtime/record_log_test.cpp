#include "runtime/record_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "tests/support/replay_folder.h"

namespace {

class RecordLogTest : public ReplayFolderTest {};

// Without a "logs" folder the log goes straight into the first search folder.
TEST_F(RecordLogTest, HeaderIsThirtyThreeLinesAndEventLineFormat) {
    OpenRecordLog(&GlobalRecordLog);
    ASSERT_GE(GlobalRecordLog.slot, 0);
    // Identity lines are due only for known files; 0xDEADBEEF matches no speed-line mask.
    d.Time = 0x1234;
    d.RandomNumber = 0xDEADBEEF;
    RecordEventWords(0x10, 0x20, 3);
    CloseRecordLog(&GlobalRecordLog);
    std::vector<std::string> lines = ReadLines(Folder() / "Record000.log");
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "#QVFwin Version 9.6Plus10");
    EXPECT_EQ(lines[20], "## Parameters you can change");
    EXPECT_EQ(lines[32], "##   #DSATrace<On/Off>");
    EXPECT_EQ(lines[33], "00001234 0010 0020 0003 deadbeef");
}

TEST_F(RecordLogTest, NextFreeNumberIsTaken) {
    std::filesystem::create_directories(Folder() / "logs");
    for (int n = 0; n < 5; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "Record%03d.log", n);
        std::ofstream(Folder() / "logs" / name) << "x\n";
    }
    OpenRecordLog(&GlobalRecordLog);
    CloseRecordLog(&GlobalRecordLog);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "logs" / "Record005.log"));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "logs" / "Record006.log"));
}

// All 100 names taken: Yes deletes the set and starts again at 000; No gives up after saying
// so once per pass.
TEST_F(RecordLogTest, TooManyLogs) {
    for (int answer : {1, 2}) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        std::filesystem::create_directories(Folder() / "logs");
        for (int n = 0; n < kRecordLogNumbers; n++) {
            char name[32];
            std::snprintf(name, sizeof name, "Record%03d.log", n);
            std::ofstream(Folder() / "logs" / name) << "x\n";
        }
        HeadlessQueueBoxAnswer(answer);
        OpenRecordLog(&GlobalRecordLog);
        std::vector<std::string> boxes = BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0],
                  "Too many logs\nShould we delete the existing logs\nand start a new set of logs");
        if (answer == 1) {
            EXPECT_GE(GlobalRecordLog.slot, 0);
            EXPECT_EQ(boxes.size(), 1u);
            CloseRecordLog(&GlobalRecordLog);
            EXPECT_EQ(ReadLines(Folder() / "logs" / "Record000.log").size(), 33u);
            EXPECT_FALSE(std::filesystem::exists(Folder() / "logs" / "Record001.log"));
        } else {
            EXPECT_LT(GlobalRecordLog.slot, 0);
            EXPECT_EQ(boxes, (std::vector<std::string>{boxes[0], "Too many Record files",
                                                       "Too many Record files"}));
        }
    }
}

TEST_F(RecordLogTest, QueuedLinesWaitForTheLogAndTheEleventhIsFatal) {
    DropQueuedRecordLines();
    d.Time = 7;
    d.RandomNumber = 1;
    for (int i = 0; i < 9; i++) RecordEventWords(1, 2, 3);
    RecordTextLine("#KXRules\n");
    EXPECT_EQ(GlobalRecordLog.queued, 10);
    EXPECT_FALSE(ProgramStopping());
    RecordEventWords(1, 2, 3);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(ShownBox("Record Line Queue Full"));
}

TEST_F(RecordLogTest, QueuedLinesFollowTheHeader) {
    DropQueuedRecordLines();
    d.Time = 5;
    d.RandomNumber = 0xABCD;
    RecordEventWords(1, 2, 3);
    OpenRecordLog(&GlobalRecordLog);
    EXPECT_EQ(GlobalRecordLog.queued, -1);
    CloseRecordLog(&GlobalRecordLog);
    std::vector<std::string> lines = ReadLines(Folder() / "Record000.log");
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[33], "00000005 0001 0002 0003 0000abcd");
}

TEST_F(RecordLogTest, CommandCountAndTheSpellPanelTap) {
    RecordEventWords(0, 0, 0x2000);
    EXPECT_EQ(RecordedCommandCount, 0);
    RecordEventWords(0, 0, 0x1FFF);
    EXPECT_EQ(RecordedCommandCount, 1);
    DropQueuedRecordLines();
    RecordEventWords(276, 47, 100);
    EXPECT_EQ(GlobalRecordLog.queued, 0);
    EXPECT_EQ(RecordedCommandCount, 1);
}

TEST_F(RecordLogTest, SpeedAndIdentityLinesDrawFromTheGenerator) {
    d.RandomNumber = 12345;
    uint32_t before = RandomDrawCount;
    RecordSpeedLine(&GlobalRecordLog, 4);
    EXPECT_EQ(RandomDrawCount - before, 5u);
    RecordIdentityLine(&GlobalRecordLog, 0x11223344, RC_GRAPHICS_IDENTITY);
    EXPECT_EQ(RandomDrawCount - before, 6u);
}

TEST_F(RecordLogTest, FirstEventAfterAKnownGameFileWritesItsIdentity) {
    OpenRecordLog(&GlobalRecordLog);
    GameFileDigest = 0x12345678;
    d.GameRunning = 1;
    d.Time = 1;
    d.RandomNumber = 0xFFFFFFFF;  // no mask matches
    RecordEventWords(0, 0, 1);
    RecordEventWords(0, 0, 2);
    CloseRecordLog(&GlobalRecordLog);
    std::vector<std::string> lines = ReadLines(Folder() / "Record000.log");
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[33].substr(8), " 1234 5678 6667 ffffffff");
    EXPECT_EQ(lines[34].substr(9, 14), "0000 0000 0001");
    EXPECT_EQ(lines[35].substr(9, 14), "0000 0000 0002");
}

// A generator state that matches every mask makes the speed line due first; its draws change
// the state that the following lines carry. A playback that is being recorded again adds no
// such lines.
TEST_F(RecordLogTest, SpeedLineBeforeAnEventAndNoneDuringPlayback) {
    OpenRecordLog(&GlobalRecordLog);
    d.GameRunning = 1;
    d.Time = 0x40;
    d.RandomNumber = 0;
    GameSpeedIndex = 4;
    uint32_t before = RandomDrawCount;
    RecordEventWords(0, 0, 1);
    EXPECT_GE(RandomDrawCount - before, 5u);
    uint32_t after = d.RandomNumber;

    WriteFile("Playfile.log", "#QVFwin Version 9.6Plus10\n00001000 0001 0002 0003 00000000\n");
    SetPlayback(true);
    ASSERT_TRUE(PlaybackFileIsOpen());
    d.RandomNumber = 0;
    GameFileDigest = 0x12345678;
    before = RandomDrawCount;
    RecordEventWords(0, 0, 2);
    EXPECT_EQ(RandomDrawCount, before);
    SetPlayback(false);
    CloseRecordLog(&GlobalRecordLog);

    std::vector<std::string> lines = ReadLines(Folder() / "Record000.log");
    ASSERT_GE(lines.size(), 36u);
    EXPECT_EQ(lines[33], "00000040 0000 0004 2221 00000000");
    char event[40];
    std::snprintf(event, sizeof event, "00000040 0000 0000 0001 %08x", after);
    EXPECT_EQ(lines[lines.size() - 2], event);
    EXPECT_EQ(lines.back(), "00000040 0000 0000 0002 00000000");
}

// The generator line of a game's start carries the state the game goes on from: no speed or
// identity line (which would draw) comes between the state it names and the game's next draw,
// even for a later game of the run while the previous one left `GameRunning` set.
TEST_F(RecordLogTest, TheGeneratorLineOfAGameStartIsTheStateTheGameGoesOnFrom) {
    OpenRecordLog(&GlobalRecordLog);
    GameFileDigest = 0x12345678;  // known and not yet written: its identity line is due
    d.GameRunning = 1;
    d.Time = 0x99;
    d.RandomNumber = 0;  // every mask matches
    const uint32_t before = RandomDrawCount;
    RecordEvent(&GlobalRecordLog, RecordedEvent{0, 0, RC_GENERATOR_AT_START});
    EXPECT_EQ(RandomDrawCount, before);
    EXPECT_EQ(d.RandomNumber, 0u);
    d.RandomNumber = 0xFFFFFFFF;  // no mask matches
    RecordEventWords(0, 0, 3);    // the lines that were due come with the next event
    CloseRecordLog(&GlobalRecordLog);
    std::vector<std::string> lines = ReadLines(Folder() / "Record000.log");
    ASSERT_GE(lines.size(), 36u);
    EXPECT_EQ(lines[33], "00000099 0000 0000 3333 00000000");
    EXPECT_EQ(lines[34].substr(19, 4), "6667");
}

// A log that cannot be opened leaves no queue behind: lines are dropped from then on, and no
// number of them stops the program.
TEST_F(RecordLogTest, AFailedOpenClosesTheQueue) {
    std::filesystem::create_directories(Folder() / "logs");
    for (int n = 0; n < kRecordLogNumbers; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "Record%03d.log", n);
        std::ofstream(Folder() / "logs" / name) << "x\n";
    }
    DropQueuedRecordLines();
    HeadlessQueueBoxAnswer(2);  // No: keep the logs
    OpenRecordLog(&GlobalRecordLog);
    ASSERT_LT(GlobalRecordLog.slot, 0);
    EXPECT_EQ(GlobalRecordLog.queued, -1);
    for (int i = 0; i < 2 * kRecordQueueLines; i++) RecordEventWords(1, 2, 3);
    EXPECT_FALSE(ProgramStopping());
    EXPECT_FALSE(ShownBox("Record Line Queue Full"));
}

}  // namespace
