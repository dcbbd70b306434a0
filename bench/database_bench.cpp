// The timer queue at 5000 entries and object placement on a 64-level dungeon.
#include <benchmark/benchmark.h>

#include <cstring>

#include "dungeon/database.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"

namespace {

// 64 levels of 32 x 32 floor squares, databases of 100 free records each.
void BuildLargeDungeon() {
    FreeDungeonDatabase();
    uint8_t header[kDungeonHeaderSize] = {};
    SetDungeonHeader(header);
    SetLevelCount(kMaxLevels);
    for (int l = 0; l < kMaxLevels; ++l) {
        uint8_t* ld = LevelDescriptorOf(l);
        // Level l's squares start at byte l * 1024, because each level takes 32 * 32 one-byte
        // squares. The last level starts at 63 * 1024 = 64512, which still fits the 16-bit field.
        WriteLE16(ld, static_cast<uint16_t>(l * 1024));
        // Bits 0 to 5 hold the level number, and the two five-bit fields above hold 31, a side of
        // 32 less one. Level 1 gives 1 | 0x07C0 | 0xF800 = 0xFFC1.
        WriteLE16(ld + 8, static_cast<uint16_t>((l & 63) | (31 << 6) | (31 << 11)));
    }
    uint8_t* bytes = AllocateMapBytes(kMaxLevels * 1024);
    std::memset(bytes, SquareFloor << 5, kMaxLevels * 1024);
    BuildLevelTables(nullptr);
    AllocateColumnIndex();
    AllocateSquareObjectList(kSquareObjectListGrowth);
    ResetIndirectIndex();
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        if (!TypeHasLinkWord(t)) continue;
        AllocateDatabase(t, 100);
        SetRecordCount(t, 100);
    }
}

void BM_AddAndTakeTimerAt5000(benchmark::State& state) {
    FreeDungeonDatabase();
    d.timerCount = 0;
    d.timerCapacity = 100;
    d.firstFreeTimer = 0;
    squareMessageMerge = 0;
    AllocateTimerQueue(true);
    d.Time = 0;
    uint32_t lcg = 1;
    // The generator is captured by reference, so the timed loop carries on the sequence the fill
    // began. Due times fall 1 to 500 after d.Time and types run from 20 to 59; the first entry is
    // due at 155 with type 45.
    auto entry = [&lcg](uint8_t* e) {
        lcg = lcg * 1103515245u + 12345u;
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, d.Time + 1 + ((lcg >> 8) % 500), 0);
        e[4] = static_cast<uint8_t>(20 + (lcg >> 24) % 40);
    };
    uint8_t e[kTimerEntrySize];
    for (int i = 0; i < 5000; ++i) {
        entry(e);
        AddTimer(e);
    }
    for (auto _ : state) {
        entry(e);
        AddTimer(e);
        uint8_t out[kTimerEntrySize];
        int32_t index = 0;
        GetNextTimer(out, &index);
        // The clock follows the entry just taken, so new entries keep landing among the waiting
        // ones. With d.Time left at 0 they would all fall in 1 to 500, ever nearer the front of
        // the queue.
        d.Time = TimerTime(out);
        benchmark::DoNotOptimize(index);
    }
    FreeTimerQueue();
}
BENCHMARK(BM_AddAndTakeTimerAt5000);

void BM_AddAndRemoveObjectOn64Levels(benchmark::State& state) {
    BuildLargeDungeon();
    // 4000 objects spread over the levels, so that the list's tail and the column index are
    // long.
    uint32_t lcg = 7;
    for (int i = 0; i < 4000; ++i) {
        lcg = lcg * 1103515245u + 12345u;
        RN rn = RNnul;
        AllocateRecord(&rn, DBMisc, false);
        // AddObjectToCell takes no level, so the current level has to be chosen first. Level, x
        // and y come from separate bits of the generator: the first object goes to level 21,
        // square (12, 3).
        SetCurrentLevel(static_cast<int>((lcg >> 8) % 64));
        AddObjectToCell(rn, RNeof, static_cast<int>((lcg >> 16) % 32),
                        static_cast<int>((lcg >> 21) % 32));
    }
    RN rn = RNnul;
    AllocateRecord(&rn, DBWeapon, false);
    // The fill leaves a random level current, so level 0 is chosen again before the timed loop.
    SetCurrentLevel(0);
    for (auto _ : state) {
        // The first square of the first level: every later column shifts.
        AddObjectToCell(rn, RNeof, 0, 0);
        RemoveObjectFromCell(rn, 0, 0);
    }
    FreeDungeonDatabase();
}
BENCHMARK(BM_AddAndRemoveObjectOn64Levels);

}  // namespace
