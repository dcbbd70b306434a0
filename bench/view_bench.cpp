// Frames of the first-person view per second: DrawViewport on a busy view of the sample
// graphics (walls on both sides at every distance, a door ahead, creature groups and piles of
// items on the squares in sight), the square parity alternating from frame to frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/view.h"
#include "runtime/bytes.h"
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
    SetCurrentLevel(0);
    d.CurrentLevelDescriptor = LevelDescriptorOf(0);
    d.PartyLevel = 0;
    d.ActiveGroupCapacity = 4;
    d.StartMode = 0;
    AllocateActiveGroups();
    // Four groups facing the party: skeletons (small, two of them), a hellhound (medium), a
    // golem (large) and a mummy, the last two behind the door, each in an active slot, with piles.
    const int types[4] = {12, 4, 9, 10}, counts[4] = {2, 1, 1, 1}, xs[4] = {3, 4, 6, 7};
    const uint8_t positions[4] = {0x09, 0x00, 0xFF, 0x00};
    for (int k = 0; k < 4; ++k) {
        const int x = xs[k];
        uint8_t* g = RecordOfRN(PlaceTestObject(DBMonsterGroup, 0, x, 4));
        g[4] = static_cast<uint8_t>(types[k]);
        g[5] = static_cast<uint8_t>(k);
        for (int m = 0; m < 4; ++m) WriteLE16(g + 6 + 2 * m, m < counts[k] ? 40 : 0xFFFF);
        g[14] = static_cast<uint8_t>((counts[k] - 1) << 5);
        g[15] = 3;
        uint8_t* slot = d.ActiveGroups + kActiveGroupSlotBytes * k;
        slot[2] = 0xFF;  // every member facing west, at the party
        slot[3] = positions[k];
        for (int i = 0; i < 4; ++i) PlaceTestObject(DBWeapon + i % 4, 0, x, 4);
    }
    d.CurrentFloorSet = d.CurrentWallSet = -1;
    LoadFloorAndCeiling(0);
    LoadWallSet(0);
    PrepareViewportBackground();
    // The graphics a frame draws are in memory before it, as a level's working set is.
    for (int g = 75; g <= 120; ++g) GetGraphic(g);
    for (int g = 315; g <= 532; ++g) GetGraphic(g);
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
