#include "dungeon/keyed_store.h"

#include <gtest/gtest.h>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

using KeyedRecords = DatabaseTest;

uint32_t AreaWord(uint32_t i) {
    return ReadLE32(ObjectDatabase.records[DBKeyedPage] + 4 * i);
}

TEST_F(KeyedRecords, AttachingAnEmptyDungeonMakesTheDirectoryPage) {
    ASSERT_TRUE(IsKeyedStoreAttached(&KeyedStore));
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), 1);
    EXPECT_EQ(DungeonHeaderWord(6 + DBKeyedPage), 1);
    const uint8_t* page = ObjectDatabase.records[DBKeyedPage];
    EXPECT_EQ(ReadRN(page), RNeof);  // seen as a used record by the database code
    for (int i = 2; i < 256; ++i) ASSERT_EQ(page[i], 0) << i;
}

TEST_F(KeyedRecords, KeysHashToTheirBuckets) {
    EXPECT_EQ(KeyedBucketWord(&KeyedStore, 0x09000001u), 42u);
    EXPECT_EQ(KeyedBucketWord(&KeyedStore, 0x05070000u), 37u);
    EXPECT_EQ(KeyedBucketWord(&KeyedStore, 0x01000000u), 37u);
}

TEST_F(KeyedRecords, AThreeWordPutMakesAPageOfTwelveFiveWordEntries) {
    const uint32_t data[3] = {0x11111111, 0x22222222, 0x33333333};
    ASSERT_TRUE(PutKeyedRecord(0x09000001u, data, 3));
    ASSERT_EQ(RecordCountOfType(DBKeyedPage), 2);
    const uint8_t* area = ObjectDatabase.records[DBKeyedPage];
    // Page 1: word 64 = link RNeof with entry size 5; the first entry (word 65) holds the record.
    EXPECT_EQ(AreaWord(64), 0x0005FFFEu);
    EXPECT_EQ(AreaWord(42), 65u);          // the bucket points at it
    EXPECT_EQ(AreaWord(65), 0u);           // end of its chain
    EXPECT_EQ(AreaWord(66), 0x09000001u);  // the key
    EXPECT_EQ(AreaWord(67), 0x11111111u);
    EXPECT_EQ(AreaWord(69), 0x33333333u);
    EXPECT_EQ(AreaWord(5), 70u);  // free list of size 5: the second entry
    for (uint32_t e = 70; e < 65 + 5 * 11; e += 5) EXPECT_EQ(AreaWord(e), e + 5 < 125 ? e + 5 : 0u);
    EXPECT_EQ(AreaWord(125), 0u);  // the two words after the 12 entries stay empty
    EXPECT_EQ(AreaWord(126), 0u);
    EXPECT_EQ(area[256 + 0], 0xFE);  // the page's bytes are little-endian words
    EXPECT_EQ(area[256 + 2], 0x05);

    for (int i = 0; i < 11; ++i) PutKeyedRecord(0x0A000000u + i, data, 3);
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), 2);
    EXPECT_EQ(AreaWord(5), 0u);
    PutKeyedRecord(0x0A000100u, data, 3);
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), 3);
    EXPECT_EQ(AreaWord(128), 0x0005FFFEu);
}

TEST_F(KeyedRecords, NewerRecordsShadowOlderOnesUntilTaken) {
    const uint32_t first[2] = {1, 2};
    const uint32_t second[1] = {7};
    PutKeyedRecord(0x05000000u, first, 2);
    PutKeyedRecord(0x05000000u, second, 1);
    uint8_t* data = nullptr;
    EXPECT_EQ(FindKeyedRecord(0x05000000u, &data), 1);
    EXPECT_EQ(KeyedDataWord(data, 0), 7u);
    uint32_t out[4] = {};
    EXPECT_EQ(TakeKeyedRecord(0x05000000u, out, 4), 1);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(TakeKeyedRecord(0x05000000u, out, 4), 2);
    EXPECT_EQ(out[1], 2u);
    EXPECT_EQ(TakeKeyedRecord(0x05000000u, out, 4), -1);
    EXPECT_EQ(FindKeyedRecord(0x05000000u, &data), -1);
}

TEST_F(KeyedRecords, ATakeCopiesAtMostTheCapacityButRemovesTheWholeRecord) {
    const uint32_t data[4] = {10, 20, 30, 40};
    PutKeyedRecord(0x07000003u, data, 4);
    uint32_t out[2] = {0, 99};
    EXPECT_EQ(TakeKeyedRecord(0x07000003u, out, 1), 4);
    EXPECT_EQ(out[0], 10u);
    EXPECT_EQ(out[1], 99u);
    EXPECT_EQ(TakeKeyedRecord(0x07000003u, out, 1), -1);
    // The entry went back to its free list and is used again; pages never shrink.
    int pages = RecordCountOfType(DBKeyedPage);
    PutKeyedRecord(0x07000004u, data, 4);
    EXPECT_EQ(RecordCountOfType(DBKeyedPage), pages);
}

TEST_F(KeyedRecords, SizesOutsideTheStoreAreRefused) {
    uint32_t data[30] = {};
    EXPECT_FALSE(PutKeyedRecord(0x05040000u, data, 30));
    EXPECT_FALSE(PutKeyedRecord(0x05040000u, data, -1));
    EXPECT_TRUE(PutKeyedRecord(0x05050000u, data, 0));  // a marker without data
    uint8_t* p = nullptr;
    EXPECT_EQ(FindKeyedRecord(0x05050000u, &p), 0);
}

TEST_F(KeyedRecords, AStoreWithoutAreaAnswersAbsent) {
    KeyedRecordStore empty;
    ConstructKeyedStore(&empty);
    uint8_t* data = nullptr;
    EXPECT_EQ(FindKeyedRecord(&empty, 1, &data), -1);
    uint32_t word = 0;
    EXPECT_EQ(TakeKeyedRecord(&empty, 1, &word, 1), -1);
    EXPECT_FALSE(IsKeyedStoreAttached(&empty));
    // Once the databases are freed the store no longer reaches the old pages.
    FreeAllDatabases();
    EXPECT_FALSE(IsKeyedStoreAttached(&KeyedStore));
    EXPECT_EQ(FindKeyedRecord(1, &data), -1);
}

TEST_F(KeyedRecords, ObjectAttributesAndKeyedBits) {
    SetRNAttribute(&KeyedStore, 12, 0xBEEF);
    uint32_t word = 0;
    EXPECT_TRUE(GetRNAttribute(&KeyedStore, 12, &word));
    EXPECT_EQ(word, 0xBEEFu);
    EXPECT_TRUE(TakeRNAttribute(&KeyedStore, 12, &word));
    EXPECT_FALSE(GetRNAttribute(&KeyedStore, 12, &word));
    const uint32_t two[2] = {1, 2};
    PutKeyedRecord(0x09000000u + 13, two, 2);
    EXPECT_FALSE(GetRNAttribute(&KeyedStore, 13, &word));
    EXPECT_FALSE(TakeRNAttribute(&KeyedStore, 13, &word));  // taken all the same
    EXPECT_FALSE(GetRNAttribute(&KeyedStore, 13, &word));

    uint32_t bits[8] = {};
    bits[3] = 1u << 9;
    PutKeyedRecord(0x02000000u + 32 * 2 + 5, bits, 7);
    EXPECT_FALSE(TestKeyedBit(2, 5, 9, 3));  // fewer than 8 words
    PutKeyedRecord(0x02000000u + 32 * 2 + 5, bits, 8);
    EXPECT_TRUE(TestKeyedBit(2, 5, 9, 3));
    EXPECT_FALSE(TestKeyedBit(2, 5, 8, 3));
    EXPECT_FALSE(TestKeyedBit(2, 5, 9, 40));
}

TEST_F(KeyedRecords, CellAttributesComeFromColumnPairRecords) {
    // Pair 2 (x = 4 and 5) of level 1: byte 2y + (x & 1).
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0x5A};
    uint32_t words[2] = {ReadLE32(bytes), ReadLE32(bytes + 4)};
    PutKeyedRecord(0x04000000u + 16 * 1 + 2, words, 2);
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, 5, 3), 0x5A);
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, 4, 3), 0);
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, -1, 3), 0);
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, 12, 0), 0);  // outside the level's width
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 9, 0, 0), 0);   // no such level

    // One word only: byte 7 lies beyond it. The cache must be reset to see the change.
    uint32_t out[2];
    TakeKeyedRecord(0x04000000u + 16 * 1 + 2, out, 2);
    PutKeyedRecord(0x04000000u + 16 * 1 + 2, words, 1);
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, 5, 3), 0x5A);  // still cached
    AttachKeyedStore(&KeyedStore);  // a dungeon was read: the cache forgets
    EXPECT_EQ(GetCellAttribute(&CellAttributes, 1, 5, 3), 0);

    uint8_t defaults[8] = {3, 4, 9, 0, 0, 0, 0, 0};
    uint32_t dw[2] = {ReadLE32(defaults), ReadLE32(defaults + 4)};
    PutKeyedRecord(0x04800000u, dw, 2);
    EXPECT_EQ(GetLevelCellDefault(&CellAttributes, 2), 9);
    EXPECT_EQ(GetLevelCellDefault(&CellAttributes, 64), 0);
}

TEST_F(KeyedRecords, ABucketMayRedirectToASecondLevelTableFromAFile) {
    const uint32_t key = 0x06000105u;
    const uint32_t data[1] = {77};
    PutKeyedRecord(key, data, 1);
    uint32_t bucket = KeyedBucketWord(&KeyedStore, key);
    uint32_t entry = AreaWord(bucket);
    // Page 2 becomes the table: the chain head is at 128 + bits 21-26 of the hash.
    AddKeyedPage(&KeyedStore, 31);
    uint8_t* area = ObjectDatabase.records[DBKeyedPage];
    for (int i = 1; i < 64; ++i) WriteLE32(area + 4 * (128 + i), 0);
    WriteLE32(area + 4 * 31, 0);
    uint32_t k = ((key * 0xBB40E62Du) >> 21) & 63;
    ASSERT_NE(k, 0u);
    WriteLE32(area + 4 * (128 + k), entry);
    WriteLE32(area + 4 * bucket, 0x80000000u | 128);
    EXPECT_EQ(KeyedBucketWord(&KeyedStore, key), 128 + k);
    uint8_t* p = nullptr;
    ASSERT_EQ(FindKeyedRecord(key, &p), 1);
    EXPECT_EQ(KeyedDataWord(p, 0), 77u);
    const char* problem = nullptr;
    EXPECT_TRUE(ValidateKeyedStore(&KeyedStore, &problem));
    // A table inside page 0 would overlay the free lists and buckets: damage.
    WriteLE32(area + 4 * bucket, 0x80000000u | 1);
    EXPECT_FALSE(ValidateKeyedStore(&KeyedStore, &problem));
    EXPECT_EQ(KeyedBucketWord(&KeyedStore, key), bucket);
}

TEST_F(KeyedRecords, DamagedPagesFromAFileAreFoundAndNeverFollowed) {
    const uint32_t data[1] = {5};
    PutKeyedRecord(0x09000001u, data, 1);
    const char* problem = nullptr;
    EXPECT_TRUE(ValidateKeyedStore(&KeyedStore, &problem));
    uint8_t* area = ObjectDatabase.records[DBKeyedPage];
    // A chain that loops back on itself.
    uint32_t e = AreaWord(42);
    WriteLE32(area + 4 * e, e);
    EXPECT_FALSE(ValidateKeyedStore(&KeyedStore, &problem));
    uint8_t* p = nullptr;
    EXPECT_EQ(FindKeyedRecord(0x09000002u, &p), -1);  // the walk ends
    // A bucket pointing outside the area.
    WriteLE32(area + 4 * e, 0);
    WriteLE32(area + 4 * 42, 100000);
    EXPECT_FALSE(ValidateKeyedStore(&KeyedStore, &problem));
    EXPECT_EQ(FindKeyedRecord(0x09000001u, &p), -1);
    EXPECT_TRUE(PutKeyedRecord(0x09000001u, data, 1));
    EXPECT_EQ(FindKeyedRecord(0x09000001u, &p), 1);
    // A page whose entry size is impossible.
    WriteLE32(area + 256, 0x0040FFFEu);
    EXPECT_FALSE(ValidateKeyedStore(&KeyedStore, &problem));
}

}  // namespace
