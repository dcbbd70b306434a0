/*
 * Checks what `d` holds at program start, after InitializeGameGlobals and at the first vertical
 * blanks of a game. The start bytes have to be copied by a test environment before the first test,
 * because the fixture of each later test writes to `d`; one test then examines that copy. The
 * other tests call InitializeGameGlobals again themselves, to separate the values it sets from
 * those it leaves alone.
 */
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/main_step.h"
#include "render/palette.h"
#include "tests/game/game_fixture.h"

namespace {

using GameStateTest = GameCoreTest;

TEST(GameStateLayout, PartyBlockKeepsTheSavedLayout) {
    // The four champions and the 128 bytes behind them lie as one run in `d`.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&d.Party.Trailer) -
                  reinterpret_cast<const uint8_t*>(&d.Party.Champions[0]),
              3200);
    // A skill entry takes 6 bytes with its experience 2 bytes in, so 208 - 114 - 2 puts the start
    // of `skills` at byte 92 of a champion.
    EXPECT_EQ(offsetof(Champion, skills) + 6 * 19 + 2, 208u);  // skill 19's experience
    EXPECT_EQ(offsetof(PartyTrailer, PartyShield), 4u);
    EXPECT_EQ(offsetof(PartyTrailer, AttackEffectCountdown), 11u);
}

// The bytes of `d` as the program's entry finds them: taken before any test runs, once every
// static construction of the program is done.
std::vector<uint8_t>& StartBytes() {
    // A static inside the function is built on first use, so the vector is ready whatever the
    // order of static construction.
    static std::vector<uint8_t> bytes;
    return bytes;
}
class StartStateSnapshot : public ::testing::Environment {
  public:
    // GoogleTest runs this once, ahead of the first test's own SetUp.
    void SetUp() override {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&d);
        StartBytes().assign(p, p + sizeof d);
    }
};
// The initializer registers the environment before main can start the tests. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const ::testing::Environment* const startStateSnapshot =
    ::testing::AddGlobalTestEnvironment(new StartStateSnapshot);

TEST_F(GameStateTest, StartStateHoldsZeroEvenInObjectNames) {
    const std::vector<uint8_t>& start = StartBytes();
    // Stops the test if the snapshot was not taken; the memcpy below reads sizeof d bytes from it.
    ASSERT_EQ(start.size(), sizeof d);
    EXPECT_EQ(std::count(start.begin(), start.end(), 0), static_cast<std::ptrdiff_t>(sizeof d))
        << "every byte of d is 0 at program start";
    // Laying the bytes over a second GameState lets the fields be read by name while the live `d`
    // stays as it is.
    GameState atStart;
    std::memcpy(static_cast<void*>(&atStart), start.data(), sizeof atStart);
    EXPECT_EQ(atStart.objOpenChest, 0);
    EXPECT_EQ(atStart.HandObject, 0);
    EXPECT_EQ(atStart.Party.Champions[0].slots[0], 0);
    // objOpenChest becomes RNnul only when the game globals are set.
    InitializeGameGlobals();
    EXPECT_EQ(d.objOpenChest, kRNnul);
}

TEST_F(GameStateTest, InitializeGameGlobalsWritesTheStartValues) {
    // SetUp has already set the globals once, so these fields are spoiled first; otherwise the
    // checks could pass on values left from that call.
    d.PointerHideCount = -7;
    d.Time = 999;
    d.PartyX = 12;  // not a start value: kept from the previous game
    InitializeGameGlobals();
    EXPECT_EQ(d.TickDue, 1);
    // Write index 7 with read index 0 is the empty queue, as the last check of this test confirms.
    EXPECT_EQ(d.CommandWriteIndex, 7);
    EXPECT_EQ(d.CommandReadIndex, 0);
    EXPECT_EQ(d.CommandQueueBusy, 1);
    EXPECT_EQ(d.LastMonsterAttackTime, -200);
    EXPECT_EQ(d.PointerHideCount, 1);
    EXPECT_EQ(PointerHideLog[0], 50);
    EXPECT_EQ(d.objOpenChest, 0xFFFF);
    EXPECT_EQ(d.Time, 0u);
    EXPECT_EQ(d.PendingPartyLevel, -1);
    EXPECT_EQ(d.CurrentLevel, -1);
    EXPECT_EQ(d.LeaderIndex, -1);
    EXPECT_EQ(d.SpellCasterIndex, -1);
    EXPECT_EQ(d.MessageScrollStep, -1);
    EXPECT_EQ(d.PendingActuatorRotation, -1);
    EXPECT_EQ(d.PendingSound, -1);
    EXPECT_EQ(d.ViewBackgroundNeeded, 1);
    EXPECT_EQ(d.CurrentFloorSet, -1);
    EXPECT_EQ(d.CurrentWallSet, -1);
    EXPECT_EQ(d.CodeTableSize, 4096);
    EXPECT_EQ(d.LowBitMasks[8], 0xFF);
    EXPECT_EQ(d.HighBitMasks[1], 0xFE);
    EXPECT_EQ(d.PointerWordRects[1][1], 20);
    EXPECT_EQ(d.PointerByteRects[0][3], 15);
    EXPECT_EQ(d.PartyX, 12);
    EXPECT_TRUE(CommandQueueIsEmpty());
}

// The view counter is primed by the first vertical blank of each game, once.
TEST_F(GameStateTest, EachGamePrimesTheViewCounterOnce) {
    // The second round shows that InitializeGameGlobals arms the priming again.
    for (int game = 0; game < 2; ++game) {
        InitializeGameGlobals();
        ViewRequestWords[0] = 1;
        ViewRequestWords[1] = 0;
        ViewCounter = 0;
        DoVerticalBlank();
        EXPECT_EQ(ViewCounter, 15) << game;
        EXPECT_EQ(ViewRequestWords[1], 1) << game;
        EXPECT_EQ(ViewRequestWords[0], 0) << game;
        // 3 differs from the primed 15, so a second priming in the same game would show.
        ViewCounter = 3;
        DoVerticalBlank();
        EXPECT_EQ(ViewCounter, 3) << game;
    }
}

TEST_F(GameStateTest, StartUpTextsAndDialogLists) {
    InitializeGameGlobals();
    EXPECT_STREQ(d.DiskTexts[DT_SAVED_GAME_DAMAGED], "SAVED GAME DAMAGED!");
    EXPECT_STREQ(d.DiskTexts[DT_GAME_LOADED], "GAME LOADED, READY TO PLAY.");
    EXPECT_STREQ(d.DiskTexts[DT_CANT_FIND_SAVED_GAME], "CAN'T FIND SAVED GAME!");
    EXPECT_STREQ(d.AttributeNames[5], "ANTI-MAGIC");
    EXPECT_STREQ(d.DirectionNames[3], "WEST");
    EXPECT_STREQ(d.SkillLevelNames[0], "NEOPHYTE");     // skill level 2
    EXPECT_STREQ(d.SkillLevelNames[14], "ARCHMASTER");  // skill level 16
    EXPECT_EQ(d.SkillLevelNames[8][0], 0x60);
    EXPECT_STREQ(d.ClassNames[2], "PRIEST");
    // Entry 4 * style + buttons - 1.
    EXPECT_EQ(d.DialogZoneLists[0] - d.Item561, 312);
    // Entry 3 is style 0 with four buttons (4 * 0 + 4 - 1); entry 4 is style 1 with one button (4
    // * 1 + 1 - 1); entry 7 is style 1 with four.
    EXPECT_EQ(d.DialogZoneLists[3] - d.Item561, 168);
    EXPECT_EQ(d.DialogZoneLists[4] - d.Item561, 144);
    EXPECT_EQ(d.DialogZoneLists[7] - d.Item561, 0);
}

}  // namespace
