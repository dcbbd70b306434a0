/*
 * Checks the palette fade, the starting colours, palette requests and the one-time priming of the
 * view counter. For fades, a stub stands in for the one-VBL wait: it copies the 16 current colours
 * into a shared list and returns at once, so the list shows the palette as it was at each wait.
 * Set-up empties that list, then binds the stub after the render routines so that it replaces
 * their wait.
 */
#include "render/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"

namespace {

std::vector<std::vector<uint16_t>> seen;

void RecordingWait(const FrameWord*) {
    seen.emplace_back(CurrentAtariPalette, CurrentAtariPalette + 16);
    ReturnFromRoutine();
}

class PaletteTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        seen.clear();
        BindRenderRoutines();
        BindRoutine(kWaitOneVBLRoutine, RecordingWait);
    }
    void RunFade(const uint16_t* target) {
        CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(target));
        // The cap of 100 drains makes a fade that never returns fail the depth check instead of
        // hanging.
        for (int i = 0; i < 100 && RoutineStackDepth() > 0; ++i) DrainWorkItems();
        EXPECT_EQ(RoutineStackDepth(), 0);
    }
};

TEST_F(PaletteTest, InitialPalette) {
    const uint16_t expected[16] = {0x777, 0x700, 0x070, 0x007, 0x111, 0x222, 0x333, 0x444,
                                   0x555, 0x000, 0x001, 0x010, 0x100, 0x200, 0x020, 0x002};
    EXPECT_EQ(0, std::memcmp(CurrentAtariPalette, expected, sizeof expected));
}

TEST_F(PaletteTest, FadeToBlackArrivesInSevenStepsWithEightWaits) {
    uint16_t black[16] = {};
    for (uint16_t& c : CurrentAtariPalette) c = 0x777;
    RunFade(black);
    ASSERT_EQ(seen.size(), 8u);    // the first entry's wait and one after each of steps 1-7
    EXPECT_EQ(seen[7][0], 0x000);  // after step 7
    EXPECT_EQ(seen[6][0], 0x111);  // after step 6
    EXPECT_EQ(CurrentAtariPalette[0], 0x000);
    EXPECT_FALSE(PaletteFadeRunning());
}

TEST_F(PaletteTest, FadeMovesEachChannelOnItsOwn) {
    uint16_t target[16];
    // Channels move in different directions: from 0x777 red falls by 5, green by 7 and blue stays,
    // while from 0x007 red rises by 2.
    for (int i = 0; i < 16; ++i) target[i] = 0x207;
    std::memcpy(CurrentAtariPalette, kInitialAtariPalette, sizeof CurrentAtariPalette);
    RunFade(target);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(CurrentAtariPalette[i], 0x207) << i;
    // A target equal to the palette still takes all eight waits.
    seen.clear();
    RunFade(target);
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(PaletteTest, RequestPaletteTwoKeepsTheCurrentOne) {
    d.CurrentPalette = 5;
    // Request 2 is not stored as such; it resolves to CurrentPalette, here 5.
    RequestPalette(2);
    EXPECT_EQ(d.RequestedPalette, 5);
    RequestPalette(1);
    EXPECT_EQ(d.RequestedPalette, 1);
}

TEST_F(PaletteTest, PrimeViewCounterOncePerGame) {
    ResetPrimeViewCounter();
    ViewRequestWords[0] = 3;
    ViewRequestWords[1] = 0;
    ViewCounter = 0;
    PrimeViewCounter();
    EXPECT_EQ(ViewRequestWords[1], 1);
    EXPECT_EQ(ViewRequestWords[0], 2);
    EXPECT_EQ(ViewCounter, 15);
    ViewCounter = 3;
    // Without another reset this call does nothing, so the counter stays at 3 instead of returning
    // to 15.
    PrimeViewCounter();
    EXPECT_EQ(ViewCounter, 3);
}

}  // namespace
