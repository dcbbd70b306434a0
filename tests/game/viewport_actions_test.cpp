/*
 * Checks what taps in the dungeon view do: throwing the held object, pressing a door button,
 * picking up and putting down, and a pick-up that a script cancels. The fixture puts the party at
 * (3, 3) with (3, 2) as the square ahead, and empties the hand, the click rectangles, the timers
 * and the record queue. Each test then fills in what its tap should find. Results are read from
 * the objects on the squares, the timer queue and the recorded lines, whose point can differ from
 * the tapped one.
 */
#include "game/viewport_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "render/view.h"
#include "runtime/record_log.h"
#include "script/dsa_definitions.h"
#include "script/hooks.h"
#include "tests/support/database_fixture.h"
#include "tools/dsa_assembler.h"

namespace {

class ViewportActionsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ResetSensors();
        d.Time = 200;
        d.PartyLevel = 0;
        d.PartyX = 3;
        d.PartyY = 3;
        d.PartyFacing = 0;
        // Facing 0 steps to a smaller y. A test that turns the party has to fill in the entries
        // for its own facing.
        DatabaseGameTables.dx[0] = 0;
        DatabaseGameTables.dy[0] = -1;
        d.ChampionCount = 1;
        d.LeaderIndex = 0;
        Champion* c = ChampionAt(0);
        std::memset(c, 0, sizeof *c);
        for (RN& s : c->slots) s = RNnul;
        c->hp = c->maxHP = 50;
        c->stamina = c->maxStamina = 100;
        d.HandObject = RNnul;
        d.EmptyHanded = 1;
        d.SquareAheadKind = 1;
        d.FrontOrnamentIsAlcove = d.FrontOrnamentIsFountain = d.FrontOrnamentIsSpecial = 0;
        for (auto& r : d.ViewClickRects) {
            // The left edge 255 lies beyond the right edge 0, so no point falls inside until
            // SetRect replaces the rectangle.
            r[0] = 255;
            r[1] = r[2] = r[3] = 0;
        }
        for (RN& rn : d.ViewClickObjects) rn = RNnul;
        d.PendingActuatorRotation = -1;
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
        // Recorded reads up to this count, so starting from zero keeps lines of earlier tests out
        // of the comparison.
        GlobalRecordLog.queued = 0;
    }
    void TearDown() override {
        GlobalRecordLog.queued = -1;
        DatabaseTest::TearDown();
    }
    // HandObject and EmptyHanded describe the same hand and have to change together.
    static RN Hold() {
        RN rn = NewTestObject(DBMisc);
        d.HandObject = rn;
        d.EmptyHanded = 0;
        return rn;
    }
    // The recorded lines' x, y and command words.
    static std::string Recorded() {
        std::string all;
        for (int i = 0; i < GlobalRecordLog.queued; ++i)
            all += std::string(GlobalRecordLog.lines[i]).substr(9, 14) + "|";
        return all;
    }
    // The edges are in viewport coordinates and stored as bytes, so they must lie in 0-255. A tap
    // meant for them adds kViewportTop to y.
    static void SetRect(int i, int x1, int x2, int y1, int y2) {
        uint8_t* r = d.ViewClickRects[i];
        r[0] = static_cast<uint8_t>(x1);
        r[1] = static_cast<uint8_t>(x2);
        r[2] = static_cast<uint8_t>(y1);
        r[3] = static_cast<uint8_t>(y2);
    }
};

TEST_F(ViewportActionsTest, ThrowStaminaCostByWeight) {
    const int weights[] = {2, 21, 22, 40, 60};
    const int costs[] = {1, 10, 0, 5, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ThrowStaminaCostOfWeight(weights[i]), costs[i]) << weights[i];
}

TEST_F(ViewportActionsTest, TapInTheBandThrowsFromTheLeftAndRecordsTheBandPoint) {
    RN o = Hold();
    uint32_t before = d.RandomNumber;
    ClickViewport(100, 60);
    EXPECT_EQ(d.EmptyHanded, 1);
    // The recorded point is 0x6f, 0x2f, that is (111, 47), and not the tapped (100, 60).
    EXPECT_EQ(Recorded(), "006f 002f 0050|");
    EXPECT_NE(d.RandomNumber, before);  // energy and damage were drawn
    EXPECT_EQ(d.DropDelay, 4);
    EXPECT_EQ(d.ThrowDirection, 0);
    // A missile carrying the object flies from the party's left front position.
    const RN missile = GetFirstObject(3, 3);
    ASSERT_EQ(GetRecordType(missile), 14);
    // Word 1 of the missile's record holds the object it carries.
    EXPECT_EQ(RecordWord(RecordOfRN(missile), 1), o);
    EXPECT_EQ(GetObjectPosition(missile), 0);
}

// A weapon of a kind beyond the weapon table (a damaged dungeon) is thrown like an object that
// is no weapon: its row is not read.
TEST_F(ViewportActionsTest, AWeaponOfAKindWithoutARowIsThrownAsAPlainObject) {
    const RN o = NewTestObject(DBWeapon);
    SetRecordWord(RecordOfRN(o), 1, 100);
    d.HandObject = o;
    d.EmptyHanded = 0;
    EXPECT_EQ(ThrowObject(0, -1, 0, -1, -1, -1, -1, 0, 0, 0, 0), 1);
    EXPECT_EQ(d.HandObject, RNnul);
    const RN missile = GetFirstObject(3, 3);
    ASSERT_EQ(GetRecordType(missile), 14);
    EXPECT_EQ(RecordWord(RecordOfRN(missile), 1), o);
}

TEST_F(ViewportActionsTest, DoorAheadClosesTheOuterColumnsOfTheBand) {
    d.SquareAheadKind = kFrontViewDoor;
    SetTestSquare(0, 3, 2, SquareDoor << 5);
    Hold();
    // The refused taps come first, since a throw that succeeds empties the hand and would leave
    // nothing to test them with.
    EXPECT_EQ(ThrowByTap(40, 60), 0);
    EXPECT_EQ(ThrowByTap(170, 60), 0);
    EXPECT_EQ(d.EmptyHanded, 0);
    EXPECT_EQ(ThrowByTap(120, 60), 1);
}

TEST_F(ViewportActionsTest, DoorButtonTapTogglesTheDoorNextTick) {
    d.SquareAheadKind = kFrontViewDoor;
    SetTestSquare(0, 3, 2, SquareDoor << 5);
    RN door = PlaceTestObject(DBDoor, 0, 3, 2);
    // Bit 0x40 of the door's word 1 gives it a button; with the word at 0 the same tap does
    // nothing.
    SetRecordWord(GetDoorRecord(door), 1, 0x40);
    SetRect(kViewClickFront, 100, 110, 30, 40);
    ClickViewport(105, 35 + kViewportTop);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(e[4], TT_DOOR_MESSAGE);
    EXPECT_EQ(e[9], 2);
    // One tick after the fixture's time of 200.
    EXPECT_EQ(TimerTime(e), 201u);
    // 0x69 is 105 and 0x44 is 68, which is viewport row 35 plus kViewportTop. The tap hit the
    // exact centre of the rectangle, so tap and centre give the same line.
    EXPECT_EQ(Recorded(), "0069 0044 0050|");
    // A door without a button ignores the rectangle.
    DeleteTimer(d.timerHeap[0]);
    // The first tap's timer is already deleted, so a count of 0 below shows that no new one was
    // made.
    SetRecordWord(GetDoorRecord(door), 1, 0);
    ClickViewport(105, 35 + kViewportTop);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(ViewportActionsTest, PickUpTakesTheShownObjectUnlessACreatureStandsThere) {
    RN o = PlaceTestObject(DBMisc, 0, 3, 3);
    SetObjectPosition(o, 1);
    d.ViewClickObjects[1] = o;
    SetRect(1, 120, 150, 100, 120);
    // The centre of rectangle 1 has x (120 + 150) / 2 = 135, inside 60-136, while the tapped x 140
    // is outside. Recording the centre would name a point that rectangle 0 also covers.
    SetRect(0, 60, 136, 100, 120);  // overlaps rectangle 1's centre
    ClickViewport(140, 110 + kViewportTop);
    EXPECT_EQ(d.HandObject, o);
    // The object was the only one on the square, so its list is now at its end.
    EXPECT_EQ(GetFirstObject(3, 3), RNeof);
    // The centre of rectangle 1 lies in rectangle 0: the tap itself is recorded.
    EXPECT_EQ(Recorded(), "008c 008f 0050|");
    // An empty position only makes a tick due.
    d.TickDue = 0;
    d.HandObject = RNnul;
    d.EmptyHanded = 1;
    d.ViewClickObjects[1] = RNnul;
    PickUpFromCell(1);
    EXPECT_EQ(d.TickDue, 1);
}

TEST_F(ViewportActionsTest, PutDownGoesToTheZonesPositionRelativeToTheFacing) {
    d.PartyFacing = 1;
    DatabaseGameTables.dx[1] = 1;
    DatabaseGameTables.dy[1] = 0;
    RN o = Hold();
    // Zone 3: the front square's right position.
    uint8_t* zone = d.Item561 + kItem561DropZones + 4 * 3;
    zone[0] = 150, zone[1] = 170, zone[2] = 130, zone[3] = 140;
    d.SquareAheadKind = 1;
    // The drop zones use screen rows: y 135 is matched with 130-140 directly, without the
    // kViewportTop that the click rectangles need.
    ClickViewport(160, 135);
    EXPECT_EQ(d.EmptyHanded, 1);
    // Facing 1 steps to x + 1, so the front square is (4, 3).
    EXPECT_EQ(GetFirstObject(4, 3), o);
    EXPECT_EQ(GetObjectPosition(o), 0);  // (facing 1 + 3) mod 4
    EXPECT_EQ(Recorded(), "00a0 0087 0050|");
}

}  // namespace

TEST_F(ViewportActionsTest, AnObjectEventScriptThatCancelsKeepsTheObjectOnTheFloor) {
    // A script on the object-event hook's square writes kind 20 (cancelled) into every event.
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(
        "dsa 1 Keep\nstate 0\non S0 6 0 &PARAM@ 20 V!1 6 0 &PARAM!\n", &plans, &error))
        << error;
    // Builds the definition by hand from the assembled plan: state 0 gets the plan's first action
    // with its message and words.
    DSADefinition* def = NewDSADefinition();
    DSAState* state = AddDSAState(def, 0);
    const auto& action = plans[0].states[0].actions[0];
    AddDSAAction(state, action.message, action.words.data(),
                 static_cast<int32_t>(action.words.size()));
    SetDSA(1, def);
    ClearSlaveDSATable();
    // The entry names definition 1, the slot that SetDSA has just filled, so the two numbers must
    // agree.
    SlaveDSATable[0][0] = 1;
    RN script = PlaceTestObject(DBActuator, 0, 8, 1);
    SetRecordWord(RecordOfRN(script), 1, kActuatorTypeScripted);
    const uint32_t where = static_cast<uint32_t>(PackLocation(Location{0, 8, 1, 0}));
    // The record under the hook's key is one word, the packed location of the square that holds
    // the script's actuator.
    PutKeyedRecord(kObjectEventHookKey, &where, 1);
    // Follows the write of the record, so that the hook's location is looked up afresh.
    ResetHookCaches();
    SetCurrentLevel(0);
    RN o = PlaceTestObject(DBMisc, 0, 3, 3);
    SetObjectPosition(o, 1);
    d.ViewClickObjects[1] = o;
    PickUpFromCell(1);
    // A cancelled pick-up must change neither side: the hand stays empty and the object is still
    // first on its square.
    EXPECT_EQ(d.HandObject, RNnul);
    EXPECT_EQ(GetFirstObject(3, 3), o);
    // Both tables are global, so they are emptied to keep this script out of later tests.
    EmptyDSATable();
    ClearSlaveDSATable();
}
