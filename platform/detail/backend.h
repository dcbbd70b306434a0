// What the platform's shared code and its two backends say to each other. Private to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform_detail {

// The window's picture: top-down RGB555, logical client size.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
};
Surface& TheSurface();
void ResizeSurface(int width, int height);

// Menu model shared by both backends.
const std::vector<PlatformMenuPopup>& MenuBar();
void RunPopupHook(int32_t buttonCommand);
const PlatformMenuPopup* PopupOfItem(int32_t id);
void ResetMenus();
// Hands a timer or paint message that arrives during a modal box to the window procedure.
void RunModalHook(const WindowEvent& event);

// The instant (clock ms) at which an unattended run ends; 0 for never.
uint64_t ExitAfterMs();
// Answers given by the script for boxes and dialogs; the headless backend fills the queue.
void QueueScriptAnswer(int answer);
bool TakeScriptAnswer(int* answer);
void ClearScriptAnswers();
// The fixed text of a box's answer for event lines.
std::string AnswerName(int answer, int flags);

// Writes the 8 x 8 cell of one character at (x, y) of the surface.
void DrawGlyph(int x, int y, char c, uint16_t colour, uint16_t background);

// Backend entry points.
bool HeadlessStart();
void HeadlessStop();
bool HeadlessCreateWindow(const PlatformWindowSettings& plan);
void HeadlessDestroyWindow();
void HeadlessSetTimer(int milliseconds);
bool HeadlessNextEvent(WindowEvent* event);
void HeadlessPostQuit(int exitCode);
void HeadlessInvalidate(bool erase);
void HeadlessShowCursor(bool show);
void HeadlessPresent();
uint64_t HeadlessNowMs();
int HeadlessMessageBox(const std::string& text, const std::string& caption, int flags);
bool HeadlessPlayWave(const void* image, uint32_t size);
void HeadlessStopSound();
void HeadlessAboutBox(const std::string& title, const std::string& headline,
                      const std::string& text);
int HeadlessTextDialog(const std::string& title, const std::string& inText, std::string* outText);

#ifdef QVF_HAVE_SDL
bool SdlStart();
void SdlStop();
bool SdlCreateWindow(const PlatformWindowSettings& plan);
void SdlDestroyWindow();
void SdlBringToFront();
void SdlSetTimer(int milliseconds);
bool SdlNextEvent(WindowEvent* event);
void SdlPostQuit(int exitCode);
void SdlInvalidate(bool erase);
void SdlShowCursor(bool show);
void SdlPresent();
uint64_t SdlNowMs();
int SdlMessageBox(const std::string& text, const std::string& caption, int flags);
bool SdlPlayWave(const void* image, uint32_t size);
void SdlStopSound();
void SdlAboutBox(const std::string& title, const std::string& headline, const std::string& text);
int SdlTextDialog(const std::string& title, const std::string& inText, std::string* outText);
bool SdlReadPresentedFrame(std::vector<uint8_t>* rgb, int* width, int* height);
bool SdlReadWindowPixels(std::vector<uint8_t>* rgb, int* width, int* height);
int SdlMenuBarHeight();
BoxRect SdlLastBoxRect();
int64_t SdlFramesDrawn();

// The SDL backend is a shared library of its own (libqvf_sdl.so), loaded by the first SdlStart
// (platform/sdl_loader.cpp): its functions above reach the program through this table, which
// the library's one exported function, kSdlEntryPointsName, answers.
struct SdlEntryPoints {
    uint32_t size;  // sizeof(SdlEntryPoints) as the library was built, checked at loading
    decltype(&SdlStart) start;
    decltype(&SdlStop) stop;
    decltype(&SdlCreateWindow) createWindow;
    decltype(&SdlDestroyWindow) destroyWindow;
    decltype(&SdlBringToFront) bringToFront;
    decltype(&SdlSetTimer) setTimer;
    decltype(&SdlNextEvent) nextEvent;
    decltype(&SdlPostQuit) postQuit;
    decltype(&SdlInvalidate) invalidate;
    decltype(&SdlShowCursor) showCursor;
    decltype(&SdlPresent) present;
    decltype(&SdlNowMs) nowMs;
    decltype(&SdlMessageBox) messageBox;
    decltype(&SdlPlayWave) playWave;
    decltype(&SdlStopSound) stopSound;
    decltype(&SdlAboutBox) aboutBox;
    decltype(&SdlTextDialog) textDialog;
    decltype(&SdlReadPresentedFrame) readPresentedFrame;
    decltype(&SdlReadWindowPixels) readWindowPixels;
    decltype(&SdlMenuBarHeight) menuBarHeight;
    decltype(&SdlLastBoxRect) lastBoxRect;
    decltype(&SdlFramesDrawn) framesDrawn;
};
constexpr const char* kSdlEntryPointsName = "QvfSdlEntryPoints";
constexpr const char* kSdlLibraryName = "libqvf_sdl.so";
#endif

// A stop signal has arrived (logged once it is taken); the backends then post the quit message.
bool TakeStopSignal();
void ClearStopSignal();

// Instance lock: the datagram socket on which a raise request arrives (-1 when none).
int InstanceSocket();
// True when a raise request has arrived since the last call.
bool TakeRaiseRequest();

}  // namespace platform_detail
