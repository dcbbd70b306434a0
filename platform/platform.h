// The platform layer: the window, its messages, the clock, the presented surface, message
// boxes, sound and file helpers that the program needs from the machine it runs on.
//
// Two backends stand behind this one interface: headless (tests, CI, unattended runs) and
// SDL2 (a real window for players). The program selects one with PlatformStart before it
// makes its window. All calls come from the program's one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class PlatformBackend { Headless, Sdl };

// Window messages, in the order the backend produced them. Client coordinates are pixels of
// the picture at the window's display scale (plan.scale); a window the SDL backend has enlarged
// further to fit its size reports them at that scale all the same.
enum class WindowEventKind : int32_t {
    None = 0,
    Create,       // the window was created (delivered once, first)
    KeyDown,      // a = Windows virtual-key code, b = PC set-1 scan code
    Char,         // a = character code
    LButtonDown,  // a, b = client coordinates
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MouseMove,  // a, b = client coordinates
    FocusLost,
    FocusGained,
    Timer,  // the window timer fired
    Paint,  // the window needs painting
    EraseBackground,
    MenuCommand,   // a = menu command identifier
    Close,         // the user asked to close the window
    Quit,          // the quit message posted with PlatformPostQuit; a = exit code
    MenuPopup,     // a menu popup is about to open; a = the command of its menu-bar button
    Activate,      // a = 1 activated, 0 deactivated
    RaiseRequest,  // a second start of the program asked this window to come to the front
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::None;
    int32_t a = 0;
    int32_t b = 0;
    bool ctrl = false;  // Ctrl held (KeyDown and Char)
};

struct PlatformWindowSettings {
    std::string title;
    int clientWidth = 240;  // logical client size before scaling
    int clientHeight = 294;
    int scale = 1;  // integer factor 1..4
};

// Whether this build has the backend.
bool PlatformHasBackend(PlatformBackend backend);
// Starts the chosen backend. False when it cannot start (then nothing else is called).
bool PlatformStart(PlatformBackend backend);
void PlatformStop();
PlatformBackend PlatformActiveBackend();

// PlatformStart makes SIGINT, SIGTERM and SIGHUP end the run cleanly: the next wait for a
// message, or the loop of an open box, posts the quit message with exit code 0 (logged as
// "signal N"). A second signal before that ends the program at once. PlatformRequestStop
// does what such a signal does (for tests).
void PlatformRequestStop(int signal);

// The window.
bool PlatformCreateWindow(const PlatformWindowSettings& plan);
void PlatformDestroyWindow();
void PlatformBringExistingToFront();
void PlatformSetTimer(int milliseconds);
// Waits for the next window message (the timer, input, paint, quit). Returns false once the
// quit message has been taken; its exit code is in event->a.
bool PlatformNextEvent(WindowEvent* event);
void PlatformPostQuit(int exitCode);
void PlatformInvalidate(bool erase);
void PlatformShowCursor(bool show);

// The presented surface: a top-down 16-bit RGB555 picture of the whole client area
// (masks 0x7C00, 0x03E0, 0x001F). Blits copy a sub-rectangle into the window's picture;
// PlatformPresent shows it.
void PlatformBlit(const uint16_t* pixels, int pitchPixels, int x, int y, int width, int height);
void PlatformFillRect(int x, int y, int width, int height, uint16_t colour);
void PlatformDrawText(int x, int y, const char* text, uint16_t colour, uint16_t background);
void PlatformPresent();
// The window's current picture (for tests and snapshots).
const std::vector<uint16_t>& PlatformFramePixels(int* width, int* height);
bool PlatformWriteFramePng(const std::string& path);

// The monotonic millisecond clock.
uint64_t PlatformNowMs();

// Modal boxes. flags: bit 2 Yes/No (else OK), bit 4 stop icon, bit 8 exclamation icon.
// Result: 1 OK or Yes, 2 No. Every box is also printed on stderr (caption and text, one line).
int PlatformMessageBox(const std::string& text, const std::string& caption, int flags);

// Sound: an in-memory RIFF/WAVE image played asynchronously; a new sound stops the old.
bool PlatformPlayWave(const void* image, uint32_t size);
void PlatformStopSound();

// Files. Paths given to these use the program's '\' separators; the layer translates them
// and finds an existing file whose name differs only in case.
std::string PlatformHostPath(const std::string& programPath);
uint64_t PlatformLastWriteTime(const std::string& programPath);  // Windows file time, 0 if none
bool PlatformDeleteFile(const std::string& programPath);
bool PlatformRenameFile(const std::string& oldPath, const std::string& newPath);
// Renames a file over an existing target in one step (the target is replaced, never lost
// half-way); false when the rename failed, in which case both files are as they were.
bool PlatformReplaceFile(const std::string& oldPath, const std::string& newPath);
// Flushes the stream and makes its file's contents durable on the disk; false on failure.
bool PlatformSyncFile(FILE* file);
std::string PlatformProgramFolder();  // absolute, in program form, ending with '\'

// Headless control, used by tests and scripted runs.
void HeadlessSetClock(uint64_t milliseconds);
void HeadlessAdvanceClock(uint64_t milliseconds);
void HeadlessQueueEvent(const WindowEvent& event);
void HeadlessQueueBoxAnswer(int answer);
struct HeadlessBoxRecord {
    std::string text;
    std::string caption;
    int flags;
    int answer;
};
const std::vector<HeadlessBoxRecord>& HeadlessBoxLog();
struct HeadlessSoundRecord {
    uint32_t size;  // 0 for a stop
};
const std::vector<HeadlessSoundRecord>& HeadlessSoundLog();
void HeadlessReset();
// The text the next text dialog answered OK gives back (in place of its unchanged text).
void HeadlessQueueDialogText(const std::string& text);
bool HeadlessCursorVisible();

// ---------------------------------------------------------------------------------------------
// Menu bar. The program describes its menu bar once; the SDL backend draws it above the game
// picture, the headless backend checks scripted menu commands against it. Before a popup opens
// the backend calls the popup hook with the popup's button command, which sets check marks and
// enabling through PlatformCheckMenuItem and PlatformEnableMenuItem. A command of a greyed item
// is never delivered.
struct PlatformMenuItem {
    std::string text;  // "-" is a separator
    int32_t id = 0;
};
struct PlatformMenuPopup {
    std::string caption;
    int32_t buttonCommand = 0;  // identifies the popup in the popup hook
    std::vector<PlatformMenuItem> items;
};
void PlatformSetMenuBar(const std::vector<PlatformMenuPopup>& popups);
void PlatformSetMenuPopupHook(void (*hook)(int32_t buttonCommand));
void PlatformCheckMenuItem(int32_t id, bool checked);
void PlatformEnableMenuItem(int32_t id, bool enabled);
bool PlatformMenuItemChecked(int32_t id);
bool PlatformMenuItemEnabled(int32_t id);
// Opens the popup that holds the item (running the popup hook), as a click on its button does;
// returns the popup's button command, or 0 when no popup holds the item.
int32_t PlatformOpenPopupOfItem(int32_t id);

// Modal dialogs. Both close the program's input for as long as they are open (the caller
// closes the UI gate); the window keeps getting timer and paint messages meanwhile.
// The about box: a title, a headline and free text; closes on OK.
void PlatformAboutBox(const std::string& title, const std::string& headline,
                      const std::string& text);
// The text dialog: one editable multi-line text. Result 1 OK (outText holds the edited text),
// 2 Cancel.
int PlatformTextDialog(const std::string& title, const std::string& inText, std::string* outText);

// While a modal box or dialog of the SDL backend is open, its own loop hands the window's timer
// and paint messages to this hook (the window procedure), as a modal loop of the window system
// does; input goes to the box. Enter gives the box's default answer (OK, or No), Escape OK, No
// or Cancel (the text dialog keeps Enter for its text); the window's close button and Ctrl+Q
// end the run at once with exit code 0, as a stop signal does.
void PlatformSetModalEventHook(void (*hook)(const WindowEvent& event));

// Where the open box or dialog was drawn last (or the last one, once it has closed), in pixels
// of the whole window (menu bar included); all 0 before any box was drawn and in headless runs.
// With PlatformReadWindowPixels's size this tells whether a box fits the window.
struct BoxRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
BoxRect PlatformLastBoxRect();
// Frames the window has drawn so far (SDL; 0 in headless runs). An idle window draws none.
int64_t PlatformFramesDrawn();

// The picture as the window shows it, read back from the screen (SDL) or the picture itself
// (headless): 8-bit RGB triples at the logical client size. False when it cannot be read.
bool PlatformReadPresentedFrame(std::vector<uint8_t>* rgb, int* width, int* height);
// The whole window as shown, menu bar included, at its size in pixels (headless: the picture).
bool PlatformReadWindowPixels(std::vector<uint8_t>* rgb, int* width, int* height);
// Pixels of the menu bar above the picture (0 in headless runs).
int PlatformMenuBarHeight();

// One running instance. The lock lives in `folder` (the user's runtime folder when empty).
enum class InstanceLockResult { Acquired, AlreadyRunning, Failed };
InstanceLockResult PlatformAcquireInstanceLock(const std::string& name, const std::string& folder);
// Asks the instance that holds the lock to bring its window to the front.
bool PlatformSignalRunningInstance(const std::string& name, const std::string& folder);
void PlatformReleaseInstanceLock();
std::string PlatformRuntimeFolder();

// Opens a file by its program path (see PlatformHostPath); a file that did not exist before and
// is made by a writing mode is reported as created to the events file. Null on failure.
FILE* PlatformOpenFile(const std::string& programPath, const char* mode);

// ---------------------------------------------------------------------------------------------
// Unattended runs (both backends).
//
// The events file gets one line per message box, dialog, fatal stop, sound played and file
// created, each prefixed with the clock time in milliseconds and, while a game runs, the game
// time ("1250 t=37 box ..."). Texts are quoted with C escapes (\n, \\, \", \xNN).
bool PlatformSetEventsFile(const std::string& path);  // false when it cannot be written
void PlatformCloseEventsFile();
// Writes one line (prefix added here) when an events file is open.
void PlatformLogEvent(const std::string& line);
// The game time for event lines; the source answers -1 while no game runs.
void PlatformSetGameTimeSource(int64_t (*source)());
// Quotes a text for an event line.
std::string PlatformQuoteText(const std::string& text);
// A fatal stop of the program (SystemError, ReportUnreachableCode): logged, printed on stderr
// as one line with its detail (what is wrong with which file, when known), and the program's
// exit status becomes 3.
void PlatformNoteFatalStop(const char* kind, int32_t code, const std::string& text,
                           const std::string& detail = "");
bool PlatformFatalStopSeen();
void PlatformNoteFileCreated(const std::string& programPath);
// Frames: the folder PNG snapshots go to (empty: none). PlatformSnapshot writes the current
// picture as <folder>/<name>.png (a numbered name when empty) and returns its path, or "".
void PlatformSetFramesFolder(const std::string& folder);
std::string PlatformSnapshot(const std::string& name);
// Ends the run cleanly (quit message, exit code 0) once the clock reaches this many
// milliseconds after start; 0 means never.
void PlatformSetExitAfterMs(uint64_t milliseconds);

// ---------------------------------------------------------------------------------------------
// Headless script of window events (QVF_INPUT). One event a line, "<ms> <event> [args]":
//   ldown X Y, lup X Y, rdown X Y, rup X Y, click X Y, rclick X Y, move X Y,
//   key VK SCAN, char C, menu ID, answer OK|YES|NO|CANCEL|N, snapshot [NAME], focus 0|1,
//   close, quit [CODE]; "#" starts a comment. Numbers are decimal or 0x-hexadecimal.
enum class ScriptAction : int32_t {
    Event,     // a window event (event field)
    Answer,    // an answer for the next box or dialog
    Snapshot,  // write the picture as PNG
    Quit,      // post the quit message
};
struct HeadlessScriptEntry {
    uint64_t timeMs = 0;
    ScriptAction action = ScriptAction::Event;
    WindowEvent event;
    int32_t answer = 0;  // 1 OK/Yes, 2 No/Cancel, or a button number
    std::string name;    // snapshot name
    int line = 0;        // line number in the script
};
// Parses one script line and appends its entries (none for a blank or comment line, two for
// "click" and "rclick"). Returns false with a message for a bad line.
bool HeadlessParseScriptLine(const std::string& line, std::vector<HeadlessScriptEntry>* out,
                             std::string* error);
// Loads a whole script (entries kept in time order, equal times in file order).
bool HeadlessLoadScript(const std::string& path, std::string* error);
bool HeadlessLoadScriptText(const std::string& text, std::string* error);
// The virtual clock advances 50 ms per timer message and never waits; the real clock follows
// the machine's monotonic clock.
void HeadlessUseVirtualClock(bool on);
bool HeadlessVirtualClock();
// Answers of the game's own dialog box (drawn by the game, answered by taps or keys) that a
// script provides: true with the button number when an answer is due.
bool PlatformTakeScriptedDialogAnswer(int* button);
