// The utility's reader and writer of saved games: the two kinds of header, the five blocks, the
// body kept in the form it was read in, and the faults a damaged file shows.
#include "utility/save_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/extended_features.h"
#include "runtime/bytes.h"
#include "tests/utility/utility_fixture.h"

using save_writer::SavePlan;

namespace {

// Feeds the utility's reader with files built from a SavePlan, some changed in the plan and some
// damaged byte by byte afterwards. `image` takes the first read, and `again` the read of what
// Write made from it, so the two can be compared field by field. A refused read must also name the
// part at fault. TearDown frees both images whether or not a test filled them, which is why they
// start zeroed.
class SaveImageTest : public UtilityFileTest {
  protected:
    void TearDown() override {
        FreeSaveImage(&image);
        FreeSaveImage(&again);
        UtilityFileTest::TearDown();
    }
    SaveImage image{};
    SaveImage again{};
};

// The bytes of a file from `from` on.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t from) {
    // `from` must not exceed the size, or the range would begin past its end.
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.end());
}

TEST_F(SaveImageTest, SaveOfThisGameRoundTripsWithKeysZeroAndItsBodyAsItWas) {
    const SavePlan plan = SmallSave();
    const std::vector<uint8_t> original = save_writer::BuildSaveFile(plan);
    WriteBytes("QVFGAME.DAT", original);
    ASSERT_EQ(Read("QVFGAME.DAT", &image), kUtilityReadLoaded);
    EXPECT_EQ(image.kind, kGameSave);
    EXPECT_EQ(image.keyIndex, kGameKeyWord);
    EXPECT_EQ(ReadBE16(image.globals + kGlobalsChampionCount), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(ImageChampion(&image, 1)), "BRON");
    ASSERT_GT(image.extendedFeaturesBytes, 0);
    EXPECT_TRUE(image.extendedTexts);
    EXPECT_TRUE(image.tenByteActuators);

    ASSERT_TRUE(Write("QVFGAME2.DAT", &image));
    const std::vector<uint8_t> written = ReadBytes("QVFGAME2.DAT");
    // The length must match exactly, though the blocks in between may differ in their bytes
    // because the keys change.
    ASSERT_EQ(written.size(), original.size());
    const size_t block = static_cast<size_t>(image.extendedFeaturesBytes);
    // The Extended Features block (scripts, game information, hint key) and the body as read.
    EXPECT_TRUE(
        std::equal(original.begin(), original.begin() + static_cast<long>(block), written.begin()));
    // The header and the five blocks lie between: 512 + 128 + 48 + 3328 + 120 + 24 = 4160 bytes.
    // They are left out of the byte comparison and checked by reading the file again.
    const size_t bodyStart = block + 512 + 128 + 3 * 16 + 3328 + 12 * 10 + 12 * 2;
    EXPECT_EQ(Tail(written, bodyStart), Tail(original, bodyStart));

    ASSERT_EQ(Read("QVFGAME2.DAT", &again), kUtilityReadLoaded);
    EXPECT_EQ(again.kind, kGameSave);
    EXPECT_EQ(again.header[kUtilityHeaderByte300], 2);
    // One key for each of the five blocks, two bytes apart.
    for (int b = 0; b < 5; ++b) EXPECT_EQ(ReadBE16(again.header + kUtilityBlockKeys + 2 * b), 0);
    EXPECT_EQ(std::memcmp(again.party, image.party, kPartyRecordBytes), 0);
    EXPECT_EQ(std::memcmp(again.globals, image.globals, kSaveGlobalsBytes), 0);
    EXPECT_EQ(ReadBE32(again.header + kUtilityGameIdentifier), plan.gameIdentifier);
    EXPECT_STREQ(GameInformation, "A small dungeon");
    EXPECT_EQ(HintIndexKey[0], 0x5A);
}

TEST_F(SaveImageTest, HeaderThatPassesOnlyWithKeyWord10IsAPrequelSave) {
    SavePlan plan = SmallSave();
    plan.prequel = true;
    plan.headerKey = 0x1357;
    plan.dungeon.letter = '@';
    // The plan leaves out the extensions of this game's saves, so the header is the first thing in
    // the file and image.extendedFeatures stays null.
    plan.dungeon.extendedFeatures = false;
    plan.dungeon.extendedTexts = false;
    plan.dungeon.tenByteActuators = false;
    // One record each of types 3 and 7, of 8 and 4 bytes, so that recordBytes must show exactly
    // these sizes.
    plan.dungeon.records[3] = {std::vector<uint8_t>(8, 0x11)};
    plan.dungeon.records[7] = {std::vector<uint8_t>(4, 0x22)};
    plan.progressByte = 5;
    plan.format = 0;
    WriteBytes("KXGAME.DAT", save_writer::BuildSaveFile(plan));
    ASSERT_EQ(Read("KXGAME.DAT", &image), kUtilityReadLoaded);
    EXPECT_EQ(image.kind, kPrequelSave);
    EXPECT_EQ(image.keyIndex, kPrequelKeyWord);
    EXPECT_EQ(image.extendedFeatures, nullptr);
    EXPECT_EQ(image.recordBytes[3], 8);
    EXPECT_EQ(image.recordBytes[7], 4);
    // Keys and sums two bytes earlier, and the progress byte at 299.
    EXPECT_EQ(ReadBE16(image.header + 310), 11);
    // This value is plan.format, 0, and not plan.progressByte, which is 5.
    EXPECT_EQ(image.header[299], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(ImageChampion(&image, 0)), "ALIA");
}

TEST_F(SaveImageTest, BodyWithoutItsSumOrWithAWrongSumIsDamaged) {
    SavePlan plan = SmallSave();
    // The file simply ends after the body; the reader reports a missing sum in the same words as a
    // wrong one.
    plan.bodySum = false;
    WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(plan));
    const char* missing = nullptr;
    EXPECT_EQ(Read("QVFGAME.DAT", &image, &missing), kUtilityReadDamaged);
    EXPECT_STREQ(missing, "the dungeon's sum");
    // Frees the image before it is read into again.
    FreeSaveImage(&image);

    std::vector<uint8_t> bytes = save_writer::BuildSaveFile(SmallSave());
    // Flipping one bit keeps the length, so the sum alone can reveal the damage.
    bytes.back() ^= 1;
    WriteBytes("QVFGAME.DAT", bytes);
    const char* problem = nullptr;
    EXPECT_EQ(Read("QVFGAME.DAT", &image, &problem), kUtilityReadDamaged);
    EXPECT_STREQ(problem, "the dungeon's sum");
    // A refused read leaves no dungeon header behind in the image.
    EXPECT_EQ(image.dungeonHeader, nullptr);
}

TEST_F(SaveImageTest, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing. `block` is the
        // size of the Extended Features block, and so the offset of the save header.
        void (*damage)(std::vector<uint8_t>*, size_t block);
    };
    // Each fault is aimed at one part. 512 + 128 + 48 is where the party starts, so + 9 changes a
    // byte inside it. In the last case 130 bytes remain after the party: the 120 bytes of timers
    // and 10 of the 24 bytes of their index.
    const Case cases[] = {
        {"the save header's check", [](std::vector<uint8_t>* b, size_t at) { (*b)[at + 10] ^= 1; }},
        {"the party",
         [](std::vector<uint8_t>* b, size_t at) { (*b)[at + 512 + 128 + 48 + 9] ^= 4; }},
        {"the map bytes", [](std::vector<uint8_t>* b, size_t) { b->resize(b->size() - 10); }},
        {"the timer index",
         [](std::vector<uint8_t>* b, size_t at) { b->resize(at + 512 + 128 + 48 + 3328 + 130); }},
    };
    const std::vector<uint8_t> good = save_writer::BuildSaveFile(SmallSave());
    WriteBytes("QVFGAME.DAT", good);
    // The undamaged file must load first. That gives the block size and shows that later refusals
    // come from the damage.
    ASSERT_EQ(Read("QVFGAME.DAT", &image), kUtilityReadLoaded);
    const size_t block = static_cast<size_t>(image.extendedFeaturesBytes);
    FreeSaveImage(&image);
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(&bytes, block);
        WriteBytes("QVFGAME.DAT", bytes);
        const char* problem = nullptr;
        EXPECT_EQ(Read("QVFGAME.DAT", &image, &problem), kUtilityReadDamaged) << c.what;
        EXPECT_STREQ(problem, c.what);
    }
}

TEST_F(SaveImageTest, NamesKeepOnlyTheirLettersUpToTheFirstNul) {
    SavePlan plan = SmallSave();
    // The explicit length keeps the NUL and the letters after it; built from the literal alone,
    // the string would stop at BOB.
    plan.champions[0].name = std::string("BOB\0XYZ", 7);
    plan.champions[0].title = std::string("OF\0STRAY", 8);
    WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(plan));
    ASSERT_EQ(Read("QVFGAME.DAT", &image), kUtilityReadLoaded);
    const uint8_t* c = ImageChampion(&image, 0);
    const uint8_t name[8] = {'B', 'O', 'B', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c, name, 8), 0);
    // The title starts at byte 8 and OF takes its first two bytes, so the other eighteen must be
    // zero.
    for (int k = 2; k < 20; ++k) EXPECT_EQ(c[8 + k], 0) << k;
}

TEST_F(SaveImageTest, LargeBlocksAreWrittenWhole) {
    SavePlan plan = SmallSave();
    plan.dungeon = dungeon_writer::GenerateLargeDungeon(40, 32, 200);
    // 40000 is more than a signed 16-bit count can hold (32767).
    plan.timerCapacity = 4000;  // 40000 bytes of timers
    WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(plan));
    ASSERT_EQ(Read("QVFGAME.DAT", &image), kUtilityReadLoaded);
    // Makes sure the generated dungeon is big enough for the test to mean something: 32768 is the
    // first size beyond a signed 16-bit count.
    ASSERT_GE(image.mapBytesSize, 32768);
    ASSERT_TRUE(Write("QVFGAME2.DAT", &image));
    EXPECT_EQ(ReadBytes("QVFGAME2.DAT").size(), ReadBytes("QVFGAME.DAT").size());
    ASSERT_EQ(Read("QVFGAME2.DAT", &again), kUtilityReadLoaded);
    EXPECT_EQ(std::memcmp(again.mapBytes, image.mapBytes, image.mapBytesSize), 0);
}

}  // namespace
