// A recorded game played back by the program at top speed (quick play, no pacing): game ticks
// per second of wall-clock time, and how many times faster than the game runs in real time at
// its normal speed (15 VBLs of 17 ms per tick).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The same number tells the child when to stop and gives the ticks counted per run, so the two
// cannot drift apart.
constexpr int kReplayTicks = 1700;
// This is 0.255 seconds a tick, so one run of 1700 ticks stands for 433.5 seconds of play.
constexpr double kRealSecondsPerTick = 15 * 0.017;

fs::path PrepareFolder() {
    // The process id keeps runs going on at the same time out of each other's folder; the removal
    // below clears what an earlier process with the same id may have left.
    fs::path folder =
        fs::temp_directory_path() / ("qvf-bench-replay-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    // Opening the stream truncates any config.txt that came with the sample data. It has to follow
    // the copy, which would throw on finding the file already there.
    std::ofstream(folder / "data" / "config.txt") << "";
    fs::copy_file(fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden" / "walk.log",
                  folder / "data" / "walk.log");
    return folder;
}

bool PlayBack(const fs::path& folder) {
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QVF_PLATFORM", "headless", 1);
        ::setenv("QVF_CLOCK", "virtual", 1);
        ::setenv("QVF_EXIT_MS", "3000000", 1);
        ::setenv("QVF_EXIT_TIME", std::to_string(kReplayTicks).c_str(), 1);
        ::unsetenv("QVF_INPUT");
        ::unsetenv("QVF_EVENTS");
        ::unsetenv("QVF_STATE");
        // The arguments live in named strings because execv takes pointers to writable characters
        // that must stay valid until the call.
        std::string program = QVF_PROGRAM_PATH;
        std::string directory = "DIRECTORY=" + (folder / "data").string() + "/";
        std::string play = "PLAY=walk.log";
        std::string repeat = "REPEAT";
        std::string quick = "QUICK=2000000000";
        char* argv[] = {program.data(), directory.data(), play.data(),
                        repeat.data(),  quick.data(),     nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(122);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit code other than 0 gives false, including the 122 used when execv fails, and so does
    // death by a signal.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ReplayAtTopSpeed(benchmark::State& state) {
    const fs::path folder = PrepareFolder();
    for (auto _ : state) {
        if (!PlayBack(folder)) {
            state.SkipWithError("the playback run failed");
            break;
        }
    }
    const double ticks = static_cast<double>(state.iterations()) * kReplayTicks;
    state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    // Game seconds per wall-clock second: a run that takes 2 seconds makes 850 ticks a second, and
    // 850 * 0.255 is about 217 times real time.
    state.counters["times_real_time"] =
        benchmark::Counter(ticks * kRealSecondsPerTick, benchmark::Counter::kIsRate);
    fs::remove_all(folder);
}
// The work is done in a child process while this one waits, so this process's CPU time would say
// almost nothing; the rates need wall-clock time.
BENCHMARK(BM_ReplayAtTopSpeed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
