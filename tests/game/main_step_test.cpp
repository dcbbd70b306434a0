/*
 * Drives the main step and the vertical blank handler by hand and checks how the clock, commands,
 * timers, messages and view respond. The handler counts blanks and makes a tick due; a VBL work
 * item then wakes the waiting step routine, which starts the tick and takes input. Tests on
 * MainStepTest do both for each blank, while several others call the handler alone to see only its
 * share. Routines under observation are replaced by plain functions that note the time in
 * file-level vectors, so those vectors must be cleared at the start of a test.
 */
#include "game/main_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/game_state.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "render/screen.h"
#include "runtime/diagnostics.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/game/game_fixture.h"

namespace {

// Starts each test with the step routine already on the stack, its first tick done and waiting for
// input.
class MainStepTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        FlushInputQueue();
        d.GameRunning = 1;
        // Far above any time these tests reach, so the watchdog acts only where a test lowers it.
        d.WatchdogTime = 0x00FFFFFF;
        DisplayMode = kDisplayModePlay;
        // The game must be set running before this, because the drain below goes straight into the
        // first tick: InitializeGameGlobals left TickDue at 1.
        StartRoutine(kDoGameStepRoutine);
        DrainWorkItems();
    }
    void TearDown() override {
        // The speed is a global outside `d`, so it is put back here or the next test would inherit
        // it.
        GameSpeedIndex = 4;
        GameCoreTest::TearDown();
    }
    // One simulated VBL as the clock delivers it: the handler, then a VBL work item. Notes
    // the game times of the torch burns and champion updates the main step makes.
    void Vbl() {
        // Comparing counts leaves the running totals intact for the tests. Two burns within one
        // blank would be noted as one, with the later time.
        const MainStepWorkCounts before = MainStepWork;
        DoVerticalBlank();
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
        if (MainStepWork.torchBurns != before.torchBurns)
            torchBurnTimes.push_back(MainStepWork.lastTorchBurnTime);
        if (MainStepWork.championUpdates != before.championUpdates)
            championUpdateTimes.push_back(MainStepWork.lastChampionUpdateTime);
    }
    std::vector<uint32_t> torchBurnTimes;
    std::vector<uint32_t> championUpdateTimes;
};

TEST_F(MainStepTest, FirstTickRunsAtOnce) {
    EXPECT_EQ(d.Time, 1u);
    EXPECT_EQ(d.TickDue, 0);
    EXPECT_EQ(GameStepState, kDoGameStepTakeInput);
    EXPECT_EQ(TopRoutineCode(), kDoGameStepRoutine);
}

TEST_F(MainStepTest, TimeAdvancesOneTickPerVBLsPerTickForEachSpeed) {
    for (int speed = 0; speed < 7; ++speed) {
        GameSpeedIndex = speed;
        // The next tick to start takes the new speed.
        const uint32_t before = d.Time;
        while (d.Time == before) Vbl();
        // Counting begins right at a tick, so perTick - 1 blanks must leave the time alone and the
        // next one must raise it by 1.
        const uint32_t start = d.Time;
        const int perTick = SpeedTable[speed];
        for (int tick = 0; tick < 3; ++tick) {
            for (int v = 0; v < perTick - 1; ++v) Vbl();
            EXPECT_EQ(d.Time, start + tick) << "speed " << speed;
            Vbl();
            EXPECT_EQ(d.Time, start + tick + 1) << "speed " << speed;
        }
        EXPECT_EQ(d.VBLsPerTick, perTick);
    }
}

TEST_F(MainStepTest, TorchesBurnEvery512TicksAndChampionsUpdateEvery64) {
    GameSpeedIndex = 6;
    while (d.Time < 1100) Vbl();
    // 1100 lies between 2 * 512 and 3 * 512, which gives two burns; 1100 / 64 gives 17 whole
    // steps, the last update falling at 1088.
    EXPECT_EQ(torchBurnTimes, (std::vector<uint32_t>{512, 1024}));
    EXPECT_EQ(MainStepWork.torchBurns, 2u);
    ASSERT_EQ(championUpdateTimes.size(), 17u);
    EXPECT_EQ(championUpdateTimes[0], 64u);
    EXPECT_EQ(championUpdateTimes[1], 128u);
    EXPECT_EQ(MainStepWork.championUpdates, 17u);
}

TEST_F(MainStepTest, SleepingPartyUpdatesEvery16Ticks) {
    d.PartySleeping = 1;
    // A step that applied the speed option would overwrite this 0, which the last check would
    // catch.
    d.VBLsPerTick = 0;
    while (d.Time < 40) Vbl();
    EXPECT_EQ(championUpdateTimes, (std::vector<uint32_t>{16, 32}));
    EXPECT_EQ(d.VBLsPerTick, 0);  // the speed option leaves a sleeping party alone
}

TEST_F(MainStepTest, WatchdogBelowTimeStopsTheProgram) {
    // The limit itself still passes: the clock goes through 3 and the program stops at 4. The cap
    // on the loop makes a missing stop fail the test rather than hang it.
    d.WatchdogTime = 3;
    d.VBLsPerTick = 1;
    GameSpeedIndex = 6;
    for (int i = 0; i < 100 && !ProgramStopping(); ++i) Vbl();
    EXPECT_EQ(d.Time, 4u);
    std::vector<std::string> texts = BoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "System Error  60\nWatchdog Timer failure");
}

TEST_F(MainStepTest, WatchdogIsComparedUnsigned) {
    d.WatchdogTime = -1;  // the largest tick count, not a time before the clock
    GameSpeedIndex = 6;
    for (int i = 0; i < 50; ++i) Vbl();
    EXPECT_FALSE(ProgramStopping());
    // Shows that ticks really ran, so the limit was put to the test. Compared as signed, -1 would
    // lie below every time and stop the game.
    EXPECT_GT(d.Time, 2u);
}

TEST_F(MainStepTest, FrozenGameStartsNoTick) {
    d.GameRunning = 0;
    const uint32_t start = d.Time;
    for (int i = 0; i < 100; ++i) Vbl();
    EXPECT_EQ(d.Time, start);
    // The due tick is held back, not lost, while the game is frozen.
    EXPECT_EQ(d.TickDue, 1);
}

TEST_F(MainStepTest, DeadPartyEndsTheStep) {
    d.PartyDead = 1;
    GameSpeedIndex = 6;
    for (int i = 0; i < 20 && TopRoutineCode() == kDoGameStepRoutine; ++i) Vbl();
    EXPECT_EQ(TopRoutineCode(), kNoRoutine);
    // The step is back at its start, so the routine can be started afresh for another game.
    EXPECT_EQ(GameStepState, kDoGameStepTickStart);
}

TEST_F(MainStepTest, QueuedLinesPrintOnePerPass) {
    AppendPrintLineNode(&GlobalPrintLineQueue, 1, "one");
    AppendPrintLineNode(&GlobalPrintLineQueue, 1, "two");
    // With the game frozen no tick runs, yet each blank still gives one pass, which takes one line
    // off the queue.
    d.GameRunning = 0;
    Vbl();
    EXPECT_NE(GlobalPrintLineQueue.head, nullptr);
    Vbl();
    EXPECT_EQ(GlobalPrintLineQueue.head, nullptr);
}

TEST_F(MainStepTest, QuickPlayEndsWhenTimeReachesTarget) {
    // At this speed five ticks would take thousands of blanks, so ending within 40 shows that
    // quick play does not wait out the speed's count.
    GameSpeedIndex = 0;  // 1000 VBLs a tick
    QuickPlayUntil = d.Time + 5;
    VBLMultiplier = 3;
    for (int i = 0; i < 40 && QuickPlayUntil != 0; ++i) Vbl();
    EXPECT_EQ(QuickPlayUntil, 0u);
    EXPECT_EQ(VBLMultiplier, 1);
}

// A timer routine that moves the party once, as a pit would.
std::vector<uint32_t> timerRuns;
void MovingTimers(const FrameWord*) {
    timerRuns.push_back(d.Time);
    // Only the second run asks for the change: the first is an ordinary tick, and the third is the
    // repeat the test looks for.
    if (timerRuns.size() == 2) d.PendingPartyLevel = 1;
    ReturnFromRoutine();
}

TEST_F(MainStepTest, LevelChangeDuringTimersRunsThemAgainInTheSameTick) {
    timerRuns.clear();
    BindRoutine(kProcessDueTimersRoutine, MovingTimers);
    GameSpeedIndex = 6;
    while (timerRuns.size() < 3) {
        // Keeps a command waiting from the first run on, so that there is one to drop when the
        // level changes.
        if (timerRuns.size() == 1 && CommandQueueIsEmpty()) Enqueue(200);
        Vbl();
    }
    ASSERT_EQ(timerRuns.size(), 3u);
    // A third run caused merely by the next tick would also end the loop, but its time would be
    // one higher.
    EXPECT_EQ(timerRuns[1], timerRuns[2]);  // within one tick, before the clock moves on
    EXPECT_EQ(d.PendingPartyLevel, -1);
    EXPECT_TRUE(CommandQueueIsEmpty());  // commands given before the change are dropped
}

TEST_F(MainStepTest, AReleaseLetsTheNextCommandRunInTheSamePass) {
    GameSpeedIndex = 0;  // no tick comes during the test
    SetPlayLists();
    // 7 is a mark that command 200 replaces with 1. Of the three queued commands the release and
    // 200 go in one pass, and 201 stays behind.
    d.StartMode = 7;
    Enqueue(kCommandButtonRelease);
    Enqueue(200);
    Enqueue(201);
    Vbl();
    EXPECT_EQ(d.StartMode, 1);            // performed right behind the release
    EXPECT_EQ(PendingCommandCount(), 1);  // paced: one command per tick
    EXPECT_EQ(GameStepState, kDoGameStepTakeInput);
}

std::vector<uint32_t> saveRuns;
// Must return through ReturnFromRoutine, or the main step beneath it would never go on.
void RecordingSave(const FrameWord*) {
    saveRuns.push_back(d.Time);
    ReturnFromRoutine();
}

TEST_F(MainStepTest, SaveCommandStartsTheSaveRoutineAfterTheDispatcher) {
    saveRuns.clear();
    BindRoutine(kSaveCurrentGameRoutine, RecordingSave);
    GameSpeedIndex = 0;
    d.ChampionCount = 1;
    Enqueue(140);
    Vbl();
    EXPECT_EQ(saveRuns, (std::vector<uint32_t>{d.Time}));
    Vbl();
    EXPECT_EQ(saveRuns.size(), 1u);  // the request lasts one dispatcher call
    d.ChampionCount = 0;             // no party: nothing to save
    Enqueue(140);
    // Commands are paced by the tick and no tick comes at speed 0. Moving the clock by hand lets
    // this 140 be taken, so that the missing party is what prevents the save.
    d.Time += 1;
    Vbl();
    EXPECT_EQ(saveRuns.size(), 1u);
}

TEST_F(GameCoreTest, SameMillisecondGivesTheSameGenerator) {
    // Both calls see the same clock, so equal numbers show that nothing from the first call leaks
    // into the second.
    HeadlessSetClock(123456);
    InitializeGameGlobals();
    const uint32_t first = d.RandomNumber;
    InitializeGameGlobals();
    EXPECT_EQ(d.RandomNumber, first);
}

TEST(VerticalBlank, MessageRowRisesOneLinePerVBL) {
    ClearGameState();
    uint8_t buffer[7 * 160];
    // Each buffer line and each screen row gets its own value, so a byte tells where it came from.
    // After seven blanks the buffer fills rows 193 to 199 with 0x10 to 0x16, and row 172 holds
    // what was in row 179.
    for (int line = 0; line < 7; ++line)
        for (int b = 0; b < 160; ++b) buffer[line * 160 + b] = static_cast<uint8_t>(0x10 + line);
    d.MessageScrollBuffer = buffer;
    d.MessageScrollStep = 0;
    d.VBLsPerTick = 100;
    uint8_t* screen = GetScreenBitmap();
    for (int line = 172; line < 200; ++line) screen[line * 160] = static_cast<uint8_t>(line);
    DoVerticalBlank();
    EXPECT_EQ(screen[172 * 160], 173);  // moved up one line
    EXPECT_EQ(screen[199 * 160], 0x10);
    for (int i = 1; i < 7; ++i) DoVerticalBlank();
    EXPECT_EQ(d.MessageScrollStep, -1);
    EXPECT_EQ(screen[193 * 160], 0x10);
    EXPECT_EQ(screen[199 * 160], 0x16);
    EXPECT_EQ(screen[172 * 160], 179);
}

TEST_F(GameCoreTest, ButtonFlashIsUndoneEvenOnAStoppedClock) {
    // -1 is the state the handler leaves after inverting a button. No blank runs here, so
    // EndButtonFlash has to restore it by itself.
    d.ButtonFlashInverted = -1;
    EndButtonFlash();
    EXPECT_EQ(d.ButtonFlashInverted, 0);
    EXPECT_EQ(d.ButtonFlashPending, 0);
    EndButtonFlash();  // nothing shown inverted: nothing to do
    EXPECT_EQ(d.ButtonFlashInverted, 0);
}

TEST_F(GameCoreTest, FlashButtonTakesOneVBL) {
    CallRoutine4(kFlashButtonRoutine, 10, 20, 30, 40);
    DrainWorkItems();
    EXPECT_EQ(d.ButtonFlashPending, 1);
    EXPECT_EQ(d.ButtonFlashRect[3], 40);
    // The handler and the work item are given separately, so the inverted state can be seen before
    // the waiting routine wakes and returns.
    DoVerticalBlank();  // the VBL handler inverts the button
    EXPECT_EQ(d.ButtonFlashInverted, -1);
    ++VBLCount;
    QueueWorkItem(WI_VBL);
    DrainWorkItems();
    EXPECT_EQ(RoutineStackDepth(), 0);
}

TEST_F(GameCoreTest, WaitVerticalBlanksCountsVBLs) {
    CallRoutine1(kWaitVerticalBlanksRoutine, 3);
    DrainWorkItems();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RoutineStackDepth(), 2) << i;  // routine 82 waiting in routine 81
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    EXPECT_EQ(RoutineStackDepth(), 0);
    // A count of 0 returns within the first drain, without needing a blank.
    CallRoutine1(kWaitVerticalBlanksRoutine, 0);
    DrainWorkItems();
    EXPECT_EQ(RoutineStackDepth(), 0);
}

TEST(VerticalBlank, NestedEntryDoesNothing) {
    ClearGameState();
    d.VBLBusy = 1;
    // One counted blank would be enough to make a tick due, so the two zeros below show that the
    // busy handler left at once.
    d.VBLsPerTick = 1;
    DoVerticalBlank();
    EXPECT_EQ(d.VBLsThisTick, 0);
    EXPECT_EQ(d.TickDue, 0);
}

TEST_F(GameCoreTest, OneViewInThreeReachesTheScreenAtFastMultipliers) {
    uint8_t view[112 * 136];
    d.ViewportBuffer = view;
    d.VBLsPerTick = 1000;
    uint8_t* screen = GetScreenBitmap();
    for (int multiplier : {1, 2, 99}) {
        VBLMultiplier = multiplier;
        // Restarting the count makes the first view of each round a shown one, so nothing left on
        // screen by the round before is read.
        ViewCopyCount = 0;
        std::vector<int> shown;
        for (int n = 1; n <= 6; ++n) {
            std::fill(std::begin(view), std::end(view), static_cast<uint8_t>(n));
            d.ViewReady = 1;
            DoVerticalBlank();
            // A view that is skipped still counts as taken, so whoever draws the next one is not
            // held up.
            EXPECT_EQ(d.ViewReady, 0);
            // Joins the last byte of the view's first line (33) and the first byte of its last
            // line (33 + 135 = 168). View 4 gives 4 + 400 = 404 only if both ends were copied.
            shown.push_back(screen[33 * 160 + 111] + 100 * screen[168 * 160]);
        }
        const std::vector<int> expected = multiplier == 2
                                              ? std::vector<int>{101, 101, 101, 404, 404, 404}
                                              : std::vector<int>{101, 202, 303, 404, 505, 606};
        EXPECT_EQ(shown, expected) << "multiplier " << multiplier;
        EXPECT_EQ(screen[33 * 160 + 112], 0);  // only the view's 112 bytes of each line
    }
    VBLMultiplier = 1;
}

TEST_F(GameCoreTest, PlayerClockMakesATickAfterElevenVBLsWhenACommandWaits) {
    PlayerClock = 1;
    // With 1000 blanks a tick the ordinary clock cannot act here, so a due tick can come only from
    // the player clock.
    d.VBLsPerTick = 1000;
    FlushInputQueue();
    for (bool waiting : {false, true}) {
        if (waiting) Enqueue(200);
        // The round before left 11 blanks counted, so the count must start again from 0.
        d.VBLsThisTick = 0;
        d.TickDue = 0;
        for (int v = 0; v < 10; ++v) DoVerticalBlank();
        EXPECT_EQ(d.TickDue, 0);
        DoVerticalBlank();
        EXPECT_EQ(d.TickDue, waiting ? 1 : 0);
    }
    PlayerClock = 0;
}

TEST_F(GameCoreTest, FlashStillPendingAtItsEndIsUnreachable) {
    // No blank has run to carry out the request, so ending the flash now must stop the program
    // with an error box that holds the code checked below.
    d.ButtonFlashPending = 1;
    EndButtonFlash();
    EXPECT_TRUE(ProgramStopping());
    std::vector<std::string> texts = BoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("0x0197dc"), std::string::npos) << texts.back();
}

}  // namespace
