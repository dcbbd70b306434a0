// How a run ends: the main menu's choices, stop signals, a missing display, stderr, and the
// one-instance lock after a start that was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

class ProgramExit : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeTestFolder("qvf-exit"); }
    void TearDown() override { fs::remove_all(folder); }

    void WriteScript(const std::string& text) { std::ofstream(folder / "script.txt") << text; }
    std::vector<std::string> SampleData() const {
        return {std::string("DIRECTORY=") + QVF_SAMPLE_DATA_DIR + "/"};
    }
    // Counts the lines of the text that hold `part`.
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    fs::path folder;
};

// The main menu's buttons at display scale 1, as window points.
constexpr const char* kQuitButton = "53 110";
constexpr const char* kDungeonButton = "160 110";

std::string Tap(int ms, const char* point) {
    return std::to_string(ms) + " ldown " + point + "\n" + std::to_string(ms + 100) + " lup " +
           point + "\n";
}

}  // namespace

TEST_F(ProgramExit, QuitOnTheMainMenuEndsWithZero) {
    WriteScript(Tap(12000, kQuitButton));
    auto environment = HeadlessSettings("600000");
    environment["QVF_INPUT"] = "script.txt";
    ProgramRunResult r = RunProgram(folder, environment, SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find("game-dialog choice=1\n"), std::string::npos) << r.events;
    EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << r.events;
    EXPECT_NE(r.events.find("exit status=0\n"), std::string::npos) << r.events;
}

TEST_F(ProgramExit, AStopSignalEndsTheRunCleanlyWithZero) {
    // SIGINT while the main menu's box waits for a choice; SIGTERM while a recorded game runs:
    // the record log is closed with every line written.
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    fs::create_directories(folder / "data" / "logs");
    WriteScript(Tap(12000, kDungeonButton) + "18000 click 170 50\n" + "20000 click 196 218\n");
    const fs::path log = folder / "data" / "logs" / "Record000.log";
    struct Case {
        int signal;
        bool record;  // waits for the record log's line of the rules; else for the menu
    };
    const Case cases[] = {{SIGINT, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        auto environment = HeadlessSettings("86400000");  // a day of clock: the signal ends it
        environment["QVF_INPUT"] = "script.txt";
        std::vector<std::string> arguments = {"DIRECTORY=" + (folder / "data").string() + "/"};
        if (c.record) arguments.push_back("RECORD");
        StartedProgram run = StartProgram(folder, environment, arguments);
        bool ready = false;
        for (int i = 0; i < 2000 && !ready; ++i) {
            ready = c.record
                        ? ReadWholeFile(log).find("#NoKXRules\n") != std::string::npos
                        : ReadWholeFile(run.events).find("game-dialog text=") != std::string::npos;
            if (!ready) ::usleep(10000);
        }
        ::kill(run.pid, c.signal);
        ProgramRunResult r = WaitForProgram(run);
        EXPECT_EQ(r.status, 0) << c.signal << "\n" << r.events << r.errors;
        EXPECT_NE(r.events.find(" signal " + std::to_string(c.signal) + "\n"), std::string::npos)
            << r.events;
        EXPECT_NE(r.events.find("exit status=0\n"), std::string::npos) << r.events;
        if (!c.record) continue;
        ASSERT_TRUE(ready) << r.events;
        std::string text = ReadWholeFile(log);
        EXPECT_EQ(text.rfind("#QVFwin", 0), 0u) << text;
        EXPECT_NE(text.find("#NoKXRules\n"), std::string::npos) << text;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST_F(ProgramExit, BoxesAndFatalStopsArePrintedOnStderr) {
    // No data files: the graphics file's box, the help box and the fatal stop, each once.
    ProgramRunResult r = RunProgram(folder, HeadlessSettings());
    EXPECT_EQ(r.status, 3) << r.events << r.errors;
    EXPECT_EQ(Count(r.errors, "Qarvenfall: Cannot find 'graphics.dat'\n"), 1u) << r.errors;
    EXPECT_EQ(Count(r.errors, "Qarvenfall: Help: QVFWin looks in three places for files: "), 1u)
        << r.errors;
    EXPECT_EQ(Count(r.errors, "System Error  2989 SystemError"), 1u) << r.errors;

    // A graphics file cut short: the stop names the file and what is wrong with it.
    fs::create_directories(folder / "data");
    std::string graphics = ReadWholeFile(fs::path(QVF_SAMPLE_DATA_DIR) / "graphics.dat");
    std::ofstream(folder / "data" / "graphics.dat", std::ios::binary)
        << graphics.substr(0, graphics.size() / 2);
    r = RunProgram(folder, HeadlessSettings(), {"DIRECTORY=data"});
    EXPECT_EQ(r.status, 3) << r.events << r.errors;
    EXPECT_NE(r.errors.find("System Error  42 SystemError: data/graphics.dat: its index promises "),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.events.find("fatal-detail text=\"data/graphics.dat: its index promises "),
              std::string::npos)
        << r.events;
}

#ifdef QVF_HAVE_SDL
// The windowed starts need the SDL2 backend.
TEST_F(ProgramExit, WithoutADisplayTheWindowedStartSaysWhyAndEndsWithOne) {
    // No display of any kind, and no driver asked for: SDL could only offer an invisible one.
    std::map<std::string, std::string> environment = {{"DISPLAY", ""},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"SDL_VIDEODRIVER", ""},
                                                      {"XDG_RUNTIME_DIR", folder.string()},
                                                      {"QVF_EXIT_MS", "5000"}};
    ProgramRunResult r = RunProgram(folder, environment, SampleData());
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_LT(r.seconds, 1.0);
    EXPECT_NE(r.errors.find("Qarvenfall: no display"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("QVF_PLATFORM=headless"), std::string::npos) << r.errors;
    // Nothing was left behind that a later start would obey.
    EXPECT_FALSE(fs::exists(folder / "QVFWINCE2002.sock"));
}

TEST_F(ProgramExit, AStartAfterAKilledOneOpensItsOwnWindow) {
    std::map<std::string, std::string> environment = {{"SDL_VIDEODRIVER", "dummy"},
                                                      {"SDL_AUDIODRIVER", "dummy"},
                                                      {"XDG_RUNTIME_DIR", folder.string()},
                                                      {"QVF_EVENTS", (folder / "first.txt")}};
    // A data folder with a config.txt of its own: no warning box waits for an answer.
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    std::ofstream(folder / "data" / "config.txt") << "; no mappings\n";
    const std::vector<std::string> data = {"DIRECTORY=" + (folder / "data").string() + "/"};
    StartedProgram first = StartProgram(folder, environment, data);
    const bool shown = WaitForEvent(first, "game-dialog text=");
    ::kill(first.pid, SIGKILL);
    ProgramRunResult killed = WaitForProgram(first);
    ASSERT_TRUE(shown) << killed.events << killed.errors;
    EXPECT_EQ(killed.status, -1);
    // The lock file and the raise socket stay behind; the new start takes them over.
    EXPECT_TRUE(fs::exists(folder / "QVFWINCE2002.lock"));
    environment["QVF_EVENTS"] = (folder / "second.txt").string();
    environment["QVF_EXIT_MS"] = "1500";
    ProgramRunResult second = RunProgram(folder, environment, data);
    EXPECT_EQ(second.status, 0) << second.errors;
    // A start that found the lock in force would end at once, without a line of events.
    EXPECT_NE(second.events.find(" exit-time\n"), std::string::npos) << second.events;
    EXPECT_EQ(second.events.find(" raise"), std::string::npos) << second.events;
}

TEST_F(ProgramExit, ASignalledWindowedRunEndsWithZeroAndReleasesTheLock) {
    std::map<std::string, std::string> environment = {{"SDL_VIDEODRIVER", "dummy"},
                                                      {"SDL_AUDIODRIVER", "dummy"},
                                                      {"XDG_RUNTIME_DIR", folder.string()}};
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    StartedProgram run =
        StartProgram(folder, environment, {"DIRECTORY=" + (folder / "data").string() + "/"});
    const bool shown = WaitForEvent(run, "game-dialog text=");
    EXPECT_TRUE(fs::exists(folder / "QVFWINCE2002.sock"));
    ::kill(run.pid, SIGTERM);
    ProgramRunResult r = WaitForProgram(run);
    ASSERT_TRUE(shown) << r.events << r.errors;
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_NE(r.events.find(" signal 15\n"), std::string::npos) << r.events;
    // The lock names no holder any more, and the raise socket is gone.
    EXPECT_EQ(ReadWholeFile(folder / "QVFWINCE2002.lock"), "");
    EXPECT_FALSE(fs::exists(folder / "QVFWINCE2002.sock"));
}
#endif
