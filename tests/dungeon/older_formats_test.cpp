// Conversions of older dungeons: file names of objects, old scrolls and plain texts.
#include "dungeon/older_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "tests/dungeon/dungeon_files_fixture.h"

using namespace dungeon_writer;

namespace {

// Builds a raw record: the words go in little-endian from offset 0 and the remaining bytes stay
// zero. Two bytes per word must fit in size.
std::vector<uint8_t> Record(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    int i = 0;
    for (uint16_t w : words) WriteLE16(&r[2 * i++], w);
    return r;
}

// The stored byte also carries flag bits, so it is masked before it is compared with a database
// type.
int EntryType(RN rn) {
    return ObjectIndirectIndex.entryType[rn] & kEntryTypeMask;
}
int EntryRecord(RN rn) {
    return ObjectIndirectIndex.entryRecord[rn];
}

std::string TextOf(RN textRecord) {
    char out[100];
    DecodeText(out, GetRecordAddress(textRecord), 2, sizeof out);
    return out;
}

class OlderFormatsTest : public DungeonFileTest {};

}  // namespace

// Loading replaces each file name by an index number in depth-first order: an object, then its
// contents, then its next link. Here that gives misc items 1 and 2, group 3, weapons 4 and 5,
// chest 6, potion 7 and missile 8.
TEST_F(OlderFormatsTest, FileNamesBecomeIndexEntriesDepthFirst) {
    DungeonPlan plan = SmallDungeon('@');
    // Square (1,1): two misc items. Square (2,0): a group carrying two weapons, then a chest
    // holding a potion, then a missile whose payload is the first misc item.
    plan.records[10] = {SimpleRecord(FileName(10, 1, 2), 0), SimpleRecord(0xFFFE, 0)};
    // Word 0 of a group is its next link, here the chest; word 1 starts the list of what it
    // carries, here weapon 0.
    plan.records[4] = {Record(16, {FileName(9, 0), FileName(5, 0)})};
    plan.records[5] = {SimpleRecord(FileName(5, 1), 0), SimpleRecord(0xFFFE, 0)};
    plan.records[9] = {Record(8, {FileName(14, 0), FileName(8, 0)})};
    plan.records[8] = {SimpleRecord(0xFFFE, 0)};
    // 0xFFFE ends the chain. The payload names misc item 0, which square (1,1) has already given
    // an entry.
    plan.records[14] = {Record(8, {0xFFFE, FileName(10, 0)})};
    plan.objects = {{0, 1, 1, FileName(10, 0, 1)}, {0, 2, 0, FileName(4, 0, 3)}};
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(DungeonFormatLetter, 'B');
    EXPECT_EQ(SquareObjectListEntries(), 2 + 5 + 300);
    // The plan fills two list entries, one per occupied square; the other 305 are spare and must
    // hold RNnul.
    for (int i = 2; i < 307; ++i) EXPECT_EQ(d.SquareObjectList[i], RNnul);

    const RN misc0 = FirstObjectOnSquare(0, 1, 1);
    EXPECT_EQ(misc0, 1);
    EXPECT_EQ(GetObjectPosition(misc0), 1);
    const RN misc1 = GetNextObject(misc0);
    EXPECT_EQ(EntryType(misc1), 10);
    EXPECT_EQ(EntryRecord(misc1), 1);
    // The position comes from the file name that leads to the object, here the link FileName(10,
    // 1, 2) in the first item.
    EXPECT_EQ(GetObjectPosition(misc1), 2);
    EXPECT_EQ(GetNextObject(misc1), RNeof);

    const RN group = FirstObjectOnSquare(0, 2, 0);
    EXPECT_EQ(group, 3);
    EXPECT_EQ(GetObjectPosition(group), 3);
    const uint8_t* g = GetRecordAddress(group);
    EXPECT_EQ(ReadRN(g + 2), group + 1);
    EXPECT_EQ(EntryType(group + 1), 5);
    EXPECT_EQ(EntryType(group + 2), 5);
    EXPECT_EQ(GetNextObject(group + 1), group + 2);
    EXPECT_EQ(GetNextObject(group), group + 3);  // the chest
    EXPECT_EQ(EntryType(group + 3), 9);
    EXPECT_EQ(ReadRN(GetRecordAddress(group + 3) + 2), group + 4);  // the potion inside
    const RN missile = GetNextObject(group + 3);
    EXPECT_EQ(EntryType(missile), 14);
    EXPECT_EQ(ReadRN(GetRecordAddress(missile) + 2), misc0);  // the payload shares its entry
    // Eight objects plus the reserved entry 0. A second entry for the shared payload would make it
    // 10.
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 9);
}

TEST_F(OlderFormatsTest, ChainBeyondTheRecordCountIsCutWithAMessage) {
    DungeonPlan plan = SmallDungeon('@');
    // The offsets are added to the coordinates in the message: square (1,2) is reported as
    // (05,06).
    plan.levels[0].xOffset = 4;
    plan.levels[0].yOffset = 4;
    for (int i = 0; i < 1000; ++i) plan.records[10].push_back(SimpleRecord(0xFFFF, 0));
    // Records run from 0 to 999, so a link to record 1023 leads nowhere.
    plan.records[10][0] = SimpleRecord(FileName(10, 1023), 0);
    plan.objects = {{0, 1, 2, FileName(10, 0)}};
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_TRUE(BoxShown("Illegal object at 0(05,06)"));
    const RN first = FirstObjectOnSquare(0, 1, 2);
    EXPECT_EQ(EntryRecord(first), 0);
    // The load goes on: the object before the bad link stays and becomes the end of its chain.
    EXPECT_EQ(GetNextObject(first), RNeof);
}

TEST_F(OlderFormatsTest, ObjectNamedTwiceStopsTheLoad) {
    // An empty missile vector means that the plan gets no missile record; message is the box text
    // expected when the load is refused.
    struct Case {
        const char* name;
        std::vector<SquareObject> objects;
        std::vector<uint8_t> missile;
        const char* message;
    };
    // Order matters for a payload. When a square names the object first, the missile may share its
    // entry, but an object first reached as a payload may not turn up on a square later. A spell
    // value is valid as a payload, yet not as the head of a square's list.
    const Case cases[] = {
        {"two squares",
         {{0, 1, 1, FileName(10, 0)}, {0, 2, 1, FileName(10, 0)}},
         {},
         "Duplicated Object"},
        // Reached first as a payload and then from a square.
        {"payload first",
         {{0, 0, 0, FileName(14, 0)}, {0, 2, 1, FileName(10, 0)}},
         Record(8, {0xFFFE, FileName(10, 0)}),
         "Duplicated Object"},
        {"no object", {{0, 1, 1, 0xFFFF}}, {}, "Illegal object"},
        {"spell in a list", {{0, 1, 1, 0xFF83}}, {}, "Illegal object"},
    };
    for (const Case& c : cases) {
        DungeonPlan plan = SmallDungeon('@');
        plan.records[10] = {SimpleRecord(0xFFFE, 0)};
        if (!c.missile.empty()) plan.records[14] = {c.missile};
        plan.objects = c.objects;
        // Both duplicate cases expect the same text, so every pass resets the headless state
        // before it opens its dungeon.
        HeadlessReset();
        OpenPlan(plan);
        EXPECT_FALSE(ReadNewGame()) << c.name;
        EXPECT_TRUE(BoxShown(c.message)) << c.name;
    }
}

TEST_F(OlderFormatsTest, OldScrollsGetTextEntries) {
    DungeonPlan plan = SmallDungeon('@');
    // Both scrolls refer to text record 5, so six records are needed.
    for (int i = 0; i < 6; ++i) plan.records[2].push_back(SimpleRecord(0xFFFE, 0));
    // The second word packs a text record number and a flag of 2048: 5 is record 5 without the
    // flag, and 2053 = 2048 + 5 is the same record with it.
    plan.records[7] = {Record(4, {0xFFFE, 5}), Record(4, {0xFFFE, 2053})};
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    const uint8_t* first = RecordAddress(DBScroll, 0);
    const uint8_t* second = RecordAddress(DBScroll, 1);
    const RN a = ReadRN(first + 2), b = ReadRN(second + 2);
    EXPECT_EQ(EntryType(a), 2);
    EXPECT_EQ(EntryRecord(a), 5);
    // The flag moves to bit 0 of the word at offset 4 and is inverted: 2048 clear gives 1, 2048
    // set gives 0. The word at offset 2 now holds the text's index name.
    EXPECT_EQ(ReadLE16(first + 4) & 1, 1);
    EXPECT_EQ(EntryType(b), 2);
    EXPECT_EQ(EntryRecord(b), 5);
    EXPECT_EQ(ReadLE16(second + 4) & 1, 0);
}

TEST_F(OlderFormatsTest, ScrollsOfLetterAAreUpgradedToo) {
    DungeonPlan plan = SmallDungeon('A');
    plan.extendedTexts = false;
    plan.texts = {"NOTE"};
    plan.records[2] = {TextRecord(plan, 0, 0xFFFE)};
    plan.records[7] = {Record(4, {0xFFFE, 0})};
    // A letter A dungeon brings its own index, so the square below uses entry 1, scroll 0, instead
    // of a file name. The text record has no entry here, and the upgrade has to add one.
    plan.block.entryTypes = {0, 7};
    plan.block.entryRecords = {0, 0};
    plan.objects = {{0, 1, 1, 1}};
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(DungeonFormatLetter, 'B');
    const RN text = ReadRN(RecordAddress(DBScroll, 0) + 2);
    EXPECT_EQ(EntryType(text), 2);
    EXPECT_EQ(TextOf(text), "NOTE");
}

TEST_F(OlderFormatsTest, PlainTextsAreIndexedByTheirRecords) {
    DungeonPlan plan = SmallDungeon('@');
    // Three letters share a word and every text needs an end code: HELLO takes 6 codes or 2 words,
    // the 13 letters take 14 codes or 5 words, so END starts at 2 + 5 = 7.
    plan.texts = {"HELLO", "ABCDEFGHIJKLM", "END"};  // at word offsets 0, 2 and 7
    ASSERT_EQ(TextRecordWord1(plan, 2) >> 3, 7);
    // The second word is the offset times 8 plus low flag bits. Offset 40 is past the 9 words of
    // text, and the last record is free (0xFFFF), so nothing in use refers to the 13-letter text.
    plan.records[2] = {SimpleRecord(0xFFFE, 0 | 1), SimpleRecord(0xFFFE, 0 | 1),
                       SimpleRecord(0xFFFE, (7 << 3) | 1), SimpleRecord(0xFFFE, (40 << 3) | 5),
                       SimpleRecord(0xFFFF, (2 << 3) | 1)};
    plan.objects = {{0, 0, 0, FileName(2, 0)},
                    {0, 0, 1, FileName(2, 1)},
                    {0, 0, 2, FileName(2, 2)},
                    {0, 1, 0, FileName(2, 3)}};
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(DungeonHeaderWord(3), 3);
    EXPECT_EQ(TextOf(FirstObjectOnSquare(0, 0, 0)), "HELLO");
    EXPECT_EQ(TextOf(FirstObjectOnSquare(0, 0, 1)), "HELLO");
    EXPECT_EQ(TextOf(FirstObjectOnSquare(0, 0, 2)), "END");
    // Three texts of two words remain: HELLO once for each of records 0 and 1, and END. The text
    // named only by the free record is dropped.
    EXPECT_EQ(d.TextWordCount, 2 + 2 + 2);
    // The record whose offset lies beyond the area shows text 0 and keeps its low bits.
    EXPECT_TRUE(BoxShown("A Text Record has an illegal text index"));
    // Text index 0 with the old low bits: (0 << 3) | 5.
    EXPECT_EQ(ReadLE16(RecordAddress(DBText, 3) + 2), 5);
}

// A named text that runs to the end of the area without its end code would be saved in a form
// that cannot be read back; the dungeon is refused as damaged instead.
TEST_F(OlderFormatsTest, PlainTextWithoutItsEndIsRefused) {
    DungeonPlan plan = SmallDungeon('@');
    // A byte is changed after the file is built, so a stored sum would no longer match and could
    // hide the error under test.
    plan.writeSum = false;
    plan.texts = {"HELLO"};
    plan.records[2] = {SimpleRecord(0xFFFE, 1)};
    std::vector<uint8_t> file = BuildDungeonFile(plan);
    // Each big-endian word holds three 5-bit codes: 0x2DDF is 01011 01110 11111, that is 11, 14
    // and the end code 31.
    const uint8_t hello[] = {0x1C, 0x8B, 0x2D, 0xDF};  // 7 4 11, 11 14 end
    auto at = std::search(file.begin(), file.end(), std::begin(hello), std::end(hello));
    // Must hold before at[3] is written, since the search answers end() when the pattern is
    // absent.
    ASSERT_NE(at, file.end());
    // 0x2DCE changes only the last code, from 31 to 14, so the text area finishes without an end
    // code.
    at[3] = 0xCE;  // 11 14 14
    OpenBytes(file);
    EXPECT_FALSE(ReadNewGame());
    EXPECT_TRUE(BoxContains("a text has no end"));
}

TEST_F(OlderFormatsTest, AllocIndirectEntryReusesEntries) {
    ResetIndirectIndex();
    AllocateDatabase(DBText, 3);
    // A link of RNeof marks the record as used; without it entry 1 would count as dead and be
    // handed out again for record 1.
    SetRecordLink(RecordAddress(DBText, 0), RNeof);
    EXPECT_EQ(AllocIndirectEntry(DBText, 0), 1);
    EXPECT_EQ(AllocIndirectEntry(DBText, 1), 2);  // entry 1's record is in use
    SetRecordLink(RecordAddress(DBText, 0), RNnul);
    EXPECT_EQ(AllocIndirectEntry(DBText, 2), 1);  // entry 1's record is free now
    EXPECT_EQ(EntryRecord(1), 2);
    SetIndirectEntry(2, kFreeEntryType, kFreeEntryRecord);
    // Record 2 is now named by entry 1. Marking it used keeps entry 1 alive, so the search moves
    // on to entry 2.
    SetRecordLink(RecordAddress(DBText, 2), RNeof);
    EXPECT_EQ(AllocIndirectEntry(DBText, 1), 2);  // the dead entry
    FreeDatabase(DBText);
    FreeIndirectIndex();
}
