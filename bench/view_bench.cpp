// Frames of the first-person view per second: DrawViewport on a busy view of the sample
// graphics (walls on both sides at every distance, a door ahead, creature groups and piles of
// items on the squares in sight), the square parity alternating from frame to frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/view.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "tests/support/database_fixture.h"
#include "tests/support/program_state.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kDoor = SquareDoor << 5;

void BM_DrawViewportBusyView(benchmark::State& state) {
    ResetProgramState();
    fs::path folder = fs::temp_directory_path() / ("qvf-bench-view-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    WriteBytesToFile((folder / "graphics.dat").string(),
                     BuildGraphicsFile(MakeSampleGraphicsItems(), false));
    std::string data = folder.string() + "/";
    for (char& c : data)
        if (c == '/') c = '\\';
    SetDataFolder(data.c_str());
    SetUpGameMemory();
    LoadGraphicsIndex();
    LoadGameTables();
    CheckGameMemoryReserve();
    // Level 0 (10 x 8): a corridor along row 4 from x 1 eastwards, walls on both sides, a
    // closed door at x 5; groups and piles on the corridor's squares.
    BuildTestDungeon(DefaultFixtureLevels(), 60);
    for (int x = 0; x < 10; ++x) {
        SetTestSquare(0, x, 3, kWall | 15);
        SetTestSquare(0, x, 5, kWall | 15);
    }
    SetTestSquare(0, 5, 4, kDoor | 8 | 4);
    PlaceTestObject(DBDoor, 0, 5, 4);
    for (int x = 2; x <= 4; ++x) {
        PlaceTestObject(DBMonsterGroup, 0, x, 4);
        for (int i = 0; i < 4; ++i) PlaceTestObject(DBWeapon + i % 4, 0, x, 4);
    }
    PlaceTestObject(DBMonsterGroup, 0, 1, 4);
    SetCurrentLevel(0);
    d.CurrentLevelDescriptor = LevelDescriptorOf(0);
    d.PartyLevel = 0;
    d.CurrentFloorSet = d.CurrentWallSet = -1;
    LoadFloorAndCeiling(0);
    LoadWallSet(0);
    PrepareViewportBackground();
    // The graphics a frame draws are in memory before it, as a level's working set is.
    for (int g = 75; g <= 120; ++g) GetGraphic(g);
    for (int g = 315; g < 445; ++g) GetGraphic(g);
    if (ProgramStopping()) {
        state.SkipWithError("the sample graphics could not be set up");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        DrawViewport(1, 1 + (frame & 1), 4);
        ++frame;
    }
    if (ProgramStopping()) state.SkipWithError("a frame stopped the program");
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ResetTestDatabase();
    FreeAllGraphics();
    FreeGameMemory();
    SetDataFolder(nullptr);
    fs::remove_all(folder);
}
BENCHMARK(BM_DrawViewportBusyView);

}  // namespace
