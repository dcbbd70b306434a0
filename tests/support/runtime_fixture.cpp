#include "tests/support/runtime_fixture.h"

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "platform/platform.h"
#include "render/palette.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

namespace {

void ResetEverything() {
    HeadlessReset();
    HeadlessSetClock(0);
    ResetRoutineEngine();
    ResetRoutineBindings();
    ResetVBLClock();
    ResetDispatcher();
    ResetDiagnostics();
    ClearGameState();
    ResetGenerators();
}

}  // namespace

std::vector<std::string>& RuntimeTest::Steps() {
    static std::vector<std::string> steps;
    return steps;
}

void RuntimeTest::SetUp() {
    PlatformStart(PlatformBackend::Headless);
    ResetEverything();
    Steps().clear();
}

void RuntimeTest::TearDown() {
    ResetEverything();
    Steps().clear();
}

int DrainWorkItems() {
    return HandleUIMessage(UIMessage{0, 0, 0});
}

int TimerMessage() {
    return HandleUIMessage(UIMessage{UIM_TIMER, 0, 0});
}

bool QuitWasPosted(int* code) {
    HeadlessQueueEvent(WindowEvent{WindowEventKind::Paint, 0, 0, false});
    WindowEvent event;
    const bool quit = !PlatformNextEvent(&event);
    if (quit && code != nullptr) *code = event.a;
    return quit;
}

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const HeadlessBoxRecord& box : HeadlessBoxLog()) texts.push_back(box.text);
    return texts;
}

std::vector<std::string> BoxCaptions() {
    std::vector<std::string> captions;
    for (const HeadlessBoxRecord& box : HeadlessBoxLog()) captions.push_back(box.caption);
    return captions;
}

void GameRoutinesTest::SetUp() {
    RuntimeTest::SetUp();
    ResetCommandDispatcher();
    ResetMainStep();
    ResetFrontEnd();
    InitializeGameGlobals();
    BindGameRoutines();
    BindRenderRoutines();
    BindHostFrontEndRoutines();
}

std::string ProgramForm(const std::filesystem::path& folder) {
    std::string text = folder.string() + "/";
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}
