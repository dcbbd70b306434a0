// The new-adventure rules: the progress tests of the loaded game and of "mini.dat", the unique
// names, and the re-set of every champion.
#include "utility/new_adventure.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/utility/utility_fixture.h"
#include "utility/utility_state.h"

namespace {

class NewAdventureTest : public UtilityFileTest {
  protected:
    // The images are zeroed because TearDown frees both of them even when a test has loaded
    // neither.
    void SetUp() override {
        UtilityFileTest::SetUp();
        Utility.images = images;
        std::memset(images, 0, sizeof images);
    }
    // Image 0 from a save plan, image 1 a "mini.dat" facing `miniFacing`.
    void Load(const save_writer::SavePlan& plan, int miniFacing) {
        WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(plan));
        ASSERT_EQ(Read("QVFGAME.DAT", &images[0]), kUtilityReadLoaded);
        // The second file has no champions, no leader and a game id of 0, so champions or an id
        // found in image 1 afterwards must have come from image 0.
        save_writer::SavePlan mini = SmallSave();
        mini.champions.clear();
        mini.leader = -1;
        mini.partyFacing = static_cast<int16_t>(miniFacing);
        mini.gameIdentifier = 0;
        WriteBytes("mini.dat", save_writer::BuildSaveFile(mini));
        ASSERT_EQ(Read("mini.dat", &images[1]), kUtilityReadLoaded);
        // Reading an image does not go through Utility here, so the champion count is set by hand
        // to match the plan.
        Utility.championCount = static_cast<int16_t>(plan.champions.size());
    }
    void TearDown() override {
        FreeSaveImage(&images[0]);
        FreeSaveImage(&images[1]);
        UtilityFileTest::TearDown();
    }
    // The record stays in the file's byte order. Single bytes can be compared directly, but wider
    // fields must go through ReadBE16 or ReadBE32.
    const Champion& Made(int i) const {
        return *reinterpret_cast<const Champion*>(ImageChampion(&images[1], i));
    }
    SaveImage images[2];
};

TEST_F(NewAdventureTest, ChampionsStartAfreshWithTheirExperienceAndNothingElse) {
    save_writer::SavePlan plan = SmallSave();
    plan.gameIdentifier = 0x01020304;
    plan.word376 = 1;
    save_writer::ChampionPlan& first = plan.champions[0];
    // Party facing 3 against 2 gives (2 - 3) & 3 = 3 quarter turns. Facing 2 becomes (2 + 3) & 3 =
    // 1, and cell 1 becomes (1 + 3) & 3 = 0.
    first.facing = 2;
    first.cell = 1;
    // Current values are set far from their maxima, so that a value merely copied cannot pass for
    // one that was restored.
    first.hp = 3;
    first.maxHP = 150;
    first.stamina = 4;
    first.maxStamina = 1234;
    first.mana = 0;
    first.maxMana = 40;
    first.wounds = 0x3F;
    first.flags = 0xFFFF;
    // The three numbers are indexed 0 to 2 in the result: the second is raised to the first, and
    // the third is re-set, to 10 for attribute 0 but to 30 for attribute 4.
    first.attributes[0] = {60, 12, 50};
    first.attributes[4] = {45, 44, 44};
    first.skillWords[2] = 99;
    first.experience[2] = 9999;
    first.slotsGiven = true;
    // All slots start empty, then slots 0 and 29 get an object, so that emptying has to reach
    // both.
    first.slots.fill(0xFFFF);
    first.slots[0] = 0x0401;
    first.slots[29] = 0x0002;
    first.load = 88;
    plan.partyFacing = 3;
    Load(plan, 2);  // one turn to the left: three to the right
    d.RandomNumber = 77;

    EXPECT_EQ(MakeNewAdventure(), 2);
    const Champion& c = Made(0);
    EXPECT_STREQ(c.name, "ALIA");
    EXPECT_EQ(c.facing, 1);
    EXPECT_EQ(c.cell, 0);
    EXPECT_EQ(Made(1).cell, 0);  // the second champion, in cell 1, turns as well
    EXPECT_EQ(c.recruited30, 1);
    EXPECT_EQ(c.recruited31, 2);
    EXPECT_EQ(c.action, 255);
    // Of the sixteen flags set in the plan, just 0x0010 is left.
    EXPECT_EQ(ReadBE16(&c.flags), 0x0010);
    EXPECT_EQ(ReadBE16(&c.wounds), 0);
    EXPECT_EQ(ReadBE16(&c.hp), 150);
    EXPECT_EQ(ReadBE16(&c.stamina), 1234);
    EXPECT_EQ(ReadBE16(&c.mana), 40);
    EXPECT_EQ(ReadBE16(&c.actionTimer), 0xFFFF);
    for (int i = 0; i < 2; ++i) {
        const int16_t food = static_cast<int16_t>(ReadBE16(&Made(i).food));
        const int16_t water = static_cast<int16_t>(ReadBE16(&Made(i).water));
        // Each amount is 1500 plus a random byte, hence 1500 to 1500 + 255 = 1755.
        EXPECT_GE(food, 1500);
        EXPECT_LE(food, 1755);
        EXPECT_GE(water, 1500);
        EXPECT_LE(water, 1755);
    }
    EXPECT_EQ(c.attributes[0][0], 60);
    EXPECT_EQ(c.attributes[0][1], 60);
    EXPECT_EQ(c.attributes[0][2], 10);
    EXPECT_EQ(c.attributes[4][1], 45);
    EXPECT_EQ(c.attributes[4][2], 30);
    // The temporary part, 99, is dropped while the experience is kept whole.
    EXPECT_EQ(ReadBE16(&c.skills[2].temporary), 0);
    EXPECT_EQ(ReadBE32(&c.skills[2].experience), 9999u);
    for (RN slot : c.slots) EXPECT_EQ(slot, 0xFFFF);
    EXPECT_EQ(c.load, 0);
    // The header: the next game id, the progress word, the name.
    EXPECT_EQ(ReadBE32(images[1].header + kUtilityGameIdentifier), 0x01020305u);
    EXPECT_EQ(ReadBE16(images[1].header + kUtilityHeaderWord376), 1);
    EXPECT_EQ(ReadBE16(images[1].globals + kGlobalsChampionCount), 2);
    // Image 1 was read from "mini.dat" but now carries the name of the played game's file.
    EXPECT_STREQ(images[1].fileName, "QVFGAME.DAT");
}

// A prequel save keeps its game id and progress word low byte first, two bytes earlier; the new
// adventure, a save of this game, gets them high byte first.
TEST_F(NewAdventureTest, PrequelsGameIdAndProgressWordAreReadLowByteFirst) {
    save_writer::SavePlan plan = SmallSave();
    plan.prequel = true;
    plan.headerKey = 0x0F0F;
    plan.format = 2;  // header byte 299: the word at 374 is carried
    // Both bytes differ, so a read in the wrong order would give 0x0501 and not 0x0105.
    plan.word376 = 0x0105;
    plan.gameIdentifier = 0x01020304;
    Load(plan, 0);
    // Without this check the test could pass through the rules for a save of this game.
    ASSERT_EQ(images[0].kind, kPrequelSave);
    MakeNewAdventure();
    EXPECT_EQ(ReadBE32(images[1].header + kUtilityGameIdentifier), 0x01020305u);
    EXPECT_EQ(ReadBE16(images[1].header + kUtilityHeaderWord376), 0x0105);
}

TEST_F(NewAdventureTest, FoodIsDrawnBeforeWaterFromTheGamesGenerator) {
    save_writer::SavePlan plan = SmallSave();
    // With a single champion, the first two draws after seeding are his food and his water.
    plan.champions.resize(1);
    Load(plan, 0);
    d.RandomNumber = 12345;
    const uint32_t food = 1500 + (Random24() & 0xFF);
    const uint32_t water = 1500 + (Random24() & 0xFF);
    // Seeding again replays the two draws made above. An extra draw beforehand, or water before
    // food, would give other numbers.
    d.RandomNumber = 12345;
    MakeNewAdventure();
    EXPECT_EQ(ReadBE16(&Made(0).food), food);
    EXPECT_EQ(ReadBE16(&Made(0).water), water);
    // The same facing turns nobody.
    EXPECT_EQ(Made(0).cell, 0);
}

TEST_F(NewAdventureTest, ProgressTestsOfTheLoadedGameAndTheNewAdventure) {
    // The lambda rewrites three header fields of one shared image, so each call stands for a
    // different save.
    SaveImage image{};
    auto game = [&](uint8_t progress, uint16_t w376, uint16_t w378) {
        image.kind = kGameSave;
        image.header[kUtilityHeaderProgress] = progress;
        WriteBE16(image.header + kUtilityHeaderWord376, w376);
        WriteBE16(image.header + kUtilityHeaderWord378, w378);
        return PassesProgressTest(image);
    };
    // At progress 2 the word at 376 must be 1, and 13 passes at 378 where 14 does not. At progress
    // 1 a word of 5 at 376 is accepted.
    EXPECT_TRUE(game(2, 1, 13));
    EXPECT_FALSE(game(2, 1, 14));
    EXPECT_TRUE(game(1, 5, 13));
    EXPECT_FALSE(game(2, 2, 13));
    image = SaveImage{};
    image.kind = kPrequelSave;
    // With 0 at byte 299 the words 7 and 99 do no harm; with 2 there, the same words are refused.
    image.header[299] = 0;
    WriteLE16(image.header + 374, 7);
    WriteLE16(image.header + 376, 99);
    EXPECT_TRUE(PassesProgressTest(image));
    image.header[299] = 2;
    EXPECT_FALSE(PassesProgressTest(image));
    // The prequel's words are low byte first.
    WriteLE16(image.header + 374, 1);
    // The prequel's limit lies one lower than this game's: 12 passes and 13 fails.
    WriteLE16(image.header + 376, 12);
    EXPECT_TRUE(PassesProgressTest(image));
    WriteLE16(image.header + 376, 13);
    EXPECT_FALSE(PassesProgressTest(image));
    // High byte first, 1 and 12 are read as 256 and 3072, so the test fails.
    WriteBE16(image.header + 374, 1);
    WriteBE16(image.header + 376, 12);
    EXPECT_FALSE(PassesProgressTest(image));

    image = SaveImage{};
    image.kind = kGameSave;
    image.header[kUtilityHeaderProgress] = 2;
    // Bytes 00 0D make 13 high byte first; swapped, they make 3328. Progress 1 is refused as well,
    // although PassesProgressTest accepts it.
    image.header[378] = 0x00;
    image.header[379] = 0x0D;
    EXPECT_TRUE(IsNewAdventureImage(image));
    image.header[378] = 0x0D;
    image.header[379] = 0x00;
    EXPECT_FALSE(IsNewAdventureImage(image));
    image.header[378] = 0x00;
    image.header[379] = 0x0D;
    image.header[kUtilityHeaderProgress] = 1;
    EXPECT_FALSE(IsNewAdventureImage(image));
}

TEST_F(NewAdventureTest, NamesMustBeUniqueWithinTheirFields) {
    SaveImage image{};
    // Clears the whole field, then copies n bytes without a terminator, so that a name can fill
    // all eight.
    auto name = [&](int i, const char* text, size_t n) {
        std::memset(ImageChampion(&image, i), 0, 8);
        std::memcpy(ImageChampion(&image, i), text, n);
    };
    name(0, "ALIA", 4);
    name(1, "BRON", 4);
    EXPECT_TRUE(ChampionNamesUnique(image, 2));
    EXPECT_TRUE(ChampionNamesUnique(image, 0));
    name(1, "ALIA", 4);
    EXPECT_FALSE(ChampionNamesUnique(image, 2));
    // ALIA is still the other name, so it is the empty name itself that is refused, not a
    // duplicate.
    name(1, "", 0);
    EXPECT_FALSE(ChampionNamesUnique(image, 2));
    // Full 8-byte names without a NUL, alike in their fields, followed by different bytes.
    name(0, "ABCDEFGH", 8);
    name(1, "ABCDEFGH", 8);
    // A comparison that ran on to a NUL would see X against Y and call the names different; only
    // one bounded to eight bytes finds them alike.
    ImageChampion(&image, 0)[8] = 'X';
    ImageChampion(&image, 1)[8] = 'Y';
    EXPECT_FALSE(ChampionNamesUnique(image, 2));
}

}  // namespace
