// The window shell: program entry, the one window, menus, dialogs, speed and volume tables.
// (Contract shared by the dispatcher and diagnostics; the shell module owns it.)
#pragma once

#include <cstdint>
#include <string>

#include "host/dispatcher.h"
#include "host/menus.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/window.h"

int QvfMain(int argc, const char* const* argv);  // the program's entry; returns the exit code
// InvalidateWindow, QuitProgram and SetCursorShown are in runtime/window.h.

struct TextDialogRequest {
    const char* inText;
    char* outText;  // allocated by the dialog with AllocOrDie; owned by the caller
};
int RunTextDialog(TextDialogRequest* request);  // 1 OK, 2 Cancel
// Shows a growable text (runtime/helpers.h NewText) in the text dialog; the text is unchanged.
void ShowTextDialog(char** text);
void ShowGameInformation();

// The shell's plain state (CursorShown, GameSpeedIndex, the speed and volume tables, ...) is
// in runtime/options.h and runtime/window.h.

// The string resources the shell uses.
extern const char* const WindowTitle;      // string 1, "QVFwinCE2002"
extern const char* const WindowClassName;  // string 3, "QVFWINCE2002"
constexpr int kTimerMilliseconds = 50;
constexpr int kMenuBarHeight = 26;

// The window procedure: one window event, handled as the window system's message would be.
void MainWindowProc(const WindowEvent& event);
// The UIMessage a window event becomes; false for events that are not handed over.
bool WindowEventToUIMessage(const WindowEvent& event, UIMessage* message);
// Ctrl+A gives the About command, Ctrl+Q command 1; false for any other event.
bool TranslateAccelerator(const WindowEvent& event, int32_t* command);
// The state the menu marks follow, read from the program's flags.
MenuState CurrentMenuState();
// Sets the marks of one popup as it opens (only items of that popup change).
void InitMenuPopup(int32_t buttonCommand);

// Settings of unattended runs, read from the environment.
struct UnattendedOptions {
    PlatformBackend backend = PlatformBackend::Sdl;
    bool virtualClock = false;
    std::string inputScript;
    std::string eventsFile;
    std::string framesFolder;
    std::string stateFile;  // where the run's final state is written at exit
    uint64_t exitAfterMs = 0;
    uint64_t exitAtGameTime = 0;  // ends the run once a game's clock reaches it; 0 never
    bool pointerCheck = false;    // notes screen writes under the drawn pointer (tests)
};
// `get` reads one variable (null when unset). False with a message for a bad setting.
bool ReadUnattendedOptions(const char* (*get)(const char*), UnattendedOptions* options,
                           std::string* error);
