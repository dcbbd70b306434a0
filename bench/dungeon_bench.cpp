// Loading a large generated dungeon: 64 levels of 32 x 32 with 30,000 objects in the plain
// form, and the largest body the compressed form can hold. Reports bytes per second of file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dungeon/dungeon_file.h"
#include "dungeon/records.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tools/dungeon_writer.h"

namespace {

using namespace dungeon_writer;

// The initializer runs once, on the first call, so both benchmarks share the folder and the
// platform start. The result ends in a slash because callers append the file name directly.
std::string BenchFolder() {
    static std::string folder = [] {
        PlatformStart(PlatformBackend::Headless);
        std::filesystem::path path = std::filesystem::temp_directory_path() / "qvf-bench-dungeon";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

void LoadDungeonFile(benchmark::State& state, const DungeonPlan& plan, const char* name) {
    const std::string folder = BenchFolder();
    std::vector<uint8_t> bytes = BuildDungeonFile(plan);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // loop opens the file for reading.
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    SetDataFolder(folder.c_str());
    SetProgramFolder(folder.c_str());
    for (auto _ : state) {
        ResetRoutineEngine();
        d.GameFileSlot = OpenGameFile(name, "rb");
        // These fields are set again in each pass so that every load starts from the same new-game
        // state, whatever the previous load left in them.
        d.StartMode = 1;
        d.RestartChosen = 0;
        d.HandObject = 0xFFFF;
        d.LeaderIndex = -1;
        for (uint8_t& n : NewGameExtraRecords) n = 0;
        if (!ReadDungeon()) {
            state.SkipWithError("the dungeon did not load");
            break;
        }
        // Freeing the loaded game is kept out of the measured time, but it must happen in each
        // pass so that the next load does not start on top of the last one.
        state.PauseTiming();
        FreeGameData();
        state.ResumeTiming();
    }
    // The size counted is that of the file on disk. For the compressed dungeon this is the packed
    // size, so its rate is not one of expanded bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

void BM_LoadLargePlainDungeon(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static plan is generated only once.
    static const DungeonPlan plan = GenerateLargeDungeon(64, 32, 30000);
    LoadDungeonFile(state, plan, "LARGE.DAT");
}
BENCHMARK(BM_LoadLargePlainDungeon)->Unit(benchmark::kMillisecond);

void BM_LoadCompressedDungeon(benchmark::State& state) {
    static const DungeonPlan plan = [] {
        // The map squares alone set the level count: 64 levels would need 64 * 1024 = 65536 bytes,
        // one over the limit, while 12 need 12288 and leave room for the objects.
        DungeonPlan s = GenerateLargeDungeon(12, 32, 3000);  // at most 65535 expanded bytes
        s.compressed = true;
        // The dictionary is drawn from this plan's own body, so the levels and objects must be
        // final before this line.
        s.dictionary = FrequentByteDictionary(BuildDungeonBody(s));
        return s;
    }();
    LoadDungeonFile(state, plan, "PACKED.DAT");
}
BENCHMARK(BM_LoadCompressedDungeon)->Unit(benchmark::kMillisecond);

}  // namespace
