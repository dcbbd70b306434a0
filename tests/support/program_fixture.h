// The whole program run in the test's own process: a fresh data folder with the sample dungeon
// and the test graphics, the headless backend on a virtual clock, the game, render and front-end
// routines bound; timer messages to drive it and the taps of the main menu and the entrance.
// Fixtures derive from ProgramTest and add the sample files and routine bindings they need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/runtime_fixture.h"

// The sample graphics with dialog buttons and an entrance a test can tap: the four-button and
// two-button lists of style 1 at the places where the box draws its buttons.
void WriteTestGraphics(const std::filesystem::path& path);

// The window point (display scale 1) at which the screen of display mode `mode` shows the game
// point (0-319, 0-199), found through the presentation's own window-to-game mapping; false when
// no region of that screen shows the point.
bool ScreenWindowPoint(int32_t mode, int gameX, int gameY, int* windowX, int* windowY);

class ProgramTest : public RuntimeTest {
  protected:
    // `prefix` names the data folder under the temporary folder.
    explicit ProgramTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override;
    void TearDown() override;

    // Copies the sample data file `name` into the data folder.
    void CopySampleFile(const std::string& name);

    // Timer messages, 50 ms of clock each, until `done` holds; false when it never does.
    bool RunUntil(const std::function<bool()>& done, int messages = 4000);
    // True when the routine `code` runs and the program waits for the next VBL.
    bool Waiting(int code);
    // True when the routine `code` is on the routine stack.
    bool Running(int code);
    void Tap(int x, int y);
    bool ShowsMainMenu();
    // The entrance waits for a tap on its doors.
    bool AtTheEntrance();
    // The main step of a running game.
    bool InTheGame();
    // From the main menu into a running game.
    void EnterTheDungeon();

    std::filesystem::path folder;
    uint64_t clock = 0;

  private:
    std::string prefix_;
};
