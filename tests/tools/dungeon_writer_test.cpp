// The tools' dungeon writer: its layout, its compressor, and dungeons it makes loading.
#include "tools/dungeon_writer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dungeon/compressed_image.h"
#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "script/dsa_definitions.h"
#include "tests/support/replay_folder.h"
#include "tests/tools/dungeon_load_test.h"

using namespace dungeon_writer;

namespace {

using DungeonWriterTest = DungeonLoadTest;

}  // namespace

// A packed word holds three five-bit codes, first character highest: H, E, L are 7, 4, 11, which
// make 0x1C8B. Code 31 ends the text and fills the rest of its word, so an empty text is 0x7FFF.
// "A.\n" fills its word exactly and needs a second word for the end.
TEST(DungeonWriter, PacksTexts) {
    EXPECT_EQ(PackText("HELLO"), (std::vector<uint16_t>{0x1C8B, 0x2DDF}));
    EXPECT_EQ(PackText(""), (std::vector<uint16_t>{0x7FFF}));
    EXPECT_EQ(PackText("A.\n"), (std::vector<uint16_t>{(0 << 10) | (27 << 5) | 28, 0x7FFF}));
}

// The offsets below follow from the plan: 44 header bytes, one 16-byte level descriptor at 44, two
// column words at 60, the one-entry object list at 64, a four-byte record at 66, six map bytes at
// 70 and the sum word at 76. Another level, column or object would shift whatever lies behind it.
TEST(DungeonWriter, BodyLayoutAndSum) {
    DungeonPlan plan;
    plan.extendedFeatures = false;
    LevelPlan level;
    level.width = 2;
    level.height = 3;
    level.squares = {1, 2, 3, 4, 5, 6};
    plan.levels = {level};
    plan.seed = 0xA1B2;
    plan.records[10] = {SimpleRecord(0xFFFE, 0x0102)};
    plan.objects = {{0, 1, 2, FileName(10, 0)}};
    std::vector<uint8_t> body = BuildDungeonBody(plan);
    EXPECT_EQ(ReadBE16(&body[0]), 0xA1B2);
    EXPECT_EQ(ReadBE16(&body[2]), 6);  // map bytes
    EXPECT_EQ(body[4], 1);
    EXPECT_EQ(ReadBE16(&body[10]), 1);       // one list entry
    EXPECT_EQ(ReadBE16(&body[12 + 20]), 1);  // one misc record
    // Width and height are stored less one: 2 becomes 1 at bit 6 and 3 becomes 2 at bit 11.
    EXPECT_EQ(ReadBE16(&body[44 + 8]), (1 << 6) | (2 << 11));
    EXPECT_EQ(ReadBE16(&body[60]), 0);  // column 0 starts the list
    EXPECT_EQ(ReadBE16(&body[62]), 0);  // column 1's first object square
    EXPECT_EQ(ReadBE16(&body[64]), FileName(10, 0));
    EXPECT_EQ(ReadBE16(&body[66]), 0xFFFE);  // the record, big-endian
    EXPECT_EQ(ReadBE16(&body[68]), 0x0102);
    // Squares run column by column, so square 1,2 is byte 1 * 3 + 2 = 5 of the map.
    EXPECT_EQ(body[70 + 5], 6 | 0x10);  // the square got its objects bit
    uint16_t sum = 0;
    // The sum covers the bytes before the closing word, modulo 65536; the bound keeps that word
    // out of its own sum.
    for (size_t i = 0; i + 2 < body.size(); ++i) sum = static_cast<uint16_t>(sum + body[i]);
    EXPECT_EQ(ReadBE16(&body[body.size() - 2]), sum);
}

TEST(DungeonWriter, BlockHeaderCarriesItsHashes) {
    DungeonPlan plan;
    plan.block.entryTypes = {0, 10};
    plan.block.entryRecords = {0, 0};
    std::vector<uint8_t> block = BuildExtendedFeaturesBlock(plan, 99);
    ASSERT_EQ(block.size(), 512u + 2 + 4);
    // The header's own hash at 32 is taken with its four bytes zero, so a copy is cleared there
    // before hashing. The hashes at 24 and 28 cover the two type bytes from 512 and the two record
    // words from 514.
    std::vector<uint8_t> header(block.begin(), block.begin() + 512);
    const uint32_t stored = ReadLE32(&header[32]);
    header[32] = header[33] = header[34] = header[35] = 0;
    EXPECT_EQ(FoldHash(header.data(), 512, 0), stored);
    EXPECT_EQ(ReadLE32(&block[24]), FoldHash(&block[512], 2, 0));
    EXPECT_EQ(ReadLE32(&block[28]), FoldHash(&block[514], 4, 0));
    EXPECT_EQ(ReadLE32(&block[48]), 99u);
    EXPECT_EQ(block[37], 0x08 | 0x80);
}

TEST(DungeonWriter, CompressorRoundTripsAGeneratedBody) {
    DungeonPlan plan = GenerateLargeDungeon(4, 16, 600);
    std::vector<uint8_t> body = BuildDungeonBody(plan);
    ASSERT_LT(body.size(), 65536u);
    std::vector<uint8_t> packed = CompressDungeonBody(body, FrequentByteDictionary(body), 7);
    EXPECT_LT(packed.size(), body.size());
    std::vector<uint8_t> out(body.size());
    // The packed data begins with 8 bytes that are not part of the coded stream, so both the
    // pointer and the length skip them.
    ASSERT_TRUE(ExpandPackedBytes(packed.data() + 8, static_cast<int32_t>(packed.size() - 8),
                                  out.data(), static_cast<uint32_t>(out.size())));
    EXPECT_EQ(out, body);
}

TEST_F(DungeonWriterTest, LargeDungeonLoadsPlainAndCompressed) {
    DungeonPlan plan = GenerateLargeDungeon(64, 32, 30000);
    ASSERT_TRUE(WriteDungeonFile((Folder() / "LARGE.DAT").string(), plan));
    ASSERT_TRUE(Load("LARGE.DAT")) << DungeonReadProblem();
    EXPECT_EQ(NumberOfLevels(), 64);

    // The compressed form holds at most 65535 expanded bytes.
    DungeonPlan small = GenerateLargeDungeon(12, 32, 3000);
    small.compressed = true;
    small.dictionary = FrequentByteDictionary(BuildDungeonBody(small));
    ASSERT_LT(BuildDungeonBody(small).size(), 65536u);
    ASSERT_TRUE(WriteDungeonFile((Folder() / "PACKED.DAT").string(), small));
    ASSERT_TRUE(Load("PACKED.DAT")) << DungeonReadProblem();
    // The four item types together must account for the 3000 asked of the generator, so a record
    // lost in packing or loading shows here.
    EXPECT_EQ(RecordCountOfType(DBMisc) + RecordCountOfType(DBWeapon) +
                  RecordCountOfType(DBClothing) + RecordCountOfType(DBPotion),
              3000);
}

TEST_F(DungeonWriterTest, DescriptionMakesALoadableDungeon) {
    // The doubled backslash in the text line reaches the parser as a backslash and an n, which it
    // turns into a line break. A # at the start of a line opens a comment, but inside the info
    // text it is kept.
    const char* description =
        "# a corridor with a note\n"
        "letter B\n"
        "party 1 0 2\n"
        "level 3 1\n"
        "square 0 0 0 0x00\n"
        "text A NOTE\\nFOR YOU\n"
        "entry 2 0\n"
        "record 2 0xFFFE 1\n"
        "object 0 2 0 1\n"
        "dsa 4 Door 1\n"
        "state 0\n"
        "action 0 0x43\n"
        "slave 0 1 4\n"
        "info HELLO # not a comment\n"
        "compress 1\n";
    DungeonPlan plan;
    std::string error;
    ASSERT_TRUE(ParseDungeonDescription(description, &plan, &error)) << error;
    EXPECT_EQ(plan.texts[0], "A NOTE\nFOR YOU");
    EXPECT_EQ(plan.block.gameInformation, "HELLO # not a comment");
    ASSERT_TRUE(WriteDungeonFile((Folder() / "DESC.DAT").string(), plan));
    ASSERT_TRUE(Load("DESC.DAT")) << DungeonReadProblem();
    EXPECT_EQ(d.PartyX, 1);
    EXPECT_EQ(d.PartyFacing, 2);
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 0), 1);
    EXPECT_EQ(SlaveDSATable[0][1], 4);
    EXPECT_STREQ(GameInformation, "HELLO # not a comment");

    // In turn: a level 40 wide, a square at x 5 of a level 2 wide, an unknown word, a state with
    // no dsa before it, and an empty description.
    for (const char* bad :
         {"level 40 2\n", "level 2 2\nsquare 0 5 0 1\n", "bogus 1\n", "state 1\n", ""}) {
        DungeonPlan other;
        EXPECT_FALSE(ParseDungeonDescription(bad, &other, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}
