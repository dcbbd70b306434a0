/*
 * Drives the routine engine with small state-machine routines and checks the order in which calls,
 * returns and other work items take effect. A call pushes a frame and queues an item; a return
 * pops the frame, may fill a result slot and queues an item for the caller. DrainWorkItems takes
 * the newest item first and enters the routine on top of the stack from its beginning, with the
 * arguments in its frame. The routines therefore keep their progress in file-level variables and
 * log steps that the tests compare.
 */
#include "runtime/routines.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/diagnostics.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Codes of the routine table used for the test routines (bound only inside these tests).
constexpr RoutineCode kA = kRunMainMenuRoutine;
constexpr RoutineCode kB = kPlayGameRoutine;
constexpr RoutineCode kC = kShowDialogBoxRoutine;

// Progress of A and B between steps. Each step enters the function afresh, so a local would be
// lost. Both go back to 0 before the routine's return, so that a later start begins at the first
// step.
int StateA = 0;
int StateB = 0;

// Takes three steps: it calls B, then waits once with B's result logged, then returns.
void RoutineA(const FrameWord*) {
    switch (StateA) {
        case 0:
            RuntimeTest::Step("A start");
            StateA = 1;
            // The call only pushes B's frame and queues its item. B runs after this function has
            // returned to the drain, so StateA must already say where to go on.
            CallRoutine2(kB, 10, 20);
            return;
        case 1:
            RuntimeTest::Step("A resumed " + std::to_string(ResultInt()));
            // Leaving without a call or a return queues nothing and keeps A's frame on top. The
            // next item of whatever kind runs A again; in the first test that is the older VBL
            // item.
            StateA = 2;
            return;  // waits
        default:
            RuntimeTest::Step("A again");
            StateA = 0;
            ReturnFromRoutine();
            return;
    }
}

void RoutineB(const FrameWord* args) {
    if (StateB == 0) {
        RuntimeTest::Step("B start " + std::to_string(args[0]) + " " + std::to_string(args[1]));
        StateB = 1;
        CallRoutine1(kC, 7);
        return;
    }
    RuntimeTest::Step("B resumed " + std::to_string(ResultShort()));
    StateB = 0;
    // Fills the int slot only; the -42 that C left in the short slot is untouched.
    ReturnInt(99);
}

void RoutineC(const FrameWord* args) {
    RuntimeTest::Step("C start " + std::to_string(args[0]));
    ReturnShort(-42);
}

class RoutineEngineTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // These variables outlive a test, so one that ended halfway would start the next at a
        // later step.
        StateA = StateB = 0;
        BindRoutine(kA, RoutineA);
        BindRoutine(kB, RoutineB);
        BindRoutine(kC, RoutineC);
    }
};

TEST_F(RoutineEngineTest, CallChainRunsToItsEndWithinOneDrainBeforeOlderItems) {
    QueueWorkItem(WI_VBL);  // older than the call
    StartRoutine(kA);
    // The answer 1 goes with an emptied queue; the tests of a stopped program get 2.
    EXPECT_EQ(DrainWorkItems(), 1);
    const std::vector<std::string> expected = {"A start",       "B start 10 20", "C start 7",
                                               "B resumed -42", "A resumed 99",  "A again"};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(PendingWorkItems(), 0);
    // VBL, A's call, B's call, C's call, C's return, B's return, A's return.
    EXPECT_EQ(DispatchCounter(), 7u);
}

TEST_F(RoutineEngineTest, ResultSlotsAreSeparateAndKeptUntilTheirOwnReturn) {
    ReturnInt(5);  // with an empty stack the slot is still written
    ReturnShort(-3);
    int local = 0;
    ReturnPointer(&local);
    ReturnFromRoutine();  // writes no slot
    EXPECT_EQ(ResultInt(), 5);
    EXPECT_EQ(ResultShort(), -3);
    EXPECT_EQ(ResultPointer(), &local);
    EXPECT_EQ(TopRoutineCode(), kNoRoutine);
    // Frame 0 lies below the first call and holds no routine; the first call fills frame 1.
    EXPECT_EQ(RoutineFrameAt(0).code, kNoRoutine);
}

TEST_F(RoutineEngineTest, WorkItemsAreTakenNewestFirst) {
    QueueWorkItem(WI_VBL);
    QueueWorkItem(WI_LBUTTONDOWN);
    // The answer is the number of pending items, the new one included.
    EXPECT_EQ(QueueWorkItem(WI_RBUTTONDOWN), 3);
    WorkItem item;
    ASSERT_TRUE(TakeWorkItem(&item));
    EXPECT_EQ(item.kind, WI_RBUTTONDOWN);
    for (int32_t v : item.values) EXPECT_EQ(v, 0);
    ASSERT_TRUE(TakeWorkItem(&item));
    EXPECT_EQ(item.kind, WI_LBUTTONDOWN);
    ASSERT_TRUE(TakeWorkItem(&item));
    EXPECT_EQ(item.kind, WI_VBL);
    EXPECT_FALSE(TakeWorkItem(&item));
}

// A routine that never returns: it records its arguments on every step.
void Waiter(const FrameWord* args) {
    RuntimeTest::Step(std::to_string(args[0]) + "," + std::to_string(args[1]) + "," +
                      std::to_string(args[2]));
}

TEST_F(RoutineEngineTest, WaitingRoutineRunsAgainForEveryItemKindWithItsOwnArguments) {
    BindRoutine(kA, Waiter);
    FrameWord a = 1, b = 2, c = 3;
    CallRoutine3(kA, a, b, c);
    a = b = c = 0;  // the caller's variables change; the frame does not
    DrainWorkItems();
    for (int32_t kind : {WI_VBL, WI_LBUTTONDOWN, WI_RBUTTONDOWN, WI_RETURN}) {
        QueueWorkItem(kind);
        DrainWorkItems();
    }
    // One run comes from the call itself and four from the queued kinds, which makes five equal
    // steps.
    EXPECT_EQ(Steps(), std::vector<std::string>(5, "1,2,3"));
    EXPECT_EQ(RoutineStackDepth(), 1);
    EXPECT_EQ(TopRoutineCode(), kA);
}

TEST_F(RoutineEngineTest, ArgumentsBeyondTheCalleesCountKeepTheirOldValues) {
    BindRoutine(kA, Waiter);
    CallRoutine3(kA, 4, 5, 6);
    ReturnFromRoutine();
    // The return popped the frame without clearing its words, and this call reuses it. Only
    // args[0] is written, so 4, 5, 6 becomes 9, 5, 6.
    CallRoutine1(kA, 9);
    EXPECT_EQ(RoutineFrameAt(1).args[0], 9);
    EXPECT_EQ(RoutineFrameAt(1).args[1], 5);
    EXPECT_EQ(RoutineFrameAt(1).args[2], 6);
}

TEST_F(RoutineEngineTest, FrameWordsHoldWholePointers) {
    static std::string text = "kept alive by the caller";
    BindRoutine(kA, [](const FrameWord* args) {
        RuntimeTest::Step(*reinterpret_cast<const std::string*>(args[8]));
        ReturnFromRoutine();
    });
    // Only the address travels in the ninth word, args[8], so the string must live until the drain
    // has run.
    CallRoutine9(kA, 0, 0, 0, 0, 0, 0, 0, 0, reinterpret_cast<FrameWord>(&text));
    DrainWorkItems();
    EXPECT_EQ(Steps(), std::vector<std::string>{text});
}

TEST_F(RoutineEngineTest, UnboundAndUnusedCodesConsumeTheirItemAndRunNothing) {
    // An item with nothing under way.
    QueueWorkItem(WI_VBL);
    EXPECT_EQ(DrainWorkItems(), 1);
    EXPECT_EQ(PendingWorkItems(), 0);

    // 0, 7, 67 and 74 name no routine; nothing binds kEndGameTickRoutine here.
    for (int code : {0, 7, int{kEndGameTickRoutine}, 67, 74, int{kRoutineCodeLimit}, -1, 1000}) {
        // Drops the frame left by the code before, so that depth and dispatch count start from 0
        // in each round.
        ResetRoutineEngine();
        StartRoutine(code);
        EXPECT_EQ(DrainWorkItems(), 1) << code;
        EXPECT_EQ(PendingWorkItems(), 0) << code;
        // The frame is pushed even when no function can run. Nothing returns from it, so it stays.
        EXPECT_EQ(RoutineStackDepth(), 1) << code;
        EXPECT_EQ(DispatchCounter(), 1u) << code;
    }
    EXPECT_TRUE(Steps().empty());
}

TEST_F(RoutineEngineTest, CodeTableNamesEveryCodeInUse) {
    int inUse = 0;
    for (int code = 0; code < kRoutineCodeLimit; ++code) inUse += IsRoutineCodeInUse(code);
    // Pins the table: adding or removing a code means changing this number too.
    EXPECT_EQ(inUse, 84);
    EXPECT_STREQ(RoutineName(kWaitOneVBLRoutine), "WaitOneVBL");
    EXPECT_EQ(RoutineArgumentCount(kShowDialogBoxRoutine), 9);
    EXPECT_EQ(RoutineArgumentCount(kWaitForDialogChoiceRoutine), 4);
    EXPECT_EQ(RoutineArgumentCount(kFadeHintPaletteRoutine), 5);
    // Codes that name no routine have no name and cannot be bound.
    for (int code : {0, 7, 67, 74}) {
        EXPECT_STREQ(RoutineName(code), "") << code;
        BindRoutine(code, Waiter);
        EXPECT_EQ(LookupRoutine(code), nullptr) << code;
    }
    // The engine's own routine stays bound after a reset of the bindings.
    ResetRoutineBindings();
    EXPECT_NE(LookupRoutine(kWaitOneVBLRoutine), nullptr);
    EXPECT_EQ(LookupRoutine(kA), nullptr);
}

TEST_F(RoutineEngineTest, NearlyFullQueuePostsTheQuitMessageButStillStores) {
    for (int i = 0; i < 18; ++i) QueueWorkItem(WI_VBL);
    EXPECT_EQ(QueueWorkItem(WI_VBL), 19);
    EXPECT_FALSE(QuitWasPosted());
    EXPECT_EQ(QueueWorkItem(WI_VBL), 20);
    // Starts at -1 so that the 0 checked below must come from the quit message. The message is
    // posted with the 20th pending item, not with the 19th.
    int code = -1;
    EXPECT_TRUE(QuitWasPosted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(RoutineEngineTest, FullQueueStopsWithSystemErrorInsteadOfWritingPastIt) {
    for (int i = 0; i < kWorkItemSlots; ++i) QueueWorkItem(WI_VBL);
    // A refused item leaves the count as it was, so the answer equals the slot count again.
    EXPECT_EQ(QueueWorkItem(WI_LBUTTONDOWN), kWorkItemSlots);
    EXPECT_EQ(PendingWorkItems(), kWorkItemSlots);
    EXPECT_TRUE(ProgramStopping());
    ASSERT_EQ(BoxTexts().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(BoxTexts()[0].rfind("System Error  0\n", 0), 0u);
    WorkItem item;
    ASSERT_TRUE(TakeWorkItem(&item));
    EXPECT_EQ(item.kind, WI_VBL);  // the refused item was not stored
}

TEST_F(RoutineEngineTest, FullFrameStackStopsWithSystemError) {
    BindRoutine(kA, Waiter);
    for (int i = 0; i < kRoutineFrameCount - 1; ++i) {
        CallRoutine(kA);
        WorkItem item;
        // Removes the item each call queues, so that the frame stack fills up and not the work
        // queue. One call fewer than kRoutineFrameCount gives depth 20, since frame 0 takes no
        // call.
        TakeWorkItem(&item);
    }
    EXPECT_EQ(RoutineStackDepth(), 20);
    EXPECT_FALSE(ProgramStopping());
    CallRoutine(kA);
    EXPECT_EQ(RoutineStackDepth(), 20);
    EXPECT_TRUE(ProgramStopping());
    // The refused call pushes no frame and queues no item either.
    EXPECT_EQ(PendingWorkItems(), 0);
}

TEST_F(RoutineEngineTest, NoWorkItemRunsAfterSystemError) {
    BindRoutine(kA, [](const FrameWord*) {
        RuntimeTest::Step("A");
        SystemError(7, "broken");
        CallRoutine(kB);  // the caller goes on regardless; nothing more may run
    });
    BindRoutine(kB, [](const FrameWord*) { RuntimeTest::Step("B"); });
    QueueWorkItem(WI_VBL);
    StartRoutine(kA);
    EXPECT_EQ(DrainWorkItems(), 2);
    EXPECT_EQ(Steps(), std::vector<std::string>{"A"});
    QueueWorkItem(WI_VBL);
    // TimerMessage passes on the 2 of a stopped program, and the new VBL item does not reach A,
    // whose frame is still on the stack.
    EXPECT_EQ(TimerMessage(), 2);
    EXPECT_EQ(Steps(), std::vector<std::string>{"A"});
    EXPECT_TRUE(QuitWasPosted());
}

TEST_F(RoutineEngineTest, StopItemEndsTheDrainAfterNewerItemsAndBeforeOlderOnes) {
    BindRoutine(kA, Waiter);
    CallRoutine3(kA, 1, 1, 1);
    WorkItem item;
    // Takes away the call's own item but leaves the frame, so that Waiter runs only for the items
    // queued below. The single step logged is then the button item's.
    TakeWorkItem(&item);
    QueueWorkItem(WI_VBL);  // older: never runs
    QueueWorkItem(WI_STOP);
    QueueWorkItem(WI_LBUTTONDOWN);  // newer: runs first
    EXPECT_EQ(DrainWorkItems(), 2);
    EXPECT_EQ(Steps(), std::vector<std::string>{"1,1,1"});
    EXPECT_TRUE(ProgramStopping());
}

}  // namespace
