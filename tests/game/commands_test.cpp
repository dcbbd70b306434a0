/*
 * Checks the path of player input from a tap or key to its effect. A tap or key is looked up in
 * the active zone or key lists, the command found is put in the queue, and Dispatch takes commands
 * off again, subject to pacing, move delays and the frozen or eye-pressing states. The queue, the
 * active lists and the display mode are shared state, so the fixture writes small lists of its
 * own, makes the play lists active and empties the queue before each test.
 */
#include "game/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dispatcher.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "render/planar.h"
#include "tests/game/game_fixture.h"

namespace {

class CommandQueueTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        // A zone is a command, its x and y spans and a button mask, where 1 is right, 2 left and 3
        // both; a key entry is a command and its key code.
        WriteZoneList(kPlayZoneListFirst, {{3, 100, 120, 50, 60, 2}, {200, 230, 240, 0, 10, 2}});
        WriteZoneList(kPlayZoneListSecond, {{201, 0, 20, 0, 20, 3}});
        WriteZoneList(kFrozenZoneList, {{148, 0, 320, 0, 200, 3}});
        WriteKeyList(kPlayKeyListFirst, {{147, 27}, {1, 0x1B00}});
        WriteKeyList(kPlayKeyListSecond, {{2, 'x'}});
        WriteKeyList(kFrozenKeyList, {{148, 27}});
        SetPlayLists();
        FlushInputQueue();
        d.GameRunning = 1;
        DisplayMode = kDisplayModePlay;
    }
};

// Taps may fill only six of the seven places, which keeps one for the release that ends a press. A
// release that finds the queue full is dropped.
TEST_F(CommandQueueTest, EightTapsQueueSixAndAReleaseStillFits) {
    for (int i = 0; i < 8; ++i) QueueClick(110, 55, 2);
    EXPECT_EQ(PendingCommandCount(), 6);
    QueueButtonRelease();
    EXPECT_EQ(PendingCommandCount(), 7);
    // The write index points at the newest command, not at the next free place, so the tests read
    // the last command through it.
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, kCommandButtonRelease);
    QueueButtonRelease();
    EXPECT_EQ(PendingCommandCount(), 7);
}

TEST_F(CommandQueueTest, ZoneLookupRules) {
    const uint8_t* list = d.Item561 + kPlayZoneListFirst;
    // A zone includes its first column and row but not its end: (119,59) is inside 100-120 by
    // 50-60, while x 120 or y 60 is outside. Command 0 means that no zone was hit.
    struct Case {
        int x, y, buttons, command;
    } cases[] = {
        {100, 50, 2, 3},  {119, 59, 2, 3},  {120, 55, 2, 0},  {110, 60, 2, 0},
        {110, 55, 1, 0},  // right button: the zone takes only the left
        {238, 5, 2, 200}, {512, 5, 2, 200}, {515, 5, 2, 200}, {516, 5, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoneLookup(list, c.x, c.y, c.buttons), c.command) << c.x << "," << c.y;
    EXPECT_EQ(ZoneLookup(nullptr, 110, 55, 2), 0);
    d.ZonesDisabled = 1;
    EXPECT_EQ(ZoneLookup(list, 110, 55, 2), 0);
}

TEST_F(CommandQueueTest, TapsTrySecondaryListAndTapModeTwo) {
    // The point lies in no zone of the first list, so the second one supplies 201. It takes either
    // button.
    QueueClick(5, 5, 1);
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, 201);
    QueueClick(300, 190, 2);  // no zone, no text region
    EXPECT_EQ(PendingCommandCount(), 1);
    // In tap mode 2 a tap that hits no zone is queued as a name entry tap instead of being
    // ignored.
    TapMode = 2;
    QueueClick(300, 190, 2);
    TapMode = 1;
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, kCommandNameEntryTap);
}

TEST_F(CommandQueueTest, BusyQueueParksOnlyTheLastTap) {
    d.CommandQueueBusy = 1;
    QueueClick(110, 55, 2);
    // While the queue is busy there is room for one parked tap, so this one replaces the first.
    // Replaying empties the place, and a second replay adds nothing.
    QueueClick(5, 5, 1);
    EXPECT_EQ(PendingCommandCount(), 0);
    d.CommandQueueBusy = 0;
    ReplayParkedTap();
    ASSERT_EQ(PendingCommandCount(), 1);
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, 201);
    ReplayParkedTap();
    EXPECT_EQ(PendingCommandCount(), 1);
}

TEST_F(CommandQueueTest, KeysAreLookedUpInBothLists) {
    QueueKeyCommand('x');
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, 2);
    QueueKeyCommand(0x1B0000);  // low 16 bits 0: looked up by bits 8-23
    EXPECT_EQ(CommandQueue[d.CommandWriteIndex].command, 1);
    // A key in neither list queues nothing. Unlike taps, keys may fill all seven places; further
    // ones are dropped.
    QueueKeyCommand('q');
    EXPECT_EQ(PendingCommandCount(), 2);
    while (PendingCommandCount() < 7) QueueKeyCommand('x');
    QueueKeyCommand('x');
    EXPECT_EQ(PendingCommandCount(), 7);
}

TEST_F(CommandQueueTest, PacingAllowsOneCommandPerTick) {
    d.Time = 10;
    Enqueue(200);
    Enqueue(201);
    // Command 200 sets StartMode to 1 and 201 sets it to 0, so the starting 5 shows whether either
    // has run.
    d.StartMode = 5;
    // With argument 1 Dispatch takes at most one command per tick, comparing the time with
    // LastCommandTime; with 0, as in other tests here, it does not wait for the tick.
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 1);
    EXPECT_EQ(LastCommandTime, 10);
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 1);  // waits for the next tick
    d.Time = 11;
    Dispatch(1);
    EXPECT_EQ(d.StartMode, 0);
    EXPECT_TRUE(CommandQueueIsEmpty());
}

TEST_F(CommandQueueTest, HeldMovesWaitForTheirDelays) {
    d.PartyMoveDelay = 2;
    Enqueue(3);
    Enqueue(200);
    Dispatch(0);
    // The held move stays at the head of the queue, and command 200 behind it must wait too, so
    // the order of input is kept.
    EXPECT_EQ(PendingCommandCount(), 2);
    d.PartyMoveDelay = 0;
    // The last throw went east (1): with facing north, a move right (4) heads east and waits;
    // a move forward (3) heads north and goes.
    d.PartyFacing = 0;
    d.ThrowDirection = 1;
    d.DropDelay = 3;
    Dispatch(0);
    EXPECT_EQ(PendingCommandCount(), 1);
    // Removes the leftover 200, so that the one command counted below is the held move.
    FlushInputQueue();
    Enqueue(4);
    Dispatch(0);
    EXPECT_EQ(PendingCommandCount(), 1);
}

TEST_F(CommandQueueTest, ReleaseSetsResultBitAndEyeRelease) {
    d.PressingEye = 1;
    QueueButtonRelease();
    EXPECT_EQ(Dispatch(1) & 1, 1);
    EXPECT_EQ(d.EyeReleased, 1);
    EXPECT_EQ(LastCommandTime, 0);  // a release leaves the pace alone
}

TEST_F(CommandQueueTest, FrozenGameDiscardsEverythingButUnfreeze) {
    // 224 by 136 pixels at four bits each take 112 bytes a row.
    uint8_t view[112 * 136];
    d.ViewportBuffer = view;
    // A font whose every glyph is a solid block shows where the text lands.
    uint8_t font[kFontBytes];
    std::fill(std::begin(font), std::end(font), 0x1F);
    uint8_t* savedFont = FontBuffer;
    FontBuffer = font;
    QueueKeyCommand(27);
    Dispatch(0);
    EXPECT_EQ(GameFrozen, 1);
    EXPECT_EQ(d.GameRunning, 0);
    EXPECT_EQ(DisplayMode, kDisplayModeFrozen);
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kFrozenZoneList);
    EXPECT_EQ(d.SecondaryZoneList, nullptr);
    // Put back before the assertions in the loop: a failing ASSERT leaves the test at once, and
    // the global would keep pointing at a local array.
    FontBuffer = savedFont;
    // The bounds start outside the picture, so the first coloured pixel sets all four.
    int left = 224, right = -1, top = 136, bottom = -1;
    for (int y = 0; y < 136; y++) {
        for (int x = 0; x < 224; x++) {
            int colour = GetPlanarPixel(view, kViewportByteWidth, x, y);
            ASSERT_TRUE(colour == 0 || colour == 4) << x << "," << y;
            if (colour != 4) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Eleven characters of 6 columns from x 81, six rows ending on line 69.
    EXPECT_EQ(left, 81);
    // Each glyph fills five of its six columns, so the last solid column is 81 + 66 - 2 = 145.
    EXPECT_EQ(right, 81 + 11 * 6 - 2);
    EXPECT_EQ(bottom - top, 5);
    EXPECT_TRUE(top <= 69 && 69 <= bottom + 1);

    // The 7 must survive, which shows that 200 and 201 were discarded without being performed.
    d.StartMode = 7;
    Enqueue(200);
    Enqueue(201);
    Enqueue(kCommandUnfreeze);
    Dispatch(0);
    EXPECT_EQ(PendingCommandCount(), 2);  // one thrown away per call
    Dispatch(0);
    EXPECT_EQ(GameFrozen, 1);
    Dispatch(0);
    EXPECT_EQ(d.StartMode, 7);
    EXPECT_EQ(GameFrozen, 0);
    EXPECT_EQ(d.GameRunning, 1);
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kPlayZoneListFirst);
    EXPECT_EQ(d.SecondaryKeyList, d.Item561 + kPlayKeyListSecond);
}

TEST_F(CommandQueueTest, SleepMakesEveryVBLATickUntilWake) {
    d.VBLsPerTick = 15;
    Enqueue(145);
    Dispatch(0);
    EXPECT_EQ(d.PartySleeping, 1);
    // Zero blanks per tick makes each vertical blank due as a tick, so time runs fast during
    // sleep. Waking takes the pace from the speed table, not from the earlier 15.
    EXPECT_EQ(d.VBLsPerTick, 0);
    EXPECT_EQ(DisplayMode, kDisplayModeSleep);
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kSleepZoneList);
    d.TickDue = 0;
    DoVerticalBlank();
    EXPECT_EQ(d.TickDue, 1);
    ResumeDungeonView();
    EXPECT_EQ(d.PartySleeping, 0);
    EXPECT_EQ(d.VBLsPerTick, SpeedTable[GameSpeedIndex]);
    EXPECT_EQ(DisplayMode, kDisplayModePlay);
}

TEST_F(CommandQueueTest, PressingEyeIgnoresTheLaterCommands) {
    d.PressingEye = 1;
    d.StartMode = 3;
    Enqueue(200);
    Dispatch(0);
    EXPECT_EQ(d.StartMode, 3);
    // The command is taken off the queue without effect, so it cannot run later when the eye is
    // released.
    EXPECT_TRUE(CommandQueueIsEmpty());
}

TEST_F(CommandQueueTest, PointerHidingNests) {
    d.PointerHideCount = 0;
    d.PointerShown = 1;
    // Hides are counted, so the pointer returns only after as many shows. The log keeps the code
    // given by each hide at its depth.
    HideMouseCursor(7);
    HideMouseCursor(8);
    EXPECT_EQ(d.PointerShown, 0);
    ShowMouseCursor();
    EXPECT_EQ(d.PointerShown, 0);
    ShowMouseCursor();
    EXPECT_EQ(d.PointerShown, 1);
    EXPECT_EQ(PointerHideLog[1], 8);
}

}  // namespace
