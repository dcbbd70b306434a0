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
#include <initializer_list>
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

// Window points of the sample data's screens at display scale 1, and the clock times the
// sample game needs to reach them.
constexpr const char* kEnterTheGame =
    "# the main menu's DUNGEON button, then the entrance's tap\n"
    "12000 ldown 160 110\n"
    "12100 lup 160 110\n"
    "18000 click 170 50\n";

// A PNG as 8-bit RGB triples; empty when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    // Pixels of the colour in the rectangle x0 <= x < x1, y0 <= y < y1.
    size_t Count(uint32_t colour, int x0, int y0, int x1, int y1) const {
        size_t n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
        }
        return n;
    }
};

Picture ReadPng(const fs::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb = std::move(rgb);
    return picture;
}

// Where each of the texts occurs in the events file, in the order given; npos once one is
// missing or out of order.
size_t FindInOrder(const std::string& events, std::initializer_list<std::string> texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        at = events.find(text, at);
        if (at == std::string::npos) return at;
        at += text.size();
    }
    return at;
}

}  // namespace

TEST_F(ProgramRun, WithoutDataFilesTheGraphicsErrorEndsTheRunWithStatusThree) {
    // The program's folder holds no graphics file and no DIRECTORY is given. The graphics
    // file's reader reports it (its own box, without a caption), then the folder-search help,
    // then its fatal stop 2989, whose box follows.
    RunResult r = Run(Headless());
    ASSERT_NE(r.status, -1) << "the program did not exit normally\n" << r.errors;
    ASSERT_FALSE(MainMenuMissing(r)) << r.events;
    EXPECT_NE(FindInOrder(r.events,
                          {"\n0 box caption=\"\" text=\"Cannot find 'graphics.dat'\" answer=OK",
                           "\n0 box caption=\"Help\" text=\"QVFWin looks in three places",
                           "\n0 SystemError code=2989 text=\"System Error  2989\\nSystemError\"\n",
                           "0 box caption=\"Error\" text=\"System Error  2989\\nSystemError\"",
                           "\n0 exit status=3\n"}),
              std::string::npos)
        << r.events;
    EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << r.events;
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

TEST_F(ProgramRun, AGameStartedFromTheMainMenuEndsThroughTheFileMenu) {
    // No config.txt anywhere: its warning comes first. Then DUNGEON, the entrance, the about
    // box from the Tools popup and from Ctrl+A, the game-information dialog while the game runs, a
    // snapshot of the play screen, and the File popup's Exit.
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    fs::remove(folder / "data" / "config.txt");
    WriteScript(std::string("11000 snapshot menu\n") + kEnterTheGame +
                "25000 menu 40003\n"
                "25500 key 0x41 0x1E ctrl\n"
                "26000 answer OK\n"
                "26000 menu 40026\n"
                "30000 snapshot game\n"
                "31000 menu 40014\n");
    auto environment = Headless("600000");
    environment["QVF_INPUT"] = "script.txt";
    environment["QVF_FRAMES"] = (folder / "frames").string();
    RunResult r = Run(environment, {"DIRECTORY=" + (folder / "data").string() + "/"});
    ASSERT_FALSE(MainMenuMissing(r)) << r.events;
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << r.events;
    EXPECT_EQ(r.events.find("SystemError"), std::string::npos) << r.events;
    // The boxes and dialogs in the order they opened; those of the game carry its time. The
    // information dialog shows the loaded dungeon's own text, and OK keeps it.
    EXPECT_NE(FindInOrder(r.events,
                          {"0 box caption=\"Warning\" text=\"Cannot find config.txt\" answer=OK "
                           "default\n",
                           " game-dialog text=\"I AM READY, MASTER\" text2=\"WHAT IS YOUR "
                           "WISH?\" button1=\"QUIT\" button2=\"DUNGEON\" button3=\"UTILITY\" "
                           "button4=\"HINT\"\n",
                           "11000 snapshot ", " game-dialog choice=2\n", "\n25000 t=",
                           " dialog caption=\"About QVFwinCE2002\" text=\"QVFwinCE2002 Version "
                           "10.4\\n",
                           "\n25500 t=", " dialog caption=\"About QVFwinCE2002\"",
                           "\n26000 t=", " dialog caption=\"Dialog\" text=\"", "\" answer=OK",
                           "\n30000 t=", " snapshot ", "\n31000 t=", " exit status=0\n"}),
              std::string::npos)
        << r.events;
    EXPECT_EQ(r.events.find("No Game Information available"), std::string::npos) << r.events;
    EXPECT_EQ(r.events.find("greyed"), std::string::npos) << r.events;

    // The play screen, not the main menu: the green floor of the view in the lower part of the
    // view band, where the main menu shows its dialog; and none of the grey of the main menu's
    // four buttons where they stood.
    Picture menu = ReadPng(folder / "frames" / "menu.png");
    Picture game = ReadPng(folder / "frames" / "game.png");
    ASSERT_EQ(game.width, 240) << r.events;
    ASSERT_EQ(game.height, 294);
    ASSERT_EQ(menu.width, 240);
    ASSERT_EQ(menu.height, 294);
    constexpr uint32_t kButtonGrey = 0xD5D5D5;
    auto greenPixels = [](const Picture& picture) {
        size_t n = 0;
        for (int y = 130; y < 165; ++y)
            for (int x = 8; x < 232; ++x) {
                const uint32_t c = picture.At(x, y);
                const int red = static_cast<int>(c >> 16), green = static_cast<int>((c >> 8) & 255),
                          blue = static_cast<int>(c & 255);
                n += green > red + 40 && green > blue + 40;
            }
        return n;
    };
    EXPECT_GT(greenPixels(game), 2000u);
    EXPECT_EQ(greenPixels(menu), 0u);
    EXPECT_GT(menu.Count(kButtonGrey, 20, 100, 230, 160), 1000u);
    EXPECT_EQ(game.Count(kButtonGrey, 20, 100, 230, 160), 0u);
    EXPECT_TRUE(fs::exists(folder / "frames" / "last.png"));
}

TEST_F(ProgramRun, TenMinutesOfVirtualClockRunInSeconds) {
    // Ten minutes of a running game: the game starts at about 22 s of clock.
    std::ofstream(folder / "script.txt") << kEnterTheGame;
    auto environment = Headless("622000");
    environment["QVF_INPUT"] = "script.txt";
    RunResult r = Run(environment, SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    // At the normal speed a tick is 15 simulated VBLs: ten minutes are over 2000 ticks.
    size_t end = r.events.find("622000 t=");
    ASSERT_NE(end, std::string::npos) << r.events;
    EXPECT_GT(std::atoll(r.events.c_str() + end + 9), 2000) << r.events;
    EXPECT_NE(r.events.find(" exit-time\n", end), std::string::npos) << r.events;
    EXPECT_LT(r.seconds, 30.0);
    std::printf("ten minutes of virtual clock in a running game took %.3f s\n", r.seconds);
}

TEST_F(ProgramRun, AGameTimeEndsTheRunAndItsStateIsWritten) {
    std::ofstream(folder / "script.txt") << kEnterTheGame;
    auto environment = Headless("622000");
    environment["QVF_INPUT"] = "script.txt";
    environment["QVF_EXIT_TIME"] = "100";
    environment["QVF_STATE"] = (folder / "final.state").string();
    RunResult r = Run(environment, SampleData());
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find(" t=100 exit-game-time\n"), std::string::npos) << r.events;
    EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << r.events;
    std::string state = ReadAll(folder / "final.state");
    EXPECT_NE(state.find("Time 00000064\n"), std::string::npos) << state;
    EXPECT_NE(state.find("GameRunning 1\n"), std::string::npos) << state;

    // At the main menu no game clock runs: the clock's end comes first. A state file that
    // cannot be written makes the run a failure.
    environment.erase("QVF_INPUT");
    environment["QVF_EXIT_MS"] = "5000";
    environment["QVF_STATE"] = (folder / "no-such-folder" / "final.state").string();
    r = Run(environment, SampleData());
    EXPECT_EQ(r.status, 2) << r.events << r.errors;
    EXPECT_NE(r.events.find("5000 exit-time"), std::string::npos) << r.events;
    EXPECT_NE(r.errors.find("cannot write the state file"), std::string::npos) << r.errors;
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
    // A data folder without config.txt: its warning box is answered OK by default.
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    fs::remove(folder / "data" / "config.txt");
    RunResult r = Run(Headless("1000"), {"DIRECTORY=" + (folder / "data").string() + "/"});
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_NE(r.events.find("box caption=\"Warning\" text=\"Cannot find config.txt\" answer=OK "
                            "default"),
              std::string::npos)
        << r.events;
}

#ifdef QVF_HAVE_SDL
// A headless run never loads SDL: the window backend is a library of its own, loaded only by a
// windowed start (the dynamic loader's log names every library it starts).
TEST_F(ProgramRun, OnlyAWindowedStartLoadsTheWindowLibraries) {
    auto environment = Headless("1");
    environment["LD_DEBUG"] = "libs";
    RunResult headless = Run(environment, SampleData());
    ASSERT_EQ(headless.status, 0) << headless.errors;
    if (headless.errors.find("calling init") == std::string::npos)
        GTEST_SKIP() << "the dynamic loader writes no log here";
    EXPECT_EQ(headless.errors.find("libSDL2"), std::string::npos);
    EXPECT_EQ(headless.errors.find("libqvf_sdl"), std::string::npos);
#ifdef QVF_HAVE_SDL
    RunResult windowed = Run({{"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"XDG_RUNTIME_DIR", folder.string()},
                              {"QVF_EXIT_MS", "300"},
                              {"LD_DEBUG", "libs"}},
                             SampleData());
    EXPECT_EQ(windowed.status, 0) << windowed.errors;
    EXPECT_NE(windowed.errors.find("libqvf_sdl.so"), std::string::npos);
    EXPECT_NE(windowed.errors.find("libSDL2"), std::string::npos);
#endif
}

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
    // Wait until the first start holds the lock (its events file shows the main menu).
    for (int i = 0;
         i < 150 && ReadAll(folder / "first.txt").find("game-dialog") == std::string::npos; ++i) {
        ::usleep(20000);
    }
    environment["QVF_EVENTS"] = (folder / "second.txt").string();
    RunResult second = Run(environment, SampleData());
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_LT(second.seconds, 2.0);
    EXPECT_EQ(second.events, "");  // it ended before reading anything
    EXPECT_NE(second.errors.find("Qarvenfall: the program is already running; its window is "
                                 "brought to the front.\n"),
              std::string::npos)
        << second.errors;
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string firstEvents = ReadAll(folder / "first.txt");
    EXPECT_NE(firstEvents.find(" raise"), std::string::npos) << firstEvents;
    EXPECT_NE(firstEvents.find("exit-time"), std::string::npos) << firstEvents;
}
#endif
