// A save the game writes, read and written again by the utility, is one the game reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/save_format.h"
#include "dungeon/save_game.h"
#include "game/game_state.h"
#include "runtime/file_slots.h"
#include "tests/tools/dungeon_load_test.h"
#include "tests/utility/utility_fixture.h"
#include "utility/new_adventure.h"
#include "utility/save_image.h"
#include "utility/utility_memory.h"

namespace {

// Joins the dungeon loading fixture with the utility's memory, so that one test can drive the
// game's code and the utility's code on the same files. Files pass from one side to the other by
// name only: a slot is opened, used and closed before the next step opens its own. The blocks and
// the dungeon are finally read with the game's own readers, not the utility's.
class GameSaveTest : public DungeonLoadTest {
  protected:
    void SetUp() override {
        DungeonLoadTest::SetUp();
        InitUtilityMemory();
    }
    // Undoes SetUp in reverse, the utility's memory first.
    void TearDown() override {
        ReleaseUtilityMemory();
        DungeonLoadTest::TearDown();
    }
};

TEST_F(GameSaveTest, SaveOfTheGameWrittenAgainByTheUtilityLoadsInTheGame) {
    {
        // The braces end the stream's life here, which flushes and closes the file before Load
        // opens it.
        std::ofstream out(Folder() / "dungeon.dat", std::ios::binary);
        const std::vector<uint8_t> bytes = dungeon_writer::BuildDungeonFile(SmallSave().dungeon);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(Load("dungeon.dat"));
    CloseGameFile(d.GameFileSlot);
    d.ChampionCount = 1;
    d.LeaderIndex = 0;
    Champion& c = d.Party.Champions[0];
    std::strcpy(c.name, "ALIA");
    c.maxHP = 77;
    // 123456 does not fit in 16 bits, so a lost or swapped half of the long would show in the
    // check at the end.
    c.skills[3].experience = 123456;
    for (RN& slot : c.slots) slot = 0xFFFF;
    int16_t slot = OpenGameFile("QVFGAME.DAT", "wb");
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(WriteSavedGame(slot, false));
    CloseGameFile(slot);

    SaveImage image{};
    slot = OpenGameFile("QVFGAME.DAT", "rb");
    ASSERT_EQ(ReadSaveImage(slot, &image, nullptr), kUtilityReadLoaded);
    CloseGameFile(slot);
    EXPECT_EQ(image.kind, kGameSave);
    slot = CreateGameFile("QVFGAME2.DAT", "wb", false);
    ASSERT_TRUE(WriteSaveImage(slot, &image, nullptr));
    CloseGameFile(slot);
    FreeSaveImage(&image);

    FreeDungeonFileTables();
    d.GameFileSlot = OpenGameFile("QVFGAME2.DAT", "rb");
    // The three readers share d.GameFileSlot and must run in file order: the Extended Features
    // block, the saved blocks, then the dungeon. Each starts where the one before it stopped.
    ASSERT_GE(ReadExtendedFeatures(d.GameFileSlot), 0);
    SavedBlocks blocks;
    const char* problem = nullptr;
    ASSERT_TRUE(ReadSavedBlocks(GameFileSaveStream(), &blocks, &problem)) << problem;
    EXPECT_EQ(blocks.globals.championCount, 1);
    const Champion* saved = reinterpret_cast<const Champion*>(blocks.party.data());
    EXPECT_STREQ(saved->name, "ALIA");
    EXPECT_EQ(saved->maxHP, 77);
    EXPECT_EQ(saved->skills[3].experience, 123456u);
    d.StartMode = 0;
    EXPECT_TRUE(ReadDungeon()) << DungeonReadProblem();
}

}  // namespace

namespace {

TEST_F(GameSaveTest, SampleMiniDatIsANewAdventureTheUtilityAccepts) {
    // OpenGameFile is given a bare name, so the sample is first copied into the test's folder.
    std::filesystem::copy_file(std::filesystem::path(QVF_SAMPLE_DATA_DIR) / "mini.dat",
                               Folder() / "mini.dat");
    SaveImage image{};
    const int16_t slot = OpenGameFile("mini.dat", "rb");
    ASSERT_GT(slot, 0);
    ASSERT_EQ(ReadSaveImage(slot, &image, nullptr), kUtilityReadLoaded);
    CloseGameFile(slot);
    EXPECT_EQ(image.kind, kGameSave);
    EXPECT_TRUE(IsNewAdventureImage(image));
    EXPECT_GT(image.extendedFeaturesBytes, 0);
    FreeSaveImage(&image);
}

}  // namespace
