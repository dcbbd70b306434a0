/*
 * Drives the sensor code by placing actuators and texts on small test squares, delivering messages
 * or object movements, and then reading back the record words and the queued timer entries. Wall
 * messages go through a numbered routine that is drained to its end, while floor messages,
 * triggers and movements are direct calls. An actuator that fires leaves a new entry in the timer
 * queue addressed to its target square, so the tests mostly count and decode that queue. All of
 * this works on global game state, which is why each test starts from a reset state and an empty
 * queue, and clears the queue between steps that are counted separately.
 */
#include "mechanics/sensors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "tests/support/database_fixture.h"

namespace {

// The square type sits in the top three bits of the square byte; the low five bits, here 0, hold
// the state.
constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kDoorSquare = SquareDoor << 5;

// Gives each test a party of no champions at (1, 1) of level 0 and a clock at 1000, plus helpers
// that pack and unpack the record words.
class SensorsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ResetSensors();
        ResetTimedEventDispatch();
        BindTimedEventRoutines();
        // WallMessage calls its routine by number, so the routines must be bound before a test
        // sends one.
        BindSensorRoutines();
        // Expected due times are counted from this value, for example 1003 for a delay of 3.
        d.Time = 1000;
        d.PartyLevel = 0;
        d.PartyX = 1;
        d.PartyY = 1;
        d.ChampionCount = 0;
        // -1 means that no rotation is waiting; RotateActuatorList puts it back to this value when
        // it has run.
        d.PendingActuatorRotation = -1;
        d.HandObject = RNnul;
        d.EmptyHanded = 1;
        // With this format letter the gate modes in word 3 are obeyed; with '@' they are ignored.
        DungeonFormatLetter = 'B';
        // Walls take wall messages, floors floor messages, doors door messages; stairs none.
        const int8_t types[8] = {TT_WALL_MESSAGE, TT_FLOOR_MESSAGE, TT_CELLFLAG_08, 0,
                                 TT_DOOR_MESSAGE, TT_CELLFLAG_08,   TT_CELLFLAG_04, 0};
        // The table is indexed by square type, so the type of the target square decides which
        // message an actuator queues. An entry of 0 makes the square an illegal target.
        std::memcpy(d.Item562 + kItem562MessageTypeTable, types, 8);
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    void TearDown() override {
        // The playback slot and the format letter are globals that individual tests change, so
        // they are put back here for whatever runs next.
        GlobalPlayback.slot = -1;
        DungeonFormatLetter = '@';
        DatabaseTest::TearDown();
    }

    // An actuator of `kind` and `value` at `position` of (x, y), words 2 and 3 as given.
    static RN Actuator(int x, int y, int position, int kind, int value, uint16_t word2,
                       uint16_t word3) {
        // The record is filled in after it is linked into the square's list, so several calls for
        // one square give a list in call order.
        RN rn = PlaceTestObject(DBActuator, 0, x, y);
        SetObjectPosition(rn, position);
        uint8_t* a = GetActuatorRecord(rn);
        // Kind takes bits 0 to 6 and value bits 7 to 15, so value must stay below 512. Kind 5 with
        // value 0xF7 gives 0x7B85.
        SetRecordWord(a, 1, static_cast<uint16_t>(kind | (value << 7)));
        SetRecordWord(a, 2, word2);
        SetRecordWord(a, 3, word3);
        return rn;
    }
    // Word 2 of an action mode, word 3 of a target square.
    static uint16_t Mode(int mode) { return static_cast<uint16_t>(mode << 3); }
    // Position takes bits 4 and 5, x bits 6 to 10 and y bits 11 to 15, so a coordinate can be at
    // most 31. Target(6, 4) is 0x2180; the low four bits stay free, and the gate tests put the
    // gate mode there.
    static uint16_t Target(int x, int y, int position = 0) {
        return static_cast<uint16_t>((position << 4) | (x << 6) | (y << 11));
    }

    // Copies the entries, so the result stays usable after ClearQueue. They come in heap order:
    // the first is the earliest, but the rest need not be sorted.
    static std::vector<std::vector<uint8_t>> Queued() {
        std::vector<std::vector<uint8_t>> all;
        for (int i = 0; i < d.timerCount; ++i) {
            const uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
            all.emplace_back(e, e + kTimerEntrySize);
        }
        return all;
    }
    static void ClearQueue() {
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    // Builds an entry due now on level 0 without queuing it. Byte 8 is the side of the wall and
    // byte 9 the action: 0 sets, 1 clears, 2 toggles.
    static std::vector<uint8_t> Message(int type, int x, int y, int side, int action) {
        std::vector<uint8_t> e(kTimerEntrySize);
        InitTimerEntry(e.data());
        SetTimerTimeAndLevel(e.data(), d.Time, 0);
        e[4] = static_cast<uint8_t>(type);
        e[5] = 0;
        e[6] = static_cast<uint8_t>(x);
        e[7] = static_cast<uint8_t>(y);
        e[8] = static_cast<uint8_t>(side);
        e[9] = static_cast<uint8_t>(action);
        return e;
    }
    // Routine 10 run to its end on a copy of the message.
    static void WallMessage(std::vector<uint8_t> e, int index = 0) {
        // The routine gets just the address of the buffer, so the bytes must stay in place until
        // DrainWorkItems has finished. The next call overwrites them.
        static std::vector<uint8_t> copy;
        copy = e;
        CallRoutine2(kProcessWallMessageTimerRoutine, reinterpret_cast<FrameWord>(copy.data()),
                     index);
        DrainWorkItems();
    }
    // A kind of 0 is a disabled actuator, which is how the tests recognise a spent or waiting one.
    static int Kind(RN rn) { return RecordWord(GetActuatorRecord(rn), 1) & 0x7F; }
    static int Value(RN rn) { return RecordWord(GetActuatorRecord(rn), 1) >> 7; }
};

TEST_F(SensorsTest, GateFiresWhenItsPatternIsMetAndModeTwoOnlyWhenTheMatchChanges) {
    SetTestSquare(0, 4, 4, kWall);
    SetTestSquare(0, 6, 4, kDoorSquare);
    // Pattern 0xF, inputs 0x7; set on side 3 completes it.
    RN gate = Actuator(4, 4, 0, 5, 0xF7, Mode(0), Target(6, 4));
    // The value's high four bits are the pattern and its low four the inputs. Setting input 3
    // turns 0x7 into 0xF, which equals the pattern, so the value goes from 0xF7 to 0xFF and the
    // gate fires.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 3, 0));
    EXPECT_EQ(Value(gate), 0xFF);
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][4], TT_DOOR_MESSAGE);
    EXPECT_EQ(q[0][6], 6);
    EXPECT_EQ(q[0][9], 0);
    // The same set again: mode 0 fires again, mode 2 (the match did not change) does not.
    ClearQueue();
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 3, 0));
    EXPECT_EQ(Queued().size(), 1u);
    ClearQueue();
    // The low bits of word 3 now hold gate mode 2. The value is already 0xFF, so the match is true
    // both before and after the message and nothing is sent.
    SetRecordWord(GetActuatorRecord(gate), 3, static_cast<uint16_t>(Target(6, 4) | 2));
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 3, 0));
    EXPECT_EQ(Queued().size(), 0u);
    // A dungeon of the oldest format knows no gate modes.
    DungeonFormatLetter = '@';
    // Mode 2 is still in the record, yet the gate fires as in mode 0.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 3, 0));
    EXPECT_EQ(Queued().size(), 1u);
    // A side byte beyond 3 still names one of the four inputs.
    SetRecordWord(GetActuatorRecord(gate), 1, static_cast<uint16_t>(5 | (0xF0 << 7)));
    // Side 7 masked to two bits is 3, so input bit 3 is set and 0xF0 becomes 0xF8.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 7, 0));
    EXPECT_EQ(Value(gate), 0xF8);
}

TEST_F(SensorsTest, GateModesDecideWhetherTheOutputGoesOn) {
    SetTestSquare(0, 4, 4, kWall);
    SetTestSquare(0, 6, 4, kDoorSquare);
    // One message to a fresh gate, with the inputs it starts from. In each row with nc 0 the
    // inputs end equal to the pattern, so the mode alone decides whether the gate fires. Mode 6
    // with inputs 0x3, for example, has bit 1 cleared and ends at 0x1, but stays silent.
    struct Case {
        int mode;
        int inputs;
        int side;
        int action;
        // Goes into bit 5 of word 2 and makes the gate fire on a mismatch. In its row the inputs
        // go from 0x2 to 0x6, and neither equals 0x1.
        int nc;
        bool fires;
    };
    // Pattern 0x1: input bit 0 alone.
    const Case cases[] = {
        {1, 0x1, 0, 0, 0, false},  // the inputs did not change
        {1, 0x0, 0, 0, 0, true},   // they changed
        {3, 0x0, 0, 0, 0, false},  // they changed, and so did the match
        {3, 0x2, 2, 0, 1, true},   // they changed, the match did not (normally closed)
        {4, 0x1, 0, 0, 0, true},  {5, 0x1, 2, 1, 0, true},
        {5, 0x1, 0, 0, 0, false}, {6, 0x3, 1, 1, 0, false},  // the bit was 1 before
        {6, 0x0, 0, 0, 0, true},  {7, 0x0, 0, 0, 0, false},  // the bit is 1 now
        {7, 0x3, 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        // A message fired by the previous row would otherwise count as this row's result.
        ClearQueue();
        RN gate =
            Actuator(4, 4, 0, 5, 0x10 | c.inputs, static_cast<uint16_t>(Mode(0) | (c.nc << 5)),
                     static_cast<uint16_t>(Target(6, 4) | c.mode));
        WallMessage(Message(TT_WALL_MESSAGE, 4, 4, c.side, c.action));
        EXPECT_EQ(!Queued().empty(), c.fires) << "mode " << c.mode << " inputs " << c.inputs;
        // Each row adds another actuator to the same wall. Kind 0 disables this one, so that it
        // cannot answer the messages of later rows.
        SetRecordWord(GetActuatorRecord(gate), 1, 0);
    }
}

TEST_F(SensorsTest, HoldCounterSendsClearThenSetAtZero) {
    SetTestSquare(0, 4, 4, kWall);
    SetTestSquare(0, 6, 4, kDoorSquare);
    // Action mode 3 is hold: the counter reports after each step instead of just at zero. A clear
    // message counts down, so 2 becomes 1 and sends clear, then 1 becomes 0 and sends set.
    RN counter = Actuator(4, 4, 0, 6, 2, Mode(3), Target(6, 4));
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 0, 1));
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][9], 1);
    EXPECT_EQ(Value(counter), 1);
    ClearQueue();
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 0, 1));
    q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][9], 0);
    EXPECT_EQ(Value(counter), 0);
    // At zero the counter ignores every message.
    ClearQueue();
    // A set message would normally count up, but a counter that has reached zero is finished and
    // does not come back to 1.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 0, 0));
    EXPECT_EQ(Value(counter), 0);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(SensorsTest, PlainCounterFiresOnlyOnReachingZeroAndStopsAtItsMaximum) {
    SetTestSquare(0, 6, 4, kDoorSquare);
    // On a floor the counter is kind 48, because kind 6 is the creature generator there. Action
    // mode 2 makes it send a toggle when 1 counts down to 0.
    RN counter = Actuator(4, 4, 0, 48, 1, Mode(2), Target(6, 4));
    auto e = Message(TT_FLOOR_MESSAGE, 4, 4, 0, 1);
    ProcessFloorMessageTimer(e.data());
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][9], 2);
    SetRecordWord(GetActuatorRecord(counter), 1,
                  static_cast<uint16_t>(48 | (kCounterMaximum << 7)));
    ClearQueue();
    // Action 0 counts up, which at the maximum must neither change the value nor overflow into
    // other bits.
    e[9] = 0;
    ProcessFloorMessageTimer(e.data());
    EXPECT_EQ(Value(counter), kCounterMaximum);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(SensorsTest, GeneratorWithDelayByte200ReenablesAfter4736Ticks) {
    // Creature type 3, size code 2 (two creatures: the group's last index is 1), delay byte 200.
    RN gen =
        Actuator(4, 4, 0, 6, 3, static_cast<uint16_t>(2 << 7), static_cast<uint16_t>(200 << 8));
    auto e = Message(TT_FLOOR_MESSAGE, 4, 4, 0, 0);
    // Kept to show that creating the group advances the random sequence.
    uint32_t before = d.RandomNumber;
    ProcessFloorMessageTimer(e.data());
    EXPECT_NE(d.RandomNumber, before);  // the facing was drawn
    // The generator is switched off while it waits, so a further message cannot produce a second
    // group before its timer runs.
    EXPECT_EQ(Kind(gen), 0);
    const uint8_t* group = GetGroupRecord(GetMonsterAt(4, 4));
    ASSERT_NE(group, nullptr);
    // Bits 5 and 6 of group byte 14 hold the number of creatures less one.
    EXPECT_EQ((group[14] >> 5) & 3, 1);
    auto q = Queued();
    // The new group's own timer (type 37) is queued beside the generator's.
    ASSERT_EQ(q.size(), 2u);
    // Puts the generator's entry first, whatever place it has in the heap.
    if (q[0][4] != TT_GENERATOR_ENABLE) std::swap(q[0], q[1]);
    EXPECT_EQ(q[1][4], 37);
    EXPECT_EQ(q[0][4], TT_GENERATOR_ENABLE);
    EXPECT_EQ(TimerTime(q[0].data()), 1000u + 4736u);
    // The entry names the generator by its object reference, not just by its square, so several
    // disabled actuators can share that square.
    EXPECT_EQ(ReadRN(q[0].data() + 8), gen);
    // Re-enabling takes that generator only.
    RN other = Actuator(4, 4, 0, 0, 0, 0, 0);
    // Both actuators have kind 0 at this point; the reference in bytes 8 and 9 picks the right
    // one.
    ReenableGenerator(q[0].data());
    EXPECT_EQ(Kind(gen), 6);
    EXPECT_EQ(Kind(other), 0);
    auto stale = q[0];
    // A reference to something else must not make the code fall back on the disabled actuator that
    // is there.
    WriteRN(stale.data() + 8, 0x0123);
    ReenableGenerator(stale.data());
    EXPECT_EQ(Kind(other), 0);
}

TEST_F(SensorsTest, GeneratorOfAnUnknownCreatureTypeMakesNothingAndDrawsNothing) {
    // The descriptor count is the first type number past the table.
    Actuator(4, 4, 0, 6, kMonsterDescriptorCount, static_cast<uint16_t>(15 << 7), 0);
    auto e = Message(TT_FLOOR_MESSAGE, 4, 4, 0, 0);
    uint32_t before = d.RandomNumber;
    ProcessFloorMessageTimer(e.data());
    // An unchanged random state shows that the type is refused before the facing is drawn.
    EXPECT_EQ(d.RandomNumber, before);
}

TEST_F(SensorsTest, PortraitStateFollowsTheMessagesProgram) {
    SetTestSquare(0, 4, 4, kWall);
    // State 5, set program 0x1E (word 3 bits 6-11).
    RN portrait =
        Actuator(4, 4, 2, 127, 0, static_cast<uint16_t>(5 << 9), static_cast<uint16_t>(0x1E << 6));
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 2, 0));
    // The state is bits 9 to 11 of word 2, so the message has taken it from 5 to 3.
    EXPECT_EQ((RecordWord(GetActuatorRecord(portrait), 2) >> 9) & 7, 3);
    // Another side's message does not reach it.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 1, 0));
    EXPECT_EQ((RecordWord(GetActuatorRecord(portrait), 2) >> 9) & 7, 3);
}

TEST_F(SensorsTest, IllegalTargetWarnsOncePerRunAndNeverDuringPlayback) {
    // The stairs entry of the message table is 0, so there is no message type to send to this
    // square.
    SetTestSquare(0, 6, 4, SquareStairs << 5);
    RN a = Actuator(4, 4, 0, 1, 0, Mode(0), Target(6, 4));
    TriggerActuatorTarget(a, 0, 4, 4, -1);
    // The second call is refused like the first, but shows no further box.
    TriggerActuatorTarget(a, 0, 4, 4, -1);
    auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Illegal Actuator Target.\nSource = 0(04,04)\nDestination = (06,04)No great harm "
              "but the designer\nprobably meant something else.");
    EXPECT_EQ(BoxCaptions()[0], "Warning");
    EXPECT_TRUE(Queued().empty());
    // A target beyond the level is refused the same way.
    ResetSensors();
    // ResetSensors has just allowed the warning again, so it is the playback slot that keeps the
    // box away. The count below is still the one from before.
    GlobalPlayback.slot = 3;
    SetRecordWord(GetActuatorRecord(a), 3, Target(31, 31));
    TriggerActuatorTarget(a, 0, 4, 4, -1);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(SensorsTest, OnceOnlyActuatorLosesItsKindAndWallTargetsKeepTheirSide) {
    SetTestSquare(0, 6, 4, kWall);
    // Word 2 combines the action mode, bit 2 for once only, and a delay of 3 from bit 7 up. The
    // target position 3 becomes the side in byte 8 of the message.
    RN a = Actuator(4, 4, 0, 1, 0, static_cast<uint16_t>(Mode(2) | 4 | (3 << 7)), Target(6, 4, 3));
    TriggerActuatorTarget(a, 2, 4, 4, -1);
    EXPECT_EQ(Kind(a), 0);
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][4], TT_WALL_MESSAGE);
    EXPECT_EQ(q[0][8], 3);
    EXPECT_EQ(TimerTime(q[0].data()), 1003u);
}

TEST_F(SensorsTest, FloorPadKindOneIgnoresASecondObject) {
    SetTestSquare(0, 6, 4, kDoorSquare);
    Actuator(4, 4, 0, 1, 0, Mode(0), Target(6, 4));
    RN first = NewTestObject(DBWeapon);
    // The last flag is 1 for entering and 0 for leaving. The first object stays on the square
    // afterwards, which is what the second one meets.
    ObjectEntersOrLeavesCell(4, 4, first, 0, 1, nullptr);
    EXPECT_EQ(Queued().size(), 1u);
    ClearQueue();
    RN second = NewTestObject(DBWeapon);
    ObjectEntersOrLeavesCell(4, 4, second, 0, 1, nullptr);
    // Leaving is silent too, because the first object still holds the pad down.
    ObjectEntersOrLeavesCell(4, 4, second, 0, 0, nullptr);
    EXPECT_TRUE(Queued().empty());
    // The mover was linked at the end and unlinked again.
    EXPECT_EQ(GetNextObject(first), RNeof);
}

TEST_F(SensorsTest, FacingPadFiresForItsFacingAndHoldsOffOtherwise) {
    SetTestSquare(0, 6, 4, kDoorSquare);
    d.ChampionCount = 1;
    // Value 2: facing east; hold mode.
    Actuator(1, 1, 0, 3, 2, Mode(3), Target(6, 4));
    // The pad's value is the facing plus one, so facing 1 matches value 2 and the hold mode sends
    // set.
    d.PartyFacing = 1;
    // RNnul as the moving object stands for the party itself.
    ObjectEntersOrLeavesCell(1, 1, RNnul, 0, 1, nullptr);
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][9], 0);
    ClearQueue();
    // Turning to the south on the square: clear.
    d.PartyFacing = 2;
    // The fourth argument is 1 here because the party was already on the square; it was 0 for the
    // entry above.
    ObjectEntersOrLeavesCell(1, 1, RNnul, 1, 1, nullptr);
    q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][9], 1);
}

TEST_F(SensorsTest, AlcoveReactsOnlyAtItsOwnSide) {
    SetTestSquare(0, 4, 4, kWall);
    SetTestSquare(0, 6, 4, kDoorSquare);
    Actuator(4, 4, 1, 1, 0, Mode(0), Target(6, 4));
    RN o = NewTestObject(DBMisc);
    // On a wall square the object's position is the side it lies at, and the actuator is at side
    // 1.
    SetObjectPosition(o, 2);
    ObjectEntersOrLeavesCell(4, 4, o, 0, 1, nullptr);
    EXPECT_TRUE(Queued().empty());
    RN p = NewTestObject(DBMisc);
    SetObjectPosition(p, 1);
    ObjectEntersOrLeavesCell(4, 4, p, 0, 1, nullptr);
    EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(SensorsTest, RotationMovesTheFirstMatchingActuatorBehindTheLastOfTheRun) {
    SetTestSquare(0, 4, 4, kWall);
    RN a = Actuator(4, 4, 1, 1, 0, 0, 0);
    RN b = Actuator(4, 4, 2, 1, 0, 0, 0);
    RN c = Actuator(4, 4, 1, 1, 0, 0, 0);
    RN e = Actuator(4, 4, 1, 1, 0, 0, 0);
    RN item = PlaceTestObject(DBMisc, 0, 4, 4);
    d.PendingActuatorRotation = 2;
    d.PendingRotationX = 4;
    d.PendingRotationY = 4;
    d.PendingRotationPosition = 1;
    // The list is a, b, c, e, item. The first actuator at side 1 is a, and it moves behind e but
    // stays in front of the item, so c is now the first one at that side.
    RotateActuatorList();
    EXPECT_EQ(d.PendingActuatorRotation, -1);
    std::vector<RN> order;
    for (RN o = GetFirstObject(4, 4); o != RNeof; o = GetNextObject(o)) order.push_back(o);
    EXPECT_EQ(order, (std::vector<RN>{b, c, e, a, item}));
    // A side with a single actuator stays.
    d.PendingActuatorRotation = 1;
    // Side 2 holds b alone. The square is still (4, 4) from the request above.
    d.PendingRotationPosition = 2;
    RotateActuatorList();
    EXPECT_EQ(GetFirstObject(4, 4), b);
}

TEST_F(SensorsTest, FloorMessageShowsATextThatTurnsVisibleUnderTheParty) {
    RN text = PlaceTestObject(DBText, 0, 1, 1);
    SetRecordWord(GetTextRecord(text), 1, 0);
    auto e = Message(TT_FLOOR_MESSAGE, 1, 1, 0, 2);
    ProcessFloorMessageTimer(e.data());
    // Bit 0 of word 1 is the text's visibility; action 2 turns it from 0 to 1, and the second
    // message turns it back.
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 1);
    ProcessFloorMessageTimer(e.data());
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 0);
}

TEST_F(SensorsTest, WallMessageSetsTextsOfItsSideAndOtherActionsFollowTheirParity) {
    SetTestSquare(0, 4, 4, kWall);
    RN text = PlaceTestObject(DBText, 0, 4, 4);
    SetObjectPosition(text, 1);
    SetRecordWord(GetTextRecord(text), 1, 0);
    // The text is at side 1, so a set for side 0 passes it by.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 0, 0));
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 0);
    // Beyond the three named actions, an even number such as 4 shows the text and an odd one such
    // as 5 hides it.
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 1, 4));
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 1);
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 1, 5));
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 0);
}

TEST_F(SensorsTest, EndGameActuatorWaitsThenGoesOnWithTheNextObject) {
    SetTestSquare(0, 4, 4, kWall);
    Actuator(4, 4, 0, 18, 0, 0, 0);
    // Placed after the actuator, so it is the next object in the square's list.
    RN text = PlaceTestObject(DBText, 0, 4, 4);
    SetRecordWord(GetTextRecord(text), 1, 0);
    // Both flags start at the opposite of what the ending leaves, so that each change shows.
    d.GameSavedFlag = 1;
    d.GameEnding = 0;
    WallMessage(Message(TT_WALL_MESSAGE, 4, 4, 0, 0));
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(d.GameEnding, 1);
    // The text became visible, so the walk along the list resumed after the end game instead of
    // stopping at the actuator.
    EXPECT_EQ(RecordWord(GetTextRecord(text), 1) & 1, 1);
    EXPECT_EQ(TopRoutineCode(), kNoRoutine);
}

TEST_F(SensorsTest, PartyPossessionCountsChestContentsAndOnlyLivingChampions) {
    d.ChampionCount = 1;
    Champion* c = ChampionAt(0);
    std::memset(c, 0, sizeof *c);
    // An empty slot is marked by RNnul, not by the zeros that memset leaves.
    for (RN& s : c->slots) s = RNnul;
    c->hp = 10;
    // Object information entries are 6 bytes long and begin with the icon number, which is what
    // PartyPossessesObject compares.
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 1, 144);   // chest kind 0
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, 50);  // misc kind 0
    RN chest = NewTestObject(DBChest);
    SetRecordWord(GetChestRecord(chest), 2, 0);
    RN inside = NewTestObject(DBMisc);
    SetRecordWord(GetMiscRecord(inside), 1, 0);
    // Word 1 of a chest is the first object inside it, so the item can be reached just through the
    // chest.
    SetRecordWord(GetChestRecord(chest), 1, inside);
    c->slots[5] = chest;
    int icon = 50;
    EXPECT_FALSE(PartyPossessesObject(51));
    EXPECT_TRUE(PartyPossessesObject(icon));
    c->hp = 0;
    // A dead champion's slots are skipped, and with them the chest and its contents.
    EXPECT_FALSE(PartyPossessesObject(icon));
    // The object in the hand belongs to no champion, so it counts even though nobody is alive.
    d.HandObject = inside;
    EXPECT_TRUE(PartyPossessesObject(icon));
}

}  // namespace
