// The platform layer's shared half: backend selection, the window's picture, the menu model,
// the events file and frames of unattended runs, file paths and the one-instance lock.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/detail/backend.h"

namespace platform_detail {

namespace {
// The one picture that blits, fills and text draw into and that frames are read from. Its pixels
// lie row after row with no padding, so pixel x,y is at y * width + x.
Surface g_surface;
std::vector<PlatformMenuPopup> g_menuBar;
void (*g_popupHook)(int32_t) = nullptr;
// Check and enable states are kept apart from the menu model and keyed by item identifier, so two
// items with the same identifier share one state.
std::map<int32_t, bool> g_checked;
std::map<int32_t, bool> g_enabled;
uint64_t g_exitAfterMs = 0;
// Answers wait here in script order: the first one queued is the first one taken.
std::deque<int> g_scriptAnswers;
}  // namespace

Surface& TheSurface() {
    return g_surface;
}

// Clamps each side to 1 to 4096, so 0 x 5000 becomes 1 x 4096, and clears the whole picture to 0
// even when the size stays the same. Whoever resizes has to draw everything again.
void ResizeSurface(int width, int height) {
    width = std::clamp(width, 1, 4096);
    height = std::clamp(height, 1, 4096);
    g_surface.width = width;
    g_surface.height = height;
    g_surface.pixels.assign(static_cast<size_t>(width) * height, 0);
}

const std::vector<PlatformMenuPopup>& MenuBar() {
    return g_menuBar;
}

// Does nothing until a hook is set.
void RunPopupHook(int32_t buttonCommand) {
    if (g_popupHook != nullptr) g_popupHook(buttonCommand);
}

// The pointer leads into the live menu bar and is good only until the bar is replaced. Separators,
// whose text is "-", are passed over so that their identifier cannot match.
const PlatformMenuPopup* PopupOfItem(int32_t id) {
    for (const PlatformMenuPopup& popup : g_menuBar) {
        for (const PlatformMenuItem& item : popup.items) {
            if (item.text != "-" && item.id == id) return &popup;
        }
    }
    return nullptr;
}

// Clears the bar and both state maps together, so no state outlives the items it belonged to. The
// hooks stay set.
void ResetMenus() {
    g_menuBar.clear();
    g_checked.clear();
    g_enabled.clear();
}

// Writable access to the bar alone. Changing items through it does not touch the check and enable
// maps; PlatformSetMenuBar keeps the three in step.
std::vector<PlatformMenuPopup>& MenuBarModel() {
    return g_menuBar;
}
void SetPopupHook(void (*hook)(int32_t)) {
    g_popupHook = hook;
}
void (*g_modalHook)(const WindowEvent&) = nullptr;
void SetModalHook(void (*hook)(const WindowEvent&)) {
    g_modalHook = hook;
}
void RunModalHook(const WindowEvent& event) {
    if (g_modalHook != nullptr) g_modalHook(event);
}
std::map<int32_t, bool>& CheckedItems() {
    return g_checked;
}
std::map<int32_t, bool>& EnabledItems() {
    return g_enabled;
}

uint64_t ExitAfterMs() {
    return g_exitAfterMs;
}
void SetExitAfter(uint64_t milliseconds) {
    g_exitAfterMs = milliseconds;
}

void QueueScriptAnswer(int answer) {
    g_scriptAnswers.push_back(answer);
}

// Returns false and leaves *answer alone when no answer is waiting.
bool TakeScriptAnswer(int* answer) {
    if (g_scriptAnswers.empty()) return false;
    *answer = g_scriptAnswers.front();
    g_scriptAnswers.pop_front();
    return true;
}

void ClearScriptAnswers() {
    g_scriptAnswers.clear();
}

// Bit 2 of the flags selects the YES and NO names, where every answer but 1 reads as NO. Without
// that bit the name is OK whatever the answer.
std::string AnswerName(int answer, int flags) {
    if (flags & 2) return answer == 1 ? "YES" : "NO";
    return "OK";
}

// A small 5 x 7 font for the status line and for boxes drawn into the picture: digits, a few
// signs and the capital letters; any other character draws as an open box.
namespace {
// One character's picture: seven rows from the top down, five bits to a row, with bit 4 the
// leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};
}  // namespace

// Paints a cell of 6 x 8 pixels, of which the glyph takes 5 x 7; the last column and the last row
// are background and separate neighbouring characters. Background pixels are written too, so new
// text fully covers old text in the same place.
void DrawGlyph(int x, int y, char c, uint16_t colour, uint16_t background) {
    // Starts out as the open box, which stays in place if no table entry matches.
    uint8_t rows[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) std::memcpy(rows, g.rows, 7);
    }
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 6; ++col) {
            int px = x + col;
            int py = y + row;
            // Clipping pixel by pixel lets a character hang over an edge of the picture, with the
            // part inside still drawn.
            if (px < 0 || py < 0 || px >= g_surface.width || py >= g_surface.height) continue;
            // Row and column are tested before rows[row] is read, as row 7 lies past the array. A
            // row value of 0x11 has bits 4 and 0 set and so lights columns 0 and 4.
            bool on = row < 7 && col < 5 && ((rows[row] >> (4 - col)) & 1);
            g_surface.pixels[static_cast<size_t>(py) * g_surface.width + px] =
                on ? colour : background;
        }
    }
}

}  // namespace platform_detail

using namespace platform_detail;

namespace {
// 5-bit channel to 8 bits, as SDL converts the window's 15-bit picture for the screen, so
// that frames written here and frames shown there are the same.
uint8_t Expand5(int v) {
    // Takes 0 to 31 and rounds down: 0 gives 0, 16 gives 4080 / 31 = 131, and 31 gives exactly
    // 255.
    return static_cast<uint8_t>(v * 255 / 31);
}

// Keeps its last value after a stop; g_started says whether that backend is running.
PlatformBackend g_backend = PlatformBackend::Headless;
bool g_started = false;

// Null while no events are being recorded, which turns PlatformLogEvent into a no-op.
FILE* g_events = nullptr;
int64_t (*g_gameTime)() = nullptr;
bool g_fatalSeen = false;
std::string g_framesFolder;
int g_snapshotNumber = 0;

// For both descriptors -1 means none is held; 0 would be a valid descriptor.
int g_lockFd = -1;
int g_socketFd = -1;
std::string g_socketPath;
bool g_raisePending = false;

// The text of the last fatal stop printed on stderr: its box does not print it again.
std::string g_printedFatalText;

// The type a signal handler may write to. It holds the number of the first signal, and 0 while
// there is none.
volatile sig_atomic_t g_stopSignal = 0;
// Set once the signal has been reported. The handler does not touch it, so a plain bool will do.
bool g_stopTaken = false;

// Only notes the signal. Logging and shutting down are not allowed inside a handler, so they wait
// until ordinary code calls TakeStopSignal.
void OnStopSignal(int signal) {
    if (g_stopSignal != 0) {
        // A second signal while the first is being handled: the default action ends the
        // program at once.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        // A signal is blocked while its own handler runs, so the one just raised takes effect
        // after this return.
        return;
    }
    g_stopSignal = signal;
}

// No SA_RESTART is set, so a blocking system call can return early with EINTR when a signal
// arrives, and a waiting loop gets its chance to notice the stop.
void InstallStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// One line of stderr: the texts' line breaks become spaces.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Dropping '\r' makes a "\r\n" pair a single space, so "a\r\nb" prints as "a b".
        if (c == '\r') continue;
        out += c == '\n' ? ' ' : c;
    }
    return out;
}
}  // namespace

// Reports a stop once and then returns false until ClearStopSignal. The signal number itself stays
// set, so a further signal, even after the first was taken, goes down the handler's default-action
// path.
bool platform_detail::TakeStopSignal() {
    if (g_stopSignal == 0 || g_stopTaken) return false;
    g_stopTaken = true;
    PlatformLogEvent("signal " + std::to_string(static_cast<int>(g_stopSignal)));
    return true;
}

// Puts a stop on the same path as a real signal, without raising one. A request made before
// PlatformStart is lost, because starting clears it.
void PlatformRequestStop(int signal) {
    g_stopSignal = signal;
}

// Both variables are reset together: clearing only the number would leave the next signal marked
// as already taken.
void platform_detail::ClearStopSignal() {
    g_stopSignal = 0;
    g_stopTaken = false;
}

bool PlatformHasBackend(PlatformBackend backend) {
#ifdef QVF_HAVE_SDL
    return true;
#else
    return backend == PlatformBackend::Headless;
#endif
}

// Starting while a backend runs stops that one first, even if the new start is then refused or
// fails. After a false return nothing is running.
bool PlatformStart(PlatformBackend backend) {
    if (g_started) PlatformStop();
#ifndef QVF_HAVE_SDL
    if (backend == PlatformBackend::Sdl) return false;
#endif
    g_backend = backend;
    // A stop left over from an earlier run must not end this one, so it is cleared before the
    // backend starts.
    ClearStopSignal();
    InstallStopSignals();
    bool ok = false;
#ifdef QVF_HAVE_SDL
    if (backend == PlatformBackend::Sdl) ok = SdlStart();
#endif
    if (backend == PlatformBackend::Headless) ok = HeadlessStart();
    g_started = ok;
    return ok;
}

// Does nothing when nothing runs. g_started is cleared after the backend has stopped, so events
// logged while it stops still ask it for the time.
void PlatformStop() {
    if (!g_started) return;
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) SdlStop();
#endif
    if (g_backend == PlatformBackend::Headless) HeadlessStop();
    g_started = false;
}

PlatformBackend PlatformActiveBackend() {
    return g_backend;
}

#ifdef QVF_HAVE_SDL
// Expands to a conditional, so only the chosen backend's call is evaluated, and both calls must
// have matching return types.
#define QVF_BACKEND_CALL(headless, sdl) (g_backend == PlatformBackend::Sdl ? (sdl) : (headless))
#else
// Without SDL the second argument vanishes in the preprocessor, so the Sdl functions need not
// exist in such a build.
#define QVF_BACKEND_CALL(headless, sdl) (headless)
#endif

bool PlatformCreateWindow(const PlatformWindowSettings& plan) {
    return QVF_BACKEND_CALL(HeadlessCreateWindow(plan), SdlCreateWindow(plan));
}
void PlatformDestroyWindow() {
    QVF_BACKEND_CALL(HeadlessDestroyWindow(), SdlDestroyWindow());
}
// The headless backend has no window to raise, so there the call does nothing.
void PlatformBringExistingToFront() {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) SdlBringToFront();
#endif
}
void PlatformSetTimer(int milliseconds) {
    QVF_BACKEND_CALL(HeadlessSetTimer(milliseconds), SdlSetTimer(milliseconds));
}
bool PlatformNextEvent(WindowEvent* event) {
    return QVF_BACKEND_CALL(HeadlessNextEvent(event), SdlNextEvent(event));
}
void PlatformPostQuit(int exitCode) {
    QVF_BACKEND_CALL(HeadlessPostQuit(exitCode), SdlPostQuit(exitCode));
}
void PlatformInvalidate(bool erase) {
    QVF_BACKEND_CALL(HeadlessInvalidate(erase), SdlInvalidate(erase));
}
void PlatformShowCursor(bool show) {
    QVF_BACKEND_CALL(HeadlessShowCursor(show), SdlShowCursor(show));
}
void PlatformPresent() {
    QVF_BACKEND_CALL(HeadlessPresent(), SdlPresent());
}
uint64_t PlatformNowMs() {
    return QVF_BACKEND_CALL(HeadlessNowMs(), SdlNowMs());
}

int PlatformMessageBox(const std::string& text, const std::string& caption, int flags) {
    // A person at a terminal, and a bug report, see every box; a fatal stop's own box has
    // been printed as the stop was noted.
    if (g_printedFatalText.empty() || text != g_printedFatalText) {
        std::fprintf(stderr, "Qarvenfall: %s%s%s\n", OneLine(caption).c_str(),
                     caption.empty() ? "" : ": ", OneLine(text).c_str());
    }
    // The match is used up by the next box, whatever its text, so a later box that repeats the
    // fatal text is printed. The test for an empty remembered text above is needed because a box
    // with empty text would otherwise seem to match it.
    g_printedFatalText.clear();
    return QVF_BACKEND_CALL(HeadlessMessageBox(text, caption, flags),
                            SdlMessageBox(text, caption, flags));
}

bool PlatformPlayWave(const void* image, uint32_t size) {
    // Logged before the backend is asked, so the request is recorded whether or not the sound
    // plays. Only the size is written, not the data.
    PlatformLogEvent("sound size=" + std::to_string(size));
    return QVF_BACKEND_CALL(HeadlessPlayWave(image, size), SdlPlayWave(image, size));
}
void PlatformStopSound() {
    QVF_BACKEND_CALL(HeadlessStopSound(), SdlStopSound());
}

void PlatformAboutBox(const std::string& title, const std::string& headline,
                      const std::string& text) {
    QVF_BACKEND_CALL(HeadlessAboutBox(title, headline, text), SdlAboutBox(title, headline, text));
}

int PlatformTextDialog(const std::string& title, const std::string& inText, std::string* outText) {
    return QVF_BACKEND_CALL(HeadlessTextDialog(title, inText, outText),
                            SdlTextDialog(title, inText, outText));
}

// ---------------------------------------------------------------------------------------------
// The picture.

void PlatformBlit(const uint16_t* pixels, int pitchPixels, int x, int y, int width, int height) {
    Surface& s = TheSurface();
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    for (int row = 0; row < height; ++row) {
        int dy = y + row;
        if (dy < 0 || dy >= s.height) continue;
        // Clips the columns: x = -2 with width 5 gives x0 = 0 and x1 = 3, so three pixels are
        // copied, and the source starts two pixels in because x0 - x is 2.
        int x0 = std::max(x, 0);
        int x1 = std::min(x + width, s.width);
        // Has to come before the copy: a negative x1 - x0 would become an enormous size once cast
        // to size_t.
        if (x0 >= x1) continue;
        // The pitch counts pixels, not bytes, and may be larger than the width when the source is
        // part of a wider image. The multiplication is done in ptrdiff_t so that a large source
        // does not overflow int.
        const uint16_t* src = pixels + static_cast<ptrdiff_t>(row) * pitchPixels + (x0 - x);
        std::memcpy(&s.pixels[static_cast<size_t>(dy) * s.width + x0], src,
                    static_cast<size_t>(x1 - x0) * sizeof(uint16_t));
    }
}

void PlatformFillRect(int x, int y, int width, int height, uint16_t colour) {
    Surface& s = TheSurface();
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + std::max(width, 0), s.width);
    int y1 = std::min(y + std::max(height, 0), s.height);
    // The row range is clipped, so y = -2 with height 5 fills rows 0 to 2. A rectangle wholly
    // above or below the picture leaves y0 at or past y1, and no row is filled.
    for (int row = y0; row < y1; ++row) {
        std::fill(s.pixels.begin() + static_cast<ptrdiff_t>(row) * s.width + x0,
                  s.pixels.begin() + static_cast<ptrdiff_t>(row) * s.width + x1, colour);
    }
}

// Draws on one line with x,y as the top left corner and 6 pixels to a character, so the third
// starts at x + 12. A line break takes up a cell like any other character, and drawing ends after
// 1000 characters. Null text draws nothing.
void PlatformDrawText(int x, int y, const char* text, uint16_t colour, uint16_t background) {
    if (text == nullptr) return;
    for (int i = 0; text[i] != '\0' && i < 1000; ++i) {
        char c = text[i];
        // Small letters are folded to capitals by range, so the locale has no say in it.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        DrawGlyph(x + 6 * i, y, c, colour, background);
    }
}

// Hands out the live picture, not a copy: later drawing shows through the reference, and a resize
// changes its length. Either size pointer may be null.
const std::vector<uint16_t>& PlatformFramePixels(int* width, int* height) {
    Surface& s = TheSurface();
    if (width != nullptr) *width = s.width;
    if (height != nullptr) *height = s.height;
    return s.pixels;
}

bool PlatformWriteFramePng(const std::string& path) {
    Surface& s = TheSurface();
    if (s.width <= 0 || s.height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // libpng accepts null pointers inside these arguments, so one call covers both a missing
        // write struct and a missing info struct.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    // Built before setjmp, so that a jump back from libpng does not pass over its construction and
    // the buffer is still freed on return.
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * 3);
    // libpng reports an error in any later call by jumping back here with a nonzero value;
    // releasing the struct and closing the file therefore happen here for all of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            uint16_t p = s.pixels[static_cast<size_t>(y) * s.width + x];
            // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; bit 15 is ignored. A
            // pixel of 0x7C00 becomes 255, 0, 0.
            row[x * 3 + 0] = Expand5((p >> 10) & 31);
            row[x * 3 + 1] = Expand5((p >> 5) & 31);
            row[x * 3 + 2] = Expand5(p & 31);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a full disk can first show up here, and
    // the result counts toward success.
    return std::fclose(file) == 0;
}

// ---------------------------------------------------------------------------------------------
// Menus.

void PlatformSetMenuBar(const std::vector<PlatformMenuPopup>& popups) {
    // Drops the old bar's states before the new ones are made. Since this empties the live bar,
    // popups must not be a reference to that bar.
    ResetMenus();
    MenuBarModel() = popups;
    for (const PlatformMenuPopup& popup : popups) {
        for (const PlatformMenuItem& item : popup.items) {
            if (item.text == "-") continue;
            // New items start enabled and unchecked. These entries also define which identifiers
            // exist, because the check and enable calls look items up and do not add them.
            EnabledItems()[item.id] = true;
            CheckedItems()[item.id] = false;
        }
    }
}

void PlatformSetModalEventHook(void (*hook)(const WindowEvent& event)) {
    SetModalHook(hook);
}

// Gives three bytes a pixel, red first, from the top row down. Headless runs have no screen, so
// they convert the shared picture with the same Expand5 as the PNG writer, and a test can compare
// the two.
bool PlatformReadPresentedFrame(std::vector<uint8_t>* rgb, int* width, int* height) {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) return SdlReadPresentedFrame(rgb, width, height);
#endif
    Surface& s = TheSurface();
    rgb->resize(static_cast<size_t>(s.width) * s.height * 3);
    for (size_t i = 0; i < s.pixels.size(); ++i) {
        uint16_t p = s.pixels[i];
        (*rgb)[i * 3 + 0] = Expand5((p >> 10) & 31);
        (*rgb)[i * 3 + 1] = Expand5((p >> 5) & 31);
        (*rgb)[i * 3 + 2] = Expand5(p & 31);
    }
    *width = s.width;
    *height = s.height;
    // A picture with no size returns false, though the outputs have been written by then.
    return s.width > 0;
}

// With no window around the picture, the headless answer is just the presented frame.
bool PlatformReadWindowPixels(std::vector<uint8_t>* rgb, int* width, int* height) {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) return SdlReadWindowPixels(rgb, width, height);
#endif
    return PlatformReadPresentedFrame(rgb, width, height);
}

BoxRect PlatformLastBoxRect() {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) return SdlLastBoxRect();
#endif
    return BoxRect{};
}

// Headless runs do not count frames and report 0.
int64_t PlatformFramesDrawn() {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) return SdlFramesDrawn();
#endif
    return 0;
}

// The headless picture has no menu bar drawn above it, hence 0.
int PlatformMenuBarHeight() {
#ifdef QVF_HAVE_SDL
    if (g_backend == PlatformBackend::Sdl) return SdlMenuBarHeight();
#endif
    return 0;
}

void PlatformSetMenuPopupHook(void (*hook)(int32_t buttonCommand)) {
    SetPopupHook(hook);
}

// Like the window system's calls, these change nothing for an identifier that no item has.
void PlatformCheckMenuItem(int32_t id, bool checked) {
    // Uses find rather than [], which would add an entry for the unknown identifier.
    auto it = CheckedItems().find(id);
    if (it != CheckedItems().end()) it->second = checked;
}

void PlatformEnableMenuItem(int32_t id, bool enabled) {
    auto it = EnabledItems().find(id);
    if (it != EnabledItems().end()) it->second = enabled;
}

bool PlatformMenuItemChecked(int32_t id) {
    auto it = CheckedItems().find(id);
    return it != CheckedItems().end() && it->second;
}

// An identifier that no item has counts as disabled, not as enabled by default.
bool PlatformMenuItemEnabled(int32_t id) {
    auto it = EnabledItems().find(id);
    return it != EnabledItems().end() && it->second;
}

// Runs the popup hook as if the popup holding this item were being opened, and returns the popup's
// button command. When no popup holds the item it returns 0 and the hook does not run.
int32_t PlatformOpenPopupOfItem(int32_t id) {
    const PlatformMenuPopup* popup = PopupOfItem(id);
    if (popup == nullptr) return 0;
    // Copied before the hook runs, because a hook that replaced the menu bar would leave popup
    // dangling.
    int32_t button = popup->buttonCommand;
    RunPopupHook(button);
    return button;
}

// ---------------------------------------------------------------------------------------------
// Unattended runs.

std::string PlatformQuoteText(const std::string& text) {
    std::string out = "\"";
    // Reading the bytes as unsigned puts those from 0x80 up in the range test below and keeps %02x
    // at two digits: byte 0xE9 becomes \xe9. The result is plain ASCII on a single line, which the
    // events file relies on.
    for (unsigned char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    // An escape is four characters and the terminating zero, so 8 bytes are
                    // enough.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// Closes the earlier file first. An empty path just turns recording off and counts as success; any
// other path is truncated, so a run does not add to an old record.
bool PlatformSetEventsFile(const std::string& path) {
    PlatformCloseEventsFile();
    if (path.empty()) return true;
    g_events = std::fopen(path.c_str(), "w");
    return g_events != nullptr;
}

void PlatformCloseEventsFile() {
    if (g_events != nullptr) std::fclose(g_events);
    // Set to null so that a second close, or an event logged later, finds no file.
    g_events = nullptr;
}

void PlatformSetGameTimeSource(int64_t (*source)()) {
    g_gameTime = source;
}

// Writes one line: the backend's clock, the game time if there is one, then the text, as in "1500
// t=42 sound size=800". The text has to be free of line breaks, which is why callers pass free
// text through PlatformQuoteText.
void PlatformLogEvent(const std::string& line) {
    if (g_events == nullptr) return;
    // The backend is asked for the time only while it runs; before a start and after a stop the
    // line carries 0.
    std::string prefix = std::to_string(g_started ? PlatformNowMs() : 0);
    if (g_gameTime != nullptr) {
        int64_t t = g_gameTime();
        // A negative game time means there is none to show, and the t= part is left out.
        if (t >= 0) prefix += " t=" + std::to_string(t);
    }
    std::fprintf(g_events, "%s %s\n", prefix.c_str(), line.c_str());
    // Flushed line by line, so that the events up to a crash are already out of the program's
    // buffer.
    std::fflush(g_events);
}

void PlatformNoteFatalStop(const char* kind, int32_t code, const std::string& text,
                           const std::string& detail) {
    // Nothing in this code resets this, so it still tells of the fatal stop after the backend has
    // been stopped.
    g_fatalSeen = true;
    std::fprintf(stderr, "Qarvenfall: %s%s%s\n", OneLine(text).c_str(), detail.empty() ? "" : ": ",
                 OneLine(detail).c_str());
    // Remembered so that PlatformMessageBox, called next with the same text, does not print it a
    // second time. This works only if the stop is noted before its box is shown.
    g_printedFatalText = text;
    PlatformLogEvent(std::string(kind != nullptr ? kind : "fatal") +
                     " code=" + std::to_string(code) + " text=" + PlatformQuoteText(text));
    if (!detail.empty()) PlatformLogEvent("fatal-detail text=" + PlatformQuoteText(detail));
}

bool PlatformFatalStopSeen() {
    return g_fatalSeen;
}

void PlatformNoteFileCreated(const std::string& programPath) {
    // Records the path as the program gave it, not the host path it was turned into.
    PlatformLogEvent("file " + PlatformQuoteText(programPath));
}

void PlatformSetFramesFolder(const std::string& folder) {
    g_framesFolder = folder;
}

// Returns the path of the PNG written. An empty string means that no frames folder is set or that
// the write failed; only the failure leaves a line in the events file.
std::string PlatformSnapshot(const std::string& name) {
    if (g_framesFolder.empty()) return "";
    // A snapshot name is a plain file name: nothing of it may lead out of the frames folder.
    std::string base;
    for (char c : name) {
        // Characters outside the set are dropped, not replaced, so "../a b" becomes "ab". Two
        // names that reduce to the same text write to the same file.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') base += c;
    }
    if (base.empty()) {
        char buffer[32];
        // Names with nothing usable left are numbered frame0000, frame0001 and so on. The counter
        // moves only for these, and it moves even if the write then fails.
        std::snprintf(buffer, sizeof buffer, "frame%04d", g_snapshotNumber++);
        base = buffer;
    }
    std::string path = g_framesFolder + "/" + base + ".png";
    if (!PlatformWriteFramePng(path)) {
        PlatformLogEvent("snapshot-failed " + PlatformQuoteText(path));
        return "";
    }
    PlatformLogEvent("snapshot " + PlatformQuoteText(path));
    return path;
}

void PlatformSetExitAfterMs(uint64_t milliseconds) {
    SetExitAfter(milliseconds);
}

// ---------------------------------------------------------------------------------------------
// Files.

namespace {

// Finds the entry of `folder` whose name equals `name` but for case; "" when none does.
std::string FindCaseInsensitive(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return "";
    // An exact match wins; among the others, the smallest name in byte order, so that the
    // choice does not depend on the order the folder lists its entries in.
    std::string found;
    while (dirent* entry = readdir(dir)) {
        // Ignoring case, the name must match in full; this is no prefix or pattern search.
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        std::string candidate = entry->d_name;
        if (candidate == name) {
            found = candidate;
            break;
        }
        // Byte order puts capitals first: asked for "SAVE.DAT" in a folder with "save.dat" and
        // "Save.dat", it picks "Save.dat".
        if (found.empty() || candidate < found) found = candidate;
    }
    closedir(dir);
    return found;
}

// True for folders as well as files. stat follows links, so a link whose target is gone counts as
// missing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Turns a path in the program's style into one for this host: the drive is dropped, backslashes
// become slashes, and names are matched to what is on disk regardless of case. "C:\DATA\Map.dat"
// becomes "/data/map.dat" if that is how the folder and file are spelled there.
std::string PlatformHostPath(const std::string& programPath) {
    std::string path = programPath;
    // A drive letter has no meaning here.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        path.erase(0, 2);
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    // An exact hit needs no search through folders, and it wins over entries that differ in case.
    if (path.empty() || Exists(path)) return path;
    // Walk the components and take, where the exact name is missing, an entry that differs
    // only in case.
    std::string result;
    size_t start = 0;
    if (path[0] == '/') {
        result = "/";
        start = 1;
    }
    // Goes false at the first component that has no match. From there on the rest is appended as
    // given, since nothing below a missing folder can exist; this is how a new file gets its path.
    bool matching = true;
    // The last component sets end to the path's size and start one past it, which ends the loop.
    // With a trailing slash, start equals the size for one more pass, whose empty part adds
    // nothing.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty()) {
            std::string candidate = result + part;
            if (matching && !Exists(candidate)) {
                // While result is still empty the path is relative, and the search begins in the
                // current folder.
                std::string other = FindCaseInsensitive(result.empty() ? "." : result, part);
                if (other.empty()) {
                    matching = false;
                } else {
                    candidate = result + other;
                }
            }
            result = candidate;
        }
        // Adds back each separator that was in the path, so result ends in '/' when the next part
        // is joined to it, and a trailing slash is kept.
        if (end < path.size()) result += '/';
        start = end + 1;
    }
    return result;
}

// Returns 0 for a file that cannot be found and for a time before 1970.
uint64_t PlatformLastWriteTime(const std::string& programPath) {
    struct stat st;
    if (::stat(PlatformHostPath(programPath).c_str(), &st) != 0) return 0;
    // Windows file time: 100 ns units since 1601-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ULL;
    if (st.st_mtim.tv_sec < 0) return 0;
    // The seconds are moved to the 1601 epoch and scaled to 100 ns units, then the nanoseconds are
    // added, rounded down. The start of 1970 gives 116444736000000000.
    return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDifference) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool PlatformDeleteFile(const std::string& programPath) {
    return ::unlink(PlatformHostPath(programPath).c_str()) == 0;
}

bool PlatformRenameFile(const std::string& oldPath, const std::string& newPath) {
    std::string from = PlatformHostPath(oldPath);
    // The new name is matched regardless of case too, so a target that differs from an existing
    // file only in case counts as existing and the rename is refused.
    std::string to = PlatformHostPath(newPath);
    // Like MoveFile: an existing target is not replaced.
    if (Exists(to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Both names go through the case matching, so the replaced file keeps its spelling on disk.
// rename() does not work across file systems; both paths must be on the same one.
bool PlatformReplaceFile(const std::string& oldPath, const std::string& newPath) {
    // rename() replaces an existing target atomically.
    return std::rename(PlatformHostPath(oldPath).c_str(), PlatformHostPath(newPath).c_str()) == 0;
}

bool PlatformSyncFile(FILE* file) {
    // The stdio buffer has to be emptied first, because fsync covers only data already handed to
    // the system.
    if (file == nullptr || std::fflush(file) != 0) return false;
    const int descriptor = ::fileno(file);
    if (descriptor < 0) return false;
    return ::fsync(descriptor) == 0;
}

// Returns the folder in the program's style, with backslashes and one at the end, so that a file
// name can be appended directly. PlatformHostPath turns it back for use on this host.
std::string PlatformProgramFolder() {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    std::string path;
    if (n > 0) {
        // readlink writes no terminating zero, so the length it returns has to be used.
        path.assign(buffer, static_cast<size_t>(n));
    } else if (::getcwd(buffer, sizeof buffer) != nullptr) {
        // The made-up last name gives the cut below something to remove: "/home/u/program" becomes
        // "/home/u/", where "/home/u" alone would lose its own last folder.
        path = std::string(buffer) + "/program";
    } else {
        path = "/program";
    }
    size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

FILE* PlatformOpenFile(const std::string& programPath, const char* mode) {
    if (mode == nullptr) return nullptr;
    std::string host = PlatformHostPath(programPath);
    // Has to be asked before fopen, which creates the file in the writing modes.
    bool existed = Exists(host);
    FILE* file = std::fopen(host.c_str(), mode);
    // Modes with 'w' or 'a' can create a file; "r+" writes but fails on a missing one, so it needs
    // no note.
    bool writes = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
    if (file != nullptr && writes && !existed) PlatformNoteFileCreated(programPath);
    return file;
}

// ---------------------------------------------------------------------------------------------
// One running instance: an advisory lock on a file in the user's runtime folder, and a
// datagram socket beside it on which a second start asks for the window to come forward.

std::string PlatformRuntimeFolder() {
    // A relative value is ignored, since it would name a different folder for each working
    // directory and two starts could miss each other's lock.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    // The user id in the name gives each user a folder and lock of their own. The folder often
    // exists already, so the result of creating it is not looked at.
    std::string folder = "/tmp/qvf-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

namespace {
bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // sun_path is a short fixed array. The test is >= because the terminating zero has to fit as
    // well.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}
}  // namespace

namespace {

// The process id written in a lock file; 0 when it holds none.
pid_t LockHolder(int fd) {
    // The array is zeroed and one byte less than its size is read, so strtol finds an end to the
    // text.
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    long pid = std::strtol(text, nullptr, 10);
    // Zero and negative numbers are turned away because kill gives them another meaning, that of
    // whole process groups.
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessExists(pid_t pid) {
    // Signal 0 sends nothing and only checks the target. A refusal for lack of permission still
    // proves that the process is there, so ESRCH alone means it is gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

// Failed means that the file could not be opened or locked for some other reason; AlreadyRunning
// means that another holder has the lock. In both cases a lock this process already holds is left
// as it was.
InstanceLockResult PlatformAcquireInstanceLock(const std::string& name, const std::string& folder) {
    std::string base = (folder.empty() ? PlatformRuntimeFolder() : folder) + "/" + name;
    std::string lockPath = base + ".lock";
    int fd = -1;
    // The lock is held by a running instance; one whose holder no longer exists (a lock
    // left behind by a copy of the descriptor) is taken over: the file is replaced.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // Opened without truncating: the file may belong to a running instance, and its process id
        // has to stay readable.
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return InstanceLockResult::Failed;
        // flock belongs to the open file, not to the process, so a copied descriptor keeps the
        // lock alive after its first owner has exited. That is the stale case handled below.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        // Saved at once, since reading the holder and closing the file can overwrite errno.
        int error = errno;
        pid_t holder = LockHolder(fd);
        ::close(fd);
        fd = -1;
        if (error != EWOULDBLOCK) return InstanceLockResult::Failed;
        // An unreadable id counts as a running instance, so the file is removed only on proof that
        // its holder is gone. The process's own id means that it asked for the same lock twice.
        if (holder == 0 || holder == ::getpid() || ProcessExists(holder)) {
            return InstanceLockResult::AlreadyRunning;
        }
        ::unlink(lockPath.c_str());
    }
    // Both attempts met a lock with a dead holder; it gives up rather than go on replacing files.
    if (fd < 0) return InstanceLockResult::AlreadyRunning;
    // An earlier lock is given up only now that the new one is held. It has to come before
    // g_lockFd is set, or the call would close the new descriptor.
    PlatformReleaseInstanceLock();
    g_lockFd = fd;
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The process id only helps a later start judge a stale lock; the lock holds without.
    }
    // The raise socket is a convenience: without it the lock still keeps one instance.
    sockaddr_un address;
    std::string socketPath = base + ".sock";
    // A socket file left by an earlier run would make bind fail, so it is removed first. A path
    // too long for a socket address only means going without the socket.
    if (SocketAddress(socketPath, &address)) {
        ::unlink(socketPath.c_str());
        // Non-blocking, because TakeRaiseRequest reads until nothing is left and would otherwise
        // hang there. Close-on-exec keeps the descriptor out of programs started from this one.
        int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Set only after bind has succeeded, so that a release does not remove a socket file
            // this process did not make.
            g_socketFd = s;
            g_socketPath = socketPath;
        } else if (s >= 0) {
            ::close(s);
        }
    }
    return InstanceLockResult::Acquired;
}

// Name and folder must be the ones given to PlatformAcquireInstanceLock, as both build the path
// from them. True means that the message was handed to a bound socket, not that the window has
// come forward.
bool PlatformSignalRunningInstance(const std::string& name, const std::string& folder) {
    std::string path = (folder.empty() ? PlatformRuntimeFolder() : folder) + "/" + name + ".sock";
    sockaddr_un address;
    if (!SocketAddress(path, &address)) return false;
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const char message[] = "raise";
    // The five letters are sent without their terminating zero; the receiver looks only at whether
    // something arrived.
    bool sent = ::sendto(s, message, sizeof message - 1, 0, reinterpret_cast<sockaddr*>(&address),
                         sizeof address) == static_cast<ssize_t>(sizeof message - 1);
    ::close(s);
    return sent;
}

// Does nothing harmful when no lock is held: the descriptors are tested and the state is just
// reset. The socket goes before the lock, since a new instance could bind the same path as soon as
// the lock is free, and its socket file would then be the one removed.
void PlatformReleaseInstanceLock() {
    if (g_socketFd >= 0) {
        ::close(g_socketFd);
        ::unlink(g_socketPath.c_str());
    }
    g_socketFd = -1;
    g_socketPath.clear();
    if (g_lockFd >= 0) {
        // Emptied while the lock is still held; after the close the file may already carry the
        // process id of the next holder.
        if (::ftruncate(g_lockFd, 0) != 0) {
            // An old process id in the file only makes a later start look at a dead process.
        }
        ::close(g_lockFd);  // closing drops the lock; the file stays
    }
    g_lockFd = -1;
    g_raisePending = false;
}

// Returns -1 while no socket is bound.
int platform_detail::InstanceSocket() {
    return g_socketFd;
}

// Empties the socket and reports one request however many starts have asked since the last call.
// The contents are ignored, so the small buffer is enough. The flag is cleared on the way out, so
// each batch is reported once.
bool platform_detail::TakeRaiseRequest() {
    if (g_socketFd >= 0) {
        char buffer[16];
        while (::recv(g_socketFd, buffer, sizeof buffer, 0) > 0) g_raisePending = true;
    }
    bool pending = g_raisePending;
    g_raisePending = false;
    return pending;
}
