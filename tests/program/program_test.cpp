// Unattended runs of the program binary: backend and clock from the environment, scripted
// input, the events file, frames and the exit status.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

using RunResult = ProgramRunResult;

class ProgramRun : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeTestFolder("qvf-program"); }
    void TearDown() override { fs::remove_all(folder); }

    void WriteScript(const std::string& text) { std::ofstream(folder / "script.txt") << text; }

    RunResult Run(std::map<std::string, std::string> environment,
                  std::vector<std::string> arguments = {}) {
        return RunProgram(folder, std::move(environment), std::move(arguments));
    }
    static std::string ReadAll(const fs::path& path) { return ReadWholeFile(path); }
    static std::map<std::string, std::string> Headless(const char* exitMs = "60000") {
        return HeadlessSettings(exitMs);
    }

    fs::path folder;
};

// The sample data folder, so that the program finds its files and stays at its main menu.
std::vector<std::string> SampleData() {
    return {std::string("DIRECTORY=") + QVF_SAMPLE_DATA_DIR + "/"};
}

bool MainMenuMissing(const RunResult& r) {
    return r.events.find("note main-menu routine not built") != std::string::npos;
}

}  // namespace

TEST_F(ProgramRun, WithoutDataFilesTheGraphicsErrorEndsTheRunWithStatusThree) {
    // The program's folder holds no graphics file and no DIRECTORY is given.
    RunResult r = Run(Headless());
    ASSERT_NE(r.status, -1) << "the program did not exit normally\n" << r.errors;
    if (MainMenuMissing(r)) {
        EXPECT_EQ(r.status, 0) << r.events;
        EXPECT_NE(r.events.find("exit-time"), std::string::npos) << r.events;
        GTEST_SKIP() << "the main menu is not built yet: the run only shows the window";
    }
    // The missing graphics file is reported (by the graphics file's own box, or by the fatal
    // stop's default text for code 41), then the folder-search help, then the fatal stop.
    size_t missing = r.events.find("text=\"Cannot find 'graphics.dat'\"");
    if (missing == std::string::npos) missing = r.events.find("Cannot open GRAPHICS.DAT");
    ASSERT_NE(missing, std::string::npos) << r.events;
    size_t help = r.events.find("box caption=\"Help\" text=\"QVFWin looks in three places");
    ASSERT_NE(help, std::string::npos) << r.events;
    EXPECT_GT(help, missing);
    size_t stop = r.events.find("SystemError code=");
    ASSERT_NE(stop, std::string::npos) << r.events;
    EXPECT_GT(stop, help);
    EXPECT_NE(r.events.find("box caption=\"Error\" text=\"System Error  "), std::string::npos)
        << r.events;
    EXPECT_NE(r.events.find("exit status=3"), std::string::npos) << r.events;
    EXPECT_EQ(r.status, 3) << r.events;
}

TEST_F(ProgramRun, QuitThroughTheMenuOrCtrlQEndsWithStatusZero) {
    const std::pair<const char*, const char*> scripts[] = {
        {"exit item", "# the File popup's Exit\n1000 menu 40014\n"},
        {"ctrl+q", "1000 key 0x51 0x10 ctrl\n"},
        {"close", "1000 close\n"},
    };
    for (const auto& [name, script] : scripts) {
        WriteScript(script);
        auto environment = Headless("600000");
        environment["QVF_INPUT"] = "script.txt";
        RunResult r = Run(environment, SampleData());
        EXPECT_EQ(r.status, 0) << name << "\n" << r.events << r.errors;
        EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << name << "\n" << r.events;
        EXPECT_NE(r.events.find("1000 exit status=0"), std::string::npos) << name << "\n"
                                                                          << r.events;
    }
}

TEST_F(ProgramRun, TenMinutesOfVirtualClockRunInSeconds) {
    RunResult r = Run(Headless("600000"), SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find("600000 exit-time"), std::string::npos) << r.events;
    EXPECT_LT(r.seconds, 30.0);
    std::printf("ten minutes of virtual clock took %.3f s\n", r.seconds);
}

TEST_F(ProgramRun, TheRealClockRunsInRealTime) {
    RunResult r = Run({{"QVF_PLATFORM", "headless"}, {"QVF_EXIT_MS", "400"}}, SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find("exit-time"), std::string::npos) << r.events;
    EXPECT_GE(r.seconds, 0.35);
    EXPECT_LT(r.seconds, 10.0);
}

TEST_F(ProgramRun, SnapshotsAndTheLastFrameAreWrittenAsPng) {
    WriteScript("500 snapshot first\n1000 quit\n");
    auto environment = Headless();
    environment["QVF_INPUT"] = "script.txt";
    environment["QVF_FRAMES"] = (folder / "frames").string();
    RunResult r = Run(environment, SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    for (const char* name : {"first.png", "last.png"}) {
        fs::path path = folder / "frames" / name;
        ASSERT_TRUE(fs::exists(path)) << name << "\n" << r.events;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << name;
        EXPECT_EQ(image.width, 240u);
        EXPECT_EQ(image.height, 294u);
        png_image_free(&image);
    }
    EXPECT_NE(r.events.find("500 snapshot"), std::string::npos) << r.events;
}

TEST_F(ProgramRun, BadSettingsAreRefusedWithStatusTwo) {
    WriteScript("0 menu 40014\n10 ldown 5\n");
    struct Case {
        std::map<std::string, std::string> environment;
        const char* message;
    };
    const Case cases[] = {
        {{{"QVF_PLATFORM", "x11"}}, "QVF_PLATFORM"},
        {{{"QVF_PLATFORM", "headless"}, {"QVF_EXIT_MS", "soon"}}, "QVF_EXIT_MS"},
        {{{"QVF_PLATFORM", "headless"}, {"QVF_INPUT", "script.txt"}}, "line 2"},
        {{{"QVF_PLATFORM", "headless"}, {"QVF_INPUT", "missing.txt"}}, "cannot read"},
        {{{"QVF_PLATFORM", "headless"}, {"QVF_EVENTS", "/nonexistent/folder/events.txt"}},
         "events file"},
    };
    for (const Case& c : cases) {
        RunResult r = Run(c.environment);
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
}

TEST_F(ProgramRun, UnansweredBoxesTakeTheirDefaultAndAreLogged) {
    // No config.txt beside the program: its warning box is answered OK by default.
    RunResult r = Run(Headless("1000"), SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find("box caption=\"Warning\" text=\"Cannot find config.txt\" answer=OK "
                            "default"),
              std::string::npos)
        << r.events;
}

#ifdef QVF_HAVE_SDL
TEST_F(ProgramRun, SecondWindowedStartBringsTheFirstForwardAndEnds) {
    // Both starts share one runtime folder; SDL's dummy driver stands in for a display.
    std::map<std::string, std::string> environment = {
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"XDG_RUNTIME_DIR", folder.string()},
        {"QVF_EXIT_MS", "3000"},
        {"QVF_EVENTS", (folder / "first.txt").string()}};
    pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::unsetenv("QVF_PLATFORM");
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        std::string directory = SampleData()[0];
        ::execl(QVF_PROGRAM_PATH, QVF_PROGRAM_PATH, directory.c_str(), static_cast<char*>(nullptr));
        ::_exit(122);
    }
    // Wait until the first start holds the lock (its events file shows the window is up).
    for (int i = 0; i < 100 && ReadAll(folder / "first.txt").find("box") == std::string::npos;
         ++i) {
        ::usleep(20000);
    }
    environment["QVF_EVENTS"] = (folder / "second.txt").string();
    RunResult second = Run(environment, SampleData());
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_LT(second.seconds, 2.0);
    EXPECT_EQ(second.events, "");  // it ended before reading anything
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string firstEvents = ReadAll(folder / "first.txt");
    EXPECT_NE(firstEvents.find(" raise"), std::string::npos) << firstEvents;
    EXPECT_NE(firstEvents.find("exit-time"), std::string::npos) << firstEvents;
}
#endif
