// Reading and writing dungeon bodies, plain and compressed.
#include "dungeon/dungeon_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/compressed_image.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "tests/dungeon/dungeon_files_fixture.h"

using namespace dungeon_writer;

namespace {

// Builds dungeon files from plans, reads them through the game's loader and inspects the resulting
// global state. Round trips take a Snapshot, write or repack the same dungeon, read it again and
// compare byte for byte. Damage tests patch known offsets in a good file and expect a refusal with
// a message. Reading depends on state set beforehand: the open slot, the start mode and the
// extended features block that precedes the body. The packed-byte decoder and the record byte
// swapper are also tested alone.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Writes the words little-endian from the start and leaves the rest zero. Two bytes per word must
// fit in size, since the writes aren't bounded here.
std::vector<uint8_t> Record(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    int i = 0;
    for (uint16_t w : words) {
        WriteLE16(&r[2 * i], w);
        ++i;
    }
    return r;
}

// Two levels, items, a group carrying a scroll, texts, an actuator, in memory form ('B').
DungeonPlan RichDungeon() {
    DungeonPlan plan;
    plan.letter = 'B';
    LevelPlan first;
    first.width = 4;
    first.height = 3;
    first.squares.assign(12, 0x20);
    first.squares[0] = 0x00;
    LevelPlan second;
    second.width = 2;
    second.height = 2;
    second.xOffset = 3;
    second.yOffset = 4;
    second.depth = 1;
    second.settings[0] = 0x01;  // one wall ornament
    second.squares.assign(4, 0x20);
    second.trailing = {5};
    plan.levels = {first, second};
    // Five bits of x, five of y, then the facing: 1 + 64 + 3072 = 0x0C41, read back below as 1, 2
    // and 3.
    plan.partyStart = 1 | (2 << 5) | (3 << 10);
    plan.seed = 0x1234;
    plan.texts = {"HELLO", "WORLD"};
    // An object's handle is its position in these two lists, which give its type and its record
    // within that type. Handle 2 is type 10, record 1; handle 7 is type 2, record 1. Entry 0 is
    // not used by an object.
    plan.block.entryTypes = {0, 10, 10, 2, 4, 3, 7, 2};
    plan.block.entryRecords = {0, 0, 1, 0, 0, 0, 0, 1};
    // The first word links to the next object by handle: record 0 is handle 1 and points to 2,
    // where the chain ends with 0xFFFE.
    plan.records[10] = {SimpleRecord(2, 0x11), SimpleRecord(0xFFFE, 0x22)};
    // Handle 3 shows text 1 and links to the group, handle 4, so both stand on one square. The
    // second record has the link 0xFFFF and is on no square.
    plan.records[2] = {TextRecord(plan, 1, 4), TextRecord(plan, 0, 0xFFFF)};
    // The second word is the group's first possession: handle 6, the scroll of type 7.
    plan.records[4] = {Record(16, {0xFFFE, 6, 0x0102, 0x0304, 5, 6, 7, 8})};
    plan.records[3] = {Record(10, {0xFFFE, 47, 0x1234, 0x5678, 0x9ABC})};
    plan.records[7] = {Record(6, {0xFFFE, 7, 1})};
    // Level, x, y and the first handle of the chain. Objects further down a chain are reached
    // through the links and are not listed here.
    plan.objects = {{0, 1, 1, 1}, {0, 2, 0, 3}, {1, 0, 1, 5}};
    plan.extraListEntries = 5;
    return plan;
}

// Holds its own copies, so it stays valid after the next read replaces the global tables.
struct Snapshot {
    std::vector<uint8_t> header, descriptors, map, list, columns, texts, offsets;
    std::vector<uint8_t> records[16];
    std::vector<uint8_t> index;
    uint8_t letter;
};

// Copies raw memory with lengths from the live counts, so it belongs after a successful read.
Snapshot Take() {
    Snapshot s;
    s.header.assign(d.DungeonHeader, d.DungeonHeader + kDungeonHeaderSize);
    s.descriptors.assign(d.LevelDescriptors,
                         d.LevelDescriptors + NumberOfLevels() * kLevelDescriptorSize);
    s.map.assign(d.MapBytes, d.MapBytes + MapBytesSize);
    const uint8_t* list = reinterpret_cast<const uint8_t*>(d.SquareObjectList);
    s.list.assign(list, list + 2 * SquareObjectListEntries());
    const uint8_t* columns = reinterpret_cast<const uint8_t*>(d.ColumnIndex);
    s.columns.assign(columns, columns + 2 * d.TotalColumns);
    const uint8_t* words = reinterpret_cast<const uint8_t*>(d.TextWords);
    s.texts.assign(words, words + 2 * d.TextWordCount);
    const uint8_t* offsets = reinterpret_cast<const uint8_t*>(d.TextOffsets);
    s.offsets.assign(offsets, offsets + 4 * TextOffsetCount);
    // A type without a table leaves an empty vector, which compares equal to another empty one.
    for (int t = 0; t < 16; ++t)
        if (ObjectDatabase.records[t])
            s.records[t].assign(
                ObjectDatabase.records[t],
                ObjectDatabase.records[t] + ObjectDatabase.count[t] * RecordSizeOfType[t]);
    for (int e = 0; e < ObjectIndirectIndex.entryCount; ++e) {
        // Three bytes per entry: the type, then the low and high byte of the record number.
        s.index.push_back(ObjectIndirectIndex.entryType[e]);
        s.index.push_back(static_cast<uint8_t>(ObjectIndirectIndex.entryRecord[e]));
        s.index.push_back(static_cast<uint8_t>(ObjectIndirectIndex.entryRecord[e] >> 8));
    }
    s.letter = DungeonFormatLetter;
    return s;
}

// Uses EXPECT throughout, so one run names every part that differs.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.descriptors, b.descriptors);
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.list, b.list);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(a.offsets, b.offsets);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(a.records[t], b.records[t]) << "type " << t;
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.letter, b.letter);
}

// The record must be a text record. The buffer size is passed along to bound the decoded text.
std::string TextOf(RN textRecord) {
    char out[100];
    DecodeText(out, GetRecordAddress(textRecord), 2, sizeof out);
    return out;
}

class ReadDungeonTest : public DungeonFileTest {
  protected:
    // Writes the block and body as a save does and reads them back as a saved game.
    bool SaveAndLoadBack() {
        const int16_t out = CreateGameFile("SAVE.DAT", "wb", false);
        // WriteDungeonBody takes no slot and works on this global one, so it must name the file
        // being written. The block goes first because the reader expects it before the body.
        d.GameFileSlot = out;
        const bool written = WriteExtendedFeatures(out) && WriteDungeonBody();
        // Closed before the result is looked at, so a failed write doesn't leave the file open.
        CloseGameFile(out);
        if (!written) return false;
        d.GameFileSlot = OpenGameFile("SAVE.DAT", "rb");
        if (ReadExtendedFeatures(d.GameFileSlot) <= 0) return false;
        // The features block has to be read first: it leaves the file at the body and sets how the
        // body is to be read. StartMode 0 then selects a saved game, to which no records are
        // added.
        d.StartMode = 0;
        return ReadDungeon();
    }
};

}  // namespace

// A stream is 20 dictionary bytes followed by codes, highest bit first. 0 and 2 bits pick d[0] to
// d[3], 10 and 4 bits pick d[4] to d[19], and 11 and 8 bits give the byte itself.
TEST(ExpandPackedBytes, DecoderExamples) {
    std::vector<uint8_t> input(20, 0);
    input[0] = 7;
    input[1] = 9;
    input[19] = 42;
    // Five 3-bit codes of d[0] in the first word; the sixth straddles into the next word.
    std::vector<uint8_t> stream = input;
    // Bits 0 to 14 are five codes 000. The sixth takes bit 15 and the top two bits of 0x40, giving
    // 001, which is d[1] = 9.
    stream.insert(stream.end(), {0x00, 0x00, 0x40, 0x00});
    uint8_t out[8] = {};
    ASSERT_TRUE(ExpandPackedBytes(stream.data(), static_cast<int32_t>(stream.size()), out, 6));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), Bytes({7, 7, 7, 7, 7, 9}));
    // 10 1111 -> d[19]; 11 11111111 -> 255.
    stream = input;
    // The index 1111 is 15, and 4 + 15 = 19. Both codes together fill exactly 16 bits, so a third
    // has nothing left to read.
    stream.insert(stream.end(), {0xBF, 0xFF});  // 101111 11 11111111
    ASSERT_TRUE(ExpandPackedBytes(stream.data(), static_cast<int32_t>(stream.size()), out, 2));
    EXPECT_EQ(out[0], 42);
    EXPECT_EQ(out[1], 255);
    // A size of 1 reads only the first code; a stream that ends early fails.
    EXPECT_TRUE(ExpandPackedBytes(stream.data(), static_cast<int32_t>(stream.size()), out, 1));
    EXPECT_FALSE(ExpandPackedBytes(stream.data(), static_cast<int32_t>(stream.size()), out, 3));
    // Ten bytes don't even hold the dictionary, so this fails before any code is read.
    EXPECT_FALSE(ExpandPackedBytes(stream.data(), 10, out, 1));
}

TEST(ExpandPackedBytes, EncoderAndDecoderAgreeForAnyDictionary) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>((i * 37) ^ (i >> 3)));
    // A fitting dictionary, one from 255 down to 236, and one with twenty equal entries. The last
    // shows that duplicates do no harm, as any matching index decodes to the same byte.
    std::array<uint8_t, 20> dictionaries[3];
    dictionaries[0] = FrequentByteDictionary(data);
    for (int i = 0; i < 20; ++i) dictionaries[1][i] = static_cast<uint8_t>(255 - i);
    dictionaries[2].fill(0);
    for (const auto& dictionary : dictionaries) {
        std::vector<uint8_t> packed = CompressDungeonBody(data, dictionary, 0xBEEF);
        ASSERT_EQ(ReadBE16(packed.data()), 0x8104);
        EXPECT_EQ(ReadBE32(packed.data() + 2), data.size());
        EXPECT_EQ(ReadBE16(packed.data() + 6), 0xBEEF);
        std::vector<uint8_t> out(data.size());
        // The decoder starts behind the 8-byte head: the word 0x8104, the expanded size in four
        // bytes, and the caller's word. The dictionary is the first thing it sees.
        ASSERT_TRUE(ExpandPackedBytes(packed.data() + 8, static_cast<int32_t>(packed.size() - 8),
                                      out.data(), static_cast<uint32_t>(out.size())));
        EXPECT_EQ(out, data);
    }
}

TEST_F(ReadDungeonTest, MemoryFormDungeonLoads) {
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(NumberOfLevels(), 2);
    EXPECT_EQ(DungeonHeaderWord(0), 0x1234);
    EXPECT_EQ(d.PartyX, 1);
    EXPECT_EQ(d.PartyY, 2);
    EXPECT_EQ(d.PartyFacing, 3);
    // Three squares with objects, the plan's 5 spare entries, and 300 that a new game adds.
    EXPECT_EQ(SquareObjectListEntries(), 3 + 5 + 300);
    EXPECT_EQ(FirstObjectOnSquare(0, 1, 1), 1);
    EXPECT_EQ(GetNextObject(1), 2);
    EXPECT_EQ(FirstObjectOnSquare(1, 0, 1), 5);
    // Handle 3 refers to text 1, so this checks the offset table as well as the decoding.
    EXPECT_EQ(TextOf(3), "WORLD");
    EXPECT_EQ(ReadLE16(GetRecordAddress(4) + 2), 6);  // the group carries the scroll
    EXPECT_EQ(LevelXOffset(1), 3);
    EXPECT_EQ(*GetSquareAddress(1, 1, 1), 0x20);
    EXPECT_EQ(DungeonFormatLetter, 'B');
}

TEST_F(ReadDungeonTest, WrittenBodyReadsBackTheSame) {
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    // Taken before writing, so it would also reveal a writer that leaves the live tables changed.
    Snapshot before = Take();
    int16_t out = CreateGameFile("SAVE.DAT", "wb", false);
    d.GameFileSlot = out;
    ASSERT_TRUE(WriteExtendedFeatures(out));
    ASSERT_TRUE(WriteDungeonBody());
    CloseGameFile(out);
    // The written block says letter 'B', extended texts and ten-byte actuators.
    int16_t in = OpenGameFile("SAVE.DAT", "rb");
    d.GameFileSlot = in;
    ASSERT_GT(ReadExtendedFeatures(in), 0);
    EXPECT_TRUE(ExtendedTexts && TenByteActuators);
    // Read as a new game, the list would grow by another 300 entries and the comparison would
    // fail.
    d.StartMode = 0;
    ASSERT_TRUE(ReadDungeon()) << DungeonReadProblem();
    ExpectSame(before, Take());
}

TEST_F(ReadDungeonTest, CompressedAndScrambledBodiesLoadIdentically) {
    DungeonPlan plan = RichDungeon();
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame());
    Snapshot plain = Take();
    plan.compressed = true;
    // The dictionary is drawn from the uncompressed body, so it must be built from the plan's
    // plain contents.
    plan.dictionary = FrequentByteDictionary(BuildDungeonBody(plan));
    plan.compressedHeadWord = 0x4242;
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    ExpectSame(plain, Take());
    EXPECT_EQ(d.CompressedHeadWord, 0x4242);
    // The expanded image serves only during reading and must be inactive afterwards.
    EXPECT_EQ(d.ImageActive, 0);
    // Compression stays on, so this third file is both compressed and scrambled.
    plan.scrambled = true;
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_TRUE(ScrambledGame);
    ExpectSame(plain, Take());
}

TEST_F(ReadDungeonTest, SumMayBeMissingButNotWrong) {
    DungeonPlan plan = RichDungeon();
    plan.writeSum = false;
    OpenPlan(plan);
    EXPECT_TRUE(ReadNewGame()) << DungeonReadProblem();
    plan.writeSum = true;
    std::vector<uint8_t> file = BuildDungeonFile(plan);
    // The sum is the last two bytes of the file. Flipping one bit there leaves the body intact, so
    // only the comparison of sums can refuse it.
    file.back() ^= 1;
    OpenBytes(file);
    EXPECT_FALSE(ReadNewGame());
}

TEST_F(ReadDungeonTest, NewGameAddsRecordsAndListEntries) {
    // Type 10 grows from 2 to 5 records and type 7 from 1 to 3. The header's count, at word 6 plus
    // the type, must follow.
    NewGameExtraRecords[10] = 3;
    NewGameExtraRecords[7] = 2;
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame());
    EXPECT_EQ(RecordCountOfType(10), 5);
    EXPECT_EQ(DungeonHeaderWord(6 + 10), 5);
    // Records 2 to 4 are the added ones. The first and last are checked for the link that marks
    // them as free.
    EXPECT_EQ(RecordLink(RecordAddress(10, 2)), RNnul);
    EXPECT_EQ(RecordLink(RecordAddress(10, 4)), RNnul);
    EXPECT_EQ(RecordCountOfType(7), 3);
    EXPECT_EQ(RecordLink(RecordAddress(7, 2)), RNnul);
    // The file brought 3 + 5 = 8 entries, so the 300 new ones are 8 to 307.
    for (int i = 8; i < 308; ++i) EXPECT_EQ(d.SquareObjectList[i], RNnul);
    // The timer queue: 100 entries and one per group, missile and cloud, at every new game.
    EXPECT_EQ(d.timerCapacity, 101);
    EXPECT_EQ(d.timerCount, 0);
    // A second new game must work the capacity out afresh: the plan has one group, so 100 + 1
    // again and not a growing total.
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame());
    EXPECT_EQ(d.timerCapacity, 101);
}

TEST_F(ReadDungeonTest, EightByteActuatorsAreWidened) {
    DungeonPlan plan = RichDungeon();
    plan.tenByteActuators = false;
    // The top two bits of each of the last two words move into the new byte 8. 0xC005 gives 5 and
    // 3, 0x8003 gives 3 and 2, and 3 + 2 * 4 = 11.
    plan.records[3] = {Record(8, {0xFFFE, 47, 5 | 0xC000, 3 | 0x8000}),
                       Record(8, {0xFFFF, 6, 0xC005, 0x8003})};
    NewGameExtraRecords[3] = 1;
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    const uint8_t* a = RecordAddress(3, 0);
    EXPECT_EQ(ReadLE16(a + 4), 5);
    EXPECT_EQ(ReadLE16(a + 6), 3);
    EXPECT_EQ(a[8], 11);
    const uint8_t* b = RecordAddress(3, 1);
    // A record with the link 0xFFFF is free. Its words are carried over untouched, top bits
    // included, and its byte 8 is zero.
    EXPECT_EQ(ReadLE16(b + 4), 0xC005);
    EXPECT_EQ(b[8], 0);
    // The added record lies at the ten-byte spacing, so the table must have been sized for wide
    // records.
    EXPECT_EQ(RecordLink(RecordAddress(3, 2)), RNnul);
}

TEST_F(ReadDungeonTest, DamagedBodiesFailWithAMessage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    DungeonPlan plan = RichDungeon();
    std::vector<uint8_t> good = BuildDungeonFile(plan);
    // The body starts where the features block ends; the patch offsets below count from there.
    const size_t body = BuildExtendedFeaturesBlock(plan, 17).size();
    auto patched = [&](size_t offset, std::initializer_list<int> bytes) {
        std::vector<uint8_t> f = good;
        size_t i = offset;
        for (int b : bytes) f[i++] = static_cast<uint8_t>(b);
        f.resize(f.size() - 2);  // no sum, so only the check can refuse it
        return f;
    };
    cases.push_back({"no levels", patched(body + 4, {0})});
    cases.push_back({"text count with bit 14", patched(body + 6, {0x40, 0x02})});
    cases.push_back({"list entries wrap", patched(body + 10, {0xFF, 0xFF})});
    // The sixteen record counts start at byte 12 of the body, two bytes each, so type 10 is at 12
    // + 20. 0x3000 asks for 12288 records.
    cases.push_back({"misc count beyond limit", patched(body + 12 + 20, {0x30, 0x00})});
    // The column index (after 2 descriptors) pointing past the list.
    cases.push_back({"column index", patched(body + 44 + 32, {0x10, 0x00})});
    // The first text offset beyond the words.
    const size_t texts = body + 44 + 32 + 2 * 6 + 2 * 8;
    cases.push_back({"text offset", patched(texts, {0x50, 0, 0, 0})});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + body + 60)});
    DungeonPlan noEnd = plan;
    noEnd.texts = {"HELLO", "WORLD"};
    std::vector<uint8_t> f = BuildDungeonFile(noEnd);
    // The last word of the last text: clear its end codes.
    const size_t lastWord = texts + 4 * 2 + 4 + 2 * 3;
    f[lastWord] = 0;
    f[lastWord + 1] = 0;
    f.resize(f.size() - 2);
    cases.push_back({"text without end", f});
    DungeonPlan compressedPlan = plan;
    compressedPlan.compressed = true;
    std::vector<uint8_t> c = BuildDungeonFile(compressedPlan);
    std::vector<uint8_t> zero = c;
    // The expanded size is the four bytes behind the leading word of the compressed body.
    zero[body + 2] = zero[body + 3] = zero[body + 4] = zero[body + 5] = 0;
    cases.push_back({"expanded size 0", zero});
    std::vector<uint8_t> large = c;
    large[body + 3] = 1;  // 65536 and more
    cases.push_back({"expanded size too large", large});
    std::vector<uint8_t> shortStream = c;
    // Ten bytes is more than the two of a sum, so the cut reaches into the code stream.
    shortStream.resize(shortStream.size() - 10);
    cases.push_back({"stream cut", shortStream});
    for (const Case& k : cases) {
        OpenBytes(k.file);
        EXPECT_FALSE(ReadNewGame()) << k.name;
        // A refusal alone isn't enough: the player must also get a reason.
        EXPECT_NE(std::string(DungeonReadProblem()), "") << k.name;
    }
}

// A database that grew to its limit in a game started with extra records is saved with that
// count; the save must load again.
TEST_F(ReadDungeonTest, CountsAGrownGameSavesStillLoad) {
    DungeonPlan plan = SmallDungeon('B');
    // The largest count the reader accepts. One more record, added below, must be refused, so the
    // test holds the limit from both sides.
    const int largest = DatabaseGrowthLimit(DBMisc) + kDatabaseGrowthStep + 255;
    plan.records[DBMisc].assign(static_cast<size_t>(largest), SimpleRecord(0xFFFF, 0));
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(RecordCountOfType(DBMisc), largest);
    plan.records[DBMisc].push_back(SimpleRecord(0xFFFF, 0));
    OpenPlan(plan);
    EXPECT_FALSE(ReadNewGame());
    EXPECT_TRUE(BoxContains("beyond its database's limit"));
}

// A new game's dungeon must leave room for the records the game adds: a game it starts always
// saves counts that load again.
TEST_F(ReadDungeonTest, ANewGameLeavesRoomForItsAddedRecords) {
    const int largest = DatabaseGrowthLimit(DBMisc) + kDatabaseGrowthStep + 255;
    NewGameExtraRecords[DBMisc] = 10;
    DungeonPlan plan = SmallDungeon('B');
    // Adding 10 to largest - 9 gives one too many. Dropping one record below makes the sum exactly
    // largest, which must start, save and load.
    plan.records[DBMisc].assign(static_cast<size_t>(largest - 9), SimpleRecord(0xFFFF, 0));
    OpenPlan(plan);
    EXPECT_FALSE(ReadNewGame());
    EXPECT_TRUE(BoxContains("no room for a new game's records"));
    plan.records[DBMisc].pop_back();
    OpenPlan(plan);
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(RecordCountOfType(DBMisc), largest);
    ASSERT_TRUE(SaveAndLoadBack()) << DungeonReadProblem();
    EXPECT_EQ(RecordCountOfType(DBMisc), largest);
}

// The keyed store's pages are not added to at a new game (the store makes its own pages); a
// game started with such a table saves and loads, its keyed records kept.
TEST_F(ReadDungeonTest, ANewGameAddsNoKeyedStorePages) {
    // The three pages asked for are ignored, so the count stays 1, while the two misc records
    // asked for are added: 2 + 2 = 4.
    NewGameExtraRecords[DBKeyedPage] = 3;
    NewGameExtraRecords[DBMisc] = 2;
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame()) << DungeonReadProblem();
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), 1);
    EXPECT_EQ(RecordCountOfType(DBMisc), 4);
    const uint32_t word = 0x12345678u;
    ASSERT_TRUE(PutKeyedRecord(0x0A000001u, &word, 1));
    // Counted after the put, since storing a record may itself create a page.
    const int pages = RecordCountOfType(DBKeyedPage);
    ASSERT_TRUE(SaveAndLoadBack()) << DungeonReadProblem();
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), pages);
    uint8_t* data = nullptr;
    ASSERT_EQ(FindKeyedRecord(0x0A000001u, &data), 1);
    EXPECT_EQ(KeyedDataWord(data, 0), word);
}

TEST_F(ReadDungeonTest, RestartNeedsNoLargerTables) {
    OpenPlan(RichDungeon());
    ASSERT_TRUE(ReadNewGame());
    OpenPlan(RichDungeon());
    // A restart reads the file again into the tables the first read made, so it can't ask for
    // bigger ones.
    d.StartMode = 1;
    d.RestartChosen = 1;
    EXPECT_TRUE(ReadDungeon()) << DungeonReadProblem();
    DungeonPlan larger = RichDungeon();
    // 50 spare entries in place of 5 make the square list 45 entries longer than the one in
    // memory.
    larger.extraListEntries = 50;
    OpenPlan(larger);
    EXPECT_FALSE(ReadDungeon());
    EXPECT_TRUE(BoxContains("Something is very wrong."));
    // This is a global, so it is put back before another test reads a dungeon.
    d.RestartChosen = 0;
}

TEST_F(ReadDungeonTest, LevelsMustLieInsideTheMapBytes) {
    DungeonPlan plan = SmallDungeon('@');
    plan.writeSum = false;
    std::vector<uint8_t> file = BuildDungeonFile(plan);
    // Copied before the first change, so the second case starts from the undamaged file.
    std::vector<uint8_t> none = file;
    WriteBE16(&file[2], 6);  // the map bytes: 6 of the level's 12 squares
    // Without a sum the map bytes end the file. Cutting as many as the header gives up keeps the
    // file length consistent, so the refusal comes from the level's extent and not from a short
    // read.
    file.resize(file.size() - 6);
    OpenBytes(file);
    EXPECT_FALSE(ReadNewGame());
    EXPECT_TRUE(BoxContains("The dungeon file is damaged"));
    // No map bytes at all.
    WriteBE16(&none[2], 0);
    none.resize(none.size() - 12);
    OpenBytes(none);
    EXPECT_FALSE(ReadNewGame());
    EXPECT_NE(std::string(DungeonReadProblem()).find("outside the map bytes"), std::string::npos)
        << DungeonReadProblem();
}

// Type 7 is listed at 6 and at 4 bytes because the record size decides how many words it has. In
// type 3 the bytes at 8 and 9 stay as they are, and type 12 swaps nothing.
TEST(SwapRecords, EachTypeSwapsItsWordsAndKeepsItsBytes) {
    struct Case {
        int type;
        int size;
        std::vector<int> swapped;  // byte offsets of swapped 16-bit words
    };
    const Case cases[] = {
        {0, 4, {0, 2}},
        {1, 6, {0, 2, 4}},
        {2, 4, {0, 2}},
        {3, 10, {0, 2, 4, 6}},
        {4, 16, {0, 2, 6, 8, 10, 12, 14}},
        {5, 4, {0, 2}},
        {7, 6, {0, 2, 4}},
        {7, 4, {0, 2}},
        {9, 8, {0, 2, 4}},
        {12, 2, {}},
        {14, 8, {0, 2, 6}},
        {15, 4, {0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record(static_cast<size_t>(c.size));
        // Each byte holds its own position, so a wrong swap shows where the value came from.
        for (int i = 0; i < c.size; ++i) record[i] = static_cast<uint8_t>(i);
        SwapRecordsOfType(record.data(), c.type, 1, c.size);
        std::vector<uint8_t> expected(static_cast<size_t>(c.size));
        for (int i = 0; i < c.size; ++i) expected[i] = static_cast<uint8_t>(i);
        for (int offset : c.swapped) std::swap(expected[offset], expected[offset + 1]);
        EXPECT_EQ(record, expected) << "type " << c.type;
    }
    std::vector<uint8_t> page(256);
    for (int i = 0; i < 256; ++i) page[i] = static_cast<uint8_t>(i);
    // A page is not uniform: its first four bytes are two 16-bit words, and the rest are 32-bit
    // words reversed whole. The last one turns 252 to 255 around, leaving 252 at the end.
    SwapRecordsOfType(page.data(), 11, 1, 256);
    EXPECT_EQ(Bytes({page[0], page[1], page[2], page[3]}), Bytes({1, 0, 3, 2}));
    EXPECT_EQ(Bytes({page[4], page[5], page[6], page[7]}), Bytes({7, 6, 5, 4}));
    EXPECT_EQ(page[255], 252);
}
