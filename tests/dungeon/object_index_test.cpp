/*
 * Checks the table that turns a 16-bit object name into a database type and record number. Each
 * test changes the table or its records through the production functions, then reads the shared
 * ObjectIndirectIndex or the message boxes captured by the fixture. A record's first word decides
 * how its entry is treated: RNnul there means the record is free, so an entry naming it may be
 * reused. The tests that count entries therefore write RNeof into the records first.
 */
#include "dungeon/object_index.h"

#include <gtest/gtest.h>

#include "dungeon/records.h"
#include "tests/support/database_fixture.h"

namespace {

using ObjectIndex = DatabaseTest;

TEST_F(ObjectIndex, FirstEntryOfAnEmptyIndexIsOneWithRoomFor33) {
    ResetIndirectIndex();
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 1);
    RN rn = 0;
    // A reset table already counts entry 0, which names no object, so the first name handed out is
    // 1.
    EXPECT_EQ(NewIndirectEntry(&rn, DBMisc, 4), 1);
    EXPECT_EQ(rn, 1);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 2);
    EXPECT_EQ(ObjectIndirectIndex.capacity, 33);
    EXPECT_EQ(ObjectIndirectIndex.entryType[1], DBMisc);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[1], 4);
    // Growth: (count / 32) * 32 + 33 from the count before the addition.
    AllocateDatabase(DBWeapon, 40);
    // The records have to look used. With RNnul links, earlier entries would name free weapons and
    // be reused, and the count would never reach 32.
    for (int r = 0; r < 40; ++r) WriteRN(RecordAddress(DBWeapon, r), RNeof);
    for (int r = 0; r < 30; ++r) NewIndirectEntry(&rn, DBWeapon, r);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 32);
    EXPECT_EQ(ObjectIndirectIndex.capacity, 33);
    // The step comes only here: a count of 32 gives (32 / 32) * 32 + 33 = 65, whereas a count of
    // 31 still gives 33.
    NewIndirectEntry(&rn, DBWeapon, 30);  // added at count 32
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 33);
    EXPECT_EQ(ObjectIndirectIndex.capacity, 65);
}

TEST_F(ObjectIndex, SpecialValuesAndTheirChecks) {
    RN rn = 0;
    MakeSpellRN(&rn, 3);
    // Spell names are 0xFF80 plus the spell number, so 3 becomes 0xFF83.
    EXPECT_EQ(rn, 0xFF83);
    EXPECT_EQ(SpellNumberOfRN(rn), 3);
    // MakeRN accepts 0 and the spell range starting at 0xFF80; a value between them, such as 5
    // below, is refused.
    MakeRN(&rn, 0);
    MakeRN(&rn, 0xFF80);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(QuitWasPosted());

    MakeRN(&rn, 5);
    EXPECT_EQ(rn, 5);  // stored anyway
    // One fatal error shows two boxes: the bare message, then the numbered system error that
    // repeats it.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "Illegal RNVAL");
    EXPECT_EQ(BoxCaptions()[0], "Sys Error");
    EXPECT_EQ(BoxTexts()[1], "System Error  11330337\nIllegal RNVAL");
    EXPECT_TRUE(QuitWasPosted());
}

TEST_F(ObjectIndex, NonSpellNumberStopsTheProgram) {
    SpellNumberOfRN(0x1234);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "Illegal Spell object");
    EXPECT_EQ(BoxTexts()[1], "System Error  13162915\nIllegal Spell object");
}

TEST_F(ObjectIndex, BadNamesAnswerNoObjectWithOneBoxEach) {
    RN rn = NewTestObject(DBWeapon);
    ASSERT_NE(rn, RNnul);
    EXPECT_EQ(GetRecordType(rn), DBWeapon);
    EXPECT_TRUE(BoxTexts().empty());
    // Four bad names through three different functions give four boxes, so each lookup must report
    // once and not again in a nested call.
    EXPECT_EQ(GetRecordType(0), kNoDatabaseType);
    EXPECT_EQ(GetRecordType(RNeof), kNoDatabaseType);
    EXPECT_EQ(RecordOfRN(500), nullptr);
    EXPECT_FALSE(CheckIndirectIndex(RNnul));
    ASSERT_EQ(BoxTexts().size(), 4u);
    for (const std::string& text : BoxTexts()) EXPECT_EQ(text, "Illegal object Indirect Index");
    EXPECT_EQ(BoxCaptions()[0], "error");
    EXPECT_FALSE(QuitWasPosted());
    // IsValidIndirectIndex is the silent check, so the box count stays at 4.
    EXPECT_FALSE(IsValidIndirectIndex(0));
    EXPECT_EQ(BoxTexts().size(), 4u);

    // A freed entry answers 16 without a box.
    FreeRecord(GetRecordAddress(rn));
    EXPECT_EQ(GetRecordType(rn), kNoDatabaseType);
    EXPECT_EQ(BoxTexts().size(), 4u);
    // Unlike GetRecordType, the address lookup accepts RNeof and RNnul quietly and answers null.
    EXPECT_EQ(GetRecordAddress(RNeof), nullptr);
    EXPECT_EQ(GetRecordAddress(RNnul), nullptr);
    EXPECT_EQ(BoxTexts().size(), 4u);
}

TEST_F(ObjectIndex, NewEntryReusesTheLowestCandidateOrTheRecordsOwnEntry) {
    AllocateDatabase(DBDoor, 20);
    for (int r = 0; r < 20; ++r) WriteRN(RecordAddress(DBDoor, r), RNeof);  // all in use
    RN rn = 0;
    for (int r = 0; r < 14; ++r) NewIndirectEntry(&rn, DBDoor, r);  // entries 1..14
    ASSERT_EQ(ObjectIndirectIndex.entryCount, 15);
    // Entry 12 is freed before entry 7 to show that the lowest number wins, not the order of
    // freeing.
    SetIndirectEntry(12, kFreeEntryType, kFreeEntryRecord);
    SetIndirectEntry(7, kFreeEntryType, kFreeEntryRecord);
    EXPECT_EQ(NewIndirectEntry(&rn, DBMisc, 3), 7);
    EXPECT_EQ(ObjectIndirectIndex.entryType[7], DBMisc);

    // The record's existing entry keeps its position bits and changes nothing.
    SetObjectPosition(5, 3);
    // Record 4 was added fifth and so owns entry 5. Entry 12 is still free at this point, which
    // shows that a record's own entry is preferred to any free one.
    EXPECT_EQ(NewIndirectEntry(&rn, DBDoor, 4), 5);
    EXPECT_EQ(GetObjectPosition(5), 3);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, 15);

    // A dead entry (it names a free record of the type) is a candidate, lower than free 12.
    SetObjectPosition(9, 2);
    // Record 8 belongs to entry 9; clearing its link makes that entry dead although its type and
    // record number still look valid.
    WriteRN(RecordAddress(DBDoor, 8), RNnul);
    EXPECT_EQ(NewIndirectEntry(&rn, DBDoor, 15), 9);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[9], 15);
    EXPECT_EQ(GetObjectPosition(9), 0);  // a reused entry starts at position 0
    EXPECT_EQ(NewIndirectEntry(&rn, DBDoor, 16), 12);
    EXPECT_EQ(NewIndirectEntry(&rn, DBDoor, 17), 15);  // no candidate left: a new entry
}

TEST_F(ObjectIndex, EntriesNeverReachTheSpellRange) {
    WriteRN(RecordAddress(DBDoor, 0), RNeof);
    ASSERT_TRUE(SetIndirectIndexCount(kIndirectIndexHardLimit));
    // Every entry names the same used door, a cheap way to fill the table without leaving a free
    // or dead entry to reuse.
    for (int32_t e = 1; e < kIndirectIndexHardLimit; ++e) SetIndirectEntry(e, DBDoor, 0);
    RN rn = 0;
    EXPECT_EQ(NewIndirectEntry(&rn, DBMisc, 1), RNnul);
    EXPECT_EQ(ObjectIndirectIndex.entryCount, kIndirectIndexHardLimit);
    ASSERT_GE(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "Object Indirect Index Overflow");
    EXPECT_EQ(BoxTexts()[1], "System Error  2285029\nObject Indirect Index Overflow");
    EXPECT_EQ(AppendIndirectEntry(DBMisc, 1), RNnul);
    EXPECT_FALSE(SetIndirectIndexCount(kIndirectIndexHardLimit + 1));
    // Even allocations that may pass the usual limit stop below the spell range...
    EXPECT_EQ(AllocateRecord(&rn, DBMisc, true), RNnul);
    // ...and the usual limit holds without that permission.
    ASSERT_TRUE(SetIndirectIndexCount(kAllocateRecordEntryLimit + 1));
    // Entries 1 to the limit are all live, so the next name would be limit + 1. Only the last
    // argument of AllocateRecord decides whether it is handed out.
    for (int32_t e = 1; e <= kAllocateRecordEntryLimit; ++e) SetIndirectEntry(e, DBDoor, 0);
    EXPECT_EQ(AllocateRecord(&rn, DBMisc, false), RNnul);
    EXPECT_EQ(AllocateRecord(&rn, DBMisc, true), kAllocateRecordEntryLimit + 1);
}

TEST_F(ObjectIndex, AddressesMapBackToTypeAndIndex) {
    uint8_t* r = RecordAddress(DBActuator, 7);
    EXPECT_EQ(DatabaseTypeOfRecord(r), DBActuator);
    EXPECT_EQ(RecordIndexOfAddress(r, DBActuator), 7);
    // An actuator record has 10 bytes, so r + 9 is its last one: the test accepts addresses inside
    // a record, not just its start.
    EXPECT_TRUE(IsRecordOfType(r + 9, DBActuator));
    uint8_t outside = 0;
    EXPECT_EQ(DatabaseTypeOfRecord(&outside), kNoDatabaseType);
}

TEST_F(ObjectIndex, ValidationFindsEntriesThatNameMissingRecords) {
    const char* problem = nullptr;
    RN rn = NewTestObject(DBPotion);
    EXPECT_TRUE(ValidateIndirectIndex(&problem));
    // The type stays valid, but no potion record 500 exists, so validation has to compare the
    // record number with the database's size.
    SetIndirectEntry(rn, DBPotion, 500);
    EXPECT_FALSE(ValidateIndirectIndex(&problem));
    EXPECT_EQ(RecordOfRN(rn), nullptr);
    SetIndirectEntry(rn, DBKeyedPage, 0);
    EXPECT_FALSE(ValidateIndirectIndex(&problem));
}

}  // namespace
