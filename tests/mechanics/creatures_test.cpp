/*
 * Checks how creature groups live, fight and die, by building group records by hand and reading
 * back their raw bytes. An inactive group keeps its members' positions in byte 5 and its facing in
 * byte 15; activation moves both into a 16-byte slot of d.ActiveGroups and puts the slot's index
 * in byte 5. Many tests therefore set up the record first, activate it, and from then on look in
 * the slot. Damage, fright, timers, dropped items and kill counters are checked on such groups,
 * followed by sight, direction cones and the making of new groups.
 */
#include "mechanics/creatures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/missiles.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/support/database_fixture.h"

namespace {

// The index is not checked, so a test must pass a type below kMonsterDescriptorCount. The pointer
// goes straight into the shared table, and SetUp clears whatever an earlier test wrote there.
uint8_t* Descriptor(int type) {
    return DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type;
}

class CreaturesTest : public DatabaseTest {
  protected:
    // Starts each test with blank descriptors, an empty timer queue and the party on level 0, so
    // that a test sets just the descriptor bytes it needs and can count timers from zero. Byte 6
    // is the exception: it is 10 for each type.
    void SetUp() override {
        DatabaseTest::SetUp();
        std::memset(DatabaseGameTables.monsterDescriptors, 0,
                    sizeof DatabaseGameTables.monsterDescriptors);
        for (int t = 0; t < kMonsterDescriptorCount; ++t) Descriptor(t)[6] = 10;
        d.StartMode = 1;
        AllocateActiveGroups();
        d.Time = 1000;
        d.PartyLevel = 0;
        d.PartyX = 9;
        d.PartyY = 7;
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    void TearDown() override {
        // The slot table is allocated in SetUp and given back here, before the base fixture takes
        // down the database.
        FreeAndClear(d.ActiveGroups);
        DatabaseTest::TearDown();
    }

    // A group of `members` creatures of the type at (x, y) of level 0, each with `hp`.
    RN Group(int x, int y, int members, uint16_t hp, int type = 0) {
        RN rn = PlaceTestObject(DBMonsterGroup, 0, x, y);
        uint8_t* g = GetGroupRecord(rn);
        g[4] = static_cast<uint8_t>(type);
        g[5] = 0;
        // Member m stands at position m, two bits each: three members give 0 | 1 << 2 | 2 << 4 =
        // 0x24. Words 3 to 6 hold the hit points, with 0xFFFF for a member that does not exist,
        // and bits 5 and 6 of byte 14 hold the number of members less one.
        for (int m = 0; m < 4; ++m) {
            SetRecordWord(g, 3 + m, m < members ? hp : 0xFFFF);
            if (m < members) g[5] = static_cast<uint8_t>(g[5] | m << (2 * m));
        }
        g[14] = static_cast<uint8_t>((members - 1) << 5);
        g[15] = 0;
        return rn;
    }
};

TEST_F(CreaturesTest, TheTableStartsAt60AndGrowsBy50WhenFull) {
    EXPECT_EQ(d.ActiveGroupCapacity, 60);
    // One record stands for many groups: only the slots are counted here.
    RN rn = NewTestObject(DBMonsterGroup);
    for (int i = 0; i < 60; ++i) ActivateGroup(rn, 1, 1);
    EXPECT_EQ(d.ActiveGroupCapacity, 60);
    RN last = NewTestObject(DBMonsterGroup);
    // The sixty slots are taken, so this activation must enlarge the table first: 60 + 50 = 110.
    // The group then gets index 60, the first of the new slots.
    ActivateGroup(last, 1, 1);
    EXPECT_EQ(d.ActiveGroupCapacity, 110);
    EXPECT_EQ(d.ActiveGroupCount, 61);
    EXPECT_EQ(GetGroupRecord(last)[5], 60);
}

TEST_F(CreaturesTest, GrowthInAdvanceNeedsFewerThanSixFreeSlots) {
    d.ActiveGroupCapacity = 60;
    AllocateActiveGroups();
    // With StartMode 0 the capacity set by hand survives the allocation, which lets the test
    // choose its own table size.
    d.StartMode = 0;
    d.ActiveGroupCapacity = 110;
    AllocateActiveGroups();
    SetCurrentLevel(0);
    // 110 - 104 leaves six free slots, which is still enough; 105 leaves five and brings the
    // growth to 160.
    d.ActiveGroupCount = 104;
    GrowActiveGroupTable();
    EXPECT_EQ(d.ActiveGroupCapacity, 110);
    d.ActiveGroupCount = 105;
    GrowActiveGroupTable();
    EXPECT_EQ(d.ActiveGroupCapacity, 160);
    // Off the party's level nothing grows.
    d.ActiveGroupCount = 159;
    // Just one slot of 160 is free, so the level alone is what holds the growth back.
    SetCurrentLevel(1);
    GrowActiveGroupTable();
    EXPECT_EQ(d.ActiveGroupCapacity, 160);
    // At 240 or more no growth in advance.
    SetCurrentLevel(0);
    d.ActiveGroupCapacity = 240;
    AllocateActiveGroups();
    d.ActiveGroupCount = 239;
    GrowActiveGroupTable();
    EXPECT_EQ(d.ActiveGroupCapacity, 240);
    d.ActiveGroupCount = 0;
}

// A group record keeps its slot in one byte: the table never grows past 256 slots, and a full
// table of 256 gives up with the fatal stop.
TEST_F(CreaturesTest, NoSlotBeyond255IsHandedOut) {
    d.StartMode = 0;
    d.ActiveGroupCapacity = 210;
    AllocateActiveGroups();
    // Bit 7 of a slot's byte 1 marks it free, as the deactivation test shows. Clearing it makes
    // all 210 slots look occupied, so the activation cannot reuse one and has to grow the table.
    // 210 + 50 would be 260, which is cut to 256.
    for (int i = 0; i < 210; ++i) d.ActiveGroups[16 * i] = d.ActiveGroups[16 * i + 1] = 0;
    d.ActiveGroupCount = 210;
    RN rn = Group(2, 2, 1, 10);
    ActivateGroup(rn, 2, 2);
    EXPECT_EQ(d.ActiveGroupCapacity, 256);
    EXPECT_EQ(GetGroupRecord(rn)[5], 210);
    for (int i = 0; i < 256; ++i) d.ActiveGroups[16 * i] = d.ActiveGroups[16 * i + 1] = 0;
    d.ActiveGroupCount = 256;
    RN more = Group(3, 3, 1, 10);
    ActivateGroup(more, 3, 3);
    EXPECT_EQ(d.ActiveGroupCapacity, 256);
    EXPECT_EQ(d.ActiveGroupCount, 256);
    d.ActiveGroupCount = 0;
}

TEST_F(CreaturesTest, ActivationAndDeactivationMovePositionsAndFacings) {
    RN rn = Group(2, 2, 1, 10);
    uint8_t* g = GetGroupRecord(rn);
    // 255 stands here for a position byte that is easy to recognise: it must turn up in slot byte
    // 3, while byte 5 becomes slot index 0.
    g[5] = 255;
    g[14] |= 6;  // fighting
    g[15] = 2;
    d.Time = 0x1234;
    ActivateGroup(rn, 2, 2);
    const uint8_t* slot = d.ActiveGroups + 16 * g[5];
    EXPECT_EQ(g[5], 0);
    EXPECT_EQ(slot[3], 255);
    EXPECT_EQ(slot[2] & 3, 2);
    // The low byte of the time less 127, wrapped to a byte: 52 - 127 = -75, stored as 181.
    EXPECT_EQ(slot[4], static_cast<uint8_t>(0x34 - 127));
    EXPECT_EQ(slot[8], 2);
    EXPECT_EQ(slot[11], 2);
    // While the group is active its positions are read through the slot, since byte 5 of the
    // record is now an index.
    EXPECT_EQ(GetMonsterGroupPositions(g, 0, 0), 255);
    // Deactivation brings positions and facing back into the record, clears the fighting state in
    // the low four bits of byte 14 and marks the slot free.
    DeactivateGroup(0);
    EXPECT_EQ(g[5], 255);
    EXPECT_EQ(g[15] & 3, 2);
    EXPECT_EQ(g[14] & 15, 0);
    EXPECT_EQ(d.ActiveGroupCount, 0);
    EXPECT_EQ(d.ActiveGroups[1] & 0x80, 0x80);
}

TEST_F(CreaturesTest, StartGroupTimerQueuesType37ForFasterCreaturesFirst) {
    RN rn = Group(4, 3, 1, 10, 2);
    Descriptor(2)[6] = 12;
    GetGroupRecord(rn)[14] |= 5;
    // The timer is due one tick after the current time. Its byte 5 is 255 less descriptor byte 6,
    // here 243, and starting it also resets the group's state from 5 to 0.
    int index = StartGroupTimer(4, 3);
    ASSERT_GE(index, 0);
    const uint8_t* e = TimerEntryAddress(index);
    EXPECT_EQ(TimerTime(e), 1001u);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(e[4], kTimerMonsterGroup);
    EXPECT_EQ(e[5], 255 - 12);
    EXPECT_EQ(e[6], 4);
    EXPECT_EQ(e[7], 3);
    EXPECT_EQ(e[8], 0);
    EXPECT_EQ(GetGroupRecord(rn)[14] & 15, 0);
}

TEST_F(CreaturesTest, GroupDamageSpreadsAroundTheAmount) {
    struct Case {
        int damage;
        int low;
        int high;
    } cases[] = {{7, 6, 7}, {16, 13, 18}};
    for (const Case& c : cases) {
        int seen[40] = {};
        for (int round = 0; round < 200; ++round) {
            RN rn = Group(1, 1, 4, 1000);
            uint8_t* g = GetGroupRecord(rn);
            EXPECT_EQ(DamageMonsterGroup(g, 1, 1, c.damage, 1, 0, nullptr), 0);
            for (int m = 0; m < 4; ++m) {
                const int lost = 1000 - RecordWord(g, 3 + m);
                EXPECT_GE(lost, c.low);
                EXPECT_LE(lost, c.high);
                ++seen[lost];
            }
            // The group is unlinked from the square before its record is freed, so the square's
            // list never names a freed record and the next round finds it empty.
            RemoveObjectFromCell(rn, 1, 1);
            FreeRecord(g);
        }
        // With 800 draws for each amount, both ends of the range are practically certain to turn
        // up.
        EXPECT_GT(seen[c.low], 0);
        EXPECT_GT(seen[c.high], 0);
    }
    EXPECT_EQ(DamageMonsterGroup(GetGroupRecord(Group(2, 1, 1, 5)), 2, 1, 0, 1, 0, nullptr), 0);
}

TEST_F(CreaturesTest, HitPointsAndDeathOfOneMember) {
    RN rn = Group(3, 3, 2, 10);
    uint8_t* g = GetGroupRecord(rn);
    // The answer is 0 when nobody dies, 1 when a member dies and others remain, and 2 when the
    // whole group is gone. Negative damage does not heal.
    EXPECT_EQ(DamageMonster(g, 0, 3, 3, 9, 1, 0, nullptr), 0);
    EXPECT_EQ(RecordWord(g, 3), 1);
    EXPECT_EQ(DamageMonster(g, 0, 3, 3, -4, 1, 0, nullptr), 0);
    EXPECT_EQ(RecordWord(g, 3), 1);
    EXPECT_EQ(DamageMonster(g, 1, 3, 3, 10, 1, 0, nullptr), 1);
    EXPECT_EQ((g[14] >> 5) & 3, 0);
    // A member already at 0 dies from a damage of 0; the last one takes the group with it.
    SetRecordWord(g, 3, 0);
    EXPECT_EQ(DamageMonster(g, 0, 3, 3, 0, 1, 0, nullptr), 2);
    EXPECT_EQ(GetMonsterAt(3, 3), RNeof);
    // Invincible creatures and missing members take nothing.
    Descriptor(5)[3] = 0x20;
    RN tough = Group(4, 4, 1, 10, 5);
    EXPECT_EQ(DamageMonster(GetGroupRecord(tough), 0, 4, 4, 100, 1, 0, nullptr), 0);
    EXPECT_EQ(DamageMonster(GetGroupRecord(tough), 2, 4, 4, 100, 1, 0, nullptr), 0);
}

TEST_F(CreaturesTest, TheMiddleMemberDyingRenumbersTheTimersOfTheOthers) {
    RN rn = Group(5, 5, 3, 10);
    uint8_t* g = GetGroupRecord(rn);
    SetRecordWord(g, 3, 11);
    SetRecordWord(g, 5, 33);
    // These positions have to be set before the activation, which carries them into slot byte 3
    // and overwrites byte 5 with the slot index.
    g[5] = 0 | 1 << 2 | 3 << 4;
    g[15] = 0;
    ActivateGroup(rn, 5, 5);
    uint8_t* slot = d.ActiveGroups + 16 * g[5];
    slot[2] = 1 | 2 << 2 | 3 << 4;
    slot[12] = 0x11;
    slot[13] = 0x22;
    slot[14] = 0x33;
    // The state is set to fighting after the activation. Fright would change it to 5, so the
    // bravery of 15 is needed for the last check to hold.
    g[14] = static_cast<uint8_t>((g[14] & 0xF0) | 6);
    Descriptor(0)[16] = 0xF0;  // bravery 15: never frightened
    for (int t : {37, 38, 39, 40, 41}) {
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, 2000 + t, 0);
        e[4] = static_cast<uint8_t>(t);
        e[6] = 5;
        e[7] = 5;
        AddTimer(e);
    }
    // Member 1 dies and member 2 moves down into its place, taking along its 33 hit points,
    // position 3, facing 3 and slot byte 0x33. Of the timers one is dropped and those above the
    // gap move down by one number, so 37 to 40 remain once each and 41 is gone.
    EXPECT_EQ(DamageMonster(g, 1, 5, 5, 50, 1, 0, nullptr), 1);
    int types[64] = {};
    for (int i = 0; i < d.timerCount; ++i) ++types[TimerEntryAddress(d.timerHeap[i])[4]];
    EXPECT_EQ(types[37], 1);
    EXPECT_EQ(types[38], 1);
    EXPECT_EQ(types[39], 1);
    EXPECT_EQ(types[40], 1);
    EXPECT_EQ(types[41], 0);
    EXPECT_EQ((g[14] >> 5) & 3, 1);
    EXPECT_EQ(RecordWord(g, 3), 11);
    EXPECT_EQ(RecordWord(g, 4), 33);
    EXPECT_EQ(slot[3] & 15, 0 | 3 << 2);
    EXPECT_EQ(slot[2] & 15, 1 | 3 << 2);
    EXPECT_EQ(slot[12], 0x11);
    EXPECT_EQ(slot[13], 0x33);
    EXPECT_EQ(g[14] & 15, 6);
}

TEST_F(CreaturesTest, AFrightenedGroupCountsDownFromItsBraveryDraw) {
    // Bravery 0 with three members: b = 1, so any draw above 1 frightens.
    Descriptor(0)[16] = 0x00;
    int frightened = 0;
    for (int round = 0; round < 50; ++round) {
        RN rn = Group(6, 2, 3, 10);
        uint8_t* g = GetGroupRecord(rn);
        ActivateGroup(rn, 6, 2);
        g[14] = static_cast<uint8_t>((g[14] & 0xF0) | 6);
        // The blow kills one of three, and the survivors then draw for their courage. Fright shows
        // as state 5, with a countdown of 20 to 115 in slot byte 5.
        DamageMonster(g, 0, 6, 2, 10, 1, 0, nullptr);
        if ((g[14] & 15) == 5) {
            ++frightened;
            const int fear = d.ActiveGroups[16 * g[5] + 5];
            EXPECT_GE(fear, 20);
            EXPECT_LT(fear, 20 + 96);
        }
        // Clears the square for the next round; the state and the countdown have to be read before
        // this.
        DeleteMonster(6, 2, nullptr);
    }
    EXPECT_GT(frightened, 30);
}

TEST_F(CreaturesTest, KillsAreCountedPerKindAndVariant) {
    RN rn = Group(2, 5, 2, 10, 3);
    // The low five bits of byte 4 are the kind and the bits above them the variant: 3 | 2 << 5 is
    // kind 3, variant 2. The kill is counted in word 2 of the kind's four counters.
    GetGroupRecord(rn)[4] = 3 | 2 << 5;
    DamageMonster(GetGroupRecord(rn), 0, 2, 5, 20, 1, 0, nullptr);
    // Member 0 again: the survivor has moved down to index 0 after the first death.
    DamageMonster(GetGroupRecord(rn), 0, 2, 5, 20, 1, 0, nullptr);
    uint8_t* data = nullptr;
    ASSERT_EQ(FindKeyedRecord(kKillCounterKeyBase + (3 << 8) + 3, &data), 4);
    EXPECT_EQ(KeyedDataWord(data, 0), 0u);
    EXPECT_EQ(KeyedDataWord(data, 2), 2u);
    // A type byte with bit 7 set names no counter: nothing is written past the four.
    RN odd = Group(3, 5, 1, 10, 3);
    GetGroupRecord(odd)[4] = 3 | 6 << 5;
    DamageMonster(GetGroupRecord(odd), 0, 3, 5, 20, 1, 0, nullptr);
    ASSERT_EQ(FindKeyedRecord(kKillCounterKeyBase + (3 << 8) + 3, &data), 4);
    EXPECT_EQ(KeyedDataWord(data, 2), 2u);
}

TEST_F(CreaturesTest, DeathItemsOfAnObjectDropper) {
    // Type 6's list at 0x26A: one weapon (kind 2) and a coin-toss misc item.
    WriteLE16(d.Item559 + 0x26A, 23 + 2);
    WriteLE16(d.Item559 + 0x26C, 0x8000 | (127 + 4));
    WriteLE16(d.Item559 + 0x26E, 0);
    Descriptor(6)[3] = 0x02;  // object dropper
    // Two members, so that the first death drops the items while the group stays on the square.
    // Just the weapons are counted, because the misc item may or may not fall.
    RN rn = Group(7, 6, 2, 10, 6);
    DamageMonster(GetGroupRecord(rn), 0, 7, 6, 10, 1, 0, nullptr);
    int weapons = 0;
    for (RN o = GetFirstObject(7, 6); o != RNeof; o = GetNextObject(o))
        if (GetRecordType(o) == DBWeapon) {
            ++weapons;
            EXPECT_EQ(RecordWord(RecordOfRN(o), 1) & 0x7F, 2);
        }
    EXPECT_EQ(weapons, 1);
    // A type without a list drops nothing.
    Descriptor(8)[3] = 0x02;
    RN none = Group(1, 6, 2, 10, 8);
    DamageMonster(GetGroupRecord(none), 0, 1, 6, 10, 1, 0, nullptr);
    for (RN o = GetFirstObject(1, 6); o != RNeof; o = GetNextObject(o))
        EXPECT_TRUE(GetRecordType(o) == DBMonsterGroup || GetRecordType(o) == DBCloud);
}

TEST_F(CreaturesTest, TypesBeyondTheDescriptorsAreRefused) {
    RN rn = Group(8, 1, 1, 10, 30);
    // Type 30 has no descriptor, so even 100 points against 10 leave the group alive. The word
    // reader likewise answers 0 where the descriptor pointer is null.
    EXPECT_EQ(DamageMonster(GetGroupRecord(rn), 0, 8, 1, 100, 1, 0, nullptr), 0);
    EXPECT_EQ(MonsterDescriptor(27), nullptr);
    EXPECT_EQ(MonsterDescriptorWord(31, 2), 0);
}

TEST_F(CreaturesTest, AllowedCreatureTypesFollowTheLevelsSquares) {
    EXPECT_TRUE(IsMonsterTypeAllowedOnLevel(RNnul, 0, 23));
    EXPECT_FALSE(IsMonsterTypeAllowedOnLevel(RNnul, 0, 14));
    RN rn = Group(1, 1, 1, 10, 3);
    // With a group given, its own type 3 is looked up and the 99 is ignored.
    EXPECT_TRUE(IsMonsterTypeAllowedOnLevel(rn, 1, 99));
    LevelDescriptorOf(1)[12] = 0;
    EXPECT_FALSE(IsMonsterTypeAllowedOnLevel(rn, 1, 99));
}

TEST_F(CreaturesTest, MemberAtPositionForHalfSquareCreatures) {
    Descriptor(4)[2] = 0;
    Descriptor(4)[3] = 0;
    Descriptor(4)[2] = 1;  // half a square
    RN rn = Group(2, 6, 2, 10, 4);
    uint8_t* g = GetGroupRecord(rn);
    g[5] = 0 | 2 << 2;
    g[15] = 0;  // facing north: the members cover positions 3-0 and 1-2
    d.Item559[0] = 0;
    ActivateGroup(rn, 2, 6);
    // The answer is the member's index plus one: 1 for member 0 and 2 for member 1. Each
    // half-square creature is found at both positions it covers.
    EXPECT_EQ(GetMonsterAtPosition(g, 0), 1);
    EXPECT_EQ(GetMonsterAtPosition(g, 1), 2);
    EXPECT_EQ(GetMonsterAtPosition(g, 2), 2);
    EXPECT_EQ(GetMonsterAtPosition(g, 3), 1);
    // Facing east the pairs are 0-1 and 2-3.
    d.ActiveGroups[16 * g[5] + 2] = 1 | 1 << 2;
    EXPECT_EQ(GetMonsterAtPosition(g, 1), 1);
    EXPECT_EQ(GetMonsterAtPosition(g, 3), 2);
}

TEST_F(CreaturesTest, DeactivateAllAndActivateTheLevelAgain) {
    RN a = Group(1, 2, 1, 10);
    RN b = Group(3, 4, 2, 10);
    ActivateLevelGroups();
    EXPECT_EQ(d.ActiveGroupCount, 2);
    EXPECT_EQ(d.timerCount, 2);
    DeactivateAllGroups();
    EXPECT_EQ(d.ActiveGroupCount, 0);
    // Deactivation has written the positions back: member 0 at 0, and for the second group member
    // 1 at 1, which makes 4.
    EXPECT_EQ(GetGroupRecord(a)[5], 0);
    EXPECT_EQ(GetGroupRecord(b)[5], 0 | 1 << 2);
    ActivateLevelGroups();
    EXPECT_EQ(d.timerCount, 2);  // old timers deleted first
}

TEST_F(CreaturesTest, LineOfSightStopsAtWallsButNotDoors) {
    // The answer is the number of steps, counted along x and y together, or 0 when the way is
    // blocked. The diagonal from (4, 4) to (6, 6) thus gives 4.
    EXPECT_EQ(LineOfSight(0, 0, 3, 0, SightBlocker), 3);
    EXPECT_EQ(LineOfSight(0, 0, 1, 0, SightBlocker), 1);
    SetTestSquare(0, 1, 0, SquareWall << 5);
    EXPECT_EQ(LineOfSight(0, 0, 3, 0, SightBlocker), 0);
    SetTestSquare(0, 1, 0, SquareDoor << 5);
    EXPECT_EQ(LineOfSight(0, 0, 3, 0, SmellBlocker), 3);
    // An open false wall lets the view through, a closed one does not.
    SetTestSquare(0, 2, 3, SquareFalseWall << 5 | 0x04);
    EXPECT_EQ(LineOfSight(2, 1, 2, 5, SightBlocker), 4);
    SetTestSquare(0, 2, 3, SquareFalseWall << 5);
    EXPECT_EQ(LineOfSight(2, 1, 2, 5, SightBlocker), 0);
    // Diagonals need one of the two side squares open.
    EXPECT_EQ(LineOfSight(4, 4, 6, 6, SightBlocker), 4);
    SetTestSquare(0, 5, 6, SquareWall << 5);
    SetTestSquare(0, 6, 5, SquareWall << 5);
    EXPECT_EQ(LineOfSight(4, 4, 6, 6, SightBlocker), 0);
}

// A square lies in the cone when it is not behind and its sideways offset is at most the distance
// ahead plus one. Facing north from (5, 5), (7, 4) is one ahead and two aside and passes; (8, 4)
// is three aside and fails.
TEST_F(CreaturesTest, TheDirectionConeWidensByOneARow) {
    EXPECT_TRUE(IsInDirectionCone(0, 5, 5, 6, 5));
    EXPECT_FALSE(IsInDirectionCone(0, 5, 5, 8, 4));
    EXPECT_TRUE(IsInDirectionCone(0, 5, 5, 7, 4));
    EXPECT_FALSE(IsInDirectionCone(0, 5, 5, 5, 6));
    EXPECT_TRUE(IsInDirectionCone(1, 5, 5, 9, 1));
    EXPECT_TRUE(IsInDirectionCone(2, 5, 5, 5, 7));
    EXPECT_TRUE(IsInDirectionCone(3, 5, 5, 2, 7));
}

TEST_F(CreaturesTest, SightRangeShrinksInTheDarkUnlessTheCreatureSeesInIt) {
    Descriptor(7)[14] = 5;    // sight distance 5
    Descriptor(7)[2] = 0x04;  // sees all directions
    RN rn = Group(1, 1, 1, 10, 7);
    uint8_t* g = GetGroupRecord(rn);
    d.PartyX = 1;
    d.PartyY = 6;
    d.DarknessLevel = 0;
    EXPECT_EQ(PartySightDistance(g, -1, 1, 1), 5);
    d.DarknessLevel = 5;  // range 5 - 2
    EXPECT_EQ(PartySightDistance(g, -1, 1, 1), 0);
    d.PartyY = 4;
    EXPECT_EQ(PartySightDistance(g, -1, 1, 1), 3);
    d.PartyY = 6;
    Descriptor(7)[3] = 0x10;  // sees in the dark
    EXPECT_EQ(PartySightDistance(g, -1, 1, 1), 5);
    // Darkness is taken away first, so that the invisibility alone explains the 0.
    d.DarknessLevel = 0;
    d.Party.Trailer.PartyInvisibility = 1;
    EXPECT_EQ(PartySightDistance(g, -1, 1, 1), 0);
    d.Party.Trailer.PartyInvisibility = 0;
}

TEST_F(CreaturesTest, NewGroupsAreCutToWhatTheirSizeAllows) {
    Descriptor(9)[2] = 1;  // half a square
    Descriptor(9)[9] = 8;  // hit points per unit of health
    // Health 3 times 8 gives 24 hit points, with up to 2 more by chance. A half-square creature
    // fits twice on a square, so the group is cut to two and the third member's word stays 0xFFFF.
    RN rn = CreateMonsterGroup(9, 3, 2, 1, 4, 4, 0, 0);
    ASSERT_NE(rn, RNnul);
    const uint8_t* g = GetGroupRecord(rn);
    EXPECT_EQ((g[14] >> 5) & 3, 1);
    EXPECT_EQ(GetMonsterAt(4, 4), rn);
    for (int m = 0; m < 2; ++m) {
        EXPECT_GE(RecordWord(g, 3 + m), 24);
        EXPECT_LE(RecordWord(g, 3 + m), 26);
    }
    EXPECT_EQ(RecordWord(g, 5), 0xFFFF);
    const uint8_t* slot = d.ActiveGroups + 16 * g[5];
    // An exclusive or of 2 means the pair stands at 0 and 2 or at 1 and 3.
    EXPECT_EQ((slot[3] & 3) ^ ((slot[3] >> 2) & 3), 2);  // two positions apart
    // Types the level does not list, or beyond the descriptors, are refused.
    EXPECT_EQ(CreateMonsterGroup(14, 1, 0, 0, 5, 5, 0, 0), RNnul);
    EXPECT_EQ(CreateMonsterGroup(30, 1, 0, 0, 5, 5, 0, 0), RNnul);
}

}  // namespace
