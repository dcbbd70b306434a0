// The dispatcher and the record log and playback reader: every command taken is written to the
// record log (the viewport tap excepted), and while a playback runs the queue is filled from
// the playback file, a held move staying due.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "game/commands.h"
#include "game/game_state.h"
#include "host/dispatcher.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "tests/game/game_fixture.h"

namespace {

class DispatcherLogTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvf-dispatch-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        CloseAllFileSlots();
        const std::string program = folder_.string() + "/";
        SetDataFolder(program.c_str());
        SetProgramFolder(program.c_str());
        ResetRecordLog();
        ResetPlaybackState();
        RecordedCommandCount = 0;
        FlushInputQueue();
        d.GameRunning = 1;
        d.RandomNumber = 0x0BADF00D;
        DropQueuedRecordLines();  // lines wait in the queue, where the test reads them
    }
    void TearDown() override {
        ResetRecordLog();
        ResetPlaybackState();
        CloseAllFileSlots();
        SetDataFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        GameCoreTest::TearDown();
    }
    void OpenPlayback(const std::string& body) {
        std::ofstream(folder_ / "Playfile.log", std::ios::binary) << "#" << VersionText << "\n"
                                                                  << body;
        SetPlayback(true);
        ASSERT_TRUE(PlaybackFileIsOpen());
    }
    std::string QueuedLine(int n) const { return GlobalRecordLog.lines[n]; }

  private:
    std::filesystem::path folder_;
};

TEST_F(DispatcherLogTest, EveryTakenCommandButTheViewportTapIsRecorded) {
    d.Time = 0x2A;
    d.StartMode = 5;
    Enqueue(200, 0x10, 0x20);
    Enqueue(80, 0x30, 0x40);  // the viewport tap records its own, adjusted, point
    Enqueue(4711, 1, 2);      // a code without an entry is still taken and recorded
    Dispatch(0);
    EXPECT_EQ(d.StartMode, 1);
    ASSERT_EQ(GlobalRecordLog.queued, 1);
    EXPECT_EQ(QueuedLine(0), "0000002a 0010 0020 00c8 0badf00d\n");
    Dispatch(0);
    // The tap hit nothing in the view: its own point.
    ASSERT_EQ(GlobalRecordLog.queued, 2);
    EXPECT_EQ(QueuedLine(1), "0000002a 0030 0040 0050 0badf00d\n");
    Dispatch(0);
    ASSERT_EQ(GlobalRecordLog.queued, 3);
    EXPECT_EQ(QueuedLine(2), "0000002a 0001 0002 1267 0badf00d\n");
    EXPECT_EQ(RecordedCommandCount, 3);
    EXPECT_TRUE(CommandQueueIsEmpty());
}

TEST_F(DispatcherLogTest, HeldOrFrozenCommandsAreNotRecordedUntilTaken) {
    d.PartyMoveDelay = 1;
    Enqueue(3);
    Dispatch(0);
    EXPECT_EQ(GlobalRecordLog.queued, 0);
    d.PartyMoveDelay = 0;
    Dispatch(0);
    EXPECT_EQ(GlobalRecordLog.queued, 1);
    GameFrozen = 1;
    Enqueue(200);
    Dispatch(0);  // thrown away, not performed: not recorded
    EXPECT_EQ(GlobalRecordLog.queued, 1);
    EXPECT_TRUE(CommandQueueIsEmpty());
}

TEST_F(DispatcherLogTest, PlaybackFillsTheQueueAtTheRecordedTick) {
    OpenPlayback("00000010 0005 0006 00c8 0badf00d\n00000012 0000 0000 00c9 0badf00d\n");
    d.StartMode = 7;
    Enqueue(201);  // the player's own commands give way to the playback file
    d.Time = 0x0F;
    EXPECT_EQ(Dispatch(1), 0);
    EXPECT_EQ(d.StartMode, 7);
    EXPECT_TRUE(CommandQueueIsEmpty());
    d.Time = 0x10;
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 1);
    ASSERT_EQ(GlobalRecordLog.queued, 1);
    EXPECT_EQ(QueuedLine(0), "00000010 0005 0006 00c8 0badf00d\n");
    d.Time = 0x12;
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 0);
}

TEST_F(DispatcherLogTest, HeldMoveFromPlaybackStaysDue) {
    OpenPlayback("00000010 0000 0000 0003 0badf00d\n00000011 0000 0000 00c8 0badf00d\n");
    d.StartMode = 7;
    d.PartyMoveDelay = 2;
    d.Time = 0x10;
    Dispatch(1);
    EXPECT_EQ(GlobalRecordLog.queued, 0);
    d.Time = 0x11;
    Dispatch(1);  // still held: the move is delivered again, the next line waits behind it
    EXPECT_EQ(GlobalRecordLog.queued, 0);
    EXPECT_EQ(d.StartMode, 7);
    d.PartyMoveDelay = 0;
    Dispatch(1);
    ASSERT_EQ(GlobalRecordLog.queued, 1);
    EXPECT_EQ(QueuedLine(0), "00000011 0000 0000 0003 0badf00d\n");
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 1);
}

}  // namespace
