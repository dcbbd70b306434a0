// The road of one game, as the program runs it: the main menu with its four buttons, DUNGEON,
// the entrance, the load of the sample dungeon, the play screen and the main step; a second
// game of the same run; and a start without data files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/save_game.h"
#include "game/commands.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/config.h"
#include "host/dialog_box.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "host/title.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "render/sound.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/program_fixture.h"

namespace fs = std::filesystem;

namespace {

class GameStartTest : public ProgramTest {
  protected:
    GameStartTest() : ProgramTest("qvf-start") {}

    // Sounds of `samples` samples handed to the platform's player so far: the sample door
    // sound has 600, the entrance sound 1200.
    static int Played(int samples) {
        int n = 0;
        for (const HeadlessSoundRecord& r : HeadlessSoundLog())
            n += r.size == static_cast<uint32_t>(samples + kWaveHeaderBytes);
        return n;
    }
};

TEST_F(GameStartTest, MainMenuDungeonEntranceLoadAndTheMainStep) {
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return ShowsMainMenu(); })) << TopRoutineCode();
    // The box of the main menu: four buttons of style 1, drawn on a cleared screen. On the
    // screen the four button boxes of the picture (x 47 + 14..103 and 121..210, y 33 + 68..83
    // and 105..120) each carry a label (colour 9) and the message lines are painted (11, 9).
    EXPECT_EQ(DisplayMode, kDisplayModeDialogOnClearScreen);
    auto pixels = [&](int colour, int x1, int x2, int y1, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y) == colour;
        return n;
    };
    for (int cx : {59, 166})
        for (int cy : {77, 114}) {
            const int x = 47 + cx, y = 33 + cy;
            EXPECT_GT(pixels(9, x - 45, x + 44, y - 9, y + 6), 0) << cx << "," << cy;
            EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x - 44, y - 8), 5);
        }
    EXPECT_GT(pixels(11, 47, 270, 33 + 20, 33 + 36), 0);  // "I AM READY, MASTER"
    EXPECT_GT(pixels(9, 47, 270, 33 + 28, 33 + 44), 0);   // "WHAT IS YOUR WISH?"
    EXPECT_EQ(pixels(9, 0, 46, 0, 199), 0);  // nothing beside the box on the cleared screen
    EXPECT_EQ(MainMenuChoice, 0);
    EnterTheDungeon();
    EXPECT_EQ(MainMenuChoice, 1);
    EXPECT_EQ(d.StartMode, 1);
    EXPECT_EQ(d.PartyDead, 0);
    EXPECT_EQ(d.ChampionCount, 0);
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kPlayZoneListFirst);
    EXPECT_EQ(d.WatchdogTime, 0x00FFFFFF);
    const uint32_t start = d.Time;
    ASSERT_TRUE(RunUntil([&] { return d.Time >= start + 3; }));
    EXPECT_FALSE(ProgramStopping());
}

// In play the game draws its own pointer where the mouse is, in place of the system's: a move
// over the picture moves it without a tap, and the picture it covered comes back when it
// moves on.
TEST_F(GameStartTest, DuringPlayTheGamesPointerFollowsTheMouse) {
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    EnterTheDungeon();
    EXPECT_EQ(d.PointerHideCount, 0);
    EXPECT_NE(d.PointerShown, 0);
    // The window point that shows a game point now, as a tap there would reach it.
    auto windowPoint = [](int gameX, int gameY, int* wx, int* wy) {
        for (int y = 0; y < kPresentationClientHeight; ++y)
            for (int x = 0; x < kPresentationClientWidth; ++x) {
                int32_t gx = 0, gy = 0;
                MapWindowPointToGame(x, y, &gx, &gy);
                if (gx == gameX && gy == gameY) {
                    *wx = x;
                    *wy = y;
                    return true;
                }
            }
        return false;
    };
    auto pixel = [](int x, int y) {
        return GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y);
    };
    auto after = [&](int vbls) {
        const uint64_t count = VBLCount;
        return RunUntil([&] { return VBLCount >= count + vbls; });
    };
    int wx = 0, wy = 0, farX = 0, farY = 0;
    ASSERT_TRUE(windowPoint(120, 90, &wx, &wy));
    ASSERT_TRUE(windowPoint(180, 120, &farX, &farY));
    ASSERT_TRUE(after(4));
    const int under = pixel(121, 92);  // the arrow's body lies here once it points at (120, 90)
    MainWindowProc(WindowEvent{WindowEventKind::MouseMove, wx, wy});
    ASSERT_TRUE(after(4));
    EXPECT_EQ(d.PointerX, 120);
    EXPECT_EQ(d.PointerY, 90);
    EXPECT_EQ(d.PointerLastDrawX, 120);
    EXPECT_EQ(d.PointerLastDrawY, 90);
    EXPECT_EQ(pixel(121, 92), 8);
    EXPECT_EQ(pixel(120, 90), 0);
    EXPECT_EQ(CursorShown, 0);  // the system's pointer is hidden over the game
    MainWindowProc(WindowEvent{WindowEventKind::MouseMove, farX, farY});
    ASSERT_TRUE(after(4));
    EXPECT_EQ(d.PointerLastDrawX, 180);
    EXPECT_EQ(pixel(121, 92), under);
    EXPECT_EQ(pixel(181, 122), 8);
}

// With the PLAY option the main menu is drawn and the dungeon chosen without a tap.
TEST_F(GameStartTest, PlayOptionChoosesTheDungeonAtOnce) {
    PlayOption = 1;
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    bool menuDrawn = false;
    ASSERT_TRUE(RunUntil([&] {
        menuDrawn = menuDrawn || (Running(kRunMainMenuRoutine) &&
                                  DisplayMode == kDisplayModeDialogOnClearScreen);
        return Running(kRunEntranceSequenceRoutine);
    }));
    EXPECT_TRUE(menuDrawn);
    EXPECT_EQ(MainMenuChoice, 1);
    EXPECT_FALSE(Running(kWaitForDialogChoiceRoutine));
}

TEST_F(GameStartTest, ASecondGameStartsOnTheSameMemoryAndGraphicsIndex) {
    RepeatOption = 1;
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    EnterTheDungeon();
    const int32_t freeBytes = gameMemory.free;
    const uint16_t items = graphicsIndex.itemCount;
    const int16_t openCount = graphicsIndex.openCount;
    d.PartyDead = 1;  // the game ends; REPEAT starts the next one
    ASSERT_TRUE(RunUntil([&] { return Running(kRunEntranceSequenceRoutine); }))
        << (BoxTexts().empty() ? std::string("no box") : BoxTexts().back()) << " top "
        << TopRoutineCode() << " depth " << RoutineStackDepth();
    ASSERT_TRUE(RunUntil([&] { return AtTheEntrance(); }));
    Tap(250, 50);
    ASSERT_TRUE(RunUntil([&] { return InTheGame(); }));
    EXPECT_EQ(gameMemory.free, freeBytes);
    EXPECT_EQ(graphicsIndex.itemCount, items);
    EXPECT_EQ(graphicsIndex.openCount, openCount);
}

// A game saved and resumed: the doors open only for the new game, the saved game is chosen
// from the file list, and only after "PLAY GAME" of the play-or-dump menu does the main step
// run on the saved state.
TEST_F(GameStartTest, AResumedGameShowsThePlayOrDumpMenuAndPlayGameStartsTheMainStep) {
    RepeatOption = 1;
    VolumeIndex = 0;  // audible
    HandleUIMessage(UIMessage{UIM_CREATE, 0, 0});
    EnterTheDungeon();
    EXPECT_EQ(Played(600), 11);  // the doors of the new game
    EXPECT_EQ(Played(1200), 1);
    ASSERT_TRUE(RunUntil([&] { return d.Time >= 5; }));
    int16_t slot = OpenGameFile("QVFGAME.DAT", "wb");
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(WriteSavedGame(slot, false));
    CloseGameFile(slot);
    const uint32_t savedTime = d.Time;

    d.PartyDead = 1;  // the game ends; REPEAT starts the next one
    ASSERT_TRUE(RunUntil([&] { return AtTheEntrance(); }));
    Tap(250, 80);  // resume
    ASSERT_TRUE(RunUntil(
        [&] { return Running(kSelectGameFileRoutine) && Waiting(kWaitForDialogChoiceRoutine); }));
    EXPECT_EQ(d.PrimaryZoneList, d.DialogZoneLists[7]);
    Tap(100, 110);  // the first file
    ASSERT_TRUE(RunUntil([&] {
        return Running(kRunPlayOrDumpMenuRoutine) && Waiting(kWaitForDialogChoiceRoutine);
    }));
    // The two buttons "PLAY GAME" and "ASCII DUMP"; the main step does not run yet.
    EXPECT_EQ(d.PrimaryZoneList, d.DialogZoneLists[5]);
    EXPECT_FALSE(Running(kDoGameStepRoutine));
    EXPECT_EQ(d.StartMode, 0);
    EXPECT_EQ(d.Time, savedTime);
    EXPECT_EQ(Played(600), 11);  // no doors on resuming
    EXPECT_EQ(Played(1200), 3);  // and the death sound of the end screens
    Tap(150, 110);               // PLAY GAME
    ASSERT_TRUE(RunUntil([&] { return InTheGame(); }));
    EXPECT_EQ(d.PrimaryZoneList, d.Item561 + kPlayZoneListFirst);
    ASSERT_TRUE(RunUntil([&] { return d.Time >= savedTime + 3; }));
    EXPECT_FALSE(ProgramStopping());
}

// The program itself in a child process, headless on a virtual clock, with the data folder
// given on the command line. Answers the exit status; the events file is read into *events.
int RunProgram(const fs::path& folder, const std::string& script, std::string* events) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        ::setenv("QVF_PLATFORM", "headless", 1);
        ::setenv("QVF_CLOCK", "virtual", 1);
        ::setenv("QVF_EXIT_MS", "60000", 1);
        ::setenv("QVF_EVENTS", (folder / "events.txt").c_str(), 1);
        ::setenv("QVF_FRAMES", (folder / "frames").c_str(), 1);
        if (!script.empty()) {
            std::ofstream(folder / "script.txt") << script;
            ::setenv("QVF_INPUT", (folder / "script.txt").c_str(), 1);
        }
        std::string directory = "DIRECTORY=" + ProgramForm(folder);
        const char* argv[] = {"qvf", directory.c_str(), nullptr};
        // The program's start binds these too; binding twice changes nothing.
        BindRenderRoutines();
        BindHostFrontEndRoutines();
        ::_exit(QvfMain(2, argv));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream in(folder / "events.txt");
    std::stringstream text;
    text << in.rdbuf();
    *events = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameStartProgram, WithoutDataFilesTheStartStopsWithStatus3) {
    fs::path folder = fs::temp_directory_path() / ("qvf-nodata-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string events;
    EXPECT_EQ(RunProgram(folder, "", &events), 3);
    EXPECT_NE(events.find("SystemError"), std::string::npos) << events;
    EXPECT_NE(events.find("raphics"), std::string::npos) << events;
    fs::remove_all(folder);
}

// Keys that config.txt maps to taps: F1 on DUNGEON, F2 on the entrance's "enter".
TEST(GameStartProgram, ScriptedKeysChooseDungeonEnterAndPlayThenTheMenuQuits) {
    fs::path folder = fs::temp_directory_path() / ("qvf-play-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "dungeon.dat", folder / "dungeon.dat");
    WriteTestGraphics(folder / "graphics.dat");
    std::ofstream(folder / "config.txt") << "MSCAN 1 70 C8 6E L\nMSCAN 1 71 FA 32 L\n";
    std::string events;
    int status = RunProgram(folder,
                            "8000 key 0x70 0x3B\n"
                            "20000 key 0x71 0x3C\n"
                            "40000 snapshot game\n"
                            "41000 menu 40014\n",
                            &events);
    EXPECT_EQ(status, 0) << events;
    EXPECT_EQ(events.find("SystemError"), std::string::npos) << events;
    // The game runs when the snapshot is taken: its lines carry the game time.
    size_t snapshot = events.find("snapshot");
    ASSERT_NE(snapshot, std::string::npos) << events;
    size_t lineStart = events.rfind('\n', snapshot);
    std::string line = events.substr(lineStart + 1, snapshot - lineStart);
    EXPECT_NE(line.find("t="), std::string::npos) << events;
    EXPECT_TRUE(fs::exists(folder / "frames" / "game.png"));
    fs::remove_all(folder);
}

}  // namespace
