// The front end: the game-file table with its age letters and blank buttons, the backup
// names, the choice through the dialog, the play-or-dump menu and the trace switch.
#include "host/front_end.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dialog_box.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/palette.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty data folder, a viewport buffer and a memory arena of its own. The
// vectors own the memory; d.ViewportBuffer and gameMemory only point into it, so TearDown clears
// both before the vectors go.
class FrontEndTest : public GameRoutinesTest {
  protected:
    void SetUp() override {
        GameRoutinesTest::SetUp();
        std::random_device device;
        root = fs::temp_directory_path() /
               ("qvf-front-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        fs::create_directories(root);
        CloseAllFileSlots();
        SetDataFolder(ProgramForm(root).c_str());
        view.assign(15232, 0);
        d.ViewportBuffer = view.data();
        arena.assign(300000, 0);
        InitGameMemory(arena.data(), static_cast<int32_t>(arena.size()));
    }
    void TearDown() override {
        d.ViewportBuffer = nullptr;
        gameMemory = GameMemory{};
        ScrambledGame = false;
        RuntimeTest::TearDown();
        // With an error_code, remove_all reports a failure there instead of throwing, so a folder
        // that can't be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Gives the file a chosen modification time, so that its age does not depend on the order of
    // writing. The stream is a temporary that closes at the end of its statement; a flush after
    // utime would overwrite the time.
    void WriteFile(const std::string& name, time_t when) {
        std::ofstream(root / name) << "save";
        struct utimbuf times {
            when, when
        };
        ::utime((root / name).c_str(), &times);
    }

    std::vector<std::string> Labels() {
        std::vector<std::string> labels;
        for (const char* label : GameFileLabels) labels.push_back(label);
        return labels;
    }

    // Stands in for one timer tick: the count goes up first, then the tick's work item is queued
    // and drained before the call returns.
    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }

    // Writes a dialog zone list: button k at x 20 + 70 (k - 1), y 100..110.
    void WriteDialogZones(int entry, int buttons) {
        uint8_t* p = const_cast<uint8_t*>(d.DialogZoneLists[entry]);
        for (int k = 1; k <= buttons; ++k, p += kMouseZoneBytes) {
            // Ids start at 210: button 3 gets id 212 and x 160 to 200.
            WriteLE16(p, static_cast<uint16_t>(209 + k));
            WriteLE16(p + 2, static_cast<uint16_t>(20 + 70 * (k - 1)));
            WriteLE16(p + 4, static_cast<uint16_t>(60 + 70 * (k - 1)));
            WriteLE16(p + 6, 100);
            WriteLE16(p + 8, 110);
            WriteLE16(p + 10, 3);
        }
        std::memset(p, 0, kMouseZoneBytes);
    }

    void TapButton(int k) {
        // Lands 10 to the right of the button's left edge and halfway down: button 3 is hit at x
        // 170, y 105.
        QueueClick(30 + 70 * (k - 1), 105, 2);
        QueueButtonRelease();
    }

    fs::path root;
    std::vector<uint8_t> view;
    std::vector<uint8_t> arena;
};

TEST_F(FrontEndTest, LoadSelectionHidesMissingFilesAndLettersThePresentOnesByAge) {
    WriteFile("QVFGAME2.DAT", 1000000);
    WriteFile("QVFGAME4.DAT", 2000000);
    RebuildGameFileTable();
    MarkGameFiles(true, true);
    EXPECT_EQ(Labels(), (std::vector<std::string>{" ", "A QVFGAME2.DAT", " ", "B QVFGAME4.DAT"}));
    // The first marking has already blanked and lettered the labels, so the second one needs a
    // fresh table.
    RebuildGameFileTable();
    MarkGameFiles(false, true);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"QVFGAME.DAT", "A QVFGAME2.DAT", "QVFGAME3.DAT",
                                                  "B QVFGAME4.DAT"}));
}

TEST_F(FrontEndTest, EqualTimesGiveTheLowerIndexTheEarlierLetter) {
    WriteFile("QVFGAME.DAT", 3000000);
    WriteFile("QVFGAME3.DAT", 1000000);
    // Files 3 and 4 share the oldest time and take A and B by index; the newest gets C, and the
    // missing second file uses up no letter.
    WriteFile("QVFGAME4.DAT", 1000000);
    RebuildGameFileTable();
    MarkGameFiles(false, true);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C QVFGAME.DAT", "QVFGAME2.DAT", "A QVFGAME3.DAT",
                                                  "B QVFGAME4.DAT"}));
}

TEST(FrontEndNames, BackupNameReplacesTheExtension) {
    struct Case {
        const char* save;
        const char* backup;
    };
    const Case cases[] = {{"QVFGAME.DAT", "QVFGAME.BAK"},
                          {"QVFGAME3.DAT", "QVFGAME3.BAK"},
                          {"LONGERNAME12.DAT", "LONGERNAME12"}};  // cut to the 13-byte buffer
    for (const Case& c : cases) {
        char backup[kBackupNameBytes];
        MakeBackupName(c.save, backup, kBackupNameBytes);
        // Twelve characters and the terminating zero fill the buffer, so LONGERNAME12 leaves no
        // room for an extension, and the expected name is cut to the same length.
        EXPECT_STREQ(backup, std::string(c.backup).substr(0, kBackupNameBytes - 1).c_str());
    }
}

TEST_F(FrontEndTest, ChoosingTheThirdFileSetsItsNameAndBackup) {
    WriteDialogZones(7, 4);
    CallRoutine3(kSelectGameFileRoutine, 1, 1, 1);
    DrainWorkItems();
    for (int i = 0; i < 10; ++i) Vbl();
    ASSERT_GT(RoutineStackDepth(), 0);
    TapButton(3);
    // The limit of 60 ticks turns a dialog that does not close into a failed assert instead of an
    // endless loop.
    for (int i = 0; i < 60 && RoutineStackDepth() > 0; ++i) Vbl();
    ASSERT_EQ(RoutineStackDepth(), 0);
    EXPECT_STREQ(d.SaveFileName, "QVFGAME3.DAT");
    EXPECT_STREQ(d.BackupFileName, "QVFGAME3.BAK");
}

TEST_F(FrontEndTest, PlayOrDumpMenuShowsTheBoxAgainAfterADumpAndSkipsItForANewGame) {
    WriteDialogZones(5, 2);
    ScrambledGame = true;  // the dump refuses, which shows that it ran
    d.StartMode = 0;
    d.ViewReady = 1;
    StartRoutine(kRunPlayOrDumpMenuRoutine);
    DrainWorkItems();
    for (int i = 0; i < 10; ++i) Vbl();
    TapButton(2);
    // A fixed 40 ticks, with no look at the stack, because the menu is expected to stay open after
    // the dump.
    for (int i = 0; i < 40; ++i) Vbl();
    ASSERT_EQ(BoxCaptions(), (std::vector<std::string>{"Sorry"}));
    ASSERT_GT(RoutineStackDepth(), 0);  // the same box again
    TapButton(1);
    for (int i = 0; i < 60 && RoutineStackDepth() > 0; ++i) Vbl();
    ASSERT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(d.GameRunning, 1);
    EXPECT_EQ(d.WatchdogTime, 0x00FFFFFF);
    EXPECT_EQ(d.ViewReady, 0);
    EXPECT_EQ(d.RequestedPalette, 15);
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kPlayZoneListFirst);

    d.GameRunning = 0;
    d.StartMode = 1;
    StartRoutine(kRunPlayOrDumpMenuRoutine);
    DrainWorkItems();
    Vbl();
    Vbl();
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(d.GameRunning, 1);
    // Still the one caption from the first run, so the new game added no message.
    EXPECT_EQ(BoxCaptions().size(), 1u);
}

TEST_F(FrontEndTest, TracesGoOffOnlyForAScrambledGame) {
    ScrambledGame = false;
    // The trace is on before both calls; only ScrambledGame differs between them.
    SetTraceSwitch(&TimerTrace, true);
    SwitchTracesOff();
    EXPECT_EQ(TimerTrace, 1);
    ScrambledGame = true;
    SwitchTracesOff();
    EXPECT_EQ(TimerTrace, 0);
}

}  // namespace
