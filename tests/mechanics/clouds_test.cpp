#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/support/database_fixture.h"

namespace {

class CloudsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::memset(DatabaseGameTables.monsterDescriptors, 0,
                    sizeof DatabaseGameTables.monsterDescriptors);
        d.Time = 500;
        d.PartyLevel = 0;
        d.PartyX = 9;
        d.PartyY = 7;
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    // Runs the cloud timers due until none is left; answers how many steps ran.
    int RunCloud() {
        int steps = 0;
        while (d.timerCount > 0 && steps < 100) {
            uint8_t e[kTimerEntrySize];
            int32_t index = 0;
            GetNextTimer(e, &index);
            EXPECT_EQ(e[4], TT_CLOUD);
            ProcessExplosionTimer(e);
            ++steps;
        }
        return steps;
    }
    RN OnlyCloudAt(int x, int y) {
        for (RN o = GetFirstObject(x, y); o != RNeof; o = GetNextObject(o))
            if (GetRecordType(o) == DBCloud) return o;
        return RNeof;
    }
};

TEST_F(CloudsTest, PoisonAndDeathCloudsFadeStepByStep) {
    CreateExplosion(0xFF80 + kCloudPoison, 20, 2, 2, 255, nullptr);
    ASSERT_NE(OnlyCloudAt(2, 2), RNeof);
    EXPECT_EQ(RunCloud(), 6);  // 20, 17, 14, 11, 8, then 5 ends it
    EXPECT_EQ(OnlyCloudAt(2, 2), RNeof);
    CreateExplosion(kDeathCloudRN, 110, 3, 3, 1, nullptr);
    ASSERT_NE(OnlyCloudAt(3, 3), RNeof);
    EXPECT_EQ(GetObjectPosition(OnlyCloudAt(3, 3)), 1);
    EXPECT_EQ(RunCloud(), 3);  // 110, 70, then 30 ends it
    EXPECT_EQ(OnlyCloudAt(3, 3), RNeof);
}

TEST_F(CloudsTest, LightningHurtsAGroupOnItsSquareByHalfTheFireballAmount) {
    // Strength 100: u = 51, the blast 51-101 halved to 25-50, spread over the members by
    // the group damage (+- damage / 8 + 1), no resistance.
    RN rn = PlaceTestObject(DBMonsterGroup, 0, 6, 6);
    uint8_t* g = GetGroupRecord(rn);
    g[5] = 255;
    g[14] = 0;
    for (int m = 1; m < 4; ++m) SetRecordWord(g, 3 + m, 0xFFFF);
    int low = 1000, high = 0;
    for (int round = 0; round < 200; ++round) {
        SetRecordWord(g, 3, 1000);
        CreateExplosion(0xFF80 + kCloudLightning, 100, 6, 6, 255, nullptr);
        const int lost = 1000 - RecordWord(g, 3);
        low = lost < low ? lost : low;
        high = lost > high ? lost : high;
        RunCloud();
    }
    EXPECT_GE(low, 25 - 3 - 1);
    EXPECT_LE(high, 50 + 6);
    EXPECT_LT(low, 30);
    EXPECT_GT(high, 48);
    // Resistance 15 to explosions: immune.
    DatabaseGameTables.monsterDescriptors[18] = 0xF0;
    SetRecordWord(g, 3, 1000);
    CreateExplosion(0xFF80 + kCloudLightning, 100, 6, 6, 255, nullptr);
    EXPECT_EQ(RecordWord(g, 3), 1000);
}

TEST_F(CloudsTest, ACloudTimerNamingNoCloudDoesNothing) {
    RN item = PlaceTestObject(DBMisc, 0, 4, 4);
    uint8_t e[kTimerEntrySize];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 500, 0);
    e[4] = TT_CLOUD;
    e[6] = 4;
    e[7] = 4;
    WriteRN(e + 8, item);
    ProcessExplosionTimer(e);
    EXPECT_EQ(GetFirstObject(4, 4), item);
    WriteRN(e + 8, 0x7000);
    ProcessExplosionTimer(e);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(CloudsTest, AFluxcageLastsAHundredTicks) {
    RN cage = PlaceTimedCloud(5, 5);
    ASSERT_NE(cage, RNnul);
    EXPECT_EQ(RecordWord(GetCloudRecord(cage), 1) & 0x7F, kCloudFluxcage);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(e[4], TT_REMOVE_OBJECT);
    EXPECT_EQ(TimerTime(e), 600u);
    EXPECT_EQ(ReadRN(e + 8), cage);
    // Its end takes it off the square and frees both the record and its index entry.
    d.Time = 600;
    ProcessDueTimers();
    EXPECT_EQ(GetFirstObject(5, 5), RNeof);
    EXPECT_EQ(GetRecordType(cage), 16);
}

TEST_F(CloudsTest, DirectionToSquarePicksTheMainDirectionAndASecondChoice) {
    EXPECT_EQ(DirectionToSquare(5, 5, 5, 1), 0);
    EXPECT_TRUE(SecondChoiceDirection == 1 || SecondChoiceDirection == 3);
    EXPECT_EQ(DirectionToSquare(5, 5, 8, 5), 1);
    EXPECT_TRUE(SecondChoiceDirection == 0 || SecondChoiceDirection == 2);
    EXPECT_EQ(DirectionToSquare(5, 5, 1, 5), 3);
    // Far off the axis only one cone holds the square.
    EXPECT_EQ(DirectionToSquare(5, 5, 6, 1), 0);
    // On a diagonal both neighbouring cones hold it: either may be answered, the other second.
    const int32_t dir = DirectionToSquare(5, 5, 6, 4);
    EXPECT_TRUE(dir == 0 || dir == 1);
    EXPECT_EQ(SecondChoiceDirection, dir == 0 ? 1 : 0);
}

// The second choice is (bit 1 of the Random24 draw) added to the first of its two values:
// 1 or 3 beside a column, 0 or 2 beside a row, e + 1 or e + 3 beside a lone cone.
TEST_F(CloudsTest, TheSecondChoiceAddsBitOneOfTheDraw) {
    const struct {
        int32_t bx, by, main, first;
    } cases[] = {{5, 1, 0, 1}, {8, 5, 1, 0}, {6, 1, 0, 1}};
    uint32_t bitsSeen = 0;  // the seeds give both values of the bit
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u, 12345u, 99999u, 424242u}) {
            d.RandomNumber = seed;
            const uint32_t bit = Random24() & 2;
            bitsSeen |= 1u << bit;
            d.RandomNumber = seed;
            EXPECT_EQ(DirectionToSquare(5, 5, c.bx, c.by), c.main);
            EXPECT_EQ(SecondChoiceDirection, static_cast<int32_t>((c.first + bit) & 3))
                << c.bx << "," << c.by << " seed " << seed;
        }
    }
    EXPECT_EQ(bitsSeen, 5u);
}

}  // namespace
