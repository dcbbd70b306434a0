/*
 * Provides the base fixtures and small helpers for tests that run the program's runtime on the
 * headless backend. RuntimeTest starts the backend and resets all state before and after each
 * test; GameRoutinesTest adds the game globals and routine bindings on top. The helpers send
 * messages to the dispatcher and read back what the backend recorded.
 */
#include "tests/support/runtime_fixture.h"

#include <cstring>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/hooks.h"
#include "platform/platform.h"
#include "render/palette.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/program_state.h"

std::vector<std::string>& RuntimeTest::Steps() {
    // The list is one static shared by all tests, which is why SetUp and TearDown both clear it.
    static std::vector<std::string> steps;
    return steps;
}

void RuntimeTest::SetUp() {
    PlatformStart(PlatformBackend::Headless);
    BindProgramHooks();
    ResetProgramState();
    Steps().clear();
}

void RuntimeTest::TearDown() {
    FreeAndClear(d.ActiveGroups);  // made by the creature routines a test ran
    ResetProgramState();
    Steps().clear();
}

int DrainWorkItems() {
    return HandleUIMessage(UIMessage{0, 0, 0});
}

int TimerMessage() {
    return HandleUIMessage(UIMessage{UIM_TIMER, 0, 0});
}

bool QuitWasPosted(int* code) {
    // The queued paint event gives PlatformNextEvent something to return when no quit was posted.
    // A false return means quit, with the exit code in the event's field a.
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
    // The base SetUp clears the globals and the bindings, so both are made after it.
    InitializeGameGlobals();
    BindGameRoutines();
    BindRenderRoutines();
    BindHostFrontEndRoutines();
}

std::string ProgramForm(const std::filesystem::path& folder) {
    // For example, "/tmp/run" becomes "\tmp\run\".
    std::string text = folder.string() + "/";
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

void WriteTestDialogZones(int entry) {
    uint8_t* p = const_cast<uint8_t*>(d.DialogZoneLists[entry]);
    // The entry number sets the button count: entry 4 has one button, entry 7 has four. The list
    // needs room for one zone more, the zeroed one that ends it.
    const int buttons = entry % 4 + 1;
    for (int k = 1; k <= buttons; ++k, p += kMouseZoneBytes) {
        WriteLE16(p, static_cast<uint16_t>(209 + k));
        // Buttons are 40 wide and start 70 apart: the first has command 210 and spans x 20-60, the
        // fourth has 213 and spans 230-270.
        WriteLE16(p + 2, static_cast<uint16_t>(20 + 70 * (k - 1)));
        WriteLE16(p + 4, static_cast<uint16_t>(60 + 70 * (k - 1)));
        WriteLE16(p + 6, 100);
        WriteLE16(p + 8, 110);
        WriteLE16(p + 10, 3);
    }
    std::memset(p, 0, kMouseZoneBytes);
}
