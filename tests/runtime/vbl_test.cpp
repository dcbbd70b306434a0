/*
 * Checks the VBL clock against a headless clock that the tests move by hand, and what a VBL sets
 * off: a work item, a pointer sample and the end of a WaitOneVBL wait. TickVerticalBlank is one
 * step and answers whether it was a VBL; TimerMessage runs a batch of steps with a drain after
 * each. Pacing turns elapsed time into whole periods of 17 ms, and credit minus target is the
 * number of VBLs still owed. Tests of pacing call SettleAt first, so that the reset VBL is not
 * counted among theirs.
 */
#include "runtime/vbl.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/mouse_switches.h"
#include "host/dispatcher.h"
#include "platform/platform.h"
#include "runtime/routines.h"
#include "tests/support/runtime_fixture.h"

namespace {

class VBLClockTest : public RuntimeTest {
  protected:
    // Runs n steps and answers how many were VBLs.
    static int RunSteps(int n) {
        int vbls = 0;
        for (int i = 0; i < n; ++i) vbls += TickVerticalBlank() ? 1 : 0;
        return vbls;
    }
    // Brings the clock to a steady state at time t: one reset VBL, then nothing due.
    static void SettleAt(uint64_t t) {
        HeadlessSetClock(t);
        // Ten steps use up the reset VBL and whatever is owed, as a gap never yields more than
        // nine VBLs here.
        RunSteps(10);
    }
};

TEST_F(VBLClockTest, FirstStepTakesTheResetBranch) {
    HeadlessSetClock(123456);
    EXPECT_TRUE(TickVerticalBlank());
    EXPECT_EQ(VBLPacingState().reference, 123456u);
    // Equal credit and target mean that the reset leaves nothing owed.
    EXPECT_EQ(VBLPacingState().target, VBLPacingState().credit);
    EXPECT_EQ(VBLCount, 1u);
    EXPECT_EQ(RunSteps(9), 0);  // the clock stands still: nothing more is due
}

TEST_F(VBLClockTest, FiftyMillisecondGapGivesTwoVBLsAndLeavesTheReferenceBehind) {
    SettleAt(5000);
    const uint32_t before = VBLCount;
    HeadlessAdvanceClock(50);
    EXPECT_TRUE(TickVerticalBlank());
    // 50 ms hold two periods of 17 ms and 16 ms over. The reference moves to 5034, not to 5050, so
    // the remainder counts towards the next VBL.
    EXPECT_EQ(5050 - VBLPacingState().reference, 16u);
    EXPECT_EQ(RunSteps(9), 1);
    EXPECT_EQ(VBLCount - before, 2u);
    EXPECT_EQ(VBLPacingState().credit, VBLPacingState().target);
}

TEST_F(VBLClockTest, StallOfTenPeriodsKeepsFourOfTheBacklog) {
    SettleAt(5000);
    HeadlessAdvanceClock(170);
    EXPECT_TRUE(TickVerticalBlank());
    // 170 ms are exactly ten periods. One VBL is given at once and four stay owed; the other five
    // are dropped.
    EXPECT_EQ(VBLPacingState().credit - VBLPacingState().target, 4u);
    EXPECT_EQ(RunSteps(9), 4);
}

TEST_F(VBLClockTest, NinePeriodsBehindAreAllCaughtUp) {
    SettleAt(5000);
    // One period below the cut: nothing is dropped up to nine.
    HeadlessAdvanceClock(9 * 17);
    EXPECT_EQ(RunSteps(10), 9);
}

TEST_F(VBLClockTest, StallOfASecondOrMoreGivesExactlyOneVBL) {
    for (uint64_t stall : {1000u, 1001u, 60000u}) {
        SettleAt(10000);
        HeadlessAdvanceClock(stall);
        EXPECT_EQ(RunSteps(10), 1) << stall;
        // The reference jumps to the present time, so no part of the stall is made up later.
        EXPECT_EQ(VBLPacingState().reference, 10000 + stall);
    }
    // 999 ms is still paced: ten periods and more behind, so 1 + 4.
    SettleAt(100000);
    HeadlessAdvanceClock(999);
    EXPECT_EQ(RunSteps(10), 5);
}

TEST_F(VBLClockTest, ClockGoingBackwardsResets) {
    SettleAt(10000);
    HeadlessSetClock(9000);
    EXPECT_EQ(RunSteps(10), 1);
    EXPECT_EQ(VBLPacingState().reference, 9000u);
}

TEST_F(VBLClockTest, EveryVBLQueuesAWorkItem) {
    SettleAt(1000);
    // Removes the items that settling queued, so that only the two VBLs of the next 34 ms are
    // counted.
    ResetRoutineEngine();
    HeadlessAdvanceClock(34);
    RunSteps(10);
    EXPECT_EQ(PendingWorkItems(), 2);
    WorkItem item;
    ASSERT_TRUE(TakeWorkItem(&item));
    EXPECT_EQ(item.kind, WI_VBL);
}

TEST_F(VBLClockTest, TimerMessageRunsTenStepsWithADrainAfterEach) {
    SettleAt(1000);
    HeadlessAdvanceClock(50);
    const uint32_t before = VBLCount;
    EXPECT_EQ(TimerMessage(), 1);
    EXPECT_EQ(VBLCount - before, 2u);
    EXPECT_EQ(PendingWorkItems(), 0);

    VBLMultiplier = 3;
    // The tripled batch has steps to spare, so the cut in the backlog sets the count and not the
    // number of steps.
    HeadlessAdvanceClock(20 * 17);
    const uint32_t before2 = VBLCount;
    TimerMessage();
    EXPECT_EQ(VBLCount - before2, 1u + 4u);  // 20 behind: one, then the four kept
}

TEST_F(VBLClockTest, QuickPlayMakesEveryStepAVBL) {
    QuickPlayUntil = kQuickPlayCount;
    HeadlessSetClock(0);
    // The clock stands still at 0, yet each step is a VBL: quick play does not wait for time to
    // pass.
    EXPECT_EQ(RunSteps(10), 10);
    VBLMultiplier = 5;
    const uint32_t before = VBLCount;
    TimerMessage();
    // Ten steps times the multiplier 5, each of them a VBL.
    EXPECT_EQ(VBLCount - before, 50u);

    // Quick play off through its menu command: pacing again and the multiplier back to 1.
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_QUICK_PLAY, 0});
    EXPECT_EQ(QuickPlayUntil, 0u);
    EXPECT_EQ(VBLMultiplier, 1);
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_QUICK_PLAY, 1});
    EXPECT_EQ(QuickPlayUntil, 2000000000u);
}

TEST_F(VBLClockTest, LastTapMovesThePointerOnlyInsideTheScreen) {
    struct Case {
        int x, y;
        bool moves;
    };
    // The screen is 320 by 200, so 319 and 199 are the last positions inside.
    const Case cases[] = {
        {319, 199, true}, {0, 0, true}, {320, 10, false}, {10, 200, false}, {-1, 5, false}};
    for (const Case& c : cases) {
        // 77 is in none of the cases, so an untouched pointer can be told from one moved to 0.
        d.PointerX = d.PointerY = 77;
        d.PointerMoved = 0;
        d.PointerShown = 1;
        SetLastTap(c.x, c.y);
        TickVerticalBlank();
        if (c.moves) {
            EXPECT_EQ(d.PointerX, c.x);
            EXPECT_EQ(d.PointerDrawY, c.y);
            EXPECT_EQ(d.PointerMoved, 1);
        } else {
            EXPECT_EQ(d.PointerX, 77) << c.x << "," << c.y;
            EXPECT_EQ(d.PointerMoved, 0);
        }
    }
    // A hidden pointer moves without being marked moved.
    d.PointerShown = 0;
    SetLastTap(5, 6);
    TickVerticalBlank();
    EXPECT_EQ(d.PointerX, 5);
    EXPECT_EQ(d.PointerMoved, 0);
}

TEST_F(VBLClockTest, QuickPlaySamplesThePointerOnlyEvery200VBLs) {
    QuickPlayUntil = 1;
    SetLastTap(10, 10);
    VBLCount = 201;
    // A step begun at count 201 leaves the tap alone; one begun at 400, a multiple of 200, takes
    // it.
    TickVerticalBlank();
    EXPECT_EQ(d.PointerX, 0);
    VBLCount = 400;
    TickVerticalBlank();
    EXPECT_EQ(d.PointerX, 10);
}

// A caller of WaitOneVBL: records when its wait ended.
int WaiterState = 0;
void WaitingCaller(const FrameWord*) {
    if (WaiterState == 0) {
        WaiterState = 1;
        // The wait's frame now lies on top, so items go to it and not to this caller until it
        // returns.
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    RuntimeTest::Step("resumed at " + std::to_string(VBLCount));
    WaiterState = 0;
    ReturnFromRoutine();
}

TEST_F(VBLClockTest, WaitOneVBLReturnsAtTheNextVBLNeverInTheSameDrain) {
    WaiterState = 0;
    BindRoutine(kRunMainMenuRoutine, WaitingCaller);
    SettleAt(1000);
    StartRoutine(kRunMainMenuRoutine);
    DrainWorkItems();
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(TopRoutineCode(), kWaitOneVBLRoutine);
    // Other items do not end the wait.
    QueueWorkItem(WI_LBUTTONDOWN);
    DrainWorkItems();
    EXPECT_TRUE(Steps().empty());
    const uint32_t count = VBLCount;
    HeadlessAdvanceClock(17);
    TimerMessage();
    // 17 ms make one VBL. Its item ends the wait, and the return's item resumes the caller in the
    // same drain.
    EXPECT_EQ(Steps(), std::vector<std::string>{"resumed at " + std::to_string(count + 1)});
    EXPECT_EQ(RoutineStackDepth(), 0);
}

TEST_F(VBLClockTest, WaitOneVBLStartedRightAfterAVBLWaitsForTheNextOne) {
    WaiterState = 0;
    BindRoutine(kRunMainMenuRoutine, WaitingCaller);
    SettleAt(1000);
    HeadlessAdvanceClock(17);
    TickVerticalBlank();                // a VBL whose item is still pending
    StartRoutine(kRunMainMenuRoutine);  // newer than that item
    // The newest item starts the caller, whose call of the wait is newer still. The wait thus
    // begins with VBLCount already raised, before the old VBL item is taken.
    DrainWorkItems();
    EXPECT_TRUE(Steps().empty());  // the older VBL item ran the wait again: no change seen
}

TEST_F(VBLClockTest, MouseSwitchesIgnoreAPressWhileAButtonIsDown) {
    d.PointerX = 30;
    d.PointerY = 40;
    // Coordinates of -1 give no position: PointerX is still 30 below.
    EXPECT_EQ(OnMouseSwitchAction(1, -1, -1), 0);
    EXPECT_EQ(d.MouseSwitches, 1);
    EXPECT_EQ(OnMouseSwitchAction(2, 100, 100), 0);
    EXPECT_EQ(d.MouseSwitches, 1);
    EXPECT_EQ(d.PointerX, 30);  // ignored press leaves the pointer alone
    // Action 0 releases the button, after which the next press is accepted.
    EXPECT_EQ(OnMouseSwitchAction(0, -1, -1), 0);
    EXPECT_EQ(d.MouseSwitches, 0);
    EXPECT_EQ(OnMouseSwitchAction(2, 100, 50), 0);
    EXPECT_EQ(d.MouseSwitches, 2);
    EXPECT_EQ(d.PointerX, 100);
    EXPECT_EQ(d.PointerY, 50);
    // The guard is down again after a finished call; left up, it would turn away the next action.
    EXPECT_EQ(d.SwitchActionBusy, 0);
    // Re-entered: answers the guard's value and changes nothing.
    d.SwitchActionBusy = 1;
    EXPECT_EQ(OnMouseSwitchAction(0, -1, -1), 1);
    EXPECT_EQ(d.MouseSwitches, 2);
}

}  // namespace
