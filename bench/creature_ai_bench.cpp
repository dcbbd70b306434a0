// The creature handler: steps per second of 200 active groups wandering, hunting and fighting on
// the party's level (a 32 x 32 level with a few walls, the party in its middle).
#include <benchmark/benchmark.h>

#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr int kGroups = 200;
constexpr int kSide = 32;

void SetUpCreatureLevel() {
    BuildTestDungeon({{kSide, kSide, 0, 0, 0}}, 400);
    std::memset(DatabaseGameTables.monsterDescriptors, 0,
                sizeof DatabaseGameTables.monsterDescriptors);
    for (int t = 0; t < 14; ++t) {
        uint8_t* desc = DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * t;
        desc[2] = static_cast<uint8_t>(t % 3);        // sizes 0, 1, 2
        desc[6] = static_cast<uint8_t>(6 + t);        // time per move
        desc[7] = 4;                                  // attack duration
        desc[9] = 20;                                 // health
        desc[10] = 30;                                // attack
        desc[12] = 30;                                // dexterity
        desc[14] = 4;                                 // sight 4
        desc[15] = static_cast<uint8_t>(3 | 1 << 4);  // smell 3, range 1
        desc[16] = 0x80;                              // bravery 8
        desc[20] = 0x21;
        desc[21] = 0x03;
    }
    // Walls on every fifth column, with gaps.
    for (int x = 5; x < kSide; x += 5)
        for (int y = 0; y < kSide; ++y)
            if (y % 7 != 3) SetTestSquare(0, x, y, SquareWall << 5);
    d.StartMode = 1;
    AllocateActiveGroups();
    d.Time = 1000;
    d.PartyLevel = 0;
    d.PartyX = 16;
    d.PartyY = 16;
    d.ChampionCount = 0;
    d.CreatureFreezeCountdown = 0;
    d.RandomNumber = 99;
    SetCurrentLevel(0);
    uint32_t lcg = 7;
    int placed = 0;
    while (placed < kGroups) {
        lcg = lcg * 1103515245u + 12345u;
        const int x = static_cast<int>((lcg >> 8) % kSide);
        const int y = static_cast<int>((lcg >> 16) % kSide);
        if ((GetCellFlags(x, y) >> 5) != SquareFloor || GetMonsterAt(x, y) != RNeof) continue;
        if (x == d.PartyX && y == d.PartyY) continue;
        const int type = static_cast<int>((lcg >> 24) % 14);
        const int last = type % 3 == 2 ? 0 : 1;  // a whole-square creature stands alone
        // The group enters the party's level with its group timer already queued.
        if (CreateMonsterGroup(type, 2, last, static_cast<int>(lcg & 3), x, y, 0, 0) != RNnul)
            ++placed;
    }
}

void BM_CreatureStepsWith200ActiveGroups(benchmark::State& state) {
    SetUpCreatureLevel();
    int64_t steps = 0;
    for (auto _ : state) {
        uint8_t e[kTimerEntrySize];
        int32_t index = 0;
        if (d.timerCount == 0) break;
        GetNextTimer(e, &index);
        if (TimerTime(e) > d.Time) d.Time = TimerTime(e);
        if (e[4] >= kTimerMonsterFirst && e[4] <= kTimerMonsterLast) {
            SetCurrentLevel(e[3]);
            MonsterAI(e[6], e[7], e[4], e[8]);
            ++steps;
        }
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["groups"] = d.ActiveGroupCount;
    FreeAndClear(d.ActiveGroups);
    ResetTestDatabase();
}
BENCHMARK(BM_CreatureStepsWith200ActiveGroups);

}  // namespace
