// The hint program: routine 4, started by the main menu's "HINT", which reads a saved game and
// the hint files and shows the clues for the party's square; and the tap it receives from the
// UI dispatcher.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

// A tap at game point (x, y) for the hint program's input ring; nothing while no list of the
// hint program is in force.
void QueueHintClick(int32_t x, int32_t y, int32_t buttons);

// Commands of the hint program's menu.
enum HintCommand : int32_t {
    kHintLoad = 1,
    kHintExit = 2,
    kHintLast = 3,
    kHintNext = 4,
    kHintDone = 5,
    kHintOK = 6,
    kHintCancel = 7,
    kHintDump = 8,
    kHintFirstTopic = 10,
    kHintLastTopic = 17,
};
// The screens of the hint program.
enum HintMode : int32_t {
    kHintTitleMode = 1,
    kHintTopicMode = 2,
    kHintAnswerMode = 4,
    kHintBadSaveMode = 17,
};
constexpr int32_t kHintNoneShown = 9999999;

void HintMain(const FrameWord* args);             // 4
void StartHintSystem(const FrameWord* args);      // 32: tag
void ShowHintAnswer(const FrameWord* args);       // 39: tag, topic position, answer, -
void RunHintTopicMenu(const FrameWord* args);     // 41: tag 2
void StepHintAnswers(const FrameWord* args);      // 42: tag, topic position, step
void GetHintMenuCommand(const FrameWord* args);   // 43: tag, mode
void HighlightHintChoice(const FrameWord* args);  // 45: tag, command
void StopHintSystem(const FrameWord* args);       // 51: tag
void HintLeaveRequest(const FrameWord* args);     // 52: tag, request
// Frees the title and answer texts of the answer screen and forgets what they show.
void FreeHintAnswers(int32_t tag);
int32_t HintCurrentMode();

// Binds routine 4 and the hint program's routines 29-56.
void BindHintRoutines();
// Every routine and table of the hint program back to its start state (tests).
void ResetHintProgram();
