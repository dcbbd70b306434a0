// The window shell: program entry, the one window, menus, dialogs, speed and volume tables.
// (Contract shared by the dispatcher and diagnostics; the shell module owns it.)
#pragma once

#include <cstdint>
#include <string>

#include "host/dispatcher.h"
#include "host/menus.h"
#include "platform/platform.h"

int QvfMain(int argc, const char* const* argv);  // the program's entry; returns the exit code
void InvalidateWindow(bool erase);
void QuitProgram();
void SetCursorShown(bool shown);  // ShowCursor; keeps CursorShown in step

struct TextDialogRequest {
    const char* inText;
    char* outText;  // allocated by the dialog with AllocOrDie; owned by the caller
};
int RunTextDialog(TextDialogRequest* request);  // 1 OK, 2 Cancel
void ShowGameInformation();

extern int32_t CursorShown;          // 1 at start
extern int32_t TaskBarHidden;        // 0 at start
extern int32_t OverlappedText;       // 0 at start
extern int32_t MainMenuChoice;       // 0 quit, 1 dungeon, 2 utility, 3 hint
extern int32_t GameSpeedIndex;       // 0..6, 4 at start
extern const int32_t SpeedTable[7];  // VBLs per tick: 1000, 55, 33, 22, 15, 11, 7
extern int32_t VolumeIndex;          // 0..4, 0 at start
struct VolumeEntry {
    int32_t divisor;
    int32_t level;
};
extern const VolumeEntry VolumeTable[5];
extern int32_t PlayerClock;            // player-clock flag, 0 at start
extern int32_t ItemsRemainingEnabled;  // set by loading a dungeon of more than two levels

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
};
// `get` reads one variable (null when unset). False with a message for a bad setting.
bool ReadUnattendedOptions(const char* (*get)(const char*), UnattendedOptions* options,
                           std::string* error);
