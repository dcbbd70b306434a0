/*
 * Checks how moving an object, a creature group, a missile or the party changes squares, levels,
 * facings and waiting timers. Most tests build a small scene, call MoveObject with source and
 * destination coordinates, then read the result back from the object lists, the global game state
 * `d` and LastMoveDestination. The party is moved by passing RNnul, and an x of -1 stands for
 * nowhere. Plain coordinates refer to the current level, so the scenes set that level before a
 * move and several tests check that it is restored afterwards. Placement timers and the turning of
 * groups and missiles are also tested by direct calls.
 */
#include "mechanics/move_object.h"

#include <gtest/gtest.h>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

// The square type sits in the top three bits and bit 3 marks the teleporter as active or the pit
// as open.
constexpr uint8_t kTeleporterActive = (SquareTeleporter << 5) | 8;
constexpr uint8_t kOpenPit = (SquarePit << 5) | 8;

class MoveObjectTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // These globals outlive a single test. Left set, the flag would suppress the box that the
        // endless chain test waits for, and a pending level from an earlier fall would look like
        // the result of the next one. -1 means that no level change is pending.
        InfiniteTeleportShown = false;
        LastMoveDestination = {};
        d.PendingPartyLevel = -1;
    }

    // A teleporter square of `level` at (x, y) with its record.
    RN Teleporter(int level, int x, int y, int tx, int ty, int tl, int scope, int rotation = 0,
                  bool absolute = false, bool audible = false) {
        SetTestSquare(level, x, y, kTeleporterActive);
        RN rn = PlaceTestObject(DBTeleporter, level, x, y);
        uint8_t* t = GetTeleporterRecord(rn);
        // Word 1 packs x in bits 0-4, y in bits 5-9, the rotation in bits 10-11, the absolute flag
        // in bit 12, the scope in bits 13-14 and the audible flag in bit 15. Target (7, 4) with
        // rotation 1 and scope 0 gives 7 + 128 + 1024 = 1159.
        SetRecordWord(
            t, 1,
            static_cast<uint16_t>(tx | ty << 5 | rotation << 10 | (absolute ? 1 : 0) << 12 |
                                  scope << 13 | (audible ? 1 : 0) << 15));
        // The target level goes in the high byte of word 2.
        SetRecordWord(t, 2, static_cast<uint16_t>(tl << 8));
        // Leaves level 0 current whichever level the teleporter is on, because the moves that
        // follow give their coordinates on level 0.
        SetCurrentLevel(0);
        return rn;
    }

    // Appends a champion at the next free index, so the first call fills champion 0. An hp of 0
    // makes a dead one. Strength and full stamina are fixed here because the climbing test counts
    // on the maximum load of 420 they lead to.
    void AddChampion(uint16_t hp, uint16_t load, uint8_t cell) {
        Champion* c = ChampionAt(d.ChampionCount++);
        c->hp = hp;
        c->maxHP = hp;
        c->stamina = 500;
        c->maxStamina = 500;
        c->load = load;
        c->cell = cell;
        c->attributes[1][1] = 40;  // strength
        for (RN& slot : c->slots) slot = RNnul;
    }
};

TEST_F(MoveObjectTest, AnItemChangesSquareAndRecordsItsDestination) {
    RN item = PlaceTestObject(DBWeapon, 0, 1, 1);
    SetObjectPosition(item, 2);
    MoveObject(item, 1, 1, 2, 1, nullptr, nullptr);
    EXPECT_EQ(GetFirstObject(1, 1), RNeof);
    // The square has its own flag for holding objects, which must be cleared when the last one
    // leaves, not just the list emptied.
    EXPECT_EQ(GetCellFlags(1, 1) & kObjectsPresentBit, 0);
    EXPECT_EQ(GetFirstObject(2, 1), item);
    EXPECT_EQ(LastMoveDestination.x, 2);
    EXPECT_EQ(LastMoveDestination.y, 1);
    EXPECT_EQ(LastMoveDestination.level, 0);
    EXPECT_EQ(LastMoveDestination.position, 2);
    // Entering from nowhere and leaving to nowhere.
    RN other = NewTestObject(DBMisc);
    EXPECT_EQ(MoveObject(other, -1, 0, 3, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetFirstObject(3, 3), other);
    EXPECT_EQ(MoveObject(other, 3, 3, -1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetFirstObject(3, 3), RNeof);
    EXPECT_NE(GetRecordAddress(other), nullptr);  // the record stays
}

TEST_F(MoveObjectTest, MovingOntoItsOwnSquareWithNothingChangedDoesNothing) {
    RN first = PlaceTestObject(DBWeapon, 0, 4, 4);
    RN second = PlaceTestObject(DBMisc, 0, 4, 4);
    // Unlinking and relinking would put `first` behind `second`, so the order of the list shows
    // whether the move was skipped.
    EXPECT_EQ(MoveObject(first, 4, 4, 4, 4, nullptr, nullptr), 0);
    // Not taken off and linked in again at the end.
    EXPECT_EQ(GetFirstObject(4, 4), first);
    EXPECT_EQ(GetNextObject(first), second);
}

TEST_F(MoveObjectTest, ADestinationOffTheLevelIsRefused) {
    RN item = PlaceTestObject(DBWeapon, 0, 1, 1);
    // Column 10 is outside level 0. The result is 1 and the item stays linked where it was, so a
    // refused move loses nothing.
    EXPECT_EQ(MoveObject(item, 1, 1, 10, 1, nullptr, nullptr), 1);
    EXPECT_EQ(GetFirstObject(1, 1), item);
}

TEST_F(MoveObjectTest, TeleportersCarryObjectsToOtherLevelsAndTurnThem) {
    // Target (7, 4) on level 1, scope 0, which carries items, and a relative quarter turn.
    Teleporter(0, 2, 2, 7, 4, 1, 0, 1);
    RN item = PlaceTestObject(DBWeapon, 0, 1, 2);
    SetObjectPosition(item, 3);
    MoveObject(item, 1, 2, 2, 2, nullptr, nullptr);
    EXPECT_EQ(d.CurrentLevel, 0);  // the level on entry is current again
    EXPECT_EQ(GetFirstObject(1, 2), RNeof);
    EXPECT_EQ(FirstObjectOnSquare(1, 7, 4), item);
    EXPECT_EQ(GetObjectPosition(item), 0);  // (3 + 1) mod 4
    EXPECT_EQ(LastMoveDestination.level, 1);
}

TEST_F(MoveObjectTest, TeleporterScopeDecidesWhoIsCarried) {
    Teleporter(0, 2, 2, 7, 4, 0, 1);  // creatures only
    RN item = PlaceTestObject(DBWeapon, 0, 1, 2);
    MoveObject(item, 1, 2, 2, 2, nullptr, nullptr);
    // The teleporter's own record comes first in the list of its square, so an item that stays
    // there is found as the next object.
    EXPECT_EQ(GetNextObject(GetFirstObject(2, 2)), item);
    EXPECT_EQ(FirstObjectOnSquare(0, 7, 4), RNeof);
    EXPECT_TRUE(BoxTexts().empty());  // a refusal is a rest, not an endless chain

    // The party goes with scopes 2 and 3 only, and turns by the rotation.
    Teleporter(0, 5, 5, 1, 6, 0, 2, 3);
    // Facing 1 turned by the relative rotation 3 gives (1 + 3) mod 4 = 0.
    d.PartyFacing = 1;
    MoveObject(RNnul, 4, 5, 5, 5, nullptr, nullptr);
    EXPECT_EQ(d.PartyX, 1);
    EXPECT_EQ(d.PartyY, 6);
    EXPECT_EQ(d.PartyFacing, 0);
}

TEST_F(MoveObjectTest, AGivenTeleporterRecordActsAtAnOrdinaryDestination) {
    uint8_t record[6] = {};
    // Target (6, 1) on level 0, rotation 2, absolute, scope 3. Source and destination are the same
    // square here, so the party moves only because of the record passed in.
    SetRecordWord(record, 1, static_cast<uint16_t>(6 | 1 << 5 | 2 << 10 | 1 << 12 | 3 << 13));
    SetRecordWord(record, 2, 0);
    d.PartyFacing = 3;
    MoveObject(RNnul, 3, 3, 3, 3, record, nullptr);
    EXPECT_EQ(d.PartyX, 6);
    EXPECT_EQ(d.PartyY, 1);
    // A relative turn would have given (3 + 2) mod 4 = 1, so 2 shows that the old facing was
    // ignored.
    EXPECT_EQ(d.PartyFacing, 2);  // absolute
}

TEST_F(MoveObjectTest, SelfTargetStopsAndEndlessChainsShowTheBoxOnce) {
    // A teleporter that targets its own square ends the move there at once, so it doesn't count as
    // an endless chain.
    Teleporter(0, 2, 2, 2, 2, 0, 3);
    RN item = PlaceTestObject(DBWeapon, 0, 1, 2);
    MoveObject(item, 1, 2, 2, 2, nullptr, nullptr);
    EXPECT_EQ(GetNextObject(GetFirstObject(2, 2)), item);
    EXPECT_TRUE(BoxTexts().empty());

    // Two teleporters that target each other. The second object enters the same loop, but
    // InfiniteTeleportShown is already set by then, so just one box appears.
    Teleporter(0, 5, 5, 7, 6, 0, 3);
    Teleporter(0, 7, 6, 5, 5, 0, 3);
    RN a = PlaceTestObject(DBMisc, 0, 4, 5);
    RN b = PlaceTestObject(DBMisc, 0, 4, 6);
    MoveObject(a, 4, 5, 5, 5, nullptr, nullptr);
    MoveObject(b, 4, 6, 5, 5, nullptr, nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // 1000 passes from (5, 5) end on (5, 5) again.
    EXPECT_EQ(BoxTexts()[0], "Infinite teleportation 0(5,5)");
    EXPECT_EQ(BoxCaptions()[0], "Design Error");
    EXPECT_EQ(d.CurrentLevel, 0);
}

TEST_F(MoveObjectTest, ATeleporterTargetOnNoLevelLeavesTheMoverOnTheTeleporter) {
    // Level 40 doesn't exist in the test dungeon. The item is not carried, yet it has still made
    // the step onto the teleporter square.
    Teleporter(0, 2, 2, 3, 3, 40, 3);
    RN item = PlaceTestObject(DBWeapon, 0, 1, 2);
    MoveObject(item, 1, 2, 2, 2, nullptr, nullptr);
    EXPECT_EQ(GetNextObject(GetFirstObject(2, 2)), item);
    EXPECT_EQ(d.CurrentLevel, 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MoveObjectTest, OpenPitsDropWhatDoesNotFly) {
    SetTestSquare(0, 3, 2, kOpenPit);
    // Bit 0 makes the pit false: it counts as open but holds whatever steps on it.
    SetTestSquare(0, 5, 2, kOpenPit | 1);  // false pit
    RN item = PlaceTestObject(DBWeapon, 0, 2, 2);
    MoveObject(item, 2, 2, 3, 2, nullptr, nullptr);
    EXPECT_EQ(FirstObjectOnSquare(1, 3, 2), item);
    EXPECT_EQ(d.CurrentLevel, 0);

    RN kept = PlaceTestObject(DBWeapon, 0, 4, 2);
    MoveObject(kept, 4, 2, 5, 2, nullptr, nullptr);
    EXPECT_EQ(GetFirstObject(5, 2), kept);

    // A missile is in flight, so the open pit leaves it on level 0.
    RN missile = PlaceTestObject(DBMissile, 0, 2, 3);
    SetTestSquare(0, 3, 3, kOpenPit);
    MoveObject(missile, 2, 3, 3, 3, nullptr, nullptr);
    EXPECT_EQ(GetFirstObject(3, 3), missile);
}

TEST_F(MoveObjectTest, AFallingPartyIsHurtUnlessItClimbsDown) {
    // Two champions, one alive and one dead, so that the fall can be seen to hurt the first and
    // pass over the second.
    AddChampion(100, 0, 0);
    AddChampion(0, 0, 1);  // dead: not hurt
    SetTestSquare(0, 3, 2, kOpenPit);
    d.PartyX = 2;
    d.PartyY = 2;
    d.InventoryChampion = 1;
    MoveObject(RNnul, 2, 2, 3, 2, nullptr, nullptr);
    // The fall's 20 (a physical blow, spread and reduced by the defence) waits for the main step.
    const int16_t fallDamage = d.PendingDamage[0];
    EXPECT_GT(fallDamage, 0);
    EXPECT_EQ(ChampionAt(0)->hp, 100);
    EXPECT_EQ(ChampionAt(1)->hp, 0);
    EXPECT_EQ(d.PendingDamage[1], 0);
    // The party's coordinates change at once, but the new level is only requested. CurrentLevel
    // stays 0.
    EXPECT_EQ(d.PendingPartyLevel, 1);
    EXPECT_EQ(d.PartyX, 3);
    EXPECT_EQ(d.PartyY, 2);
    EXPECT_EQ(d.CurrentLevel, 0);

    // Climbing down costs stamina by load instead: 25 * 210 / MaxLoad(420) + 1 = 13.
    d.PendingPartyLevel = -1;
    ChampionAt(0)->load = 210;
    d.ClimbingDown = 1;
    d.PartyX = 2;
    MoveObject(RNnul, 2, 2, 3, 2, nullptr, nullptr);
    // Damage from the first fall is still pending, so an unchanged value means that the climb
    // added none.
    EXPECT_EQ(d.PendingDamage[0], fallDamage);
    // 25 * 210 = 5250, and 5250 / 420 is cut down to 12 by integer division before 1 is added.
    EXPECT_EQ(ChampionAt(0)->stamina, 500 - 13);
    EXPECT_EQ(d.ClimbingDown, 0);
    EXPECT_EQ(d.PendingPartyLevel, 1);
}

TEST_F(MoveObjectTest, ObjectsOnDownwardStairsLandBesideThemOnTheLevelBelow) {
    SetTestSquare(0, 5, 3, SquareStairs << 5);  // bit 2 clear: down
    // Level 1's first open direction from (5, 3) is north; the side facing the stairs is south.
    const struct { int position, expected; } cases[] = {{0, 3}, {1, 2}, {2, 2}, {3, 3}};
    for (const auto& c : cases) {
        RN item = PlaceTestObject(DBWeapon, 0, 4, 3);
        SetObjectPosition(item, c.position);
        MoveObject(item, 4, 3, 5, 3, nullptr, nullptr);
        EXPECT_EQ(LastMoveDestination.level, 1) << c.position;
        EXPECT_EQ(LastMoveDestination.x, 5);
        EXPECT_EQ(LastMoveDestination.y, 2);
        EXPECT_EQ(GetObjectPosition(item), c.expected) << c.position;
    }
    EXPECT_EQ(d.CurrentLevel, 0);
}

TEST_F(MoveObjectTest, EveryStepLeavesAFootprint) {
    AddChampion(100, 0, 0);
    d.PartyX = 1;
    d.PartyY = 1;
    d.Time = 100;
    // Thirty steps between x = 2 and x = 1, three ticks apart, are more than the trail holds. It
    // keeps the latest 24 with the newest at index 23.
    for (int i = 0; i < 30; ++i) {
        int x = 1 + (i + 1) % 2;
        d.Time += 3;
        MoveObject(RNnul, d.PartyX, d.PartyY, x, 1, nullptr, nullptr);
    }
    const PartyTrailer& trail = d.Party.Trailer;
    EXPECT_EQ(trail.FootprintCount, 24);
    // A footprint packs x in the low five bits and y above them. The last step ends on x = 1, so
    // the entry is 1 + 32 = 33.
    EXPECT_EQ(trail.Footprints[23], d.PartyX | 1 << 5);
    EXPECT_EQ(d.LastPartyMoveTime, static_cast<int32_t>(d.Time));
    for (int i = 1; i < 24; ++i) EXPECT_EQ(trail.FootprintStrengths[i], 24) << i;
    // Turning on the square lays none.
    d.PartyFacing = 2;
    MoveObject(RNnul, d.PartyX, d.PartyY, d.PartyX, d.PartyY, nullptr, nullptr);
    EXPECT_EQ(trail.Footprints[23], d.PartyX | 1 << 5);
    EXPECT_EQ(trail.FootprintCount, 24);
}

TEST_F(MoveObjectTest, APartyMovingToAnotherLevelOnlyAsksForTheLevelChange) {
    Teleporter(0, 2, 2, 4, 4, 1, 3);
    d.PartyX = 1;
    d.PartyY = 2;
    EXPECT_EQ(MoveObject(RNnul, 1, 2, 2, 2, nullptr, nullptr), 0);
    EXPECT_EQ(d.PendingPartyLevel, 1);
    EXPECT_EQ(d.PartyX, 4);
    EXPECT_EQ(d.PartyY, 4);
    EXPECT_EQ(d.CurrentLevel, 0);
}

TEST_F(MoveObjectTest, APartyArrivingOnACreatureGroupCrushesIt) {
    RN group = PlaceTestObject(DBMonsterGroup, 0, 6, 6);
    SetCurrentLevel(0);
    d.PartyX = 6;
    d.PartyY = 5;
    // The party takes the square and the group is removed, so the group does not block the move.
    MoveObject(RNnul, 6, 5, 6, 6, nullptr, nullptr);
    EXPECT_EQ(GetMonsterAt(6, 6), RNeof);
    const uint8_t* record = GetRecordAddress(group);
    // Either outcome counts as freed: no address for the reference, or a record whose link is
    // RNnul.
    EXPECT_TRUE(record == nullptr || RecordLink(record) == RNnul);  // freed
}

TEST_F(MoveObjectTest, AGroupMeetingTheOccupiedPartySquareWaitsForPlacement) {
    // With the party on level 1, it is the second group on (4, 3) that keeps the first one out.
    d.PartyLevel = 1;  // the party is elsewhere: the group is not active here
    RN group = PlaceTestObject(DBMonsterGroup, 0, 3, 3);
    SetCurrentLevel(0);
    RN blocker = PlaceTestObject(DBMonsterGroup, 0, 4, 3);
    (void)blocker;
    SetCurrentLevel(0);
    d.Time = 50;
    // The result is 1 and the group is on neither square: it has left its source and exists only
    // through the timer that will place it later.
    EXPECT_EQ(MoveObject(group, 3, 3, 4, 3, nullptr, nullptr), 1);
    EXPECT_EQ(GetMonsterAt(3, 3), RNeof);
    int found = -1;
    // Timer slots are searched by their type byte because the slot that was used is not known.
    for (int i = 0; i < d.timerCapacity; ++i)
        if (TimerEntryAddress(i)[4] == kTimerPlacement) found = i;
    ASSERT_NE(found, -1);
    const uint8_t* e = TimerEntryAddress(found);
    // The placement is due 5 ticks after the move, 50 + 5. The entry holds the level in byte 3,
    // the coordinates in bytes 6 and 7 and the group's reference from byte 8.
    EXPECT_EQ(TimerTime(e), 55u);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(e[6], 4);
    EXPECT_EQ(e[7], 3);
    EXPECT_EQ(ReadLE16(e + 8), group);
}

TEST_F(MoveObjectTest, AFullPlacementQueueDiscardsAllButGroupsWithPossessions) {
    // The limit is compared with the number already waiting, before the new one is added, so one
    // more than the limit gets in.
    for (int i = 0; i < kPlacementQueueLimit + 1; ++i)
        SchedulePlacement(NewTestObject(DBMisc), 2, 2, 0, false);
    EXPECT_EQ(d.timerCount, kPlacementQueueLimit + 1);  // the 31st still found only 30 waiting
    RN item = NewTestObject(DBMisc);
    SchedulePlacement(item, 2, 2, 0, false);
    EXPECT_EQ(d.timerCount, kPlacementQueueLimit + 1);
    EXPECT_EQ(GetRecordAddress(item), nullptr);  // freed with its name
    // The audible queue is counted apart.
    SchedulePlacement(NewTestObject(DBMisc), 2, 2, 0, true);
    EXPECT_EQ(d.timerCount, kPlacementQueueLimit + 2);

    // A group without possessions is dropped like any other object when the queue is full. Word 1
    // of a group record refers to its first possession, and filling it is what lets the carrier
    // through.
    RN bare = NewTestObject(DBMonsterGroup);
    SchedulePlacement(bare, 2, 2, 0, false);
    EXPECT_EQ(d.timerCount, kPlacementQueueLimit + 2);
    RN carrier = NewTestObject(DBMonsterGroup);
    SetRecordWord(GetGroupRecord(carrier), 1, NewTestObject(DBWeapon));
    SchedulePlacement(carrier, 2, 2, 0, false);
    EXPECT_EQ(d.timerCount, kPlacementQueueLimit + 3);
}

TEST_F(MoveObjectTest, AGroupsResultSaysHowItsActivationChanged) {
    // Walking on the party's level: no change. Entering the party's level from nowhere: 1
    // (activated). Leaving the party's level: 1 (deactivated). Walking elsewhere: 0.
    RN group = PlaceTestObject(DBMonsterGroup, 0, 2, 2);
    SetCurrentLevel(0);
    EXPECT_EQ(MoveObject(group, 2, 2, 3, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetMonsterAt(3, 2), group);
    RN newcomer = NewTestObject(DBMonsterGroup);
    EXPECT_EQ(MoveObject(newcomer, -1, 0, 6, 6, nullptr, nullptr), 1);
    EXPECT_EQ(GetMonsterAt(6, 6), newcomer);
    // Scope 1 carries creatures. The target is on level 1, so the group leaves the party's level
    // and is deactivated.
    Teleporter(0, 4, 2, 1, 1, 1, 1);
    EXPECT_EQ(MoveObject(group, 3, 2, 4, 2, nullptr, nullptr), 1);
    EXPECT_EQ(GetMonsterAtLocation(1, 1, 1), group);
    // The coordinates of the next move are on level 1. The level current on entry is what gets
    // restored, so it must still be 1 afterwards.
    SetCurrentLevel(1);
    EXPECT_EQ(MoveObject(group, 1, 1, 2, 1, nullptr, nullptr), 0);
    EXPECT_EQ(d.CurrentLevel, 1);
}

TEST_F(MoveObjectTest, LevitatingGroupsPassOverPits) {
    // Sets the levitation bit for creature type 1 alone. The flyer is given that type through byte
    // 4 of its group record, while the walker keeps the type it was created with.
    DatabaseGameTables.monsterDescriptors[kMonsterDescriptorSize * 1 + 2] = 0x20;
    SetTestSquare(0, 3, 2, kOpenPit);
    RN flyer = PlaceTestObject(DBMonsterGroup, 0, 2, 2);
    GetGroupRecord(flyer)[4] = 1;
    RN walker = PlaceTestObject(DBMonsterGroup, 0, 2, 3);
    SetRecordWord(GetGroupRecord(walker), 3, 100);  // survives the fall
    SetCurrentLevel(0);
    MoveObject(flyer, 2, 2, 3, 2, nullptr, nullptr);
    EXPECT_EQ(GetMonsterAt(3, 2), flyer);
    // The flyer is already on (3, 2), but the pit takes the walker down before that could stop it,
    // and it lands on level 1.
    MoveObject(walker, 2, 3, 3, 2, nullptr, nullptr);  // falls to the level below
    EXPECT_EQ(GetMonsterAtLocation(1, 3, 2), walker);
}

TEST_F(MoveObjectTest, GroupsTurnWithTheTeleporter) {
    // Inactive group of two, facing east, members at positions 0 and 1; a creature type of
    // size 0 shifts its positions by the rotation.
    RN group = NewTestObject(DBMonsterGroup);
    uint8_t* g = GetGroupRecord(group);
    // Byte 5 holds two bits of position for each member, here member 0 at 0 and member 1 at 1.
    // Byte 14 holds the member count less one from bit 5, and byte 15 the facing in its low bits.
    g[5] = 0 | 1 << 2;
    g[14] = 1 << 5;
    g[15] = 1;
    uint8_t t[6] = {};
    SetRecordWord(t, 1, static_cast<uint16_t>(1 << 10));  // a quarter turn, relative
    EXPECT_EQ(RotateGroupAfterTeleport(t, group, 0, true), 1);
    EXPECT_EQ(g[15] & 3, 2);
    // Both positions move on by one, 0 to 1 and 1 to 2, which packs to 1 + 8 = 9.
    EXPECT_EQ(g[5] & 15, 1 | 2 << 2);
    // Absolute: every member faces the rotation; size 0 keeps the positions.
    SetRecordWord(t, 1, static_cast<uint16_t>(3 << 10 | 1 << 12));
    RotateGroupAfterTeleport(t, group, 0, true);
    EXPECT_EQ(g[15] & 3, 3);
    EXPECT_EQ(g[5] & 15, 1 | 2 << 2);
}

// An active group that fills its square (positions 255) has no member positions, and its
// member facings stay as they are; an inactive one takes member 0's new facing.
TEST_F(MoveObjectTest, AGroupThatFillsItsSquareKeepsItsFacingsWhenActive) {
    RN group = NewTestObject(DBMonsterGroup);
    uint8_t* g = GetGroupRecord(group);
    g[5] = 255;
    g[14] = 0;
    g[15] = 1;
    uint8_t t[6] = {};
    SetRecordWord(t, 1, static_cast<uint16_t>(1 << 10));  // a quarter turn, relative
    d.StartMode = 1;
    AllocateActiveGroups();
    ActivateGroup(group, 1, 1);
    const uint8_t before = GetMonsterGroupFacing(g, 0, 0);
    EXPECT_EQ(RotateGroupAfterTeleport(t, group, 0, false), 1);
    EXPECT_EQ(GetMonsterGroupFacing(g, 0, 0), before);
    EXPECT_EQ(GetMonsterGroupPositions(g, 0, 0), 255);
    // While the group is active, byte 5 holds its index among the active groups, which is why it
    // is passed here. Deactivating writes the positions back, so 255 is found there again at the
    // end.
    DeactivateGroup(g[5]);
    RotateGroupAfterTeleport(t, group, 0, true);
    EXPECT_EQ(g[15] & 3, 2);
    EXPECT_EQ(g[5], 255);
}

TEST_F(MoveObjectTest, MissilesTurnWithTheTeleporter) {
    RN missile = NewTestObject(DBMissile);
    SetObjectPosition(missile, 1);
    uint8_t t[6] = {};
    // The missile's direction is both read from and written back to LastMoveDestination, so it
    // must be set before the call. Rotation 2 turns direction 3 to (3 + 2) mod 4 = 1 and position
    // 1 to 3.
    LastMoveDestination.direction = 3;
    SetRecordWord(t, 1, static_cast<uint16_t>(2 << 10));
    RotateMissileAfterTeleport(t, missile);
    EXPECT_EQ(LastMoveDestination.direction, 1);
    EXPECT_EQ(GetObjectPosition(missile), 3);
    // With the absolute flag the direction becomes the rotation itself and the position is left
    // alone. A relative turn would have given direction 3 and position 1.
    SetRecordWord(t, 1, static_cast<uint16_t>(2 << 10 | 1 << 12));
    RotateMissileAfterTeleport(t, missile);
    EXPECT_EQ(LastMoveDestination.direction, 2);
    EXPECT_EQ(GetObjectPosition(missile), 3);
}

}  // namespace
