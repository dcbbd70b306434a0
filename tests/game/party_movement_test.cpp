/*
 * Drives the party's steps, turns and level changes through the routine scheduler on a small test
 * dungeon, and checks the position, pending level, damage and delays they leave. Most tests set
 * the squares around (4, 4), start a routine by its code through Run (65 for moves, 13 for turns)
 * and read the results from the global game state d. The last ones call the move delay, champion
 * lookup and footprint functions directly. A stairs or pit move leaves its target in
 * PendingPartyLevel, so a test that goes on after one must put the field back to -1 to see the
 * next result.
 */
#include "game/party_movement.h"

#include <gtest/gtest.h>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"

namespace {

// The square's type sits in the top three bits of the byte. Bit 2 is set for stairs that lead up
// and clear for stairs that lead down.
constexpr uint8_t kStairsDown = SquareStairs << 5;
constexpr uint8_t kStairsUp = (SquareStairs << 5) | 4;

class PartyMovementTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels());
        BindPartyMovementRoutines();
        ResetPartyMovement();
        // Entry m belongs to move command m + 3: forward, right, back, left. Each pair is relative
        // to the facing, so command 4 has right 1 and forward 0, which for a party facing east
        // means one square south.
        const int16_t right[4] = {0, 1, 0, -1};
        const int16_t forward[4] = {1, 0, -1, 0};
        for (int m = 0; m < 4; ++m) {
            WriteLE16(d.Item561 + kItem561RightSteps + 2 * m, static_cast<uint16_t>(right[m]));
            WriteLE16(d.Item561 + kItem561ForwardSteps + 2 * m, static_cast<uint16_t>(forward[m]));
            // Each arrow's rectangle starts at ten times its index, so the first word of
            // ButtonFlashRect tells which arrow flashed.
            for (int k = 0; k < 4; ++k)
                WriteLE16(d.Item561 + kItem561ArrowRects + 8 * m + 2 * k,
                          static_cast<uint16_t>(10 * m + k));
        }
        // -1 means that no level change is waiting; 0 is a real level.
        d.PendingPartyLevel = -1;
        d.PartyX = 4;
        d.PartyY = 4;
        d.PartyFacing = 1;
    }
    void TearDown() override {
        ResetPartyMovement();
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }

    // Appends a champion at the next index, with full stamina and empty slots. The facing is set
    // equal to the cell, so a turn of the party must shift both by the same amount.
    void AddChampion(uint16_t hp, uint8_t cell, uint16_t load = 0) {
        Champion* c = ChampionAt(d.ChampionCount++);
        c->hp = hp;
        c->maxHP = 100;
        c->stamina = 500;
        c->maxStamina = 500;
        c->load = load;
        c->cell = cell;
        c->facing = cell;
        c->attributes[1][1] = 40;  // strength: MaxLoad 420
        for (RN& slot : c->slots) slot = RNnul;
    }

    int TotalHP() {
        int total = 0;
        // Damage waits in the pending damage for the next main step.
        for (int i = 0; i < d.ChampionCount; ++i) total += ChampionAt(i)->hp - d.PendingDamage[i];
        return total;
    }

    // Runs a movement routine to its end, giving its button flash the VBLs it waits for.
    void Run(int code, int argument) {
        CallRoutine1(code, argument);
        DrainWorkItems();
        // The routine stays on the stack while its flash waits, and each pass supplies one blank
        // with its work item. The bound of 8 makes a routine that never ends fail the ASSERT below
        // instead of hanging the test.
        for (int i = 0; i < 8 && RoutineStackDepth() > 0; ++i) {
            DoVerticalBlank();
            ++VBLCount;
            QueueWorkItem(WI_VBL);
            DrainWorkItems();
        }
        ASSERT_EQ(RoutineStackDepth(), 0);
    }
};

TEST_F(PartyMovementTest, EachArrowMovesOneSquareRelativeToTheFacing) {
    AddChampion(100, 0);
    // Facing east from (4, 4).
    const struct { int command, x, y; } cases[] = {{3, 5, 4}, {4, 4, 5}, {5, 3, 4}, {6, 4, 3}};
    for (const auto& c : cases) {
        d.PartyX = 4;
        d.PartyY = 4;
        Run(65, c.command);
        EXPECT_EQ(d.PartyX, c.x) << c.command;
        EXPECT_EQ(d.PartyY, c.y) << c.command;
        // For command 5 this is 10 * 2 = 20, the first word SetUp wrote for the third arrow.
        EXPECT_EQ(d.ButtonFlashRect[0], 10 * (c.command - 3)) << c.command;
        // Without a load the champion's own delay is 2, and the step hands it on to the party.
        EXPECT_EQ(d.PartyMoveDelay, 2);
        EXPECT_EQ(d.DropDelay, 0);
    }
    // The four steps added one footprint each, although the test put the party back to (4, 4)
    // before every one.
    EXPECT_EQ(d.Party.Trailer.FootprintCount, 4);
    EXPECT_LT(ChampionAt(0)->stamina, 500);  // every step costs stamina
}

TEST_F(PartyMovementTest, SquaresThatBlockBumpTheParty) {
    AddChampion(100, 0);
    AddChampion(100, 1);
    // The low three bits hold the state of a door: 0 and 5 let the party through, while 3 and 4
    // stop it. A false wall stops it only when those bits are 0 among the cases here.
    const struct {
        uint8_t cell;
        bool blocks;
    } cases[] = {
        {SquareWall << 5, true},
        {(SquareDoor << 5) | 4, true},  // closed
        {(SquareDoor << 5) | 3, true},
        {(SquareDoor << 5) | 0, false},  // open
        {(SquareDoor << 5) | 5, false},  // destroyed
        {SquareFalseWall << 5, true},
        {(SquareFalseWall << 5) | 4, false},  // open
        {(SquareFalseWall << 5) | 1, false},
        {SquareTeleporter << 5, false},  // inactive
    };
    for (const auto& c : cases) {
        d.PartyX = 4;
        d.PartyY = 4;
        SetTestSquare(0, 5, 4, c.cell);
        // A queued command and a due tick are set up beforehand, so that a bump can be seen to
        // clear both.
        Enqueue(9);
        d.TickDue = 1;
        // Read anew for each case, because the damage of earlier bumps is still pending.
        int hp = TotalHP();
        Run(65, 3);
        if (c.blocks) {
            EXPECT_EQ(d.PartyX, 4) << int(c.cell);
            EXPECT_LT(TotalHP(), hp) << int(c.cell);
            // With two champions a bump costs the party one or two hit points in total.
            EXPECT_GE(TotalHP(), hp - 2) << int(c.cell);
            EXPECT_TRUE(CommandQueueIsEmpty()) << int(c.cell);
            EXPECT_EQ(d.TickDue, 0) << int(c.cell);
        } else {
            EXPECT_EQ(d.PartyX, 5) << int(c.cell);
            EXPECT_EQ(TotalHP(), hp) << int(c.cell);
        }
        // Empties the queue so that a command left over from a free step cannot reach the next
        // case.
        FlushInputQueue();
    }
}

TEST_F(PartyMovementTest, AnEmptyPartyIsNotHurtAndACreatureBlocksTheWay) {
    SetTestSquare(0, 5, 4, SquareWall << 5);
    Run(65, 3);
    EXPECT_EQ(d.PartyX, 4);
    EXPECT_EQ(d.TickDue, 0);
    Run(65, 4);  // south is open
    EXPECT_EQ(d.PartyY, 5);

    AddChampion(100, 0);
    // The party now stands at (4, 5), so this group is on the square straight south of it.
    PlaceTestObject(DBMonsterGroup, 0, 4, 6);
    SetCurrentLevel(0);
    Enqueue(9);
    Run(65, 4);
    EXPECT_EQ(d.PartyY, 5);
    // Unlike a wall, a creature in the way costs no hit points, but the queued command is dropped
    // just the same.
    EXPECT_EQ(TotalHP(), 100);
    EXPECT_TRUE(CommandQueueIsEmpty());
}

TEST_F(PartyMovementTest, WalkingOntoStairsTakesThemAtOnce) {
    AddChampion(100, 0);
    SetTestSquare(0, 5, 4, kStairsDown);
    Run(65, 3);
    // The move only requests the level: the party's square and facing are already those of the
    // arrival, while CurrentLevel is still 0.
    EXPECT_EQ(d.PendingPartyLevel, 1);
    EXPECT_EQ(d.PartyX, 5);  // level 1 lies under level 0 without offset
    EXPECT_EQ(d.PartyY, 4);
    EXPECT_EQ(d.PartyFacing, 0);  // the first open direction on arrival
    EXPECT_EQ(d.CurrentLevel, 0);
    // The facing went from 1 to 0, a turn of 3 modulo 4, so cell 0 becomes cell 3.
    EXPECT_EQ(ChampionAt(0)->cell, 3);  // turned with the party
}

TEST_F(PartyMovementTest, OnStairsBackwardClimbsAndOtherArrowsStepOff) {
    AddChampion(100, 0);
    SetTestSquare(0, 4, 4, kStairsDown);
    Run(65, 6);  // left, facing east: north
    EXPECT_EQ(d.PartyY, 3);
    EXPECT_EQ(d.PendingPartyLevel, -1);

    // Puts the party back on the stairs for the second arrow.
    d.PartyY = 4;
    Run(65, 5);
    EXPECT_EQ(d.PendingPartyLevel, 1);
    // The step back would have led to x 3; the stairs took the party instead, and x stays 4.
    EXPECT_EQ(d.PartyX, 4);
}

TEST_F(PartyMovementTest, TurningTurnsTheChampionsOrTakesTheStairs) {
    AddChampion(100, 0);
    AddChampion(100, 2);
    d.PartyFacing = 0;
    Run(13, kCommandTurnLeft);
    // A left turn adds 3 modulo 4 to the party's facing and to each champion's cell and facing:
    // cell 0 goes to 3, and cell 2 to 5 mod 4 = 1.
    EXPECT_EQ(d.PartyFacing, 3);
    EXPECT_EQ(ChampionAt(0)->cell, 3);
    EXPECT_EQ(ChampionAt(1)->cell, 1);
    EXPECT_EQ(ChampionAt(1)->facing, 1);
    EXPECT_EQ(d.ButtonFlashRect[0], 234);
    Run(13, kCommandTurnRight);
    EXPECT_EQ(d.PartyFacing, 0);
    EXPECT_EQ(ChampionAt(0)->cell, 0);
    EXPECT_EQ(d.ButtonFlashRect[0], 291);

    // On stairs leading up from level 1 a turn climbs them.
    SetPartyLevel(1);
    SetCurrentLevel(1);
    SetTestSquare(1, 4, 4, kStairsUp);
    Run(13, kCommandTurnRight);
    EXPECT_EQ(d.PendingPartyLevel, 0);
    // An ordinary right turn from 0 would have given 1.
    EXPECT_EQ(d.PartyFacing, 0);
}

TEST_F(PartyMovementTest, StairsToNoLevelLeaveThePartyWhereItStands) {
    AddChampion(100, 0);
    SetPartyLevel(1);
    SetCurrentLevel(1);
    SetTestSquare(1, 4, 4, kStairsDown);  // no level at depth 2
    Run(13, kCommandTurnLeft);
    // The request is dropped as a whole: no level is pending and the party keeps its square.
    EXPECT_EQ(d.PendingPartyLevel, -1);
    EXPECT_EQ(d.PartyX, 4);
    EXPECT_EQ(d.PartyY, 4);
}

TEST_F(PartyMovementTest, LevelCommandsNeedAPit) {
    AddChampion(100, 0);
    SetTestSquare(0, 4, 4, SquarePit << 5);  // the party's own square, closed
    // The pit need not be open for this command. Unlike the stairs, it leaves the party's facing
    // as it was.
    Run(65, kCommandLevelDown);
    EXPECT_EQ(d.PendingPartyLevel, 1);
    EXPECT_EQ(d.PartyFacing, 1);

    // Up from level 1 needs a pit in the square above; without one the party bumps.
    d.PendingPartyLevel = -1;
    SetPartyLevel(1);
    SetCurrentLevel(1);
    d.PartyX = 6;
    d.PartyY = 2;
    Run(65, kCommandLevelUp);
    EXPECT_EQ(d.PendingPartyLevel, -1);
    EXPECT_LT(TotalHP(), 100);
    // The bump's damage is still pending, so the next check compares with this total and not with
    // 100.
    int hp = TotalHP();
    SetTestSquare(0, 6, 2, SquarePit << 5);
    PlaceTestObject(DBMonsterGroup, 0, 6, 2);
    SetCurrentLevel(1);
    Run(65, kCommandLevelUp);  // a creature in the pit: nothing happens
    EXPECT_EQ(d.PendingPartyLevel, -1);
    // A creature in the pit stops the climb without the damage that a missing pit costs.
    EXPECT_EQ(TotalHP(), hp);
}

TEST_F(PartyMovementTest, TheDispatcherStartsTheMovementRoutines) {
    AddChampion(100, 0);
    // The command goes through the queue here, so the dispatcher has to pick the routine that Run
    // starts directly in the other tests.
    Enqueue(3);
    CallRoutine1(kProcessCommandQueueRoutine, 0);
    DrainWorkItems();
    for (int i = 0; i < 8 && RoutineStackDepth() > 0; ++i) {
        DoVerticalBlank();
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    EXPECT_EQ(d.PartyX, 5);
    Enqueue(kCommandTurnRight);
    CallRoutine1(kProcessCommandQueueRoutine, 0);
    DrainWorkItems();
    for (int i = 0; i < 8 && RoutineStackDepth() > 0; ++i) {
        DoVerticalBlank();
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    // The party still faced 1 after its step, so one right turn gives 2.
    EXPECT_EQ(d.PartyFacing, 2);
}

TEST_F(PartyMovementTest, MoveDelayFollowsLoadWoundsAndTheLivingChampions) {
    AddChampion(100, 0);
    // The maximum load is 420, so 5/8 of it is 262.5 and the delay rises between 262 and 263. At
    // twice the maximum it goes from 7 to 8. Wound bit 0x20 adds 1 to a light champion's delay and
    // 2 at 420, while the bits of 0x1F add nothing.
    const struct {
        uint16_t load, wounds;
        int delay;
    } cases[] = {
        {0, 0, 2},   {262, 0, 2}, {263, 0, 3},  // above 5/8 of 420
        {420, 0, 4}, {839, 0, 7}, {840, 0, 8}, {0, 0x20, 3}, {420, 0x20, 6}, {263, 0x1F, 3},
    };
    for (const auto& c : cases) {
        ChampionAt(0)->load = c.load;
        ChampionAt(0)->wounds = c.wounds;
        EXPECT_EQ(ChampionMoveDelay(0), c.delay) << c.load << " " << c.wounds;
    }
    // Only the living count; with all dead the step still costs 1.
    ChampionAt(0)->load = 840;
    ChampionAt(0)->wounds = 0;
    AddChampion(100, 1, 300);
    ChampionAt(0)->hp = 0;
    Run(65, 3);
    // The dead champion's load of 840 would have given 8; the living one's 300 lies above 262.5
    // and gives 3.
    EXPECT_EQ(d.PartyMoveDelay, 3);
    ChampionAt(1)->hp = 0;
    Run(65, 3);
    EXPECT_EQ(d.PartyMoveDelay, 1);
}

TEST_F(PartyMovementTest, ChampionLookupsSkipTheDeadAndFarSquares) {
    AddChampion(100, 2);
    AddChampion(0, 1);
    EXPECT_EQ(ChampionAtPosition(2), 0);
    EXPECT_EQ(ChampionAtPosition(1), -1);
    EXPECT_EQ(ChampionAtPosition(0), -1);
    // The party stands at (4, 4). A square one step away finds the champion, while two steps (6,
    // 4) or a diagonal (5, 5) gives -1.
    EXPECT_EQ(ChampionNearestSquare(5, 4, 1), 0);
    EXPECT_EQ(ChampionNearestSquare(6, 4, 1), -1);
    EXPECT_EQ(ChampionNearestSquare(5, 5, 1), -1);
    ChampionAt(0)->hp = 0;
    EXPECT_EQ(ChampionNearestSquare(5, 4, 1), -1);
    d.ChampionCount = 0;
    EXPECT_EQ(ChampionAtPosition(2), -1);
}

TEST_F(PartyMovementTest, TheTrailOperations) {
    PartyTrailer& t = d.Party.Trailer;
    t.FootprintCount = 4;
    for (int i = 0; i < 4; ++i) {
        // A footprint packs x in bits 0-4, y in bits 5-9 and the level from bit 10 up. The last
        // entry is x 4, y 2 on level 1: 4 + 64 + 1024 = 1092.
        t.Footprints[i] = static_cast<uint16_t>((i + 1) | 2 << 5 | (i == 3 ? 1 : 0) << 10);
        t.FootprintStrengths[i] = static_cast<uint8_t>(10 * (i + 1));
    }
    t.FirstShownFootprint = 1;
    t.ShownFootprintsEnd = 4;

    // The result is the index plus one, so that 0 can mean not found: (2, 2) is entry 1 and gives
    // 2.
    EXPECT_EQ(FindFootprint(2, 2), 2);
    EXPECT_EQ(FindFootprint(4, 2), 0);  // on level 1, and level 0 is current
    SetCurrentLevel(1);
    EXPECT_EQ(FindFootprint(4, 2), 4);
    SetCurrentLevel(0);

    UpdateFootprintStrengths(5);  // newest 40 + 5 for all but the oldest
    EXPECT_EQ(t.FootprintStrengths[0], 10);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(t.FootprintStrengths[i], 45);
    // 45 + 60 = 105 is cut to the limit.
    UpdateFootprintStrengths(60);
    EXPECT_EQ(t.FootprintStrengths[3], kFootprintStrengthLimit);
    // Bit 15 turns the argument from an amount to add into a minimum, so the later 24 leaves the
    // 90 alone.
    UpdateFootprintStrengths(0x8000 | 90);  // at least 90
    EXPECT_EQ(t.FootprintStrengths[2], 90);
    UpdateFootprintStrengths(0x8000 | 24);  // already above
    EXPECT_EQ(t.FootprintStrengths[2], 90);

    // The argument is a plain index, not the index plus one that FindFootprint returns. The
    // entries above it move down, so x 3 lands at index 1, and the end of the shown range drops
    // from 4 to 3.
    RemoveFootprint(1);
    EXPECT_EQ(t.FootprintCount, 3);
    EXPECT_EQ(t.Footprints[1], 3 | 2 << 5);
    EXPECT_EQ(t.FirstShownFootprint, 1);  // not above the removed index
    EXPECT_EQ(t.ShownFootprintsEnd, 3);
    RemoveFootprint(7);  // no such entry
    EXPECT_EQ(t.FootprintCount, 3);

    t.FootprintCount = 1;
    t.FootprintStrengths[0] = 7;
    UpdateFootprintStrengths(0x8018);  // one entry: nothing
    EXPECT_EQ(t.FootprintStrengths[0], 7);
}

}  // namespace
