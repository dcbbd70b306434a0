// Game ticks per second of the main step with the view drawing absent: the baseline for fast
// playback. Each iteration runs one tick (the VBL handler with one VBL per tick, then the work
// items that the tick's routines queue).
#include <benchmark/benchmark.h>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dispatcher.h"
#include "host/presentation.h"
#include "platform/platform.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

namespace {

void BM_DoGameStepTick(benchmark::State& state) {
    PlatformStart(PlatformBackend::Headless);
    ResetRoutineEngine();
    ResetRoutineBindings();
    ResetVBLClock();
    ClearGameState();
    ResetCommandDispatcher();
    ResetMainStep();
    InitializeGameGlobals();
    BindGameRoutines();
    FlushInputQueue();
    d.GameRunning = 1;
    d.WatchdogTime = 0x00FFFFFF;
    DisplayMode = 4;
    d.PartySleeping = 1;  // one tick per VBL
    d.VBLsPerTick = 0;
    StartRoutine(76);
    HandleUIMessage(UIMessage{0, 0, 0});
    const uint32_t start = d.Time;
    for (auto _ : state) {
        DoVerticalBlank();
        QueueWorkItem(WI_VBL);
        HandleUIMessage(UIMessage{0, 0, 0});
        if (d.Time >= 0x00FFFFF0u) d.Time = 1;  // stay below the watchdog
    }
    state.counters["ticks"] =
        benchmark::Counter(static_cast<double>(d.Time - start), benchmark::Counter::kIsRate);
    ResetRoutineEngine();
    ResetRoutineBindings();
}
BENCHMARK(BM_DoGameStepTick);

}  // namespace
