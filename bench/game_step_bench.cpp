// Game ticks per second of the main step on the sample dungeon with the view drawing absent:
// the baseline for fast playback. The quick-play target makes every VBL a tick, as a fast
// playback does; each iteration runs one VBL (the handler, then the work items it queues).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dungeon/dungeon_file.h"
#include "game/commands.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dispatcher.h"
#include "host/presentation.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tools/sample_dungeon.h"

namespace {

// Reads the sample dungeon as a new game; false when it does not load.
bool LoadSampleDungeon() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "qvf-bench-game-step";
    std::filesystem::create_directories(folder);
    if (!WriteSampleDungeon(folder.string())) return false;
    const std::string prefix = folder.string() + "/";
    SetDataFolder(prefix.c_str());
    SetProgramFolder(prefix.c_str());
    d.GameFileSlot = OpenGameFile(kSampleDungeonFileName, "rb");
    if (d.GameFileSlot < 0) return false;
    d.StartMode = 1;
    d.HandObject = kRNnul;
    for (uint8_t& n : NewGameExtraRecords) n = 0;
    const bool loaded = ReadDungeon();
    CloseGameFile(d.GameFileSlot);
    return loaded;
}

void BM_DoGameStepTick(benchmark::State& state) {
    PlatformStart(PlatformBackend::Headless);
    ResetRoutineEngine();
    ResetRoutineBindings();
    ResetVBLClock();
    ClearGameState();
    ResetCommandDispatcher();
    ResetMainStep();
    InitializeGameGlobals();
    if (!LoadSampleDungeon()) {
        state.SkipWithError("the sample dungeon did not load");
        return;
    }
    EnterPartyLevel(d.PartyLevel);
    BindGameRoutines();
    SetPlayLists();
    FlushInputQueue();
    d.GameRunning = 1;
    d.WatchdogTime = 0x7FFFFFFF;
    DisplayMode = kDisplayModePlay;
    QuickPlayUntil = 0x20000000;  // every VBL makes a tick due
    StartRoutine(kDoGameStepRoutine);
    HandleUIMessage(UIMessage{0, 0, 0});
    const uint32_t start = d.Time;
    for (auto _ : state) {
        DoVerticalBlank();
        QueueWorkItem(WI_VBL);
        HandleUIMessage(UIMessage{0, 0, 0});
    }
    const uint32_t ticks = d.Time - start;
    if (ticks < state.iterations()) state.SkipWithError("a VBL went by without a tick");
    state.counters["ticks"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    QuickPlayUntil = 0;
    FreeGameData();
    ResetRoutineEngine();
    ResetRoutineBindings();
}
BENCHMARK(BM_DoGameStepTick);

}  // namespace
