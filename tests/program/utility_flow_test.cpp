// The utility as the program runs it: from the main menu's UTILITY a finished saved game is
// loaded, a champion renamed and the new adventure made from it and the sample "mini.dat";
// then DUNGEON resumes the new adventure in the game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/save_game.h"
#include "game/commands.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/config.h"
#include "host/dialog_box.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "host/title.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "render/sound.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/program_runner.h"
#include "tests/support/runtime_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"
#include "tools/save_writer.h"
#include "utility/utility.h"
#include "utility/utility_state.h"

namespace fs = std::filesystem;

namespace {

// The sample graphics with dialog buttons and an entrance the test can tap: the four-button
// and two-button lists of style 1 at the places where the box draws its buttons.
void WriteTestGraphics(const fs::path& path) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    Bytes& zones = items[561].bytes;
    auto zone = [&](size_t at, int command, int x1, int x2, int y1, int y2) {
        const int words[6] = {command, x1, x2, y1, y2, 3};
        for (int i = 0; i < 6; ++i) PutBE16(&zones, at + 2 * i, static_cast<uint16_t>(words[i]));
    };
    zone(0, 210, 60, 153, 102, 119);
    zone(12, 211, 167, 260, 102, 119);
    zone(24, 212, 60, 153, 139, 156);
    zone(36, 213, 167, 260, 139, 156);
    zone(48, 0, 0, 0, 0, 0);
    zone(108, 210, 113, 206, 102, 119);
    zone(120, 211, 113, 206, 139, 156);
    zone(132, 0, 0, 0, 0, 0);
    ASSERT_TRUE(WriteBytesToFile(path.string(), BuildGraphicsFile(items, false)));
}

class UtilityFlowTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        std::random_device device;
        folder = fs::temp_directory_path() /
                 ("qvf-utility-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "dungeon.dat", folder / "dungeon.dat");
        fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "mini.dat", folder / "mini.dat");
        // The sample dungeon lays the extra graphics file's overlay over the view.
        fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "QVFgraphics.dat",
                      folder / "QVFgraphics.dat");
        ASSERT_TRUE(save_writer::WriteSaveFile((folder / "QVFGAME.DAT").string(),
                                               save_writer::SampleFinishedSavePlan()));
        WriteTestGraphics(folder / "graphics.dat");
        SetDataFolder(ProgramForm(folder).c_str());
        HeadlessUseVirtualClock(true);
        BindGameRoutines();
        BindRenderRoutines();
        BindHostFrontEndRoutines();
        BindSaveGameRoutines();
        BindUtilityRoutines();
    }
    void TearDown() override {
        RepeatOption = 0;
        PlayOption = 0;
        FreeGameData();
        FreeDungeonMaps();
        CloseGraphicsFile();
        FreeGameMemory();
        RuntimeTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Timer messages, 50 ms of clock each, until `done` holds; false when it never does.
    template <typename Done>
    bool RunUntil(Done done, int messages = 4000) {
        for (int i = 0; i < messages; ++i) {
            if (done()) return true;
            clock += 50;
            HeadlessSetClock(clock);
            TimerMessage();
            if (ProgramStopping()) return false;
        }
        return done();
    }
    bool Waiting(int code) {
        for (int i = 1; i <= RoutineStackDepth(); ++i)
            if (RoutineFrameAt(i).code == code) return TopRoutineCode() == kWaitOneVBLRoutine;
        return false;
    }
    bool Running(int code) {
        for (int i = 1; i <= RoutineStackDepth(); ++i)
            if (RoutineFrameAt(i).code == code) return true;
        return false;
    }
    void Tap(int x, int y) {
        QueueClick(x, y, 2);
        QueueButtonRelease();
    }
    bool ShowsMainMenu() {
        return Waiting(kWaitForDialogChoiceRoutine) && Running(kRunMainMenuRoutine) &&
               !Running(kPlayGameRoutine) && d.PrimaryZoneList == d.DialogZoneLists[7];
    }
    // From the main menu into a running game.
    void EnterTheDungeon() {
        ASSERT_TRUE(RunUntil([&] { return ShowsMainMenu(); }));
        Tap(200, 110);  // DUNGEON
        ASSERT_TRUE(RunUntil([&] {
            return Running(kRunEntranceSequenceRoutine) && d.StartMode == kStartModeWaiting &&
                   Waiting(kRunEntranceSequenceRoutine);
        }));
        Tap(250, 50);  // enter
        ASSERT_TRUE(RunUntil([&] { return Running(kDoGameStepRoutine) && d.GameRunning == 1; }));
    }

    fs::path folder;
    uint64_t clock = 0;
};

bool UtilityWaits() {
    for (int i = 1; i <= RoutineStackDepth(); ++i)
        if (RoutineFrameAt(i).code == kWaitForButtonRoutine) return true;
    return false;
}

TEST_F(UtilityFlowTest, LoadRenameMakeTheNewAdventureAndPlayIt) {
    std::ofstream(folder / "config.txt") << "KEY 2 58 58\nKEY 2 8 8\n";
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return ShowsMainMenu(); }));
    Tap(100, 145);  // UTILITY
    ASSERT_TRUE(RunUntil([&] { return Running(kChooseLoadSlotRoutine) && UtilityWaits(); }));
    auto tap = [&](int x, int y) {
        QueueUtilityClick(x, y, 1);
        RunUntil([] { return false; }, 10);
    };
    tap(114, 116);  // QVFGAME
    ASSERT_TRUE(
        RunUntil([&] { return Running(kRunUtilityChampionMenuRoutine) && UtilityWaits(); }));
    EXPECT_EQ(Utility.championCount, 4);
    EXPECT_EQ(Utility.currentChampion, 0);
    tap(55, 91);  // the name field, right of the name: the cursor goes to its end
    HandleUIMessage(UIMessage{UIM_CHAR, 8, 0});
    RunUntil([] { return false; }, 5);
    HandleUIMessage(UIMessage{UIM_CHAR, 'X', 0});
    RunUntil([] { return false; }, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(Utility.images[0].party), "ELJX");
    tap(259, 190);  // MAKE NEW ADVENTURE
    ASSERT_TRUE(RunUntil([&] { return Running(kChooseSaveSlotRoutine) && UtilityWaits(); }));
    tap(158, 112);  // MAKE NEW ADVENTURE on the disk dialog
    ASSERT_TRUE(RunUntil([&] {
        return Running(kChooseSaveSlotRoutine) && Utility.saveSlotState == 2 && UtilityWaits();
    }));
    tap(200, 116);  // QVFGAME2
    ASSERT_TRUE(RunUntil([&] {
        return fs::exists(folder / "QVFGAME2.DAT") && UtilityWaits() && !Running(kSAVEGAMERoutine);
    }));
    tap(302, 9);  // QUIT
    RunUntil([] { return false; }, 40);
    EXPECT_FALSE(Running(kUtilityMainRoutine));
    for (const HeadlessBoxRecord& box : HeadlessBoxLog()) ADD_FAILURE() << box.text;

    // A new run of the program resumes the new adventure.
    const std::string adventure = ReadWholeFile(folder / "QVFGAME2.DAT");
    ASSERT_FALSE(adventure.empty());
    TearDown();
    SetUp();
    std::ofstream(folder / "QVFGAME2.DAT", std::ios::binary) << adventure;
    std::ofstream(folder / "config.txt") << "; no keys\n";
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return ShowsMainMenu(); }));
    Tap(200, 110);  // DUNGEON
    ASSERT_TRUE(RunUntil([&] {
        return Running(kRunEntranceSequenceRoutine) && d.StartMode == kStartModeWaiting &&
               Waiting(kRunEntranceSequenceRoutine);
    }));
    Tap(250, 80);  // resume
    ASSERT_TRUE(RunUntil(
        [&] { return Running(kSelectGameFileRoutine) && Waiting(kWaitForDialogChoiceRoutine); }));
    Tap(200, 110);  // the second file
    ASSERT_TRUE(RunUntil([&] {
        return Running(kRunPlayOrDumpMenuRoutine) && Waiting(kWaitForDialogChoiceRoutine);
    }));
    Tap(150, 110);  // PLAY GAME
    ASSERT_TRUE(RunUntil([&] { return Running(kDoGameStepRoutine) && d.GameRunning == 1; }));
    EXPECT_EQ(d.ChampionCount, 4);
    const Champion& c = d.Party.Champions[0];
    EXPECT_STREQ(c.name, "ELJX");
    EXPECT_EQ(c.hp, c.maxHP);
    EXPECT_EQ(c.stamina, c.maxStamina);
    EXPECT_GE(c.food, 1500);
    EXPECT_LE(c.food, 1755);
    EXPECT_STREQ(d.Party.Champions[3].name, "BOLDO");
    const uint32_t start = d.Time;
    ASSERT_TRUE(RunUntil([&] { return d.Time >= start + 3; }));
    EXPECT_FALSE(ProgramStopping());
}

}  // namespace
