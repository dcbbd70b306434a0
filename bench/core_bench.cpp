// The run-time core's overhead: one window-timer message (ten VBL steps, each followed by a
// drain) with a routine waiting on top, and a bare call/return through the engine.
#include <benchmark/benchmark.h>

#include "game/game_state.h"
#include "host/dispatcher.h"
#include "platform/platform.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

namespace {

void Waiter(const FrameWord*) {}

void Returner(const FrameWord*) {
    ReturnFromRoutine();
}

void StartCore() {
    PlatformStart(PlatformBackend::Headless);
    HeadlessReset();
    HeadlessSetClock(0);
    ResetRoutineEngine();
    ResetRoutineBindings();
    ResetVBLClock();
    ResetDispatcher();
    ClearGameState();
}

void BM_TimerMessageWithWaitingRoutine(benchmark::State& state) {
    StartCore();
    BindRoutine(kRunMainMenuRoutine, Waiter);
    StartRoutine(kRunMainMenuRoutine);
    HandleUIMessage(UIMessage{0, 0, 0});
    const UIMessage timer{UIM_TIMER, 0, 0};
    for (auto _ : state) {
        HeadlessAdvanceClock(50);  // two or three VBLs a message, as at the steady state
        benchmark::DoNotOptimize(HandleUIMessage(timer));
    }
    state.counters["VBLs"] = benchmark::Counter(VBLCount);
    ResetRoutineBindings();
}
BENCHMARK(BM_TimerMessageWithWaitingRoutine);

void BM_TimerMessageEmptyDrain(benchmark::State& state) {
    StartCore();
    const UIMessage timer{UIM_TIMER, 0, 0};
    for (auto _ : state) {
        HeadlessAdvanceClock(50);
        benchmark::DoNotOptimize(HandleUIMessage(timer));
    }
}
BENCHMARK(BM_TimerMessageEmptyDrain);

void BM_CallAndReturn(benchmark::State& state) {
    StartCore();
    BindRoutine(kPlayGameRoutine, Returner);
    const UIMessage drain{0, 0, 0};
    for (auto _ : state) {
        CallRoutine2(kPlayGameRoutine, 1, 2);
        benchmark::DoNotOptimize(HandleUIMessage(drain));
    }
    ResetRoutineBindings();
}
BENCHMARK(BM_CallAndReturn);

}  // namespace
