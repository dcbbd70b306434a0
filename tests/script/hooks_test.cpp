// Hooks: the raising of the scripts on a hook square, the blocks each hook hands over and reads
// back, the sound hook's distances, the monster-move hook's cache and radius, and the refresh of
// the looked-up hooks.
#include "script/hooks.h"

#include <gtest/gtest.h>

#include "mechanics/creatures.h"
#include "runtime/bytes.h"
#include "tests/script/script_fixture.h"

namespace {
class HooksTest : public ScriptTest {};
}  // namespace

TEST_F(HooksTest, SoundHookPassesTheSquaredAndTheScaledDistance) {
    Location none{0, 3, 4, 0};
    EXPECT_EQ(CallSoundHook(3, 1, none), 1);
    Hook(kSoundHookKey, Location{0, 5, 5, 0});
    RN s = Script(0, 5, 5, R"(
        dsa 1 Sound
        state 0
        on S0  9 0 &PARAM@ V@2 !A V@8 !B
    )");
    RN t = Script(0, 5, 5, R"(
        dsa 2 Sound2
        state 0
        on S0  9 0 &PARAM@ V@0 100 &* V@1 &+ !A
    )");
    DSAParameterBlock* before = CurrentDSAParameters;
    EXPECT_EQ(CallSoundHook(3, 1, none), 0);
    EXPECT_EQ(CurrentDSAParameters, before);
    EXPECT_EQ(ValueA(s), 25);
    EXPECT_EQ(ValueB(s), 500);
    EXPECT_EQ(ValueA(t), 401);  // sound index + 1, then the loudness
}

TEST_F(HooksTest, ObjectEventScriptsRunInTurnAndEitherCancels) {
    Hook(kObjectEventHookKey, Location{0, 6, 6, 0});
    const char* addToX = R"(
        dsa 2 AddX
        state 0
        on S0  6 0 &PARAM@ V@3 100 &+ V!3 6 0 &PARAM!
    )";
    const char* cancel = R"(
        dsa 3 Cancel
        state 0
        on S0  6 0 &PARAM@ V@3 !A 20 V!1 6 0 &PARAM!
    )";
    Script(0, 6, 6, addToX);
    RN second = Script(0, 6, 6, cancel);
    RN o = Item(DBMisc, 0);
    ObjectEventRecord e{o, 2, 0, 4, 5, 1};
    CallObjectEventHook(&e);
    EXPECT_EQ(e.kind, kObjectEventCancelled);
    EXPECT_EQ(e.x, 104);
    EXPECT_EQ(ValueA(second), 104);  // the second saw what the first left
    EXPECT_EQ(e.object, o);
    EXPECT_EQ(e.position, 1);

    // The other order: the canceller first; the second leaves the kind as it found it.
    RN square = FirstObjectOnSquare(0, 6, 6);
    while (square != RNeof) {
        RN next = GetNextObject(square);
        SetRecordWord(RecordOfRN(square), 1, 0);  // no longer a script actuator
        square = next;
    }
    Script(0, 6, 6, R"(
        dsa 4 Cancel
        state 0
        on S0  6 0 &PARAM@ 20 V!1 6 0 &PARAM!
    )");
    Script(0, 6, 6, R"(
        dsa 5 AddX
        state 0
        on S0  6 0 &PARAM@ V@3 100 &+ V!3 6 0 &PARAM!
    )");
    ObjectEventRecord f{o, 2, 0, 4, 5, 1};
    CallObjectEventHook(&f);
    EXPECT_EQ(f.kind, kObjectEventCancelled);
    EXPECT_EQ(f.x, 104);
}

TEST_F(HooksTest, HookLocationsOutsideTheDungeonRunNothing) {
    RN s = Script(0, 2, 2, R"(
        dsa 1 Mark
        state 0
        on S0  1 !A
    )");
    // Level 60 does not exist; (31, 31) lies outside level 0.
    Hook(kObjectEventHookKey, (60u << 10) | (2u << 5) | 2u);
    Hook(kSoundHookKey, Location{0, 31, 31, 0});
    ObjectEventRecord e;
    InitObjectEvent(&e);
    e.kind = 2;
    CallObjectEventHook(&e);
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(CallSoundHook(1, 1, Location{0, 1, 1, 0}), 1);
    EXPECT_EQ(ValueA(s), 0);
}

TEST_F(HooksTest, OwnBlockHooksReadTheirWordsBackAndRestoreTheBlock) {
    Hook(kMonsterKilledHookKey, Location{1, 3, 3, 0});
    Hook(kMonsterAttackHookKey, Location{1, 4, 4, 0});
    Script(1, 3, 3, R"(
        dsa 1 NoItems
        state 0
        on S0  8 0 &PARAM@ 2 V!5 V@1 V!6 8 0 &PARAM!
    )");
    Script(1, 4, 4, R"(
        dsa 2 Weaker
        state 0
        on S0  19 0 &PARAM@ V@18 &1- V!18 19 0 &PARAM!
    )");
    SetCurrentLevel(0);
    uint8_t record[32] = {};
    WriteLE32(record, 77);
    WriteLE32(record + 4, 1);
    DSAParameterBlock* before = CurrentDSAParameters;
    CallMonsterKilledHook(record);
    EXPECT_EQ(ReadLE32(record + 20), 2u);
    EXPECT_EQ(ReadLE32(record + 24), 1u);  // the level word, copied by the script
    EXPECT_EQ(ReadLE32(record), 77u);
    int32_t attack[kMonsterAttackHookWords] = {};
    attack[18] = 10;
    CallMonsterAttackHook(attack);
    EXPECT_EQ(attack[18], 9);
    EXPECT_EQ(CurrentDSAParameters, before);
    EXPECT_EQ(d.CurrentLevel, 0);  // the hook level was current only while the scripts ran
}

TEST_F(HooksTest, TheDeathOfACreatureRaisesTheMonsterKilledHook) {
    Hook(kMonsterKilledHookKey, Location{0, 3, 3, 0});
    RN s = Script(0, 3, 3, R"(
        dsa 1 NoCloud
        state 0
        on S0  8 0 &PARAM@ V@0 !A V@7 V@1 100 &* &+ V@4 1000 &* &+ !B 2 V!6 8 0 &PARAM!
    )");
    std::memset(DatabaseGameTables.monsterDescriptors, 0,
                sizeof DatabaseGameTables.monsterDescriptors);
    RN rn = PlaceTestObject(DBMonsterGroup, 1, 4, 5);
    uint8_t* g = GetGroupRecord(rn);
    g[4] = 0;
    g[5] = 0 | 1 << 2;
    SetRecordWord(g, 3, 10);
    SetRecordWord(g, 4, 10);
    SetRecordWord(g, 5, 0xFFFF);
    SetRecordWord(g, 6, 0xFFFF);
    g[14] = 1 << 5;  // two members
    g[15] = 0;
    SetCurrentLevel(1);
    EXPECT_EQ(DamageMonster(g, 1, 4, 5, 10, 1, 0, nullptr), 1);
    // Group, member 1 on level 1, killed by damage (kind 3); word 6 = 2 kept the death cloud away.
    EXPECT_EQ(ValueA(s), rn);
    EXPECT_EQ(ValueB(s), 3000 + 100 + 1);
    EXPECT_EQ(d.CurrentLevel, 1);
    for (RN o = FirstObjectOnSquare(1, 4, 5); o != RNeof; o = GetNextObject(o))
        EXPECT_NE(GetRecordType(o), DBCloud);
}

TEST_F(HooksTest, CurrentBlockHooksLeaveTheirWordsInTheBlock) {
    Hook(kEatDrinkHookKey, Location{0, 1, 1, 0});
    Hook(kDescribeHookKey, Location{0, 1, 2, 0});
    Script(0, 1, 1, R"(
        dsa 1 NoEffect
        state 0
        on S0  27 0 &PARAM@ 0 V!0 27 0 &PARAM!
    )");
    Script(0, 1, 2, R"(
        dsa 2 OtherScroll
        state 0
        on S0  3 0 &PARAM@ 99 V!1 3 0 &PARAM!
    )");
    int32_t words[kEatDrinkHookWords] = {};
    words[0] = 1;
    words[26] = 5;
    CallEatDrinkHook(words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[26], 5);
    CallDescribeHook(0, 12, 2);
    EXPECT_EQ(CurrentDSAParameters->count, 3);
    EXPECT_EQ(CurrentDSAParameters->values[1], 99);
    EXPECT_EQ(CurrentDSAParameters->values[2], 2);
}

TEST_F(HooksTest, MonsterMoveHookByLevelRadiusAndCache) {
    // Level 0 has its own hook, radius 3; the general hook names a square of level 1.
    Hook(kMonsterMoveHookKey | (1u << 8),
         static_cast<uint32_t>(PackLocation({0, 5, 5, 0})) | (3u << 19));
    Hook(kMonsterMoveHookKey,
         static_cast<uint32_t>(PackLocation({1, 4, 4, 0})) | (1u << 18) | (2u << 19));
    RN own = Script(0, 5, 5, R"(
        dsa 1 Moves
        state 0
        on S0  7 0 &PARAM@ V@1 !A 42 V!50
        on C0  9 0 &PARAM@ V@8 19 &RSHIFT !B V@50 !A
    )");
    RN general = Script(1, 4, 4, R"(
        dsa 2 General
        state 0
        on S0  1 !A
    )");
    MonsterMoveHookEntry* e = FindMonsterMoveHook(0);
    EXPECT_EQ(e->actuator, own);
    EXPECT_EQ(e->radius, 3);
    EXPECT_EQ(e->state, 0);
    EXPECT_TRUE(MonsterMoveHookApplies(e, 2, 2));   // 8 <= 9
    EXPECT_FALSE(MonsterMoveHookApplies(e, 3, 1));  // 10 > 9
    MonsterMoveHookEntry* g = FindMonsterMoveHook(1);
    EXPECT_EQ(g->actuator, general);
    EXPECT_EQ(g->state, 1);
    EXPECT_EQ(g->location.level, 1);
    d.PartyLevel = 2;
    d.CurrentLevel = 1;
    EXPECT_FALSE(MonsterMoveHookApplies(g, 0, 0));  // party-level only, and the party is away
    d.PartyLevel = 0;
    d.CurrentLevel = 0;
    // The general hook is looked up once for all levels without their own.
    uint32_t gone[1];
    TakeKeyedRecord(kMonsterMoveHookKey, gone, 1);
    EXPECT_EQ(FindMonsterMoveHook(2)->actuator, general);
    ResetHookCaches();
    EXPECT_EQ(FindMonsterMoveHook(2)->state, kMonsterHookNone);

    // Both runs of one step share its locals; the closing run sees the moved bit.
    uint8_t event[10];
    DSALocals stepLocals;
    std::memset(&stepLocals, 0xAA, sizeof stepLocals);
    e = FindMonsterMoveHook(0);
    CallMonsterMoveHook(e, 2, 3, 0x0123, event, &stepLocals);
    EXPECT_EQ(ValueA(own), 2);
    int32_t reportB = 0x10;
    CallMonsterMovedHook(e, true, Location{0, 2, 3, 0}, Location{0, 2, 4, 0}, 0x0123, 0, &reportB,
                         event, &stepLocals);
    EXPECT_EQ(reportB, 0x00080010);
    EXPECT_EQ(ValueB(own), 1);
    EXPECT_EQ(ValueA(own), 42);
    EXPECT_EQ(MonsterHookActive, 0);
}

TEST_F(HooksTest, AttackOptionHookIsFoundOnceUntilTheCachesAreReset) {
    int32_t words[kAttackOptionHookWords] = {0, 1, -1, 3, 12};
    EXPECT_FALSE(CallAttackOptionNameHook(words));
    Hook(kAttackOptionHookKey, Location{0, 7, 7, 0});
    Script(0, 7, 7, R"(
        dsa 1 Name
        state 0
        on S0  5 0 &PARAM@ 321 V!2 5 0 &PARAM!
    )");
    EXPECT_FALSE(CallAttackOptionNameHook(words));  // "none" was kept
    ResetHookCaches();                              // a game was loaded
    EXPECT_TRUE(CallAttackOptionNameHook(words));
    EXPECT_EQ(CurrentDSAParameters->values[2], 321);
}
