#include "mechanics/smart_discard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr int kDaggerIndex = kSmartDiscardWeaponBase;  // weapon kind 0

class SmartDiscardTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::memset(&SmartDiscardState, 0, sizeof SmartDiscardState);
        for (SmartDiscardPriority& e : SmartDiscardPriorities) e = {-1, 0.0f, 0.0f, 0.0f};
        d.PartyLevel = 0;
        d.RandomNumber = 0x12345;
    }
    void TearDown() override {
        FreeSmartDiscardSettings();
        DatabaseTest::TearDown();
    }
    // A weapon of `kind` on a square of `level`.
    static RN Weapon(int level, int x, int y, int kind, bool important = false) {
        RN w = PlaceTestObject(DBWeapon, level, x, y);
        SetRecordWord(GetWeaponRecord(w), 1, static_cast<uint16_t>(kind | (important ? 0x80 : 0)));
        SetCurrentLevel(0);
        return w;
    }
    static bool Gone(RN rn) { return GetRecordType(rn) == kNoDatabaseType; }
    // Runs slices until the state is `state` (at most `limit` slices); answers the slices run.
    static int RunUntil(int state, int limit = 2000) {
        int n = 0;
        while (SmartDiscardState.state != state && n < limit) {
            SmartDiscard(0);
            ++n;
        }
        return n;
    }
    static uint32_t Bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
};

// The float priority, step by step as single-precision arithmetic, with one draw.
TEST_F(SmartDiscardTest, ComputePriorityMatchesTheSinglePrecisionFormulaBitForBit) {
    SmartDiscardPriorities[kDaggerIndex] = {2, 1.5f, 20.0f, 0.7f};
    SmartDiscardState.counts[kDaggerIndex] = 5;
    d.RandomNumber = 0xABCDE;
    const uint32_t draw = RandomBelow(100000);
    const uint32_t after = d.RandomNumber;
    float expected = static_cast<float>(draw) * 0.00001f;
    expected = expected + 20.0f;
    expected = 1.5f + expected;
    const float surplus = 3.0f * 0.7f;
    expected = surplus + expected;
    d.RandomNumber = 0xABCDE;
    const float p = ComputePriority(PackDiscardCandidate(2, 3, 4, kDaggerIndex));
    EXPECT_EQ(Bits(p), Bits(expected));
    EXPECT_EQ(d.RandomNumber, after);

    // One level from the party: no level bonus. On it: -1 (the draw is still made). A count at
    // the keep count: -1.
    d.PartyLevel = 1;
    d.RandomNumber = 0xABCDE;
    expected = static_cast<float>(draw) * 0.00001f;
    expected = expected + 20.0f;
    expected = surplus + expected;
    EXPECT_EQ(Bits(ComputePriority(PackDiscardCandidate(2, 3, 4, kDaggerIndex))), Bits(expected));
    d.PartyLevel = 2;
    EXPECT_EQ(ComputePriority(PackDiscardCandidate(2, 3, 4, kDaggerIndex)), -1.0f);
    EXPECT_NE(d.RandomNumber, after);
    d.PartyLevel = 0;
    SmartDiscardState.counts[kDaggerIndex] = 2;
    EXPECT_EQ(ComputePriority(PackDiscardCandidate(2, 3, 4, kDaggerIndex)), -1.0f);
}

// The heap gives its candidates back highest priority first; a full heap takes no more (and
// draws nothing).
TEST_F(SmartDiscardTest, TheHeapPopsTheHighestPriorityFirst) {
    const float bases[] = {30.0f, 10.0f, 50.0f, 20.0f, 40.0f, 60.0f, 5.0f};
    DiscardHeap heap = {};
    for (int i = 0; i < 7; ++i) {
        SmartDiscardPriorities[kDaggerIndex + i] = {0, 0.0f, bases[i], 0.0f};
        SmartDiscardState.counts[kDaggerIndex + i] = 1;
        InsertDiscardCandidate(&heap, PackDiscardCandidate(2, i, 0, kDaggerIndex + i));
    }
    const int order[] = {5, 2, 4, 0, 3, 1, 6};
    for (int want : order) {
        uint32_t c = 0;
        ASSERT_TRUE(PopDiscardCandidate(&heap, &c));
        int32_t level, x, y, index;
        UnpackDiscardCandidate(c, &level, &x, &y, &index);
        EXPECT_EQ(x, want);
        EXPECT_EQ(index, kDaggerIndex + want);
    }
    uint32_t c = 0;
    EXPECT_FALSE(PopDiscardCandidate(&heap, &c));
    heap.count = kDiscardHeapCapacity;
    const uint32_t state = d.RandomNumber;
    InsertDiscardCandidate(&heap, PackDiscardCandidate(2, 0, 0, kDaggerIndex));
    EXPECT_EQ(heap.count, kDiscardHeapCapacity);
    EXPECT_EQ(d.RandomNumber, state);
}

// A whole cycle over the weapons: the count takes every record in use, the scan takes the loose
// ones that are not important and stops a square's walk at an active actuator; with enough
// records the best candidate away from the party leaves the map; below the limit nothing goes
// and the cycle moves on to clothing.
TEST_F(SmartDiscardTest, ACycleCountsScansAndRemovesOnlyOverTheLimit) {
    SmartDiscardPriorities[kDaggerIndex] = {0, 0.0f, 20.0f, 1.0f};
    RN far = Weapon(2, 1, 1, 0);
    RN near = Weapon(0, 2, 2, 0);  // the party's level
    RN important = Weapon(2, 3, 3, 0, true);
    RN actuator = PlaceTestObject(DBActuator, 2, 4, 4);
    SetRecordWord(GetActuatorRecord(actuator), 1, 1);  // kind 1
    RN hidden = Weapon(2, 4, 4, 0);
    SetCurrentLevel(0);

    SmartDiscard(1);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.databaseType, DBWeapon);
    RunUntil(kSmartDiscardScan);
    EXPECT_EQ(SmartDiscardState.total, 4);
    EXPECT_EQ(SmartDiscardState.counts[kDaggerIndex], 4);
    RunUntil(kSmartDiscardDiscard);
    EXPECT_EQ(SmartDiscardState.heap.count, 2);  // far and near
    // Below 7000 the discard state only moves on.
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.databaseType, DBClothing);
    for (RN rn : {far, near, important, hidden}) EXPECT_FALSE(Gone(rn));

    // Again from the start, now with the total at the limit: the far dagger goes, the one on the
    // party's level stays, and the emptied heap ends the discard.
    SmartDiscard(1);
    SmartDiscard(0);  // the restart leads to the weapons again
    EXPECT_EQ(SmartDiscardState.databaseType, DBWeapon);
    RunUntil(kSmartDiscardDiscard);
    SmartDiscardState.total = 7000;
    SmartDiscard(0);
    EXPECT_TRUE(Gone(far));
    EXPECT_EQ(FirstObjectOnSquare(2, 1, 1), RNeof);
    EXPECT_EQ(SmartDiscardState.total, 6999);
    EXPECT_EQ(d.CurrentLevel, 0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardDiscard);
    SmartDiscard(0);  // 6999: below the limit
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    for (RN rn : {near, important, hidden}) EXPECT_FALSE(Gone(rn));
}

// The weapon database at 6999 records in use keeps every object: the discard state goes straight
// back to NewDB and on to clothing; at 7000 the loose dagger away from the party goes. Records in
// use count wherever their objects are (here on no square at all).
TEST_F(SmartDiscardTest, SixThousandNineHundredNinetyNineWeaponsRemoveNothing) {
    for (const int inUse : {6999, 7000}) {
        BuildTestDungeon(DefaultFixtureLevels());
        std::memset(&SmartDiscardState, 0, sizeof SmartDiscardState);
        AllocateDatabase(DBWeapon, 7000);
        SetRecordCount(DBWeapon, 7000);
        for (int i = 0; i < inUse - 1; ++i) WriteRN(RecordAddress(DBWeapon, i), RNeof);
        SmartDiscardPriorities[kDaggerIndex] = {0, 0.0f, 20.0f, 1.0f};
        RN dagger = Weapon(2, 5, 5, 0);
        SmartDiscard(1);
        SmartDiscard(0);
        RunUntil(kSmartDiscardDiscard, 5000);
        EXPECT_EQ(SmartDiscardState.total, inUse);
        // A lone candidate is weighed against itself (a fresh random part each time), so it
        // may take a few attempts.
        const int slices = RunUntil(kSmartDiscardNewDB);
        EXPECT_EQ(Gone(dagger), inUse == 7000) << inUse;
        if (inUse == 6999) {
            EXPECT_EQ(slices, 1);
        }
        SmartDiscard(0);
        EXPECT_EQ(SmartDiscardState.databaseType, DBClothing);
    }
}

// A candidate whose object has gone takes nothing else of its kind that is important, though
// such an object lies on its square now.
TEST_F(SmartDiscardTest, AnImportantObjectIsNeverTaken) {
    SmartDiscardPriorities[kDaggerIndex] = {0, 0.0f, 20.0f, 1.0f};
    SmartDiscardState.counts[kDaggerIndex] = 5;
    RN important = Weapon(2, 1, 1, 0, true);
    InsertDiscardCandidate(&SmartDiscardState.heap, PackDiscardCandidate(2, 1, 1, kDaggerIndex));
    SmartDiscardState.state = kSmartDiscardDiscard;
    SmartDiscardState.databaseType = DBWeapon;
    SmartDiscardState.total = 7000;
    SmartDiscard(0);
    EXPECT_FALSE(Gone(important));
    EXPECT_EQ(SmartDiscardState.misses, 1);
    EXPECT_EQ(SmartDiscardState.total, 6999);
}

// Misc items need 32000; the trace still names 7000.
TEST_F(SmartDiscardTest, MiscItemsHaveTheirOwnLimit) {
    SmartDiscardState.state = kSmartDiscardDiscard;
    SmartDiscardState.databaseType = DBMisc;
    SmartDiscardState.total = 31999;
    FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    SetSmartDiscardTraceFile(trace);
    SmartDiscard(0);
    SetSmartDiscardTraceFile(nullptr);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    std::rewind(trace);
    char line[80] = {};
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "fewer than 7000. Set mode to NewDB\n");
    std::fclose(trace);
    SmartDiscardState.state = kSmartDiscardDiscard;
    SmartDiscardState.total = 32000;
    SmartDiscard(0);  // an attempt on the empty heap ends the state too
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    EXPECT_EQ(SmartDiscardState.total, 32000);
}

// Candidates that must stay go back into the heap: the 500th attempt in a row goes on, the
// 501st ends the discard state.
TEST_F(SmartDiscardTest, FiveHundredAndOneMissesEndTheDiscard) {
    SmartDiscardPriorities[kDaggerIndex] = {0, 0.0f, 20.0f, 1.0f};
    SmartDiscardState.counts[kDaggerIndex] = 5;
    Weapon(0, 1, 1, 0);
    InsertDiscardCandidate(&SmartDiscardState.heap, PackDiscardCandidate(0, 1, 1, kDaggerIndex));
    SmartDiscardState.state = kSmartDiscardDiscard;
    SmartDiscardState.databaseType = DBWeapon;
    SmartDiscardState.total = 7000;
    for (int i = 0; i < 500; ++i) SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardDiscard);
    EXPECT_EQ(SmartDiscardState.misses, 500);
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    EXPECT_EQ(SmartDiscardState.heap.count, 1);
}

// The settings: an item line fills the entry of its base icon's object information, the first
// line added for an item wins, "DEFAULT" fills the rest (the last one added wins), an unknown
// name shows a box and the others still apply; then the cycle restarts.
TEST_F(SmartDiscardTest, SettingsFillTheirObjectInformationEntries) {
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 55, 32);  // a dagger icon at index 55
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 60, 32);  // a later entry with the same icon
    AddSmartDiscardSetting("DEFAULT", 30, 50.0f, 20.0f, 1.0f);
    AddSmartDiscardSetting("DAGGER", 10, 1.0f, 2.0f, 3.0f);
    AddSmartDiscardSetting("DAGGER", 11, 4.0f, 5.0f, 6.0f);
    AddSmartDiscardSetting("GRIFFIN", 1, 1.0f, 1.0f, 1.0f);
    AddSmartDiscardSetting("DEFAULT", 40, 0.0f, 9.0f, 0.0f);
    InitSmartDiscardPriorities();
    EXPECT_EQ(SmartDiscardPriorities[55].keep, 10);
    EXPECT_EQ(SmartDiscardPriorities[55].slope, 3.0f);
    EXPECT_EQ(SmartDiscardPriorities[60].keep, 40);
    EXPECT_EQ(SmartDiscardPriorities[0].keep, 40);  // no entry has the other items' icons
    EXPECT_EQ(SmartDiscardPriorities[198].base, 9.0f);
    ASSERT_FALSE(BoxCaptions().empty());
    EXPECT_EQ(BoxCaptions().back(), "Unknown SmartDiscard Object");
    EXPECT_EQ(BoxTexts().back(), "GRIFFIN");
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
    EXPECT_EQ(SmartDiscardState.databaseType, DBMisc);
}

// A state outside the cycle shows its box and stops the discard until a restart.
TEST_F(SmartDiscardTest, AnUnknownStateStopsTheDiscard) {
    SmartDiscardState.state = 9;
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardIdle);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Unknown state in SmartDiscard");
    const uint32_t state = d.RandomNumber;
    SmartDiscard(0);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardIdle);
    EXPECT_EQ(d.RandomNumber, state);
    SmartDiscard(1);
    EXPECT_EQ(SmartDiscardState.state, kSmartDiscardNewDB);
}

}  // namespace
