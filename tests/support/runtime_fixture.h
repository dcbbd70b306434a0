// A fixture for tests of the run-time core: the headless backend on a virtual clock, the
// program's hook tables bound as at start-up, the routine engine, its bindings, the VBL clock, the
// dispatcher, the diagnostics, the game state and the generators all at their start state; and a
// trace of routine steps that test routines append to.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  public:
    // Steps of test routines, in the order they ran.
    static std::vector<std::string>& Steps();
    static void Step(const std::string& text) { Steps().push_back(text); }
};

// RuntimeTest with the game's command dispatcher, main step and front end at their start state,
// the game globals initialized and the game, render and front-end routines bound.
class GameRoutinesTest : public RuntimeTest {
  protected:
    void SetUp() override;
};

// Test zones for the game's dialog box in d.DialogZoneLists[entry] (4 x style + buttons - 1):
// button k at x 20 + 70 (k - 1) .. 60 + 70 (k - 1), y 100..110, command 209 + k.
void WriteTestDialogZones(int entry);

// A host folder in the program's form: '\' separators and a trailing separator.
std::string ProgramForm(const std::filesystem::path& folder);

// Hands the dispatcher one message that does nothing but drain the work-item queue.
int DrainWorkItems();
// One window-timer message.
int TimerMessage();
// True when a quit message has been posted; its exit code goes to *code.
bool QuitWasPosted(int* code = nullptr);
// The texts and captions of the message boxes shown so far.
std::vector<std::string> BoxTexts();
std::vector<std::string> BoxCaptions();
