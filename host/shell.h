// The window shell: program entry, the one window, menus, dialogs, speed and volume tables.
// (Contract shared by the dispatcher and diagnostics; the shell module owns it.)
#pragma once

#include <cstdint>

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

extern int32_t CursorShown;        // 1 at start
extern int32_t TaskBarHidden;      // 0 at start
extern int32_t OverlappedText;     // 0 at start
extern int32_t MainMenuChoice;     // 0 quit, 1 dungeon, 2 utility, 3 hint
extern int32_t GameSpeedIndex;     // 0..6, 4 at start
extern const int32_t SpeedTable[7];  // VBLs per tick: 1000, 55, 33, 22, 15, 11, 7
extern int32_t VolumeIndex;        // 0..4, 0 at start
struct VolumeEntry {
    int32_t divisor;
    int32_t level;
};
extern const VolumeEntry VolumeTable[5];
extern int32_t PlayerClock;        // player-clock flag, 0 at start
