// The name entry under a playback: the recorded 0x4444 keys type the name again, and the end
// marker (key 0) ends the entry and is written to the new record log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/mirrors.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "tests/game/game_fixture.h"

namespace {

// Each test gets its own folder, named from a random number and the process id, so runs side by
// side do not share a Playfile.log. The log, the playback state and TapMode are globals, so
// TearDown resets them before it removes the folder.
class NameEntryPlaybackTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvf-names-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        CloseAllFileSlots();
        const std::string program = folder_.string() + "/";
        SetDataFolder(program.c_str());
        SetProgramFolder(program.c_str());
        ResetRecordLog();
        ResetPlaybackState();
        ResetMirrors();
        BindMirrorRoutines();
        d.GameRunning = 1;
        // The time and the random number equal the first and last fields of the recorded lines in
        // the tests.
        d.Time = 0x40;
        d.RandomNumber = 0x0BADF00D;
        DropQueuedRecordLines();
        // The fixture owns the viewport's bytes here, so the old pointer must be back in place
        // before view_ is destroyed.
        view_.assign(136 * 112, 0);
        saved_ = d.ViewportBuffer;
        d.ViewportBuffer = view_.data();
        d.ChampionCount = 1;
    }
    void TearDown() override {
        d.ViewportBuffer = saved_;
        TapMode = 1;
        ResetRecordLog();
        ResetPlaybackState();
        CloseAllFileSlots();
        SetDataFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        GameCoreTest::TearDown();
    }
    void OpenPlayback(const std::string& body) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // SetPlayback opens it.
        std::ofstream(folder_ / "Playfile.log", std::ios::binary) << "#" << VersionText << "\n"
                                                                  << body;
        SetPlayback(true);
        // A failed ASSERT leaves only this helper; the calling test still goes on.
        ASSERT_TRUE(PlaybackFileIsOpen());
    }
    std::filesystem::path folder_;
    std::vector<uint8_t> view_;
    uint8_t* saved_ = nullptr;
};

TEST_F(NameEntryPlaybackTest, RecordedKeysTypeTheNameAndTheEndMarkerEndsTheEntry) {
    // The word after the time is the key: 0x42 and 0x69 give "BI" in capitals, 0x0d moves on to
    // the title, 0x58 types X, and 0 ends the entry.
    OpenPlayback(
        "00000040 0042 ffff 4444 0badf00d\n"
        "00000040 0069 ffff 4444 0badf00d\n"
        "00000040 000d ffff 4444 0badf00d\n"
        "00000040 0058 ffff 4444 0badf00d\n"
        "00000040 0000 ffff 4444 0badf00d\n");
    Champion* ch = ChampionAt(0);
    CallRoutine1(kEnterChampionNameRoutine, reinterpret_cast<FrameWord>(ch));
    DrainWorkItems();
    EXPECT_STREQ(ch->name, "BI");
    EXPECT_STREQ(ch->title, "X");
    EXPECT_EQ(TapMode, 1);
    EXPECT_EQ(RoutineStackDepth(), 0);
    // Every key, and the end marker, went to the new log again.
    ASSERT_EQ(GlobalRecordLog.queued, 5);
    // Position 9 skips the eight time digits and a space; 14 characters hold three four-digit
    // words and two spaces.
    EXPECT_EQ(std::string(GlobalRecordLog.lines[1]).substr(9, 14), "0069 ffff 4444");
    EXPECT_EQ(std::string(GlobalRecordLog.lines[4]).substr(9, 14), "0000 ffff 4444");
}

TEST_F(NameEntryPlaybackTest, AnotherEventEndsTheEntry) {
    // The second line has 00c8 where a key line has 4444, so the entry ends with the A typed so
    // far.
    OpenPlayback(
        "00000040 0041 ffff 4444 0badf00d\n"
        "00000040 0010 0020 00c8 0badf00d\n");
    Champion* ch = ChampionAt(0);
    CallRoutine1(kEnterChampionNameRoutine, reinterpret_cast<FrameWord>(ch));
    DrainWorkItems();
    EXPECT_STREQ(ch->name, "A");
    EXPECT_EQ(TapMode, 1);
    EXPECT_EQ(RoutineStackDepth(), 0);
}

}  // namespace
