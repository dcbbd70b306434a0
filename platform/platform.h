// The platform layer: the window, its messages, the clock, the presented surface, message
// boxes, sound and file helpers that the program needs from the machine it runs on.
//
// Two backends stand behind this one interface: headless (tests, CI, unattended runs) and
// SDL2 (a real window for players). The program selects one with PlatformStart before it
// makes its window. All calls come from the program's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PlatformBackend { Headless, Sdl };

// Window messages, in the order the backend produced them.
enum class WindowEventKind : int32_t {
    None = 0,
    Create,       // the window was created (delivered once, first)
    KeyDown,      // a = Windows virtual-key code, b = PC set-1 scan code
    Char,         // a = character code
    LButtonDown,  // a, b = client coordinates
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MouseMove,    // a, b = client coordinates
    FocusLost,
    FocusGained,
    Timer,        // the window timer fired
    Paint,        // the window needs painting
    EraseBackground,
    MenuCommand,  // a = menu command identifier
    Close,        // the user asked to close the window
    Quit,         // the quit message posted with PlatformPostQuit; a = exit code
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::None;
    int32_t a = 0;
    int32_t b = 0;
    bool ctrl = false;  // Ctrl held (KeyDown and Char)
};

struct PlatformWindowSpec {
    std::string title;
    int clientWidth = 240;   // logical client size before scaling
    int clientHeight = 294;
    int scale = 1;           // integer factor 1..4
};

// Starts the chosen backend. False when it cannot start (then nothing else is called).
bool PlatformStart(PlatformBackend backend);
void PlatformStop();
PlatformBackend PlatformActiveBackend();

// The window.
bool PlatformCreateWindow(const PlatformWindowSpec& spec);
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
// Result: 1 OK or Yes, 2 No.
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
