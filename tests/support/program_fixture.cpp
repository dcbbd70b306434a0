/*
 * Drives the whole program inside the test process. SetUp prepares a data folder and binds the
 * routines; RunUntil then moves the virtual clock and sends timer messages until a condition
 * holds. The conditions are mostly read from the routine stack and the game state d, while taps
 * are only queued and take effect during later messages. TearDown frees the loaded data before the
 * base class clears d, and removes the folder last.
 */
#include "tests/support/program_fixture.h"

#include <gtest/gtest.h>

#include <system_error>
#include <vector>

#include "dungeon/maps.h"
#include "game/commands.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dialog_box.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "host/title.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/pointer.h"
#include "runtime/display_modes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "tests/support/program_runner.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace fs = std::filesystem;

void WriteTestGraphics(const fs::path& path) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    Bytes& zones = items[561].bytes;
    // Writes one zone as six big-endian words, 12 bytes in all, so zone n of the item starts at
    // byte 12 * n. The four-button list fills bytes 0 to 47 and the two-button list starts at 108;
    // a zone with command 0 ends each.
    auto zone = [&](size_t at, int command, int x1, int x2, int y1, int y2) {
        const int words[6] = {command, x1, x2, y1, y2, 3};
        for (int i = 0; i < 6; ++i) PutBE16(&zones, at + 2 * i, static_cast<uint16_t>(words[i]));
    };
    zone(0, 210, 60, 153, 102, 119);
    zone(12, 211, 167, 260, 102, 119);
    zone(24, 212, 60, 153, 139, 156);
    zone(36, 213, 167, 260, 139, 156);
    zone(48, 0, 0, 0, 0, 0);
    zone(108, 210, 113, 206, 102, 119);
    zone(120, 211, 113, 206, 139, 156);
    zone(132, 0, 0, 0, 0, 0);
    ASSERT_TRUE(WriteBytesToFile(path.string(), BuildGraphicsFile(items, false)));
}

// Tries the window points row by row through MapWindowPointToGame, so the answer is the topmost
// match and the leftmost in its row. When nothing matches, windowX and windowY are left untouched.
// DisplayMode must be set before the regions are selected and sorted, since the mapping is made
// for that mode.
bool ScreenWindowPoint(int32_t mode, int gameX, int gameY, int* windowX, int* windowY) {
    ResetPresentation();
    DisplayMode = mode;
    SelectVisibleRegions(VisibleRegionList);
    SortRegionsByDepth();
    bool found = false;
    for (int y = 0; y < kPresentationClientHeight && !found; ++y)
        for (int x = 0; x < kPresentationClientWidth && !found; ++x) {
            int32_t gx = 0, gy = 0;
            MapWindowPointToGame(x, y, &gx, &gy);
            if (gx == gameX && gy == gameY) {
                *windowX = x;
                *windowY = y;
                found = true;
            }
        }
    ResetPresentation();
    return found;
}

void ProgramTest::SetUp() {
    RuntimeTest::SetUp();
    folder = MakeTestFolder(prefix_);
    CopySampleFile("dungeon.dat");
    WriteTestGraphics(folder / "graphics.dat");
    // The program takes the folder with backslashes and a closing separator, which ProgramForm
    // supplies.
    SetDataFolder(ProgramForm(folder).c_str());
    HeadlessUseVirtualClock(true);
    BindGameRoutines();
    BindRenderRoutines();
    BindHostFrontEndRoutines();
    SetPointerScreenCheck(true);
}

void ProgramTest::TearDown() {
    // Nothing may write to the screen under the drawn pointer.
    EXPECT_EQ(PointerScreenFaults(), 0) << FirstPointerScreenFault();
    SetPointerScreenCheck(false);
    RepeatOption = 0;
    PlayOption = 0;
    MainMenuChoice = 0;
    // These calls come before the base TearDown because its reset clears d without freeing what d
    // points at.
    FreeGameData();
    FreeDungeonMaps();
    CloseGraphicsFile();
    FreeGameMemory();
    RuntimeTest::TearDown();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void ProgramTest::CopySampleFile(const std::string& name) {
    fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / name, folder / name);
}

// The condition is tested before each message and once more after the last, so one that already
// holds costs no clock time. The default 4000 messages cover 200,000 ms of virtual time. A program
// that begins to stop ends the wait with false.
bool ProgramTest::RunUntil(const std::function<bool()>& done, int messages) {
    for (int i = 0; i < messages; ++i) {
        if (done()) return true;
        // The clock is a fixture member, so time keeps rising from one call to the next.
        clock += 50;
        HeadlessSetClock(clock);
        TimerMessage();
        if (ProgramStopping()) return false;
    }
    return done();
}

bool ProgramTest::Waiting(int code) {
    // Stack frames count from 1. The routine may lie anywhere on the stack, but the VBL wait must
    // be on top, which means the program is idle and not in the middle of a step.
    for (int i = 1; i <= RoutineStackDepth(); ++i)
        if (RoutineFrameAt(i).code == code) return TopRoutineCode() == kWaitOneVBLRoutine;
    return false;
}

bool ProgramTest::Running(int code) {
    for (int i = 1; i <= RoutineStackDepth(); ++i)
        if (RoutineFrameAt(i).code == code) return true;
    return false;
}

void ProgramTest::Tap(int x, int y) {
    QueueClick(x, y, 2);
    QueueButtonRelease();
}

bool ProgramTest::ShowsMainMenu() {
    // The dialog wait alone would match other boxes too; the menu routine, the absence of a
    // running game and the zone list in use narrow it to the main menu.
    return Waiting(kWaitForDialogChoiceRoutine) && Running(kRunMainMenuRoutine) &&
           !Running(kPlayGameRoutine) && d.PrimaryZoneList == d.DialogZoneLists[7];
}

bool ProgramTest::AtTheEntrance() {
    return Running(kRunEntranceSequenceRoutine) && d.StartMode == kStartModeWaiting &&
           Waiting(kRunEntranceSequenceRoutine);
}

bool ProgramTest::InTheGame() {
    return Running(kDoGameStepRoutine) && d.GameRunning == 1;
}

void ProgramTest::EnterTheDungeon() {
    ASSERT_TRUE(RunUntil([&] { return ShowsMainMenu(); }));
    // The point lies in the zone 167-260 by 102-119, the second button of the four-button list
    // from WriteTestGraphics.
    Tap(200, 110);  // DUNGEON
    // Each tap waits for its screen to be reached first, since a click queued too early could be
    // taken by the screen before.
    ASSERT_TRUE(RunUntil([&] { return AtTheEntrance(); }));
    Tap(250, 50);  // enter
    ASSERT_TRUE(RunUntil([&] { return InTheGame(); }));
}
