// The Extended Features block, its hashes and the hashed stream of the DSA list.
#include "dungeon/extended_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "dungeon/hashed_stream.h"
#include "dungeon/object_index.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/scrambler.h"
#include "script/dsa_definitions.h"
#include "tests/dungeon/dungeon_files_fixture.h"

using namespace dungeon_writer;

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds definition 0 with a single state. Every action carries the same one-word body, so the
// parameter changes only how many there are, which lets a caller go past the reader's limit of 12.
DSAPlan TestDSA(int actions = 1) {
    DSAPlan dsa;
    dsa.number = 0;
    dsa.name = "Test";
    dsa.localStateMode = 1;
    dsa.stateCount = 1;
    DSAStatePlan state;
    state.number = 0;
    for (int i = 0; i < actions; ++i) state.actions.push_back({0, {0x0043}});
    dsa.states.push_back(state);
    return dsa;
}

// The two index lists run in parallel: entry 1 pairs type 10 with record 0, which is the record
// pushed below. Block options stay at the plan's defaults, so a test sets just those it checks.
DungeonPlan BlockDungeon() {
    DungeonPlan plan = SmallDungeon('B');
    plan.block.entryTypes = {0, 10};
    plan.block.entryRecords = {0, 0};
    plan.records[10].push_back(SimpleRecord(0xFFFE, 0));
    plan.objects.push_back({0, 1, 1, 1});
    return plan;
}

class ExtendedFeaturesTest : public DungeonFileTest {};

}  // namespace

// FoldHash started from 0 must agree with ComputeByteHash over the same bytes, and an empty input
// leaves that starting 0 unchanged.
TEST(ByteHash, KnownValues) {
    EXPECT_EQ(ComputeByteHash("abc", 3), 0xAFF227E3u);
    EXPECT_EQ(ComputeByteHash("", 0), 0u);
    EXPECT_EQ(FoldHash(reinterpret_cast<const uint8_t*>("abc"), 3, 0), 0xAFF227E3u);
}

TEST_F(ExtendedFeaturesTest, RestartingTheStreamAnswersTheRunningHash) {
    // The answer of this first call depends on what ran earlier, so it is ignored. No bytes are
    // read before the second call, which therefore shows the value a fresh stream starts from,
    // 0xFFFF.
    StartHashedRead(-1);
    EXPECT_EQ(StartHashedRead(-1), 0xFFFFu);
}

TEST_F(ExtendedFeaturesTest, OneDefinitionListIs118StreamBytesWithItsHash) {
    uint32_t hash = 0;
    std::vector<uint8_t> stream = BuildDSAList({TestDSA()}, &hash);
    EXPECT_EQ(stream.size(), 118u);
    EXPECT_EQ(hash, 0x37F30691u);

    // The program's writer gives the same bytes and hash.
    EmptyDSATable();
    // The mode and state count are not set by hand here, yet both are expected to be 1 after the
    // round trip, so they must come from NewDSADefinition or AddDSAState.
    DSADefinition* definition = NewDSADefinition();
    // Clearing the whole field fixes the bytes behind the terminator too, so leftovers there
    // cannot upset the byte-for-byte comparison below.
    std::memset(definition->name, 0, sizeof definition->name);
    std::strcpy(definition->name, "Test");
    const uint16_t word = 0x0043;
    AddDSAAction(AddDSAState(definition, 0), 0, &word, 1);
    SetDSA(0, definition);
    int16_t slot = CreateGameFile("LIST.DAT", "wb", false);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(WriteDSAList(slot));
    CloseGameFile(slot);
    std::vector<uint8_t> written = ReadAll(Folder() / "LIST.DAT");
    // The file is the 118 stream bytes followed by a 4-byte hash, low byte first. The size is
    // asserted because the comparison and the read at offset 118 would otherwise run past the
    // vector.
    ASSERT_EQ(written.size(), 122u);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), written.begin()));
    EXPECT_EQ(ReadLE32(&written[118]), 0x37F30691u);

    // And reads it back equal.
    EmptyDSATable();
    // The table was emptied just before, so whatever GetDSA(0) finds now was put there by this
    // read and not by SetDSA above.
    slot = OpenGameFile("LIST.DAT", "rb");
    ASSERT_TRUE(ReadDSAList(slot, 1));
    const DSADefinition* back = GetDSA(0);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "Test");
    EXPECT_EQ(back->localStateMode, 1);
    ASSERT_EQ(back->stateCount, 1);
    DSAState* state = GetDSAStateRecord(const_cast<DSADefinition*>(back), 0);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(GetActionWordCount(state, 0), 1);
    EXPECT_EQ(GetActionWords(state, 0)[0], 0x0043);
    EXPECT_EQ(CountDSAs(), 1);
    EmptyDSATable();
}

// Each list differs from a valid one in a single respect. Only badHash has hash bytes at its end;
// the other lists stop without them, so their errors must be reported before the reader gets as
// far as comparing the checksum.
TEST_F(ExtendedFeaturesTest, DamagedDefinitionListsStopWithTheirMessage) {
    struct Case {
        std::vector<uint8_t> bytes;
        int count;
        const char* message;
    };
    uint32_t hash = 0;
    std::vector<uint8_t> thirteen = BuildDSAList({TestDSA(13)}, &hash);
    std::vector<uint8_t> good = BuildDSAList({TestDSA()}, &hash);
    std::vector<uint8_t> badHash = good;
    // Four zero bytes stand where the stored hash belongs, while the hash of this stream is
    // 0x37F30691, so the comparison fails.
    for (int i = 0; i < 4; ++i) badHash.push_back(0);
    DSAPlan big = TestDSA();
    big.number = 256;
    std::vector<uint8_t> tooLarge = BuildDSAList({big}, &hash);
    std::vector<uint8_t> twice = BuildDSAList({TestDSA(), TestDSA()}, &hash);
    DSAPlan badState = TestDSA();
    badState.states[0].number = 1;  // equal to the state count
    std::vector<uint8_t> stateNumber = BuildDSAList({badState}, &hash);
    DSAPlan negative = TestDSA();
    negative.stateCount = -5;
    std::vector<uint8_t> negativeCount = BuildDSAList({negative}, &hash);
    // Keeps 60 of the 118 bytes, so the data runs out inside the definition.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 60);
    const Case cases[] = {
        {thirteen, 1, "Number of DSA actions > 12"},
        {badHash, 1, "Improper DSA checksum"},
        {tooLarge, 1, "DSA index > 255"},
        {twice, 2, "Duplicate DSA"},
        {stateNumber, 1, "DSA state number > #states"},
        {negativeCount, 1, "DSA state count out of range"},
        {cut, 1, "DSA definition is cut short"},
    };
    for (const Case& c : cases) {
        HeadlessReset();
        int16_t slot = OpenBytes(c.bytes, "BAD.DAT");
        EXPECT_FALSE(ReadDSAList(slot, c.count)) << c.message;
        EXPECT_TRUE(BoxContains(c.message)) << c.message;
        CloseGameFile(slot);
        // The slot has just been closed. Left in place, its number would make OpenBytes close it a
        // second time on the next pass.
        d.GameFileSlot = -1;
    }
    EmptyDSATable();
}

// An 80-character name fills its field completely. The reader must give up the last character for
// the terminator, which leaves 79.
TEST_F(ExtendedFeaturesTest, DefinitionNameIsAlwaysTerminated) {
    DSAPlan dsa = TestDSA();
    dsa.name = std::string(80, 'X');
    uint32_t hash = 0;
    std::vector<uint8_t> bytes = BuildDSAList({dsa}, &hash);
    // The stored hash goes in low byte first, the order in which the reader expects it; without it
    // the list would be refused for its checksum.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(hash >> (8 * i)));
    int16_t slot = OpenBytes(bytes, "NAME.DAT");
    ASSERT_TRUE(ReadDSAList(slot, 1));
    EXPECT_EQ(std::strlen(GetDSA(0)->name), 79u);
    EmptyDSATable();
}

TEST_F(ExtendedFeaturesTest, BlockIsReadAndInstalled) {
    DungeonPlan plan = BlockDungeon();
    plan.block.options = 0x0F;
    plan.block.flags = 0x40 | 0x10;
    plan.block.gameInformation = "A DUNGEON";
    plan.block.slaveTable = true;
    plan.block.slaves = {{2, 5, 7}};
    plan.block.dsas = {TestDSA()};
    plan.block.graphicsDigest[0] = 0x1234;
    plan.block.hintIndexKey[0] = 9;
    std::vector<uint8_t> file = BuildDungeonFile(plan);
    // The 12 is the number of map bytes: one level of 4 x 3 squares at one byte each. The same
    // figure is expected in MapBytesSize after the read.
    const size_t blockSize = BuildExtendedFeaturesBlock(plan, 12).size();
    int16_t slot = OpenBytes(file);
    EXPECT_EQ(ReadExtendedFeatures(slot), static_cast<int32_t>(blockSize));
    // Seeking by 0 from the current place answers the position. It must equal the block size, so
    // that the next read begins at the dungeon body.
    EXPECT_EQ(SeekGameFile(0, slot, 1), static_cast<int32_t>(blockSize));
    EXPECT_EQ(DungeonFormatLetter, 'B');
    EXPECT_EQ(MapBytesSize, 12u);
    EXPECT_TRUE(ExtendedTexts && TenByteActuators && KXRulesAtStart && DungeonRequestsRecording);
    EXPECT_TRUE(OverlayActive && InvisibleMonsterOption && ExtendedMonsterOptions && KXRules);
    EXPECT_FALSE(ScrambledGame);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 2);
    EXPECT_EQ(ObjectIndirectIndex.entryType[1], 10);
    EXPECT_EQ(GraphicsDigest[0], 0x1234u);
    EXPECT_EQ(HintIndexKey[0], 9);
    EXPECT_EQ(std::string(GameInformation, GameInformationLength), "A DUNGEON");
    // The planned record {2, 5, 7} becomes row 2, column 5, value 7. Its neighbour was not planned
    // and holds 0xFFFF, the mark of an empty entry.
    EXPECT_EQ(SlaveDSATable[2][5], 7);
    EXPECT_EQ(SlaveDSATable[2][4], 0xFFFF);
    EXPECT_NE(GetDSA(0), nullptr);
    EmptyDSATable();
}

// The two kinds of damage have different outcomes. A header that fails its check counts as no
// block: the answer is 0, the file is back at its start and the format letter is '@'. Once the
// header is accepted, a damaged index is an error and answers -1.
TEST_F(ExtendedFeaturesTest, ChangedHeaderMeansNoBlockAndDamagedIndexStops) {
    std::vector<uint8_t> file = BuildDungeonFile(BlockDungeon());
    std::vector<uint8_t> changedHeader = file;
    changedHeader[32] ^= 1;
    int16_t slot = OpenBytes(changedHeader);
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_EQ(SeekGameFile(0, slot, 1), 0);
    EXPECT_EQ(DungeonFormatLetter, '@');
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 0);

    std::vector<uint8_t> changedIndex = file;
    changedIndex[512 + 1] ^= 1;  // a type byte of the index
    slot = OpenBytes(changedIndex);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadExtendedFeatures(slot), -1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The box must show exactly this text, while the file name is looked for in the error output.
    EXPECT_TRUE(BoxShown("Extended features damaged"));
    // The stop names the file beside its own text.
    EXPECT_NE(said.find("DUNGEON.DAT: its Extended Features block is damaged"), std::string::npos)
        << said;
}

TEST_F(ExtendedFeaturesTest, FileWithoutBlockAnswersZero) {
    std::vector<uint8_t> file = BuildDungeonFile(SmallDungeon('@'));
    int16_t slot = OpenBytes(file);
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_EQ(SeekGameFile(0, slot, 1), 0);
    // Three bytes cannot hold even the 512-byte header. A short file is still no error: the reader
    // answers 0 and returns to the start, so the caller can go on as with a plain dungeon.
    std::vector<uint8_t> tiny = {1, 2, 3};
    slot = OpenBytes(tiny, "TINY.DAT");
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_EQ(SeekGameFile(0, slot, 1), 0);
}

TEST_F(ExtendedFeaturesTest, ScrambledFileIsRecognisedOnlyByTheBuiltInKey) {
    DungeonPlan plan = BlockDungeon();
    plan.scrambled = true;
    std::vector<uint8_t> file = BuildDungeonFile(plan);
    int16_t slot = OpenBytes(file);
    const int32_t size = ReadExtendedFeatures(slot);
    // The header alone takes 512 bytes, so a larger answer shows that the parts behind it were
    // read as well.
    EXPECT_GT(size, 512);
    EXPECT_TRUE(ScrambledGame);
    EXPECT_TRUE(GetFileSlot(slot)->scrambled);
    // Later reads are descrambled: the body's header follows in plain form.
    uint8_t header[44];
    ASSERT_EQ(ReadGameFile(slot, 44, header), 44);
    EXPECT_EQ(header[4], 1);  // one level

    // Scrambled with another key: no block.
    DungeonPlan plain = BlockDungeon();
    std::vector<uint8_t> other = BuildDungeonFile(plain);
    const uint8_t key[3] = {1, 2, 3};
    // ScrambleBuffer takes no key and works from the table built here, so this call has to come
    // first.
    BuildScrambleTable(key, 3);
    ScrambleBuffer(other.data(), static_cast<int32_t>(other.size()), 0);
    slot = OpenBytes(other, "OTHER.DAT");
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_FALSE(ScrambledGame);
}

TEST_F(ExtendedFeaturesTest, FileWithoutBlockInheritsNothingFromTheOneBefore) {
    DungeonPlan plan = BlockDungeon();
    plan.scrambled = true;
    plan.block.options = 0x0F;
    plan.block.graphicsDigest[0] = 77;
    plan.block.overlayNumber = 3;
    int16_t slot = OpenPlan(plan);
    ASSERT_GT(ReadExtendedFeatures(slot), 0);
    // Confirms that the first file really switched these on. Otherwise the checks for false after
    // the second read could pass without anything having been cleared.
    ASSERT_TRUE(ScrambledGame && ExtendedTexts && KXRules);
    slot = OpenBytes(BuildDungeonFile(SmallDungeon('@')), "PLAIN.DAT");
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_FALSE(ScrambledGame || ExtendedTexts || TenByteActuators || OverlayActive);
    EXPECT_FALSE(InvisibleMonsterOption || ExtendedMonsterOptions);
    EXPECT_TRUE(KXRules);  // the rules in force are kept
    EXPECT_EQ(GraphicsDigest[0], 0u);
    EXPECT_EQ(ExtendedFeaturesOverlayNumber, 0);
}

// The rules the player chose from the menu stay in force across a dungeon without a block; a
// block sets them as it says.
TEST_F(ExtendedFeaturesTest, KXRulesChosenByThePlayerSurviveAFileWithoutBlock) {
    KXRules = true;
    int16_t slot = OpenBytes(BuildDungeonFile(SmallDungeon('@')), "PLAIN.DAT");
    EXPECT_EQ(ReadExtendedFeatures(slot), 0);
    EXPECT_TRUE(KXRules);
    slot = OpenPlan(BlockDungeon());
    ASSERT_GT(ReadExtendedFeatures(slot), 0);
    // BlockDungeon leaves its options unset, so its block turns the rules off even though they
    // were on before the read.
    EXPECT_FALSE(KXRules);
    // KXRules is shared by all tests, so it is put back even when the check above has failed.
    KXRules = false;
}

TEST_F(ExtendedFeaturesTest, GameInformationDefaultAndSlaveRecordsOnWrite) {
    int16_t slot = OpenPlan(BlockDungeon());
    ASSERT_GT(ReadExtendedFeatures(slot), 0);
    EXPECT_STREQ(GameInformation, "No game information was provided");
    // The default text has 32 characters, and the length leaves out the terminator.
    EXPECT_EQ(GameInformationLength, 32);

    ClearSlaveDSATable();
    SlaveDSATable[2][5] = 7;
    int16_t out = CreateGameFile("SLAVES.DAT", "wb", false);
    ASSERT_TRUE(WriteSlaveDSATable(out));
    EXPECT_EQ(WriteGameInformation(out, GameInformationLength), 32);
    CloseGameFile(out);
    std::vector<uint8_t> bytes = ReadAll(Folder() / "SLAVES.DAT");
    // Only the filled entry is written, as row, column and value; empty ones are skipped. Three
    // bytes of 255 end the list, and the 32 text characters follow directly, giving 38 bytes in
    // all.
    std::vector<uint8_t> expected = {2, 5, 7, 255, 255, 255};
    for (char c : std::string("No game information was provided"))
        expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(bytes, expected);
    // A write that fails is not answered as written, so the save sees the failure.
    int16_t readOnly = OpenGameFile("SLAVES.DAT", "rb");
    // The slot is open for reading only, so the write must answer less than the 32 bytes asked
    // for.
    EXPECT_LT(WriteGameInformation(readOnly, GameInformationLength), 32);
    CloseGameFile(readOnly);
}

TEST_F(ExtendedFeaturesTest, SlaveRecordsBeyondTheirRowOrWithoutEndAreDamage) {
    // Column 32 lies beyond the end of a row and must be refused as damage, not stored outside the
    // table.
    for (const std::vector<SlavePlan>& slaves : {std::vector<SlavePlan>{{1, 32, 3}}}) {
        DungeonPlan plan = BlockDungeon();
        plan.block.slaveTable = true;
        plan.block.slaves = slaves;
        EXPECT_EQ(ReadExtendedFeatures(OpenPlan(plan)), -1);
        EXPECT_TRUE(BoxShown("Extended features damaged"));
    }
    // No end record: the block runs into the end of the file.
    DungeonPlan plan = BlockDungeon();
    plan.block.slaveTable = true;
    std::vector<uint8_t> block = BuildExtendedFeaturesBlock(plan, 12);
    // With no slaves planned, the last three bytes are the end record. They are replaced by a
    // single byte that begins another record, and since no dungeon body follows, the reader meets
    // the end of the file before that record is complete.
    block.resize(block.size() - 3);
    block.push_back(1);
    EXPECT_EQ(ReadExtendedFeatures(OpenBytes(block, "NOEND.DAT")), -1);
}

TEST_F(ExtendedFeaturesTest, WrittenBlockReadsBack) {
    int16_t slot = OpenPlan(BlockDungeon());
    ASSERT_GT(ReadExtendedFeatures(slot), 0);
    // The rules are turned on for the write and off again before the read, so finding them on
    // afterwards proves that the value came from the file.
    KXRules = true;
    int16_t out = CreateGameFile("SAVE.DAT", "wb", false);
    ASSERT_TRUE(WriteExtendedFeatures(out));
    CloseGameFile(out);
    KXRules = false;
    slot = OpenGameFile("SAVE.DAT", "rb");
    const int32_t size = ReadExtendedFeatures(slot);
    // Only the block was written to this file, so the size answered must equal the whole file
    // length.
    EXPECT_EQ(size, static_cast<int32_t>(std::filesystem::file_size(Folder() / "SAVE.DAT")));
    EXPECT_TRUE(KXRules && ExtendedTexts && TenByteActuators && PortraitActuatorsConverted);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 2);
}
