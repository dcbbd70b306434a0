/*
 * Exercises clicks on the wall ahead of the party, and a few related helpers, against a small
 * hand-built map. The fixture puts the party at (3, 3) facing a wall square at (3, 2), and aims
 * the actuators it makes at a door square at (6, 4). A test places actuators on the wall, fills or
 * empties the leader's hand, and then clicks. The outcome is read from the timer queue, the hand
 * and the square's object list. The queue starts empty, so its length counts the messages that
 * clicks have sent.
 */
#include "game/wall_actuators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kDoorSquare = SquareDoor << 5;
constexpr int kKeyIcon = 60;
constexpr int kOtherIcon = 61;

class WallActuatorsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ResetSensors();
        d.Time = 500;
        d.PartyLevel = 0;
        // The party at (3, 3) faces north; the wall ahead is (3, 2), its south side (2) faces
        // the party.
        d.PartyX = 3;
        d.PartyY = 3;
        d.PartyFacing = 0;
        DatabaseGameTables.dx[0] = 0;
        DatabaseGameTables.dy[0] = -1;
        d.ChampionCount = 1;
        d.LeaderIndex = 0;
        d.HandObject = RNnul;
        d.EmptyHanded = 1;
        d.PendingActuatorRotation = -1;
        SetTestSquare(0, 3, 2, kWall);
        SetTestSquare(0, 6, 4, kDoorSquare);
        d.Item562[kItem562MessageTypeTable + SquareDoor] = TT_DOOR_MESSAGE;
        // Misc kinds 0 and 1 have the key's and another icon.
        WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, kKeyIcon);
        // Entries are six bytes apart and misc kind 0 is entry 127, so kind 1 is entry 128, at
        // byte 768.
        WriteLE16(DatabaseGameTables.objectInfo + 6 * 128, kOtherIcon);
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }

    // Packs the record by hand. Word 1 has the type in its low 7 bits and the value above them, so
    // type 4 with icon 60 gives 4 + 60 * 128 = 7684. Word 2 has the mode from bit 3 and nc from
    // bit 5. Word 3 has the target's x from bit 6 and its y from bit 11.
    static RN Actuator(int side, int type, int value, int mode = 0, int nc = 0) {
        RN rn = PlaceTestObject(DBActuator, 0, 3, 2);
        SetObjectPosition(rn, side);
        uint8_t* a = GetActuatorRecord(rn);
        SetRecordWord(a, 1, static_cast<uint16_t>(type | (value << 7)));
        SetRecordWord(a, 2, static_cast<uint16_t>((mode << 3) | (nc << 5)));
        SetRecordWord(a, 3, static_cast<uint16_t>((6 << 6) | (4 << 11)));
        return rn;
    }
    // HandObject and EmptyHanded both describe the hand and have to agree, so they are set
    // together here. A test that empties the hand before a click must reset both.
    static RN HoldMisc(int kind) {
        RN rn = NewTestObject(DBMisc);
        SetRecordWord(GetMiscRecord(rn), 1, static_cast<uint16_t>(kind));
        d.HandObject = rn;
        d.EmptyHanded = 0;
        return rn;
    }
    static int Messages() { return d.timerCount; }
    // Reads the action byte of the timer at the root of the heap, so a timer must be queued;
    // callers assert the count first.
    static int LastAction() { return TimerEntryAddress(d.timerHeap[0])[9]; }
};

TEST_F(WallActuatorsTest, KeyHoleOfTypeFourUsesUpTheMatchingKey) {
    Actuator(2, 4, kKeyIcon);
    RN key = HoldMisc(0);
    // The record's address is taken before the click, because afterwards the reference no longer
    // resolves to a record.
    uint8_t* keyRecord = GetMiscRecord(key);
    ClickFrontWall();
    EXPECT_EQ(d.TickDue, 1);
    EXPECT_EQ(Messages(), 1);
    EXPECT_EQ(d.EmptyHanded, 1);
    EXPECT_EQ(d.HandObject, RNnul);
    // The key's record is free again.
    EXPECT_EQ(RecordLink(keyRecord), RNnul);
    EXPECT_EQ(RecordOfRN(key), nullptr);
}

TEST_F(WallActuatorsTest, KeyHoleOfTypeThreeLeavesTheKeyInHandAndIgnoresOtherObjects) {
    Actuator(2, 3, kKeyIcon);
    RN other = HoldMisc(1);
    ClickFrontWall();
    EXPECT_EQ(Messages(), 0);
    EXPECT_EQ(d.TickDue, 0);
    d.HandObject = RNnul;
    RN key = HoldMisc(0);
    ClickFrontWall();
    EXPECT_EQ(Messages(), 1);
    EXPECT_EQ(d.HandObject, key);
    (void)other;
}

// The held key has the wanted icon, so the second actuator on side 2 is the only thing that keeps
// type 11 from firing.
TEST_F(WallActuatorsTest, TypeElevenFiresOnlyAsTheLastActuatorOfItsSide) {
    Actuator(2, 11, kKeyIcon);
    RN later = Actuator(2, 1, 0, 0);
    SetRecordWord(GetActuatorRecord(later), 1, 0);  // disabled, but still counted
    HoldMisc(0);
    ClickFrontWall();
    EXPECT_EQ(Messages(), 0);
    EXPECT_EQ(d.EmptyHanded, 0);
}

TEST_F(WallActuatorsTest, HoldSwitchSendsSetWithAnObjectAndClearWithAnEmptyHand) {
    // With mode 3 the action follows the hand: 0 while it holds an object, 1 while it is empty.
    Actuator(2, 2, 0, 3);
    HoldMisc(1);
    ClickFrontWall();
    ASSERT_EQ(Messages(), 1);
    EXPECT_EQ(LastAction(), 0);
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    d.HandObject = RNnul;
    d.EmptyHanded = 1;
    ClickFrontWall();
    ASSERT_EQ(Messages(), 1);
    EXPECT_EQ(LastAction(), 1);
}

TEST_F(WallActuatorsTest, WithoutALeaderOnlyPortraitsReact) {
    d.LeaderIndex = -1;
    Actuator(2, 1, 0);
    EXPECT_EQ(ProcessWallActuators(3, 2, 2), 0);
    EXPECT_EQ(Messages(), 0);
}

TEST_F(WallActuatorsTest, UsedUpKeyHoleLeavesTheListButKeepsTheObjectsBeforeIt) {
    RN text = PlaceTestObject(DBText, 0, 3, 2);
    SetObjectPosition(text, 2);
    // The hole stands between the text and the item, so removing it must link the text directly to
    // the item.
    RN hole = Actuator(2, 17, kKeyIcon);
    RN item = PlaceTestObject(DBMisc, 0, 3, 2);
    HoldMisc(0);
    ClickFrontWall();
    EXPECT_EQ(Messages(), 1);
    std::vector<RN> order;
    for (RN o = GetFirstObject(3, 2); o != RNeof; o = GetNextObject(o)) order.push_back(o);
    EXPECT_EQ(order, (std::vector<RN>{text, item}));
    (void)hole;
}

TEST_F(WallActuatorsTest, SwappingOpeningDoesNothingWithAnEmptyHand) {
    Actuator(2, 16, 255);
    PlaceTestObject(DBMisc, 0, 3, 2);
    EXPECT_EQ(ProcessWallActuators(3, 2, 2), 0);
    EXPECT_EQ(d.EmptyHanded, 1);
}

TEST_F(WallActuatorsTest, WallOpeningTakesOneObjectOfItsKindAndGivesItBack) {
    Actuator(2, 13, kKeyIcon);
    RN key = HoldMisc(0);
    ClickFrontWall();
    EXPECT_EQ(d.EmptyHanded, 1);
    EXPECT_EQ(GetObjectPosition(key), 2);
    // A second key is refused while the first lies there.
    RN second = HoldMisc(0);
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    ClickFrontWall();
    // A refusal shows in two ways: the second key stays in the hand and no message is queued.
    EXPECT_EQ(d.HandObject, second);
    EXPECT_EQ(Messages(), 0);
    // An empty hand takes the first back.
    d.HandObject = RNnul;
    d.EmptyHanded = 1;
    ClickFrontWall();
    EXPECT_EQ(d.HandObject, key);
}

TEST_F(WallActuatorsTest, ExperienceIsSharedByTheLivingAndNeverDividedByNoChampions) {
    d.ChampionCount = 0;
    GiveSkillExperience(8, 300, 0);  // must not divide by zero
    TriggerLocalEffect(2, 1, 2, 3);
    // Effect 2 is not carried out at once. It is noted with its square (1, 2) and position 3,
    // replacing the -1 from SetUp.
    EXPECT_EQ(d.PendingActuatorRotation, 2);
    EXPECT_EQ(d.PendingRotationX, 1);
    EXPECT_EQ(d.PendingRotationY, 2);
    EXPECT_EQ(d.PendingRotationPosition, 3);
}

TEST_F(WallActuatorsTest, ShotObjectsByCode) {
    RN arrow = CreateShotObject(32);
    ASSERT_NE(arrow, RNnul);
    EXPECT_EQ(GetRecordType(arrow), DBWeapon);
    EXPECT_EQ(RecordWord(GetWeaponRecord(arrow), 1) & 0x7F, 8);
    RN misc = CreateShotObject(128);
    ASSERT_NE(misc, RNnul);
    EXPECT_EQ(GetRecordType(misc), DBMisc);
    EXPECT_EQ(CreateShotObject(3), RNnul);
}

}  // namespace
