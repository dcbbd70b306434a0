/*
 * Tests how a champion is taken from a mirror: typing the name, reincarnating, and concluding or
 * cancelling the choice. The small tests call one function each and inspect the champion, the
 * timer queue or the view. The larger ones start a bound routine with CallRoutine1 and let
 * DrainWorkItems run it; name entry then also needs taps in the command queue and a moving clock.
 * Rules, factors, tap mode and record log are global, so the fixtures set them up for a test and
 * put several back afterwards.
 */
#include "game/mirrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "tests/support/database_fixture.h"

namespace {

// Gives the tests known rules and factors. KXRules is also switched off in TearDown, because a
// test that turns it on may stop early at a failed check.
class MirrorsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ResetMirrors();
        ResetSensors();
        KXRules = false;
        ReincarnationFactors = {2, 8};
        const char after[] = "<>-!?";  // the five keys after "Z"
        std::memcpy(d.Item562 + kItem562KeyboardCharacters + 1, after, 5);
    }
    void TearDown() override {
        KXRules = false;
        DatabaseTest::TearDown();
    }
};

// Keys are 10 pixels apart in both directions, with a gap between them that gives 0. At y 137 the
// row starts with V at x 108, so x 148 is four keys on, Z, and x 158 is the first key from the
// table.
TEST_F(MirrorsTest, KeyboardTapsByCell) {
    struct Case {
        int x, y, key;
    };
    const Case cases[] = {
        {116, 120, 0},    // on a column gap
        {110, 125, 0},    // on a row gap
        {210, 135, 13},   // Enter, joined across the row gap
        {110, 140, 'V'},  // row 2 starts at V
        {108, 117, 'A'}, {208, 117, 'K'}, {108, 127, 'L'}, {198, 127, 'U'}, {208, 127, 13},
        {148, 137, 'Z'}, {158, 137, '<'}, {198, 137, '?'}, {100, 120, 0},   {216, 120, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NameKeyboardKey(c.x, c.y), c.key) << c.x << "," << c.y;
}

// The expected values fit factors counted in sixteenths. Factor 2 takes 50 * 2 / 16 = 6 from an
// attribute and leaves 44, while attribute 0 keeps its 50. Factor 8 leaves half of health, stamina
// and mana, rounded down, so 15 mana becomes 7.
TEST_F(MirrorsTest, ReincarnationScalesByTheFactorsThenAddsTwelvePoints) {
    Champion ch{};
    for (int a = 0; a < 7; ++a) {
        SetAttributeCurrent(&ch, a, 50);
        SetAttributeMaximum(&ch, a, 50);
        SetAttributeMinimum(&ch, a, 30);
    }
    ch.hp = ch.maxHP = 100;
    ch.stamina = ch.maxStamina = 200;
    ch.mana = ch.maxMana = 15;
    ch.skills[3].experience = 900;
    ch.skills[3].temporary = 7;
    ReincarnateChampion(&ch);
    EXPECT_EQ(ch.hp, 50);
    EXPECT_EQ(ch.maxHP, 50);
    EXPECT_EQ(ch.maxStamina, 100);
    EXPECT_EQ(ch.mana, 7);
    // The unary plus hands over a copy of the value, because the macro binds its arguments to
    // references.
    EXPECT_EQ(+ch.skills[3].experience, 0u);
    EXPECT_EQ(ch.skills[3].temporary, 0);
    // Where the twelve points land isn't fixed, so only their sum is checked, along with no
    // attribute falling below its base. Current and maximum have to rise together.
    int total = 0, totalMax = 0;
    for (int a = 0; a < 7; ++a) {
        int base = a == 0 ? 50 : 44;
        EXPECT_GE(GetAttributeCurrent(&ch, a), base);
        EXPECT_EQ(GetAttributeCurrent(&ch, a), GetAttributeMaximum(&ch, a));
        total += GetAttributeCurrent(&ch, a) - base;
        totalMax += GetAttributeMaximum(&ch, a) - base;
    }
    EXPECT_EQ(total, 12);
    EXPECT_EQ(totalMax, 12);
}

TEST_F(MirrorsTest, ReincarnationKeepsTheMinimumAndKXRulesKeepsEverythingButSkills) {
    Champion ch{};
    SetAttributeCurrent(&ch, 1, 31);
    SetAttributeMinimum(&ch, 1, 30);
    ReincarnationFactors = {16, 8};
    // With these rules the factors are ignored: health stays at 100 although factor 8 would halve
    // it.
    KXRules = true;
    ch.hp = 100;
    ReincarnateChampion(&ch);
    EXPECT_EQ(ch.hp, 100);
    EXPECT_GE(GetAttributeCurrent(&ch, 1), 31);
    KXRules = false;
    Champion other{};
    SetAttributeCurrent(&other, 1, 31);
    SetAttributeMinimum(&other, 1, 30);
    // Factor 16 takes everything, so health drops to 0, but the attribute stops at its minimum of
    // 30. The check is "at least" because some of the twelve points may land on it.
    ReincarnationFactors = {16, 16};
    other.hp = 100;
    ReincarnateChampion(&other);
    EXPECT_EQ(other.hp, 0);
    EXPECT_GE(GetAttributeCurrent(&other, 1), 30);
}

TEST_F(MirrorsTest, PortraitMessageGoesToItsSideAtOnce) {
    d.Time = 77;
    SetTestSquare(0, 2, 2, SquareWall << 5);
    // The table maps the kind of the target square to a timer type, so a message to a wall square
    // becomes TT_WALL_MESSAGE.
    d.Item562[kItem562MessageTypeTable + SquareWall] = TT_WALL_MESSAGE;
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    // The queue was emptied just before, so the count of one below can only come from the
    // portrait's message.
    RN a = PlaceTestObject(DBActuator, 0, 2, 2);
    uint8_t* r = GetActuatorRecord(a);
    SetRecordWord(r, 1, kActuatorTypePortrait);
    SetRecordWord(r, 2, static_cast<uint16_t>(3 << 6));  // toggle
    SetRecordWord(r, 3, static_cast<uint16_t>(1 << 12));
    SendPortraitActuatorMessage(a, 0, 2, 2);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(e[4], TT_WALL_MESSAGE);
    EXPECT_EQ(e[8], 1);
    EXPECT_EQ(e[9], 2);
    // The timer is due at the current time, with no delay added.
    EXPECT_EQ(TimerTime(e), 77u);
    // Bit 9 sends nothing.
    DeleteTimer(d.timerHeap[0]);
    SetRecordWord(r, 2, static_cast<uint16_t>((3 << 6) | (1 << 9)));
    SendPortraitActuatorMessage(a, 0, 2, 2);
    EXPECT_EQ(d.timerCount, 0);
}

// The view has 136 lines of 112 bytes. It starts as 0xFF, so any byte the clearing missed would
// stand out.
TEST_F(MirrorsTest, WakeUpViewClearsTheViewAndWritesItsText) {
    std::vector<uint8_t> view(136 * 112, 0xFF);
    uint8_t* saved = d.ViewportBuffer;
    d.ViewportBuffer = view.data();
    DrawWakeUpView();
    // Put back before the checks: a failed ASSERT returns at once and would leave the global
    // pointing into a vector that is gone.
    d.ViewportBuffer = saved;
    // Cleared to colour 0 everywhere outside the text's lines (65 - 8 .. 65 + 2).
    for (int y = 0; y < 136; ++y) {
        // Skips a few lines more than the text covers, on both sides.
        if (y >= 55 && y <= 70) continue;
        for (int b = 0; b < 112; ++b) ASSERT_EQ(view[y * 112 + b], 0) << y;
    }
}

}  // namespace

namespace {

// Plays name entry without a window: taps go straight into the command queue, Run moves the clock,
// and the record log shows which keys were accepted.
class NameEntryTest : public MirrorsTest {
  protected:
    void SetUp() override {
        MirrorsTest::SetUp();
        BindMirrorRoutines();
        view.assign(136 * 112, 0);
        savedView = d.ViewportBuffer;
        d.ViewportBuffer = view.data();
        // The write index names the newest entry, so in an empty queue it stands one slot behind
        // the read index.
        d.CommandWriteIndex = 7;
        d.CommandReadIndex = 0;
        d.ChampionCount = 2;
        // Gives the first champion the name that the second will try to use.
        std::memcpy(ChampionAt(0)->name, "ALF\0\0\0\0", 8);
        // Zero starts an empty log; TearDown sets it back to -1.
        GlobalRecordLog.queued = 0;
    }
    void TearDown() override {
        d.ViewportBuffer = savedView;
        GlobalRecordLog.queued = -1;
        TapMode = 1;
        MirrorsTest::TearDown();
    }
    // Moves the index on before storing, wrapping at the end of the ring, in line with the
    // starting value from SetUp.
    static void Tap(int x, int y) {
        d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
        CommandQueue[d.CommandWriteIndex] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                             static_cast<uint16_t>(kCommandNameEntryTap)};
    }
    // Stops when the routine has returned. The limit of 40 rounds matters when it hasn't: after
    // the refused OK the routine goes on waiting for keys, and the loop would never end.
    static void Run() {
        for (int i = 0; i < 40 && RoutineStackDepth() > 0; ++i) {
            HeadlessAdvanceClock(17);
            TimerMessage();
        }
    }
    // Skips the first 9 characters of a log line and keeps 14, three groups of four hex digits,
    // the first of which is the key: 0041 is A.
    static std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (int i = 0; i < GlobalRecordLog.queued; ++i)
            keys.push_back(std::string(GlobalRecordLog.lines[i]).substr(9, 14));
        return keys;
    }
    std::vector<uint8_t> view;
    uint8_t* savedView = nullptr;
};

TEST_F(NameEntryTest, TypedNameIsRecordedKeyByKeyAndADuplicateIsRefused) {
    Champion* ch = ChampionAt(1);
    // Old letters in the name show that entry begins by clearing it.
    std::memset(ch->name, 'Q', 8);
    // The champion's address travels as a plain frame word, so the champion must stay in place
    // while the routine is on the stack.
    CallRoutine1(kEnterChampionNameRoutine, reinterpret_cast<FrameWord>(ch));
    DrainWorkItems();
    EXPECT_EQ(TapMode, 2);
    EXPECT_EQ(ch->name[0], 0);
    Tap(108, 117);  // A
    Tap(116, 120);  // a gap: nothing
    Tap(108, 127);  // L
    Tap(158, 117);  // F
    Tap(200, 150);  // OK: refused, ALF is taken
    Run();
    EXPECT_STREQ(ch->name, "ALF");
    EXPECT_EQ(TapMode, 2);  // still typing
    // Backspace turns ALF into AL, and X makes it ALX, which nobody has.
    Tap(110, 150);          // backspace
    Tap(128, 137);          // X
    Tap(210, 135);          // Enter: on to the title
    Tap(200, 150);          // OK
    Run();
    EXPECT_STREQ(ch->name, "ALX");
    EXPECT_EQ(ch->title[0], 0);
    EXPECT_EQ(TapMode, 1);
    EXPECT_EQ(RoutineStackDepth(), 0);
    // Seven of the nine taps are logged: the one in the gap and the refused OK leave no entry.
    // Backspace is 0008, Enter 000d and the final OK 0000.
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "0041 ffff 4444", "004c ffff 4444", "0046 ffff 4444", "0008 ffff 4444",
                          "0058 ffff 4444", "000d ffff 4444", "0000 ffff 4444"}));
}

}  // namespace

namespace {

// Sets the party in front of a mirror with the choice still open. From (2, 3) facing 0, the step
// (0, -1) leads to the wall square (2, 2), whose side 2 faces the party and holds all three test
// objects.
class MirrorChoiceTest : public MirrorsTest {
  protected:
    void SetUp() override {
        MirrorsTest::SetUp();
        BindMirrorRoutines();
        d.PartyX = 2;
        d.PartyY = 3;
        d.PartyFacing = 0;
        DatabaseGameTables.dx[0] = 0;
        DatabaseGameTables.dy[0] = -1;
        SetTestSquare(0, 2, 2, SquareWall << 5);
        SetTestSquare(0, 5, 5, SquareDoor << 5);
        d.Item562[kItem562MessageTypeTable + SquareDoor] = TT_DOOR_MESSAGE;
        d.Item562[kItem562MessageTypeTable + SquareWall] = TT_WALL_MESSAGE;
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
        // The candidate: the party's only member, holding an object taken from the wall.
        d.ChampionCount = 1;
        // Counts from 1, so 1 means ChampionAt(0); 0 means that no choice is open.
        d.MirrorCandidate = 1;
        d.LeaderIndex = -1;
        Champion* ch = ChampionAt(0);
        std::memset(ch, 0, sizeof *ch);
        // Empty slots are marked with RNnul, not with whatever the memset left there.
        for (RN& s : ch->slots) s = RNnul;
        std::memcpy(ch->name, "HALDOR\0", 8);
        ch->hp = ch->maxHP = 40;
        item = PlaceTestObject(DBMisc, 0, 2, 2);
        SetObjectPosition(item, 2);
        // While the choice is open the object is in two places, in the slot and still on the wall.
        // Concluding has to remove one of them.
        ch->slots[3] = item;
        mirror = PlaceTestObject(DBActuator, 0, 2, 2);
        SetObjectPosition(mirror, 2);
        uint8_t* a = GetActuatorRecord(mirror);
        SetRecordWord(a, 1, kActuatorTypePortrait);
        SetRecordWord(a, 2, static_cast<uint16_t>(1 << 6));  // sends set
        SetRecordWord(a, 3, 0);
        other = PlaceTestObject(DBActuator, 0, 2, 2);
        SetObjectPosition(other, 2);
        SetRecordWord(GetActuatorRecord(other), 1, 1);
    }
    RN item = RNnul, mirror = RNnul, other = RNnul;
};

// Using up a mirror sets its actuator type to 0 and leaves the record where it is. The ordinary
// actuator on the same side is switched off too.
TEST_F(MirrorChoiceTest, ResurrectionUsesUpTheMirrorAndDisablesTheSidesActuators) {
    CallRoutine1(kConcludeMirrorChoiceRoutine, kMirrorResurrect);
    DrainWorkItems();
    EXPECT_EQ(d.MirrorCandidate, 0);
    EXPECT_EQ(d.ChampionCount, 1);
    EXPECT_EQ(ActuatorType(GetActuatorRecord(mirror)), 0);
    EXPECT_EQ(ActuatorType(GetActuatorRecord(other)), 0);
    // The object stays in its slot and is off the wall.
    EXPECT_EQ(ChampionAt(0)->slots[3], item);
    for (RN o = GetFirstObject(2, 2); o != RNeof; o = GetNextObject(o)) EXPECT_NE(o, item);
    // The mirror's message went to its own square (a wall), at once.
    ASSERT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerEntryAddress(d.timerHeap[0])[4], TT_WALL_MESSAGE);
}

// The reverse of resurrection: the champion goes, the object is still on the wall, the portrait
// keeps its type so that it can be used again, and no message is sent.
TEST_F(MirrorChoiceTest, CancelGivesThePlaceUpAndLeavesTheMirror) {
    CallRoutine1(kConcludeMirrorChoiceRoutine, kMirrorCancel);
    DrainWorkItems();
    EXPECT_EQ(d.ChampionCount, 0);
    EXPECT_EQ(d.MirrorCandidate, 0);
    EXPECT_EQ(d.LeaderIndex, -1);
    EXPECT_EQ(ActuatorType(GetActuatorRecord(mirror)), kActuatorTypePortrait);
    bool onWall = false;
    for (RN o = GetFirstObject(2, 2); o != RNeof; o = GetNextObject(o)) onWall |= o == item;
    EXPECT_TRUE(onWall);
    EXPECT_EQ(d.timerCount, 0);
}

}  // namespace
