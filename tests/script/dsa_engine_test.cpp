// The DSA executor, its command words, the "&" words on the run's own data, timed messages and
// the deferred words, run on a small dungeon with one script actuator.
#include "script/dsa_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/load_game.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "mechanics/sensors.h"
#include "runtime/diagnostics.h"
#include "runtime/playback.h"
#include "script/dsa_words.h"
#include "script/hooks.h"
#include "tests/support/database_fixture.h"
#include "tests/support/replay_folder.h"
#include "tools/dsa_assembler.h"

namespace {

// Packs a "&" command: the code 11 in the low six bits, the subcode from bit 6 and a three-bit
// next-state offset from bit 13. The offset is two's complement, so -1 is stored as 7, and a
// subcode of 128 or more would spill into it. Amp(79) is 11 + 79 * 64 = 5067.
uint16_t Amp(int subcode, int offset = 0) {
    return static_cast<uint16_t>(11 | (subcode << 6) | ((offset & 7) << 13));
}
// LOAD BigInteger v.
std::vector<uint16_t> Big(uint32_t v) {
    // The selector 30 in bits 6 and up tells the command that two extension words follow, low half
    // first. Big(0x308A7) gives 1926, 0x08A7, 0x0003.
    return {static_cast<uint16_t>(6 | (30 << 6)), static_cast<uint16_t>(v & 0xFFFF),
            static_cast<uint16_t>(v >> 16)};
}
// LOAD INTEGER v.
std::vector<uint16_t> Int(uint16_t v) {
    return {static_cast<uint16_t>(6 | (26 << 6)), v};
}
constexpr uint16_t kNoop = 3;
// The offset is added to the state being run and has ten bits in two's complement, so Noop(-1) is
// 0xFFC3. Offsets outside -511 to 511 need the extension word that the assembler tests cover.
uint16_t Noop(int offset) {
    return static_cast<uint16_t>(3 | ((offset & 1023) << 6));
}
// Only the state is filled in, which leaves message 0 and a zero offset in bits 13 to 15. A state
// of 128 or more would run into that offset.
uint16_t Jump(int state) {
    return static_cast<uint16_t>(12 | (state << 6));
}
uint16_t Gosub(int state) {
    return static_cast<uint16_t>(5 | (state << 6));
}

// Fixture with one scripted actuator on level 0 at (2,3), reached through the whole lookup chain:
// local index 4 in the actuator's record, SlaveDSATable[0][4], then definition 7. A test adds rows
// with Action, executes them with Run, and reads the results from the stored state, the variables,
// the timer queue or the message boxes.
class DSAEngineTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        ResetDSAEngine();
        ClearSlaveDSATable();
        // Script timers number themselves from this counter, and tests look up keyed records at
        // kDSATimerKeyBase plus that number, so it has to start at 0.
        ScriptTimerSequence = 0;
        // Due times in the tests are counted from here: a delay of 4 must appear as 104 in the
        // timer entry.
        d.Time = 100;
        // Floor squares take square messages (timer type 5).
        std::memset(d.Item562 + kItem562MessageTypeTable, 5, 8);
        actuator = PlaceTestObject(DBActuator, 0, 2, 3);
        uint8_t* a = RecordOfRN(actuator);
        // Word 1 holds the actuator type in its low bits and the local script index from bit 7. In
        // state mode 0 the top four bits also keep the current state, so the index 4 has to leave
        // them clear.
        SetRecordWord(a, 1, static_cast<uint16_t>(kActuatorTypeScripted | (4 << 7)));
        SlaveDSATable[0][4] = 7;
        definition = NewDSADefinition();
        SetDSA(7, definition);
        CurrentDSAParameters->count = 0;
    }
    // These tables, counters and the playback slot are globals that outlive the fixture, so they
    // are put back before the next test builds its dungeon.
    void TearDown() override {
        EmptyDSATable();
        ResetDSAEngine();
        GlobalPlayback.slot = -1;
        DatabaseTest::TearDown();
    }
    // Adds one row to a state and creates the state on first use, so calls with the same state
    // number collect several rows in it. The message is the row's key, action + 3 x position.
    void Action(int state, int message, std::vector<uint16_t> words) {
        DSAState* s = GetDSAStateRecord(definition, state);
        if (s == nullptr) s = AddDSAState(definition, state);
        AddDSAAction(s, message, words.data(), static_cast<int32_t>(words.size()));
    }
    // Runs message (action + 3 x position) on the actuator.
    void Run(int action = 0, int position = 0) {
        // Builds a ten-byte timer entry by hand: bytes 6 and 7 are the square, 8 the position and
        // 9 the action. The due time and type bytes stay zero because the script is called
        // directly and not through the queue.
        uint8_t e[10] = {};
        e[6] = 2;
        e[7] = 3;
        e[8] = static_cast<uint8_t>(position);
        e[9] = static_cast<uint8_t>(action);
        // The same variable block is passed on each call, so what one run stores is still there in
        // the next. The counter script further down relies on this.
        RunDSA(actuator, e, 0, 2, 3, 0, 0, &locals);
    }
    // Copies out the entries in use, which are those with a non-zero type in byte 4. They come in
    // slot order, not in order of time, so tests with two timers must accept either order. Bytes 0
    // to 2 are the due time, low byte first, and byte 3 is the level.
    std::vector<std::vector<uint8_t>> Timers() {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < d.timerCapacity; ++i) {
            uint8_t* e = TimerEntryAddress(i);
            if (e != nullptr && e[4] != 0) out.emplace_back(e, e + 10);
        }
        return out;
    }
    // Counts the boxes whose text contains the part, a box counting once however often it matches.
    // Boxes add up over the whole test, so later expectations in a test are running totals.
    int Boxes(const std::string& part) {
        int n = 0;
        for (const std::string& t : BoxTexts())
            if (t.find(part) != std::string::npos) ++n;
        return n;
    }
    RN actuator = RNnul;
    DSADefinition* definition = nullptr;
    DSALocals locals{};
};

// Runs "&" words straight on a context of its own, for the stack vectors.
class DSAWordsTest : public DSAEngineTest {
  protected:
    // Pushes the values left to right, so the last one is the top, runs the words in order and
    // returns what is left, bottom first.
    std::vector<int32_t> Eval(std::vector<int32_t> stack, std::vector<int> subcodes) {
        DSAContext c{};
        // In these fields -1 means nothing was requested, since 0 is a valid state, message and
        // delay.
        c.setNewState = -1;
        c.objectId = -1;
        c.delay = -1;
        c.locals = &locals;
        RunningAction a{};
        a.jumpState = -1;
        a.jumpMessage = -1;
        // The words work on the two global pointers, not on arguments. Both are restored before
        // returning because the context and action here are locals that die with this call.
        DSAContext* savedContext = CurrentDSAContext;
        RunningAction* savedAction = CurrentRunningAction;
        CurrentDSAContext = &c;
        CurrentRunningAction = &a;
        for (int32_t v : stack) DSAPush(v);
        for (int s : subcodes) RunAmpersandWord(s);
        std::vector<int32_t> out(c.stack, c.stack + c.depth);
        // Kept so that a test can still check flags such as ended after the context itself is
        // gone.
        lastContext = c;
        CurrentDSAContext = savedContext;
        CurrentRunningAction = savedAction;
        return out;
    }
    DSAContext lastContext{};
};

}  // namespace

TEST_F(DSAEngineTest, PackedLocationAndMessageNumber) {
    // The y takes bits 0 to 4, x bits 5 to 9, the level bits 10 to 15 and the position bits 16 and
    // 17: 7 + 5 * 32 + 2 * 1024 + 3 * 65536 = 0x308A7. Unpacking must ignore the bits above those,
    // which the next line sets on purpose.
    EXPECT_EQ(PackLocation(Location{2, 5, 7, 3}), 0x308A7);
    Location l = UnpackLocation(0x308A7u | 0xFFFC0000u);
    EXPECT_EQ(l.level, 2);
    EXPECT_EQ(l.x, 5);
    EXPECT_EQ(l.y, 7);
    EXPECT_EQ(l.position, 3);
    // Message 7 is CLEAR at position 2; only its action runs.
    definition->localStateMode = 1;
    Action(0, 7, {Noop(9)});
    // A decoy for the bare action: if the position were dropped from the message number, this row
    // would run and leave state 4.
    Action(0, 1, {Noop(4)});
    Run(1, 2);
    EXPECT_EQ(definition->storedState, 9);
}

// Whole-stack checks of single words, mostly at their edges. Division truncates toward zero (-7 by
// 2 gives -3, remainder -1), and dividing by zero gives 0. INT32_MIN by -1 gives INT32_MIN, and
// addition wraps.
TEST_F(DSAWordsTest, StackVectors) {
    // Stacks are written bottom first. In the shift rows a negative count shifts the other way, so
    // 1 shifted right by -3 is 8. A count of 32 or more leaves 0 or the sign, yet 0x100 changes
    // nothing because only the low byte of the count is used.
    struct Case {
        std::vector<int32_t> in;
        std::vector<int> words;
        std::vector<int32_t> out;
    } cases[] = {
        {{2, 3}, {13}, {3, 2}},
        {{1, 2, 3}, {17}, {2, 3, 1}},
        {{1, 2, 3}, {18}, {3, 1, 2}},
        {{5, 0}, {3}, {5, 5}},
        {{4, 5, 0}, {2}, {4, 5}},
        {{7, 9, 8, 1}, {6}, {7, 8}},
        {{7, 8, 0}, {6}, {7}},
        {{-7, 2}, {24}, {-3}},
        {{-7, 2}, {25}, {-1}},
        {{1, 32}, {20}, {0}},
        {{-8, -2}, {20}, {-2}},
        {{-8, 40}, {31}, {-1}},
        {{-8, 2}, {31}, {-2}},
        {{1, -3}, {31}, {8}},
        {{-1, 1}, {50}, {0}},
        {{-1, 1}, {27}, {1}},
        {{INT32_MIN, -1}, {24}, {INT32_MIN}},
        {{INT32_MIN, -1}, {25}, {0}},
        {{5, 0}, {24}, {0}},
        {{INT32_MAX, 1}, {1}, {INT32_MIN}},
        {{1, 2, 3}, {30}, {1, 2, 3, 1}},
        {{1, 2}, {15}, {1, 2, 1}},
        {{6, 3}, {29}, {1}},
        {{0}, {32}, {1}},
        {{0x0F0F}, {108}, {8}},
        {{-1}, {108}, {32}},
        {{2}, {59}, {0}},
        {{12, 10}, {70}, {6}},
        {{3, 4}, {28}, {}},
        {{6}, {11, 37}, {36}},
        {{1, 0x100}, {20}, {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.in, c.words), c.out) << "word " << c.words[0];
    }
}

TEST_F(DSAWordsTest, RandomOfZeroAndOneIsZeroAndDraws) {
    uint32_t before = d.RandomNumber;
    // A range of 0 must give 0 without a division by zero and still advance the generator.
    // Otherwise the random numbers that follow would depend on the range asked for.
    EXPECT_EQ(Eval({0}, {67}), std::vector<int32_t>{0});
    EXPECT_NE(d.RandomNumber, before);
    EXPECT_EQ(Eval({1}, {67}), std::vector<int32_t>{0});
}

TEST_F(DSAWordsTest, LocalsAndParameterBlock) {
    // Word 39 stores with the variable index on top and the value below it; word 38 takes just the
    // index and fetches.
    Eval({42, 5}, {39});
    EXPECT_EQ(Eval({5}, {38}), std::vector<int32_t>{42});
    // PARAM@ with count 3 while the block holds one value.
    CurrentDSAParameters->count = 1;
    CurrentDSAParameters->values[0] = 77;
    CurrentDSAParameters->values[1] = 1;
    CurrentDSAParameters->values[2] = 2;
    // Takes three parameters into variables 10 to 12. The block's count covers only the first, so
    // variable 10 is marked 1 as properly assigned and the other two are marked 2.
    Eval({3, 10}, {40});
    EXPECT_EQ(locals.assigned[10], 1);
    EXPECT_EQ(locals.values[10], 77);
    EXPECT_EQ(locals.assigned[11], 2);
    EXPECT_EQ(locals.assigned[12], 2);
    locals.values[10] = 55;
    Eval({3, 10}, {41});
    EXPECT_EQ(CurrentDSAParameters->values[0], 55);
    EXPECT_EQ(CurrentDSAParameters->values[1], 1);
    EXPECT_EQ(CurrentDSAParameters->values[2], 2);
    // Too many, or outside the hundred variables: refused, nothing copied.
    Eval({101, 0}, {40});
    EXPECT_EQ(Boxes("DSA &PARAM@ too many parameters"), 1);
    // Five variables from 99 would reach 103, past the last index 99. This and the single fetch of
    // 120 below give the same box, hence the total of 2.
    Eval({5, 99}, {40});
    Eval({1, 120}, {38});
    EXPECT_EQ(Boxes("DSA variable index out of range"), 2);
}

TEST_F(DSAWordsTest, SetAdjustSkillsParametersKeepsThePushOrder) {
    // The words pop from the top, so the values arrive as 5, 4, 3, 2, 1 and have to be stored from
    // the back for the first one pushed to land in element 0.
    Eval({1, 2, 3, 4, 5}, {92});
    for (int k = 0; k < 5; ++k) EXPECT_EQ(AdjustSkillsParameters[k], k + 1);
}

TEST_F(DSAWordsTest, StackFormatShowsTheTopSeven) {
    DSAContext c{};
    CurrentDSAContext = &c;
    // Nine values are two more than the format shows, so 1 and 2 turn into the dots. With a depth
    // of seven or less there are no dots, as the second check shows.
    for (int v = 1; v <= 9; ++v) DSAPush(v);
    char buffer[128];
    EXPECT_STREQ(FormatDSAStack(buffer, sizeof buffer), " ( ... 3 4 5 6 7 8 9)");
    c.depth = 2;
    EXPECT_STREQ(FormatDSAStack(buffer, sizeof buffer), " (1 2)");
    // The context is a local of this test, so the global pointer must not keep its address.
    CurrentDSAContext = nullptr;
}

TEST_F(DSAWordsTest, StackStopsEndTheRun) {
    std::vector<int32_t> many(100, 1);
    // The duplicate asks for a 101st entry. Overflow is reported once and ends the run, which the
    // flag in the saved context shows.
    Eval(many, {11});
    EXPECT_EQ(Boxes("System Error  56534"), 1);
    EXPECT_TRUE(lastContext.ended);
    Eval({}, {7});
    EXPECT_EQ(Boxes("System Error  56535\nDSA stack underflow\nDSA at"), 1);
    // The 1 is taken off as the index, so the stack is empty when the word looks for the entry.
    Eval({1}, {3});
    EXPECT_EQ(Boxes("System Error  56539"), 1);
    Eval({1, 5}, {2});
    EXPECT_EQ(Boxes("System Error  56538"), 1);
    Eval({1, -1}, {16});
    EXPECT_EQ(Boxes("System Error  56538"), 2);
    // The largest count is refused like any other count beyond the stack.
    Eval({1, INT32_MAX}, {2});
    EXPECT_EQ(Boxes("System Error  56538"), 3);
    // A bounds check that added 1 to this count would overflow to a negative number and let it
    // through, so the largest value is tried on both words.
    Eval({1, INT32_MAX}, {16});
    EXPECT_EQ(Boxes("System Error  56538"), 4);
}

TEST_F(DSAEngineTest, NextStateRule) {
    // The first non-negative next state wins; mode 0 keeps four bits.
    definition->localStateMode = 0;
    // From state 0 the offsets offer -1, 17 and 3. The first is negative and passed over, 17 wins,
    // and four bits of it leave 1. The later 3 is not considered.
    Action(0, 0, {Noop(-1), Noop(17), Noop(3)});
    Run();
    EXPECT_EQ((RecordWord(RecordOfRN(actuator), 1) >> 12) & 15, 1);
    // The state shares a record word with the type, so storing it must leave the other bits alone.
    EXPECT_EQ(ActuatorType(RecordOfRN(actuator)), kActuatorTypeScripted);
    // Every next state negative: -1 is stored (mode 1 keeps 0xFFFF).
    definition->localStateMode = 1;
    definition->storedState = 1;
    // From state 1 these offer -1 and -2, so no candidate is valid.
    Action(1, 0, {Noop(-2), Noop(-3)});
    Run();
    EXPECT_EQ(definition->storedState, 0xFFFF);
    // A state beyond the definition keeps its state.
    definition->storedState = 40;
    Run();
    EXPECT_EQ(definition->storedState, 40);
    // Mode 2 keeps the state in value B; SETNEWSTATE wins over a jump's rows.
    definition->localStateMode = 2;
    // In mode 2 value B is also where the run reads its starting state, so this starts it in state
    // 2.
    SetActuatorValueB(RecordOfRN(actuator), 2);
    // SETNEWSTATE takes 6 from the stack. The row jumped to would offer 3 + 4 = 7 and the jump
    // itself 2, so the final 6 can only have come from the word.
    std::vector<uint16_t> words = Int(6);
    words.push_back(Amp(26));
    words.push_back(Jump(3));
    Action(2, 0, words);
    Action(3, 0, {Noop(4)});
    Run();
    EXPECT_EQ(ActuatorValueB(RecordOfRN(actuator)), 6);
}

TEST_F(DSAEngineTest, JumpRowsAndJStarSkipTheRest) {
    definition->localStateMode = 1;
    // State 0: 5 V! ; J* to state 2 (message 0); 9 V! never runs.
    std::vector<uint16_t> words = Int(5);
    words.push_back(static_cast<uint16_t>(18 | (1 << 6)));
    // The message is pushed first and the state last, so J* finds the state on top. Control does
    // not come back after it, which leaves the 9 below without effect.
    for (uint16_t w : Int(0)) words.push_back(w);
    for (uint16_t w : Int(2)) words.push_back(w);
    words.push_back(Amp(98));
    for (uint16_t w : Int(9)) words.push_back(w);
    words.push_back(static_cast<uint16_t>(18 | (1 << 6)));
    Action(0, 0, words);
    std::vector<uint16_t> two = Int(8);
    two.push_back(static_cast<uint16_t>(18 | (2 << 6)));
    Action(2, 0, two);
    Run();
    EXPECT_EQ(locals.values[1], 5);
    EXPECT_EQ(locals.values[2], 8);
    // State 0 was settled before the jump; running a row of state 2 does not by itself move the
    // script there.
    EXPECT_EQ(definition->storedState, 0);
}

TEST_F(DSAEngineTest, WarningsShareOneCountdown) {
    // Unforced warnings use up a countdown of three, so the fourth stays silent. A second argument
    // of 1 gets past the exhausted countdown.
    for (int k = 0; k < 4; ++k) DSAWarning("Counted", 0);
    EXPECT_EQ(Boxes("Counted\nDSA at"), 3);
    DSAWarning("Forced", 1);
    EXPECT_EQ(Boxes("Forced"), 1);
}

TEST_F(DSAEngineTest, MissingDefinitionsWarnAndKeepTheState) {
    // Two different lookups can fail: 300 is not a usable table index at all, while 9 below is
    // usable but has no definition installed.
    SlaveDSATable[0][4] = 300;
    Run();
    EXPECT_EQ(Boxes("Undefined Slave DSA Level Index"), 1);
    SlaveDSATable[0][4] = 9;
    Run();
    EXPECT_EQ(Boxes("Undefined Slave DSA\n"), 1);
    SlaveDSATable[0][4] = 7;
    definition->localStateMode = 3;
    Run();
    EXPECT_EQ(Boxes("Slave DSA Not Implemented"), 1);
}

TEST_F(DSAEngineTest, RunawayGuard) {
    definition->localStateMode = 1;
    Action(0, 0, {kNoop});
    // Message 3 is action 0 at position 1, reached with Run(0, 1), so the short row for message 0
    // can open the guard's window first without adding many commands.
    std::vector<uint16_t> many(50001, kNoop);
    Action(0, 3, many);
    Run();  // the guard starts at tick 100
    // The window is now 7 ticks old, so more than 50000 commands count as spread out: the counter
    // returns to 0 and a new window opens at 107.
    d.Time = 107;
    Run(0, 1);
    EXPECT_EQ(Boxes("Excessive DSA operations."), 0);
    EXPECT_EQ(DSAOperationCounter, 0);
    EXPECT_EQ(DSAGuardStartTime, 107u);
    // The same row again, but the window is only 5 ticks old, so the guard trips. It warns once
    // and turns itself off, which is why the run at 113 adds no box.
    d.Time = 112;
    Run(0, 1);
    EXPECT_EQ(Boxes("Excessive DSA operations.\nThis is the LAST warning."), 1);
    EXPECT_EQ(DSAGuardOff, 1);
    d.Time = 113;
    Run(0, 1);
    EXPECT_EQ(Boxes("Excessive DSA operations."), 1);
}

TEST_F(DSAEngineTest, RunawayGuardDuringPlaybackShowsNoBox) {
    // A slot of 0 or more means a recording is being played back. The guard must still trip as it
    // does in normal play, but without a box.
    GlobalPlayback.slot = 0;
    definition->localStateMode = 1;
    std::vector<uint16_t> many(50001, kNoop);
    Action(0, 0, many);
    Run();
    GlobalPlayback.slot = -1;
    EXPECT_EQ(DSAGuardOff, 1);
    EXPECT_EQ(Boxes("Excessive"), 0);
}

TEST_F(DSAEngineTest, EndlessScriptsAreBounded) {
    definition->localStateMode = 1;
    Action(0, 0, {Jump(0)});
    Run();
    // The text has no full stop after "operations", unlike the guard's own message above, so this
    // match belongs to the limit on a single run.
    EXPECT_EQ(Boxes("Excessive DSA operations\nDSA at"), 1);
    // A call to its own row nests deeper each time where a jump only loops, so it needs a depth
    // limit of its own.
    Action(1, 0, {Gosub(1)});
    definition->storedState = 1;
    Run();
    EXPECT_EQ(Boxes("DSA calls nested too deeply"), 1);
}

TEST_F(DSAEngineTest, BadWordsAreRefused) {
    definition->localStateMode = 1;
    definition->storedState = 2;
    // An unknown command code returns the called state; a command past the action's end too.
    Action(2, 0, {Noop(5), 10});
    // The NOOP has already offered 2 + 5 = 7 by the time the bad word is met. Refusal drops that
    // and returns 2.
    Run();
    EXPECT_EQ(Boxes("Unknown DSA command code"), 1);
    EXPECT_EQ(definition->storedState, 2);
    // The selector promises two extension words and the row has only one, so the read must stop at
    // the row's end.
    Action(2, 1, {static_cast<uint16_t>(6 | (30 << 6)), 1});
    Run(1);
    EXPECT_EQ(Boxes("past the end"), 1);
    EXPECT_EQ(definition->storedState, 2);
}

TEST_F(DSAEngineTest, CaseSearchesSortedKeys) {
    definition->localStateMode = 1;
    // CASE on 20 with keys -5, 20, 70: jump to state 4 message 0.
    std::vector<uint16_t> words = Int(20);
    // A CASE command with no offset, followed by the number of entries and then four words for
    // each entry.
    words.push_back(16);
    words.push_back(3);
    // An entry is the key, low half first, then the low eight bits of the state in the upper byte
    // of the third word and the rest of the state in the fourth. The key -5 becomes 0xFFFB,
    // 0xFFFF. Keys must be added in ascending signed order because they are searched as a sorted
    // list.
    auto entry = [&](int32_t key, int state) {
        words.push_back(static_cast<uint16_t>(key & 0xFFFF));
        words.push_back(static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16));
        words.push_back(static_cast<uint16_t>((state & 0xFF) << 8));
        words.push_back(static_cast<uint16_t>(state >> 8));
    };
    entry(-5, 1);
    entry(20, 4);
    entry(70, 5);
    // Follows the CASE in the row, so it would run only if no key matched. A match jumps and does
    // not return.
    words.push_back(static_cast<uint16_t>(18 | (3 << 6)));
    Action(0, 0, words);
    Action(4, 0, {static_cast<uint16_t>(6 | (26 << 6)), 44, static_cast<uint16_t>(18 | (4 << 6))});
    Run();
    EXPECT_EQ(locals.assigned[3], 0);
    EXPECT_EQ(locals.values[4], 44);
    // A count beyond the action is refused.
    std::vector<uint16_t> bad = Int(1);
    bad.push_back(16);
    // Four words for each of 60000 entries would lie far beyond this row, so the count has to be
    // checked before the search.
    bad.push_back(60000);
    Action(0, 1, bad);
    Run(1);
    EXPECT_EQ(Boxes("past the end"), 1);
}

TEST_F(DSAEngineTest, MessageCommandQueuesASquareMessage) {
    definition->localStateMode = 1;
    // TOGGLE with delay 4 (word) to the packed target word; OVERRIDE acts on the first only.
    uint16_t packed = static_cast<uint16_t>(PackLocation(Location{0, 5, 6, 1}));
    // The delay and the target each follow in a word of their own, delay first, and the 2 from bit
    // 10 is the action. A single target word has room for level, x and y only; position 1 is cut
    // off by the cast.
    uint16_t message = static_cast<uint16_t>(1 | (3 << 6) | (3 << 8) | (2 << 10));
    uint16_t override = static_cast<uint16_t>(2 | (1 << 6) | (2 << 9));
    uint16_t packed2 = static_cast<uint16_t>(PackLocation(Location{0, 5, 7, 1}));
    Action(0, 0, {override, message, 4, packed, message, 4, packed2});
    Run();
    auto timers = Timers();
    ASSERT_EQ(timers.size(), 2u);
    for (const auto& t : timers) {
        EXPECT_EQ(t[4], 5);
        EXPECT_EQ(t[6], 5);
        EXPECT_TRUE(t[7] == 6 || t[7] == 7);
        EXPECT_EQ(t[8], 0);  // a floor square keeps no position
        EXPECT_EQ(t[9], 2);
        EXPECT_EQ(t[0] | (t[1] << 8) | (t[2] << 16), 104);
    }
}

TEST_F(DSAEngineTest, TimedMessageWordAndItsParameters) {
    definition->localStateMode = 1;
    CurrentDSAParameters->count = 2;
    CurrentDSAParameters->values[0] = 11;
    CurrentDSAParameters->values[1] = 12;
    uint32_t packed = static_cast<uint32_t>(PackLocation(Location{0, 4, 4, 2}));
    std::vector<uint16_t> words = Big(packed);
    // Pushed in the order action 1, parameter count 2, delay 3. They show up as byte 9 of the
    // timer, the record's length and the due time 103.
    for (int v : {1, 2, 3})
        for (uint16_t w : Int(static_cast<uint16_t>(v))) words.push_back(w);
    words.push_back(Amp(42));
    for (uint16_t w : Big(packed)) words.push_back(w);
    // A count of 30 is beyond the limit of 29, so this second message must be refused as a whole
    // and not shortened.
    for (int v : {1, 30, 0})
        for (uint16_t w : Int(static_cast<uint16_t>(v))) words.push_back(w);
    words.push_back(Amp(42));
    Action(0, 0, words);
    Run();
    auto timers = Timers();
    ASSERT_EQ(timers.size(), 1u);  // count 30 queues nothing
    EXPECT_EQ(timers[0][4], kDSATimerType);
    EXPECT_EQ(timers[0][5], 0);
    EXPECT_EQ(timers[0][8], 2);
    EXPECT_EQ(timers[0][9], 1);
    EXPECT_EQ(timers[0][0], 103);
    uint32_t data[4] = {};
    // Parameters do not fit in a timer entry. They are filed under a key made from the number in
    // byte 5 and come back with their length as the result.
    EXPECT_EQ(TakeKeyedRecord(kDSATimerKeyBase + 0, data, 4), 2);
    EXPECT_EQ(data[0], 11u);
    EXPECT_EQ(data[1], 12u);
    // One number was used, so the refused message did not take one.
    EXPECT_EQ(ScriptTimerSequence, 1);
}

TEST_F(DSAEngineTest, DeferredWordsQueueTimersAndRerun) {
    uint32_t hook = static_cast<uint32_t>(PackLocation(Location{1, 3, 2, 0}));
    // Deferral is switched on by this record, and its value is the square that deferred timers are
    // sent to: level 1, (3,2).
    ASSERT_TRUE(PutKeyedRecord(kDSADeferralHookKey, &hook, 1));
    definition->localStateMode = 1;
    // Word 91 sets a delay for the next deferred word only. The first timer is therefore due at
    // 105, while the second goes back to the current time, 100.
    std::vector<uint16_t> words = Int(5);
    words.push_back(Amp(91));
    // The first word 79 takes 404 and 303 from the top, and the second takes 202 and 101.
    for (int v : {101, 202, 303, 404})
        for (uint16_t w : Int(static_cast<uint16_t>(v))) words.push_back(w);
    words.push_back(Amp(79));
    words.push_back(Amp(79));
    // %MONSTER! with count 21 queues nothing and takes its three values.
    for (int v : {1, 0, 21})
        for (uint16_t w : Int(static_cast<uint16_t>(v))) words.push_back(w);
    words.push_back(Amp(84));
    Action(0, 0, words);
    Run();
    auto timers = Timers();
    ASSERT_EQ(timers.size(), 2u);
    // Slot order is not promised, so the entry is picked by its due time. Its byte 5 must be 0
    // because it was queued first.
    int at5 = timers[0][0] == 105 ? 0 : 1;
    EXPECT_EQ(timers[at5][0], 105);
    EXPECT_EQ(timers[at5][5], 0);
    EXPECT_EQ(timers[1 - at5][0], 100);
    EXPECT_EQ(timers[1 - at5][5], 1);
    for (const auto& t : timers) {
        EXPECT_EQ(t[3], 1);
        EXPECT_EQ(t[4], kDSATimerType);
        EXPECT_EQ(t[6], 3);
        EXPECT_EQ(t[7], 2);
        EXPECT_EQ(t[9], 0);
    }
    // The first record: subcode, two values (top first), no locals, no parameters.
    uint32_t data[29] = {};
    int n = -1;
    for (uint32_t k = 0; k < 4 && n < 0; ++k) n = TakeKeyedRecord(kDSATimerKeyBase + k, data, 29);
    // Six words: the subcode, the value count, two values, then a zero count each for locals and
    // parameters.
    ASSERT_EQ(n, 6);
    EXPECT_EQ(data[0], 79u);
    EXPECT_EQ(data[1], 2u);
    EXPECT_EQ(data[2], 404u);
    EXPECT_EQ(data[3], 303u);
    // The re-run word puts the values back in order and runs the immediate word.
    CurrentDSAParameters->count = n;
    // Loads the record into the parameter block, which is where the re-run word reads it from.
    for (int k = 0; k < n; ++k) CurrentDSAParameters->values[k] = static_cast<int32_t>(data[k]);
    DSAContext c{};
    c.locals = &locals;
    RunningAction a{};
    CurrentDSAContext = &c;
    CurrentRunningAction = &a;
    uint16_t rerun = Amp(90);
    // The action's word pointer has to be on the command itself. Both fields are set again before
    // the second call because the first one may have used them up.
    a.words = &rerun;
    a.wordsLeft = 1;
    // Unforced warnings share a countdown, so it is refilled to make sure the one expected below
    // can appear.
    DSAWarningCountdown = 3;
    EX_AMPERSAND(&a);
    // DEL took 404 as its location (top) and 303 as its object: 404 names no square.
    EXPECT_EQ(c.depth, 0);
    EXPECT_EQ(Boxes("Illegal location in DSA &DEL"), 1);
    // A forged count is refused without touching the stack.
    c.depth = 0;
    // Element 1 is the value count. Ninety values cannot be in a record of six words, so the word
    // must compare the count with the record before pushing.
    CurrentDSAParameters->values[1] = 90;
    a.words = &rerun;
    a.wordsLeft = 1;
    EX_AMPERSAND(&a);
    EXPECT_EQ(c.depth, 0);
    EXPECT_EQ(Boxes("Damaged deferred DSA record"), 1);
    CurrentDSAContext = nullptr;
    CurrentRunningAction = nullptr;
}

// With no hook record stored, the word that queued a timer in the test above must leave the queue
// empty.
TEST_F(DSAEngineTest, DeferralIsOffWithoutHookFive) {
    definition->localStateMode = 1;
    std::vector<uint16_t> words = Int(1);
    for (uint16_t w : Int(2)) words.push_back(w);
    words.push_back(Amp(79));
    words.push_back(Amp(13));
    Action(0, 0, words);
    Run();
    EXPECT_TRUE(Timers().empty());
}

TEST_F(DSAEngineTest, GlobalVariablesAndLocalIndexes) {
    definition->localStateMode = 1;
    uint32_t globals[16] = {};
    // The engine is pointed at an array on this test's stack, so both globals are cleared right
    // after the run.
    DSAGlobalVariables = globals;
    DSAGlobalVariableCount = 16;
    std::vector<uint16_t> words = Int(9);
    words.push_back(static_cast<uint16_t>(20 | (3 << 6)));    // GV! 3
    words.push_back(static_cast<uint16_t>(19 | (3 << 6)));    // GV@ 3
    words.push_back(static_cast<uint16_t>(18 | (0 << 6)));    // V! 0
    words.push_back(static_cast<uint16_t>(19 | (20 << 6)));   // GV@ 20: forced warning
    words.push_back(static_cast<uint16_t>(18 | (1 << 6)));    // V! 1
    words.push_back(static_cast<uint16_t>(17 | (110 << 6)));  // V@ 110: refused, 0
    words.push_back(static_cast<uint16_t>(18 | (2 << 6)));    // V! 2
    Action(0, 0, words);
    // Set to 5 beforehand so that the 0 pushed by the refused fetch can be told apart from a
    // variable that was never written.
    locals.values[2] = 5;
    Run();
    DSAGlobalVariables = nullptr;
    DSAGlobalVariableCount = 0;
    EXPECT_EQ(globals[3], 9u);
    EXPECT_EQ(locals.values[0], 9);
    // A fetch past the global table pushes this fill pattern, not 0, and the script carries on to
    // store it.
    EXPECT_EQ(static_cast<uint32_t>(locals.values[1]), 0xCDCDCDCDu);
    EXPECT_EQ(locals.values[2], 0);
    EXPECT_EQ(Boxes("Gloal fetch from non-existent variable"), 1);
}

// A script that keeps reaching a missing global shows a few of its forced warnings each tick,
// not one box per word.
TEST_F(DSAEngineTest, ForcedWarningsOfOneTickAreBounded) {
    definition->localStateMode = 1;
    std::vector<uint16_t> words;
    // Eighty forced warnings in one run, half from fetches and half from stores.
    for (int k = 0; k < 40; ++k) {
        words.push_back(static_cast<uint16_t>(19 | (20 << 6)));  // GV@ 20
        words.push_back(static_cast<uint16_t>(20 | (21 << 6)));  // GV! 21
    }
    Action(0, 0, words);
    Run();
    EXPECT_EQ(Boxes("non-existent variable"), kDSATickForcedWarnings);
    // The limit belongs to the tick and not to the run, so a second run at the same time adds
    // none. Moving the clock by one tick grants a fresh allowance.
    Run();
    EXPECT_EQ(Boxes("non-existent variable"), kDSATickForcedWarnings);
    d.Time += 1;
    Run();
    EXPECT_EQ(Boxes("non-existent variable"), 2 * kDSATickForcedWarnings);
}

TEST_F(DSAEngineTest, UnassignedVariableAsksOnceSuppressedNotInPlayback) {
    definition->localStateMode = 1;
    // The dropped value keeps the stack balanced, so the unassigned fetch is the only thing to
    // warn about.
    Action(0, 0, {static_cast<uint16_t>(17 | (7 << 6)), Amp(7)});
    GlobalPlayback.slot = 0;
    Run();
    GlobalPlayback.slot = -1;
    EXPECT_EQ(Boxes("DSA variable[7] used without"), 0);
    // The question suppressed in playback must not count as asked, so this first normal run still
    // shows it.
    Run();
    EXPECT_EQ(Boxes("DSA variable[7] used without"), 1);
}

TEST_F(DSAEngineTest, AssembledProgramRuns) {
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(R"(
        dsa 7 Counter mode 1 stored 0   # counts to three, then messages a square
        state 0
        on S0  V@0 1 &+ &DUP V!0 3 &=
               QUESTION:J2:-                     # true jumps to state 2
        on C0  NOOP>600
        state 2
        on S0  SET:4:0x00C5 NOOP>-2
        )",
                                            &plans, &error))
        << error;
    ASSERT_EQ(plans.size(), 1u);
    const dungeon_writer::DSAPlan& plan = plans[0];
    EXPECT_EQ(plan.name, "Counter");
    // One more than the highest state number, although state 1 is left out of the text.
    EXPECT_EQ(plan.stateCount, 3);
    for (const auto& s : plan.states) {
        DSAState* state = AddDSAState(definition, s.number);
        for (const auto& a : s.actions)
            AddDSAAction(state, a.message, a.words.data(), static_cast<int32_t>(a.words.size()));
    }
    definition->localStateMode = plan.localStateMode;
    // Marked as assigned so that the first fetch of variable 0 does not raise the unassigned
    // warning.
    locals.assigned[0] = 1;
    locals.values[0] = 0;
    Run(1);
    EXPECT_EQ(definition->storedState, 600);  // the NOOP's offset came from its extension word
    definition->storedState = 0;
    // Each run adds 1 to variable 0. The first two leave 1 and 2, so the question is false and no
    // timer appears; the third reaches 3 and jumps to the row that sends the message.
    Run();
    EXPECT_EQ(locals.values[0], 1);
    EXPECT_TRUE(Timers().empty());
    Run();
    definition->storedState = 0;
    Run();
    EXPECT_EQ(locals.values[0], 3);
    EXPECT_EQ(definition->storedState, 0);  // the jumped row's NOOP does not change the result
    auto timers = Timers();
    ASSERT_EQ(timers.size(), 1u);
    // The target 0x00C5 is 197 = 6 * 32 + 5, so x is 6 and y is 5. The delay of 4 makes it due at
    // 104.
    EXPECT_EQ(timers[0][6], 6);
    EXPECT_EQ(timers[0][7], 5);
    EXPECT_EQ(timers[0][0], 104);

    std::vector<dungeon_writer::DSAPlan> bad;
    EXPECT_FALSE(dsa_assembler::AssembleDSAs("dsa 1 X\nstate 0\non S0 &NOSUCH\n", &bad, &error));
    EXPECT_EQ(error, "line 3: unknown \"&\" word &NOSUCH");
}

// The commands before each branch carry offset -1, so from state 0 they offer only -1 and the row
// jumped to decides the result. This is the reverse of the counter script, where zero offsets
// settled the state before the jump.
TEST_F(DSAEngineTest, AssembledQuestionAndCaseBranch) {
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(R"(
        dsa 7 Branches mode 1
        state 0
        on S0  V@0>-1 CASE:70000=3:-5=2:3=4.1>-1 NOOP>9   # sorted by key; no match goes on
        on C0  V@0>-1 QUESTION:G5:J6>-1
        state 2
        on S0  NOOP>20
        state 3
        on S0  NOOP>30
        state 4
        on C0  NOOP>40
        state 5
        on C0  NOOP>50
        on S0  1 V!1
        state 6
        on S0  NOOP>60
        )",
                                            &plans, &error))
        << error;
    for (const auto& st : plans[0].states) {
        DSAState* state = AddDSAState(definition, st.number);
        for (const auto& a : st.actions)
            AddDSAAction(state, a.message, a.words.data(), static_cast<int32_t>(a.words.size()));
    }
    definition->localStateMode = 1;
    struct Case {
        int32_t value;
        int action;
        int32_t state;
    } cases[] = {{-5, 0, 22}, {3, 0, 44}, {70000, 0, 33}, {4, 0, 9}, {0, 1, 66}};
    // The value -5 goes to state 2 and gives 2 + 20 = 22, and 3 goes to message 1 of state 4 and
    // gives 44. 70000 needs both key words and gives 33. 4 matches nothing and falls through to
    // NOOP>9, and 0 makes the question false for 6 + 60 = 66.
    for (const Case& c : cases) {
        definition->storedState = 0;
        locals.assigned[0] = 1;
        locals.values[0] = c.value;
        Run(c.action);
        EXPECT_EQ(definition->storedState, c.state) << c.value;
    }
    // True: the call runs state 5's S0, whose result is dropped; the row's offsets are negative.
    definition->storedState = 0;
    locals.values[0] = 1;
    locals.assigned[1] = 0;
    Run(1);
    EXPECT_EQ(locals.values[1], 1);
    EXPECT_EQ(definition->storedState, 0xFFFF);
    // An offset of 20 goes into a word after the command; -2 is the escape and cannot be written.
    ASSERT_TRUE(
        dsa_assembler::AssembleDSAs("dsa 1 X\nstate 0\non S0 QUESTION:J1:->20\n", &plans, &error));
    // The offset field here has four bits, in which 14 is the pattern of -2. It announces the word
    // holding 20, and the jump target 1 comes after that.
    EXPECT_EQ(plans.back().states[0].actions[0].words,
              (std::vector<uint16_t>{static_cast<uint16_t>(9 | (14 << 6) | (1 << 11)), 20, 1}));
    EXPECT_FALSE(
        dsa_assembler::AssembleDSAs("dsa 1 X\nstate 0\non S0 QUESTION:J1:->-2\n", &plans, &error));
    // The other escapes read an unsigned word too: an offset at or below the escape pattern
    // cannot be written; the lowest plain one and an escaped positive one can.
    for (const char* word : {"CASE:1=2>-512", "CASE:1=2>-600", "NOOP>-512", "JUMP:1>-4",
                             "GOSUB:1>-5", "CASE:1=2>65536"})
        EXPECT_FALSE(dsa_assembler::AssembleDSAs(std::string("dsa 1 X\nstate 0\non S0 ") + word,
                                                 &plans, &error))
            << word;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(
        "dsa 1 X\nstate 0\non S0 CASE:1=2>-511 JUMP:1>-3 CASE>600\n", &plans, &error))
        << error;
    // 0x201 is -511 in ten bits and 5 is -3 in three bits, both stored in place. 0x200 is the
    // escape, with 600 in the next word, and the final 0 is the entry count of the empty CASE.
    EXPECT_EQ(plans.back().states[0].actions[0].words,
              (std::vector<uint16_t>{static_cast<uint16_t>(16 | (0x201 << 6)), 1, 1, 0, 2 << 8, 0,
                                     static_cast<uint16_t>(12 | (1 << 6) | (5 << 13)),
                                     static_cast<uint16_t>(16 | (0x200 << 6)), 600, 0}));
}

TEST_F(DSAEngineTest, ScriptTimerDeliversItsParametersThroughTheWallMessage) {
    definition->localStateMode = 1;
    CurrentDSAParameters->count = 1;
    CurrentDSAParameters->values[0] = 77;
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(R"(
        dsa 7 Echo
        state 0
        on C0  LOC:0:2:3:0 0 1 0 &MESSAGE      # to our own square, now, one parameter
        on S0  1 0 &PARAM@ V@0 !A
        )",
                                            &plans, &error))
        << error;
    for (const auto& s : plans[0].states) {
        DSAState* state = AddDSAState(definition, s.number);
        for (const auto& a : s.actions)
            AddDSAAction(state, a.message, a.words.data(), static_cast<int32_t>(a.words.size()));
    }
    Run(1);
    int index = -1;
    for (int i = 0; i < d.timerCapacity && index < 0; ++i)
        if (TimerEntryAddress(i)[4] == kDSATimerType) index = i;
    ASSERT_GE(index, 0);
    uint8_t entry[10];
    // The handler gets a copy along with the index, so its input stays fixed whatever becomes of
    // the queue slot.
    std::memcpy(entry, TimerEntryAddress(index), 10);
    // Wiping the block means the 77 can only come back from the record stored with the timer.
    CurrentDSAParameters->count = 0;
    CurrentDSAParameters->values[0] = 0;
    // Delivery restores the parameter and runs S0 on the actuator's square, which copies it to
    // variable 0 and from there to value A.
    ProcessWallMessageTimer(entry, index);
    EXPECT_EQ(ActuatorValueA(RecordOfRN(actuator)), 77);
}

namespace {
// Tracing writes files, so this test uses the fixture that supplies a folder and repeats the
// dungeon and actuator setup itself.
class DSATraceTest : public ReplayFolderTest {};
}  // namespace

TEST_F(DSATraceTest, TraceLinesOfARun) {
    BuildTestDungeon(DefaultFixtureLevels(), 20);
    ResetDSAEngine();
    ClearSlaveDSATable();
    RN actuator = PlaceTestObject(DBActuator, 0, 2, 3);
    SetRecordWord(RecordOfRN(actuator), 1, static_cast<uint16_t>(kActuatorTypeScripted | (4 << 7)));
    SlaveDSATable[0][4] = 7;
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    ASSERT_TRUE(dsa_assembler::AssembleDSAs(R"(
        dsa 7 Tracer
        state 0
        on S0  LOC:0:2:3:0 0 30 0 &MESSAGE 1 2 &SWAP JUMP:1
        state 1
        on S0  NOOP LOC:9:0:0:0 0 2 &Cell@ LOC:0:1:1:0 5 2 &Cell@
        )",
                                            &plans, &error))
        << error;
    DSADefinition* definition = NewDSADefinition();
    // The trace lines start with the definition's name. The copy is cut to the array's size and
    // always terminated.
    std::snprintf(definition->name, sizeof definition->name, "%s", plans[0].name.c_str());
    SetDSA(7, definition);
    for (const auto& s : plans[0].states) {
        DSAState* state = AddDSAState(definition, s.number);
        for (const auto& a : s.actions)
            AddDSAAction(state, a.message, a.words.data(), static_cast<int32_t>(a.words.size()));
    }
    TimerTrace = 1;
    DSATrace = 1;
    ASSERT_TRUE(OpenTraceFile());
    uint8_t e[10] = {};
    e[6] = 2;
    e[7] = 3;
    DSALocals locals{};
    RunDSA(actuator, e, 0, 2, 3, 0, 0, &locals);
    // Closed before reading so that the lines are all on disk.
    CloseTraceFile();
    TimerTrace = 0;
    DSATrace = 0;
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder())) {
        // Searching backwards from position 0 can match only at the start, so this keeps the files
        // whose names begin with TRACE.
        if (entry.path().filename().string().rfind("TRACE", 0) != 0) continue;
        for (const std::string& l : ReadLines(entry.path())) text += l + "\n";
    }
    EXPECT_NE(text.find("DSA Tracer State 0 MSG 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(0)Execute DSA at 0(2,3) master at 0(2,3) state=0,msg=0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  &MESSAGE Aborted - Exceeded 29 Parameters  ()\n"), std::string::npos)
        << text;
    // Stacks are printed bottom first after the word has run, so pushing 1 and 2 and swapping
    // shows (2 1). The empty brackets for the aborted message show that it still took its four
    // operands.
    EXPECT_NE(text.find("  &SWAP  (2 1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  JUMP  Jump 1S0 (2 1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  NOOP  (2 1)\n"), std::string::npos) << text;
    // A square outside the dungeon zeroes the variables and ends the word before its list.
    EXPECT_NE(text.find("  &Cell@  (2 1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  &Cell@ { 1 0} (2 1)\n(0)RETURN (2 1)"), std::string::npos) << text;
    // The call with the bad location was given start 0 and count 2, so variables 0 and 1 hold 0
    // and count as assigned.
    EXPECT_EQ(locals.assigned[0], 1);
    EXPECT_EQ(locals.values[1], 0);
    // This fixture does not do the script cleanup, so the table is emptied here before the
    // database is reset.
    EmptyDSATable();
    ResetTestDatabase();
}
