// DSA definitions: their file form through the hashed stream and the table of 256.
#include "script/dsa_definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "dungeon/hashed_stream.h"
#include "dungeon/keyed_store.h"
#include "dungeon/records.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "tests/support/replay_folder.h"

namespace {

// Sends definitions through one file, DSA.DAT, in the test's folder. Write has to come before
// ReadBack, which opens the file Write left there.
class DSADefinitionsTest : public ReplayFolderTest {
  protected:
    void TearDown() override {
        // The table is global and would carry its entries into the next test.
        EmptyDSATable();
        ReplayFolderTest::TearDown();
    }
    // Writes one definition through the stream and answers the bytes.
    std::vector<uint8_t> Write(const DSADefinition* definition) {
        int16_t slot = CreateGameFile("DSA.DAT", "wb", false);
        // The hashed stream is started on the open slot before any data passes, when writing and
        // likewise when reading.
        StartHashedWrite(slot);
        EXPECT_TRUE(WriteDSA(definition));
        // Closed before the bytes are read through a second handle, so that no output is still
        // held in a buffer.
        CloseGameFile(slot);
        std::ifstream in(Folder() / "DSA.DAT", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The caller owns the definition and must free it.
    DSADefinition* ReadBack() {
        int16_t slot = OpenGameFile("DSA.DAT", "rb");
        StartHashedRead(slot);
        DSADefinition* definition = NewDSADefinition();
        EXPECT_TRUE(ReadDSA(definition));
        CloseGameFile(slot);
        return definition;
    }
};

}  // namespace

TEST_F(DSADefinitionsTest, NewDefinitionDefaults) {
    DSADefinition* definition = NewDSADefinition();
    EXPECT_STREQ(definition->name, "New DSA");
    EXPECT_EQ(definition->localStateMode, 1);
    EXPECT_EQ(definition->stateCount, 0);
    EXPECT_EQ(definition->states, nullptr);
    FreeDSADefinition(definition);
}

TEST_F(DSADefinitionsTest, OnlyDefinedStatesAreWritten) {
    DSADefinition* definition = NewDSADefinition();
    AddDSAState(definition, 4);
    // Adding state 4 to an empty definition makes room for states 0 to 4.
    ASSERT_EQ(definition->stateCount, 5);
    const uint16_t words[] = {1, 2};
    AddDSAAction(AddDSAState(definition, 1), 3, words, 2);
    AddDSAAction(definition->states[1], 3, words + 1, 1);  // same message: never found
    AddDSAAction(AddDSAState(definition, 3), 7, nullptr, 0);
    FreeMemory(definition->states[4]);
    // The count stays 5 with an empty last entry, which checks that the file keeps the count apart
    // from the defined states.
    definition->states[4] = nullptr;
    std::vector<uint8_t> bytes = Write(definition);
    EXPECT_EQ(ReadLE32(&bytes[92]), 2u);  // number of defined states
    // Each written state carries its number, so that the gaps at 0 and 2 can be restored.
    EXPECT_EQ(ReadLE32(&bytes[96]), 1u);  // the first state's number
    FreeDSADefinition(definition);

    DSADefinition* back = ReadBack();
    ASSERT_EQ(back->stateCount, 5);
    EXPECT_EQ(GetDSAStateRecord(back, 0), nullptr);
    EXPECT_EQ(GetDSAStateRecord(back, 2), nullptr);
    EXPECT_EQ(GetDSAStateRecord(back, 4), nullptr);
    // 5 is one past the last state and answers null like a gap.
    EXPECT_EQ(GetDSAStateRecord(back, 5), nullptr);
    DSAState* one = GetDSAStateRecord(back, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(GetActionWordCount(one, 3), 2);
    // The first action for message 3 wins with the words 1 and 2; the later one holds a single
    // word.
    EXPECT_EQ(GetActionWords(one, 3)[1], 2);
    EXPECT_EQ(GetActionWordCount(one, 4), 0);
    EXPECT_EQ(GetActionWords(one, 4), nullptr);
    DSAState* three = GetDSAStateRecord(back, 3);
    ASSERT_NE(three, nullptr);
    // An action without words gives the same count as a missing one.
    EXPECT_EQ(GetActionWordCount(three, 7), 0);
    FreeDSADefinition(back);
}

TEST_F(DSADefinitionsTest, TableIndicesAboveTheRangeStop) {
    EXPECT_FALSE(SetDSA(256, nullptr));
    EXPECT_EQ(GetDSA(300), nullptr);
    // Counts only the boxes with this text, one from SetDSA and one from GetDSA.
    int fatal = 0;
    for (const auto& box : HeadlessBoxLog())
        fatal += box.text.find("DSA index > 255") != std::string::npos;
    EXPECT_EQ(fatal, 2);
}

TEST_F(DSADefinitionsTest, BitSetTravelsThroughTheKeyedStore) {
    FreeDatabase(DBKeyedPage);
    // Pages and area pointer are dropped together, here and at the end, so that a new store is
    // attached.
    KeyedStore.area = nullptr;
    AttachKeyedStore(&KeyedStore);
    // Gives each word its own value; word 3 becomes 0x33333333.
    for (int i = 0; i < 8; ++i) GlobalDSATable.bitSet[i] = 0x11111111u * i;
    SaveDSABitmap();
    SaveDSABitmap();  // replaces, does not pile up
    EmptyDSATable();
    EXPECT_EQ(GlobalDSATable.bitSet[3], 0u);
    LoadDSABitmap();
    EXPECT_EQ(GlobalDSATable.bitSet[3], 0x33333333u);
    uint32_t words[8];
    EXPECT_EQ(TakeKeyedRecord(kDSABitmapKey, words, 8), 8);
    // Taking a record removes it. A second save that added a record would leave one to find here.
    EXPECT_EQ(TakeKeyedRecord(kDSABitmapKey, words, 8), -1);
    // A missing record leaves the set as it is.
    LoadDSABitmap();
    EXPECT_EQ(GlobalDSATable.bitSet[3], 0x33333333u);
    FreeDatabase(DBKeyedPage);
    KeyedStore.area = nullptr;
}
