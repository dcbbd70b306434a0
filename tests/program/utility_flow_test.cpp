// The utility as the program runs it: from the main menu's UTILITY a finished saved game is
// loaded, a champion renamed and the new adventure made from it and the sample "mini.dat";
// then DUNGEON resumes the new adventure in the game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "tests/support/program_fixture.h"
#include "tests/support/program_runner.h"
#include "tools/save_writer.h"
#include "utility/utility.h"
#include "utility/utility_state.h"

namespace fs = std::filesystem;

namespace {

class UtilityFlowTest : public ProgramTest {
  protected:
    UtilityFlowTest() : ProgramTest("qvf-utility") {}
    void SetUp() override {
        ProgramTest::SetUp();
        CopySampleFile("mini.dat");
        // The sample dungeon lays the extra graphics file's overlay over the view.
        CopySampleFile("QVFgraphics.dat");
        ASSERT_TRUE(save_writer::WriteSaveFile((folder / "QVFGAME.DAT").string(),
                                               save_writer::SampleFinishedSavePlan()));
        BindSaveGameRoutines();
        BindUtilityRoutines();
    }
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
    ASSERT_TRUE(RunUntil([&] { return AtTheEntrance(); }));
    Tap(250, 80);  // resume
    ASSERT_TRUE(RunUntil(
        [&] { return Running(kSelectGameFileRoutine) && Waiting(kWaitForDialogChoiceRoutine); }));
    Tap(200, 110);  // the second file
    ASSERT_TRUE(RunUntil([&] {
        return Running(kRunPlayOrDumpMenuRoutine) && Waiting(kWaitForDialogChoiceRoutine);
    }));
    Tap(150, 110);  // PLAY GAME
    ASSERT_TRUE(RunUntil([&] { return InTheGame(); }));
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
