// The sample dungeon's way out, played from the main menu: HALDOR is recruited in the hall of
// mirrors, the party is put down on the deep on the pad before the exit, the pad's message reaches
// the exit on the wall beside it, and the game ends there through the end screens with the clock
// stopped.
#include <gtest/gtest.h>

#include <filesystem>

#include "dungeon/maps.h"
#include "game/commands.h"
#include "game/end_game.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/mirrors.h"
#include "game/party_movement.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "host/title.h"
#include "mechanics/move_object.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/sound.h"
#include "runtime/display_modes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/routines.h"
#include "tests/support/program_fixture.h"

namespace {

// The deep (the sample's third level) and, on its map, the pad before the way out: the exit
// lies on the east side of the wall square west of it.
constexpr int kDeepLevel = 2;
constexpr int kPadX = 3;
constexpr int kPadY = 3;
constexpr int kWest = 3;

class WayOutTest : public ProgramTest {
  protected:
    WayOutTest() : ProgramTest("qvf-way-out") {}
    void SetUp() override {
        ProgramTest::SetUp();
        BindPartyMovementRoutines();
        BindTimedEventRoutines();
        BindSensorRoutines();
        BindMirrorRoutines();
    }
    void TearDown() override {
        ResetEndGame();
        ProgramTest::TearDown();
    }
    // Sounds of `samples` samples handed to the platform's player so far (the sample death
    // sound has 1200).
    static int Played(int samples) {
        int n = 0;
        for (const HeadlessSoundRecord& r : HeadlessSoundLog())
            n += r.size == static_cast<uint32_t>(samples + kWaveHeaderBytes);
        return n;
    }
};

TEST_F(WayOutTest, ThePadBeforeTheWayOutEndsTheGameThroughTheEndScreens) {
    VolumeIndex = 0;  // audible
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    EnterTheDungeon();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t entered = d.Time;
    ASSERT_TRUE(RunUntil([&] { return d.Time >= entered + 40; }));
    // Three steps and a turn to the first mirror (the arrows beside the view), a tap on it and
    // one on RESURRECT: HALDOR joins, for the pads of the dungeon react to a party with members.
    auto press = [&](int x, int y, int pauseMs) {
        Tap(x, y);
        const uint64_t until = clock + pauseMs;
        RunUntil([&] { return clock >= until; });
    };
    // The middle of the play screen's zone of a command (1 turn left, 2 turn right, 3 forward).
    auto arrow = [&](int command, int pauseMs) {
        int n = 0, sx = 0, sy = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (ZoneLookup(d.PrimaryZoneList, x, y, 2) == command ||
                    ZoneLookup(d.SecondaryZoneList, x, y, 2) == command) {
                    ++n;
                    sx += x;
                    sy += y;
                }
        ASSERT_GT(n, 0) << command;
        press(sx / n, sy / n, pauseMs);
    };
    arrow(3, 1300);  // forward
    arrow(1, 1300);  // left
    for (int i = 0; i < 3; ++i) arrow(3, 1300);
    arrow(2, 1300);         // right: the mirror of HALDOR
    press(112, 90, 1000);   // the mirror
    press(117, 131, 1000);  // RESURRECT
    ASSERT_EQ(d.ChampionCount, 1);
    const int deathSounds = Played(1200);

    // The party leaves its square and is sent down to the deep, facing the way out; the next
    // step of the game sets it down on the pad.
    MoveObject(kRNnul, d.PartyX, d.PartyY, -1, 0, nullptr, nullptr);
    d.PendingPartyLevel = kDeepLevel;
    d.PartyX = kPadX;
    d.PartyY = kPadY;
    SetPartyFacing(kWest);
    ASSERT_TRUE(RunUntil([&] { return d.PartyLevel == kDeepLevel; }));
    EXPECT_EQ(d.PartyX, kPadX);
    EXPECT_EQ(d.PartyY, kPadY);
    EXPECT_EQ(d.PartyFacing, kWest);

    // The pad's message reaches the exit: the game is ending, and after the exit's wait the
    // end screens run with the death sound of an unwon game.
    ASSERT_TRUE(RunUntil([&] { return d.GameEnding == 1; }));
    ASSERT_TRUE(RunUntil([&] { return Running(kEndGameRoutine); }));
    EXPECT_FALSE(ProgramStopping());
    const uint32_t stopped = d.Time;
    ASSERT_TRUE(RunUntil([&] { return DisplayMode == kDisplayModeDeadScreen; }));
    EXPECT_EQ(Played(1200), deathSounds + 1);
    EXPECT_EQ(d.GameWon, 0);  // the way out ends the game; only the closing sequence wins it

    // Then the end picture, which stays until a key; the clock has stopped.
    ASSERT_TRUE(RunUntil([&] { return EndGameStep == kEndGamePictureWait; }));
    RunUntil([&] { return false; }, 400);
    EXPECT_FALSE(ProgramStopping());
    EXPECT_EQ(EndGameStep, kEndGamePictureWait);
    EXPECT_TRUE(Running(kEndGameRoutine));
    EXPECT_EQ(d.Time, stopped);
    EXPECT_EQ(d.PartyDead, 0);
}

}  // namespace
