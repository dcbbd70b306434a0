// The SDL2 backend: a real window showing the game picture below a Dear ImGui menu bar, modal
// ImGui boxes and dialogs, the window timer, keys, pointer and sound.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "platform/detail/backend.h"
#include "platform/platform.h"

using namespace platform_detail;

namespace {

struct SdlState {
    bool started = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool imgui = false;
    int scale = 1;       // the display scale of the program (SIZE option): event coordinates
    int view = 1;        // window pixels per picture pixel, as the window's size allows
    int menuHeight = 0;  // pixels of the menu bar above the picture
    uint64_t start = 0;
    int timerMs = 0;
    uint64_t nextTimer = 0;
    bool paintPending = false;
    bool erasePending = false;
    bool quitPosted = false;
    int quitCode = 0;
    std::deque<WindowEvent> posted;
    std::map<int32_t, bool> popupOpen;  // by button command, as of the last frame
    uint64_t lastFrame = 0;
    int64_t frames = 0;           // frames drawn so far
    int uiFrames = 0;             // frames still to draw for ImGui after input
    std::vector<uint16_t> shown;  // the picture as the last frame showed it
    SDL_AudioDeviceID audio = 0;
    SDL_AudioSpec audioFormat{};
    bool soundOff = false;  // no sound device: sound stays off after the first failure
    bool modalOpen = false;
    int modalKey = 0;          // Enter or Escape pressed while a box is open (SDL key code), or 0
    BoxRect box;               // where the open (or last) box was drawn
    bool cursorWanted = true;  // as the program asked; the menu bar and boxes always show it
    bool pointerOverMenu = false;
};

// Frames ImGui gets after an input event, so that hovering, clicks and popups settle.
constexpr int kFramesAfterInput = 4;
// The longest wait for an event: stop signals and raise requests arrive outside SDL.
constexpr int kLongestWaitMs = 50;
// The shortest time between two frames drawn for input or a changed picture.
constexpr uint64_t kFrameMs = 16;
// Room kept free around a box inside the window.
constexpr float kBoxMargin = 4.0f;

SdlState& S() {
    static SdlState state;
    return state;
}

// Menu texts keep the window system's '&' marks; ImGui shows them without.
std::string Label(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '&') out += c;
    }
    return out;
}

int32_t VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 0x41 + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
        case SDLK_KP_0:
            return 0x60;
        case SDLK_BACKSPACE:
            return 0x08;
        case SDLK_TAB:
            return 0x09;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 0x0D;
        case SDLK_ESCAPE:
            return 0x1B;
        case SDLK_SPACE:
            return 0x20;
        case SDLK_PAGEUP:
            return 0x21;
        case SDLK_PAGEDOWN:
            return 0x22;
        case SDLK_END:
            return 0x23;
        case SDLK_HOME:
            return 0x24;
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return 0x26;
        case SDLK_RIGHT:
            return 0x27;
        case SDLK_DOWN:
            return 0x28;
        case SDLK_INSERT:
            return 0x2D;
        case SDLK_DELETE:
            return 0x2E;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 0x11;
        case SDLK_LALT:
        case SDLK_RALT:
            return 0x12;
        case SDLK_KP_MULTIPLY:
            return 0x6A;
        case SDLK_KP_PLUS:
            return 0x6B;
        case SDLK_KP_MINUS:
            return 0x6D;
        case SDLK_KP_PERIOD:
            return 0x6E;
        case SDLK_KP_DIVIDE:
            return 0x6F;
        default:
            return 0;
    }
}

// The PC keyboard's set-1 scan code of a key (the low byte for extended keys).
int32_t ScanCode(SDL_Scancode code) {
    static const std::map<SDL_Scancode, int32_t> table = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_2, 0x03},
        {SDL_SCANCODE_3, 0x04},
        {SDL_SCANCODE_4, 0x05},
        {SDL_SCANCODE_5, 0x06},
        {SDL_SCANCODE_6, 0x07},
        {SDL_SCANCODE_7, 0x08},
        {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_W, 0x11},
        {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_R, 0x13},
        {SDL_SCANCODE_T, 0x14},
        {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_U, 0x16},
        {SDL_SCANCODE_I, 0x17},
        {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_F, 0x21},
        {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_J, 0x24},
        {SDL_SCANCODE_K, 0x25},
        {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_C, 0x2E},
        {SDL_SCANCODE_V, 0x2F},
        {SDL_SCANCODE_B, 0x30},
        {SDL_SCANCODE_N, 0x31},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F2, 0x3C},
        {SDL_SCANCODE_F3, 0x3D},
        {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F5, 0x3F},
        {SDL_SCANCODE_F6, 0x40},
        {SDL_SCANCODE_F7, 0x41},
        {SDL_SCANCODE_F8, 0x42},
        {SDL_SCANCODE_F9, 0x43},
        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_HOME, 0x47},
        {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_UP, 0x48},
        {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_PAGEUP, 0x49},
        {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_LEFT, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},
        {SDL_SCANCODE_RIGHT, 0x4D},
        {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_END, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},
        {SDL_SCANCODE_DOWN, 0x50},
        {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_PAGEDOWN, 0x51},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_INSERT, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_DELETE, 0x53},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_RCTRL, 0x1D},
        {SDL_SCANCODE_RALT, 0x38},
        {SDL_SCANCODE_KP_ENTER, 0x1C},
        {SDL_SCANCODE_KP_DIVIDE, 0x35},
    };
    auto it = table.find(code);
    return it == table.end() ? 0 : it->second;
}

// The character a key gives that SDL's text input does not: control characters.
int32_t ControlCharacter(const SDL_Keysym& key) {
    bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) return 1 + (key.sym - SDLK_a);
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_ESCAPE:
            return 27;
        default:
            return -1;
    }
}

void UpdateFit() {
    SdlState& s = S();
    if (s.window == nullptr) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    Surface& surface = TheSurface();
    int fx = w / std::max(1, surface.width);
    int fy = (h - s.menuHeight) / std::max(1, surface.height);
    s.view = std::max(1, std::min(fx, fy));
}

SDL_Rect PictureRect() {
    SdlState& s = S();
    Surface& surface = TheSurface();
    return SDL_Rect{0, s.menuHeight, surface.width * s.view, surface.height * s.view};
}

// Whether the picture differs from what the last frame showed.
bool PictureChanged() {
    const Surface& surface = TheSurface();
    const std::vector<uint16_t>& shown = S().shown;
    return shown.size() != surface.pixels.size() ||
           std::memcmp(shown.data(), surface.pixels.data(), shown.size() * sizeof(uint16_t)) != 0;
}

void DrawMenuBar() {
    SdlState& s = S();
    if (MenuBar().empty() || !ImGui::BeginMainMenuBar()) return;
    for (const PlatformMenuPopup& popup : MenuBar()) {
        bool open = ImGui::BeginMenu(Label(popup.caption).c_str());
        bool& wasOpen = s.popupOpen[popup.buttonCommand];
        if (open && !wasOpen) RunPopupHook(popup.buttonCommand);  // as the popup opens
        wasOpen = open;
        if (!open) continue;
        for (const PlatformMenuItem& item : popup.items) {
            if (item.text == "-") {
                ImGui::Separator();
                continue;
            }
            if (ImGui::MenuItem(Label(item.text).c_str(), nullptr, PlatformMenuItemChecked(item.id),
                                PlatformMenuItemEnabled(item.id))) {
                s.posted.push_back(WindowEvent{WindowEventKind::MenuCommand, item.id, 0, false});
            }
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

// One frame: the picture, the menu bar and, while one is open, a modal box.
template <typename ModalBody>
void RenderFrame(ModalBody&& modal, bool present = true) {
    SdlState& s = S();
    if (s.renderer == nullptr) return;
    Surface& surface = TheSurface();
    SDL_UpdateTexture(s.texture, nullptr, surface.pixels.data(), surface.width * 2);
    s.shown = surface.pixels;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawMenuBar();
    modal();
    ImGui::Render();
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    SDL_Rect picture = PictureRect();
    SDL_RenderCopy(s.renderer, s.texture, nullptr, &picture);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    if (present) SDL_RenderPresent(s.renderer);
    s.lastFrame = SdlNowMs();
    ++s.frames;
    if (s.uiFrames > 0) --s.uiFrames;
}

void RenderFrame() {
    RenderFrame([] {});
}

// Window coordinates of a point of the window: the picture's pixels at the display scale.
bool PicturePoint(int x, int y, int32_t* wx, int32_t* wy) {
    SdlState& s = S();
    if (y < s.menuHeight) return false;
    *wx = x * s.scale / s.view;
    *wy = (y - s.menuHeight) * s.scale / s.view;
    return true;
}

// The window's close button (or the window system's quit). While a box is open the box cannot
// take it to the window procedure, so the run ends at once, as the procedure would end it.
void CloseRequested() {
    SdlState& s = S();
    if (!s.modalOpen) {
        s.posted.push_back(WindowEvent{WindowEventKind::Close});
        return;
    }
    PlatformLogEvent("close");
    SdlPostQuit(0);
}

// Turns one SDL event into window events. While a modal box is open, input goes to the box:
// Enter and Escape answer it, Ctrl+Q closes the window.
void TranslateEvent(const SDL_Event& e) {
    SdlState& s = S();
    ImGuiIO& io = ImGui::GetIO();
    auto post = [&](WindowEventKind kind, int32_t a = 0, int32_t b = 0, bool ctrl = false) {
        s.posted.push_back(WindowEvent{kind, a, b, ctrl});
    };
    switch (e.type) {
        case SDL_QUIT:
            CloseRequested();
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    CloseRequested();
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    post(WindowEventKind::FocusGained);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    post(WindowEventKind::FocusLost);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    UpdateFit();
                    s.paintPending = s.erasePending = true;
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    s.paintPending = true;
                    return;
                default:
                    return;
            }
        default:
            break;
    }
    if (s.modalOpen) {
        if (e.type != SDL_KEYDOWN || e.key.repeat != 0) return;
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_q && (e.key.keysym.mod & KMOD_CTRL) != 0) {
            CloseRequested();
        } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
            s.modalKey = key == SDLK_ESCAPE ? SDLK_ESCAPE : SDLK_RETURN;
        }
        return;
    }
    int32_t x = 0, y = 0;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (io.WantCaptureMouse || !PicturePoint(e.button.x, e.button.y, &x, &y)) return;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (e.button.button == SDL_BUTTON_LEFT) {
                post(down ? WindowEventKind::LButtonDown : WindowEventKind::LButtonUp, x, y);
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                post(down ? WindowEventKind::RButtonDown : WindowEventKind::RButtonUp, x, y);
            }
            return;
        }
        case SDL_MOUSEMOTION: {
            bool overPicture = PicturePoint(e.motion.x, e.motion.y, &x, &y);
            if (s.pointerOverMenu == overPicture) {
                s.pointerOverMenu = !overPicture;
                SDL_ShowCursor(!overPicture || s.cursorWanted ? SDL_ENABLE : SDL_DISABLE);
            }
            if (overPicture) post(WindowEventKind::MouseMove, x, y);
            return;
        }
        case SDL_KEYDOWN: {
            if (io.WantCaptureKeyboard) return;
            bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            int32_t vk = VirtualKey(e.key.keysym.sym);
            if (vk != 0) post(WindowEventKind::KeyDown, vk, ScanCode(e.key.keysym.scancode), ctrl);
            int32_t c = ControlCharacter(e.key.keysym);
            if (c >= 0) post(WindowEventKind::Char, c, 0, ctrl);
            return;
        }
        case SDL_TEXTINPUT: {
            if (io.WantCaptureKeyboard) return;
            // Text arrives as UTF-8; the program's characters are 8-bit (Latin-1).
            const unsigned char* t = reinterpret_cast<const unsigned char*>(e.text.text);
            for (size_t i = 0; t[i] != 0 && i < sizeof e.text.text; ++i) {
                if (t[i] < 0x80) {
                    post(WindowEventKind::Char, t[i]);
                } else if ((t[i] & 0xE0) == 0xC0 && (t[i + 1] & 0xC0) == 0x80) {
                    int32_t code = ((t[i] & 0x1F) << 6) | (t[i + 1] & 0x3F);
                    if (code < 0x100) post(WindowEventKind::Char, code);
                    ++i;
                }
            }
            return;
        }
        default:
            return;
    }
}

// Takes every waiting event; ImGui gets a few frames after any of them.
void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        TranslateEvent(e);
        S().uiFrames = kFramesAfterInput;
    }
    if (TakeRaiseRequest()) {
        PlatformLogEvent("raise");
        S().posted.push_back(WindowEvent{WindowEventKind::RaiseRequest});
    }
    if (TakeStopSignal()) SdlPostQuit(0);
}

// Whether a frame is due now: one is wanted (input, or a changed picture) and the last one is
// at least kFrameMs old, so that a stream of input draws at most one frame per kFrameMs.
// Otherwise *wake is brought forward to when the wanted frame falls due.
bool FrameDue(uint64_t now, uint64_t* wake, bool wanted) {
    SdlState& s = S();
    if (!wanted) return false;
    const uint64_t due = s.lastFrame + kFrameMs;
    if (now >= due || s.frames == 0) return true;
    *wake = std::min(*wake, due);
    return false;
}

// Waits for the next SDL event, at most until `wake` (clock ms) and never longer than
// kLongestWaitMs.
void WaitForEvent(uint64_t now, uint64_t wake) {
    int64_t wait = wake > now ? static_cast<int64_t>(wake - now) : 0;
    wait = std::clamp<int64_t>(wait, 1, kLongestWaitMs);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(wait));
}

// Runs a modal box until `body` says it is done. Timer and paint messages go to the window
// procedure meanwhile; everything else goes to the box.
template <typename Body>
void RunModal(Body&& body) {
    SdlState& s = S();
    if (s.window == nullptr) return;
    bool wasModal = s.modalOpen;
    s.modalOpen = true;
    s.modalKey = 0;
    s.uiFrames = kFramesAfterInput;  // the box appears and settles
    SDL_ShowCursor(SDL_ENABLE);
    bool done = false;
    while (!done && !s.quitPosted) {
        PumpEvents();
        if (s.quitPosted) break;
        if (ExitAfterMs() != 0 && SdlNowMs() >= ExitAfterMs()) {
            PlatformLogEvent("exit-time");
            SdlPostQuit(0);
            break;
        }
        // Window events other than timer and paint wait until the box is closed.
        uint64_t now = SdlNowMs();
        if (s.timerMs > 0 && now >= s.nextTimer) {
            s.nextTimer = std::max(s.nextTimer + s.timerMs, now);
            RunModalHook(WindowEvent{WindowEventKind::Timer});
        }
        if (s.paintPending) {
            s.paintPending = false;
            RunModalHook(WindowEvent{WindowEventKind::Paint});
        }
        // A frame only when something may have changed: input, or the picture.
        now = SdlNowMs();
        uint64_t wake = s.timerMs > 0 ? s.nextTimer : UINT64_MAX;
        if (ExitAfterMs() != 0) wake = std::min(wake, ExitAfterMs());
        if (s.modalKey != 0 || FrameDue(now, &wake, s.uiFrames > 0 || PictureChanged())) {
            RenderFrame([&] { done = body(); });
            s.modalKey = 0;
            continue;
        }
        WaitForEvent(now, wake);
    }
    s.modalOpen = wasModal;
    s.modalKey = 0;
    if (!s.modalOpen) {
        SDL_ShowCursor(s.cursorWanted || s.pointerOverMenu ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Opens a box centred in the window, at most `width` wide and never larger than the window.
void CenteredModal(const char* id, float width) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const float most = std::max(io.DisplaySize.x - 2 * kBoxMargin, 1.0f);
    ImGui::SetNextWindowSize(ImVec2(std::min(width, most), 0));
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0, 0), ImVec2(most, std::max(io.DisplaySize.y - 2 * kBoxMargin, 1.0f)));
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
}

// Height left for a box's text when `reserved` pixels of it go to its other lines.
float TextRoom(float reserved) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float room = ImGui::GetIO().DisplaySize.y - 2 * kBoxMargin - ImGui::GetFrameHeight() -
                 2 * style.WindowPadding.y - reserved;
    return std::max(room, ImGui::GetTextLineHeight());
}

// The box's text, wrapped to the box, in a region that scrolls only when the window is too
// small for all of it.
void BoxText(const std::string& text, float reserved) {
    const float wrap = ImGui::GetContentRegionAvail().x;
    const float need =
        ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y + ImGui::GetStyle().ItemSpacing.y;
    const float room = TextRoom(reserved);
    if (need <= room) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        return;
    }
    ImGui::BeginChild("##text", ImVec2(0, room), false);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
}

// The height of a row of buttons under a separator.
float ButtonRowHeight() {
    return ImGui::GetFrameHeightWithSpacing() + 2 * ImGui::GetStyle().ItemSpacing.y;
}

// Notes where the box is drawn this frame.
void NoteBoxRect() {
    ImVec2 at = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    S().box = BoxRect{static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(size.x),
                      static_cast<int>(size.y)};
}

// A text for stderr: one line.
std::string OneLine(const char* text) {
    std::string out = text != nullptr ? text : "";
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Whether SDL_VIDEODRIVER names the driver (it may name several, separated by commas).
bool DriverAskedFor(const char* driver) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || driver == nullptr) return false;
    std::string list = asked;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

namespace platform_detail {

bool SdlStart() {
    SdlState& s = S();
    // The platform layer handles the stop signals itself, for both backends.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "Qarvenfall: no window can be opened: %s\n",
                     OneLine(SDL_GetError()).c_str());
        return false;
    }
    // Without a display SDL falls back to a video driver that shows nothing; a window nobody
    // can see is a failure to make the window, unless it was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0) &&
        !DriverAskedFor(driver)) {
        std::fprintf(stderr,
                     "Qarvenfall: no display to open the window on (DISPLAY and "
                     "WAYLAND_DISPLAY name none that can be reached); SDL offers only its "
                     "invisible '%s' video driver. Run with QVF_PLATFORM=headless to play "
                     "without a window, or SDL_VIDEODRIVER=%s to use that driver.\n",
                     driver, driver);
        SDL_Quit();
        return false;
    }
    // Sound is welcome but not needed.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    s.started = true;
    s.start = SDL_GetTicks64();
    s.quitPosted = false;
    return true;
}

void SdlStop() {
    SdlDestroyWindow();
    SdlState& s = S();
    if (s.audio != 0) SDL_CloseAudioDevice(s.audio);
    s.audio = 0;
    if (s.started) SDL_Quit();
    s = SdlState{};
}

bool SdlCreateWindow(const PlatformWindowSettings& plan) {
    SdlState& s = S();
    ResizeSurface(plan.clientWidth, plan.clientHeight);
    s.scale = std::clamp(plan.scale, 1, 4);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    s.imgui = true;
    // The bar is one line of ImGui's built-in 13-pixel font with the frame's padding.
    constexpr float kImGuiFontPixels = 13.0f;
    s.menuHeight = static_cast<int>(kImGuiFontPixels + 2 * ImGui::GetStyle().FramePadding.y);
    Surface& surface = TheSurface();
    // The whole window, menu bar included, stays on the screen's usable area: a scale that
    // does not fit falls back to the largest that does.
    SDL_Rect usable{0, 0, 0, 0};
    const bool haveBounds =
        SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    int shown = s.scale;
    auto fits = [&](int factor) {
        return surface.width * factor <= usable.w &&
               surface.height * factor + s.menuHeight <= usable.h;
    };
    if (haveBounds) {
        while (shown > 1 && !fits(shown)) --shown;
        if (shown != s.scale) {
            std::fprintf(stderr,
                         "Qarvenfall: a %dx%d window does not fit the screen's %dx%d; showing "
                         "the picture %d times enlarged (%dx%d) instead of %d times.\n",
                         surface.width * s.scale, surface.height * s.scale + s.menuHeight, usable.w,
                         usable.h, shown, surface.width * shown,
                         surface.height * shown + s.menuHeight, s.scale);
        }
    }
    const int width = surface.width * shown;
    const int height = surface.height * shown + s.menuHeight;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (haveBounds) {
        x = usable.x + std::max(0, (usable.w - width) / 2);
        y = usable.y + std::max(0, (usable.h - height) / 2);
    }
    s.window = SDL_CreateWindow(plan.title.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE);
    if (s.window == nullptr) {
        std::fprintf(stderr, "Qarvenfall: the window cannot be made: %s\n",
                     OneLine(SDL_GetError()).c_str());
        SdlDestroyWindow();
        return false;
    }
    // The window manager's frame (title bar) must fit as well.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (haveBounds && SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) == 0 &&
        top + bottom > 0) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(s.window, &wx, &wy);
        if (wy - top < usable.y || wy + height + bottom > usable.y + usable.h) {
            SDL_SetWindowPosition(s.window, wx, usable.y + top);
        }
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
    if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (s.renderer != nullptr) {
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB555,
                                      SDL_TEXTUREACCESS_STREAMING, surface.width, surface.height);
    }
    if (s.renderer == nullptr || s.texture == nullptr) {
        std::fprintf(stderr, "Qarvenfall: the window cannot be drawn: %s\n",
                     OneLine(SDL_GetError()).c_str());
        SdlDestroyWindow();
        return false;
    }
    SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
    ImGui_ImplSDL2_InitForSDLRenderer(s.window);
    ImGui_ImplSDLRenderer_Init(s.renderer);
    UpdateFit();
    s.shown.clear();  // the first frame is drawn
    s.uiFrames = kFramesAfterInput;
    SDL_StartTextInput();
    return true;
}

void SdlDestroyWindow() {
    SdlState& s = S();
    if (s.imgui) {
        if (s.renderer != nullptr) {
            ImGui_ImplSDLRenderer_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext();
        s.imgui = false;
    }
    if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
    if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s.texture = nullptr;
    s.renderer = nullptr;
    s.window = nullptr;
    s.timerMs = 0;
}

void SdlBringToFront() {
    if (S().window == nullptr) return;
    SDL_RestoreWindow(S().window);
    SDL_RaiseWindow(S().window);
}

void SdlSetTimer(int milliseconds) {
    SdlState& s = S();
    s.timerMs = std::max(milliseconds, 0);
    s.nextTimer = SdlNowMs() + s.timerMs;
}

uint64_t SdlNowMs() {
    return SDL_GetTicks64() - S().start;
}

void SdlPostQuit(int exitCode) {
    SdlState& s = S();
    if (s.quitPosted) return;
    s.quitPosted = true;
    s.quitCode = exitCode;
}

bool SdlNextEvent(WindowEvent* event) {
    SdlState& s = S();
    for (;;) {
        if (s.quitPosted) {
            *event = WindowEvent{WindowEventKind::Quit, s.quitCode, 0, false};
            return false;
        }
        PumpEvents();
        if (s.quitPosted) continue;
        if (!s.posted.empty()) {
            *event = s.posted.front();
            s.posted.pop_front();
            // The menu's popup hook has run as the popup opened; a greyed item was not
            // clickable, so nothing more is checked here.
            return true;
        }
        uint64_t now = SdlNowMs();
        if (ExitAfterMs() != 0 && now >= ExitAfterMs()) {
            PlatformLogEvent("exit-time");
            SdlPostQuit(0);
            continue;
        }
        if (s.paintPending) {
            if (s.erasePending) {
                s.erasePending = false;
                *event = WindowEvent{WindowEventKind::EraseBackground, 0, 0, false};
                return true;
            }
            s.paintPending = false;
            *event = WindowEvent{WindowEventKind::Paint, 0, 0, false};
            return true;
        }
        if (s.timerMs > 0 && now >= s.nextTimer) {
            s.nextTimer += s.timerMs;
            if (s.nextTimer <= now) s.nextTimer = now + s.timerMs;
            *event = WindowEvent{WindowEventKind::Timer, 0, 0, false};
            return true;
        }
        // A frame only when something may have changed: ImGui answers clicks on the menu bar
        // only in frames, and the picture may have been drawn without a present (the status
        // line). An idle window draws nothing and waits.
        uint64_t wake = s.timerMs > 0 ? s.nextTimer : UINT64_MAX;
        if (ExitAfterMs() != 0) wake = std::min(wake, ExitAfterMs());
        if (FrameDue(now, &wake, s.uiFrames > 0 || PictureChanged())) {
            RenderFrame();
            continue;
        }
        WaitForEvent(now, wake);
    }
}

void SdlInvalidate(bool erase) {
    S().paintPending = true;
    if (erase) S().erasePending = true;
}

void SdlShowCursor(bool show) {
    SdlState& s = S();
    s.cursorWanted = show;
    // Over the menu bar and while a box is open the pointer stays visible; the program's wish
    // takes effect once the pointer is back over the picture or the box has closed.
    if (s.modalOpen || s.pointerOverMenu) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// While a modal box is open its own loop draws every frame, with the box on top.
void SdlPresent() {
    if (!S().modalOpen) RenderFrame();
}

int SdlMessageBox(const std::string& text, const std::string& caption, int flags) {
    const bool yesNo = (flags & 2) != 0;
    // The default answer, as in unattended runs: OK, or No for a Yes/No box. Enter gives it;
    // Escape gives OK or No.
    int result = yesNo ? 2 : 1;
    PlatformLogEvent("box caption=" + PlatformQuoteText(caption) +
                     " text=" + PlatformQuoteText(text));
    std::string id = (caption.empty() ? std::string(" ") : caption) + "##box";
    const bool icon = (flags & 12) != 0;
    RunModal([&] {
        CenteredModal(id.c_str(), 300);
        bool done = false;
        if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoResize)) {
            if (flags & 8) ImGui::TextColored(ImVec4(1, 0.8f, 0, 1), "(!)");
            if (!(flags & 8) && (flags & 4)) ImGui::TextColored(ImVec4(1, 0.2f, 0.2f, 1), "(X)");
            BoxText(text, ButtonRowHeight() + (icon ? ImGui::GetTextLineHeightWithSpacing() : 0));
            ImGui::Separator();
            const float button = std::min(80.0f, (ImGui::GetContentRegionAvail().x - 8) / 2);
            if (yesNo) {
                if (ImGui::Button("Yes", ImVec2(button, 0))) result = 1, done = true;
                ImGui::SameLine();
                if (ImGui::Button("No", ImVec2(button, 0))) result = 2, done = true;
                if (!done && S().modalKey != 0) result = 2, done = true;
            } else if (ImGui::Button("OK", ImVec2(button, 0)) || S().modalKey != 0) {
                result = 1;
                done = true;
            }
            NoteBoxRect();
            if (done) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return done;
    });
    if (S().quitPosted && yesNo) result = 2;
    return result;
}

void SdlAboutBox(const std::string& title, const std::string& headline, const std::string& text) {
    PlatformLogEvent("dialog caption=" + PlatformQuoteText(title) +
                     " text=" + PlatformQuoteText(headline + "\n" + text));
    std::string id = title + "##about";
    RunModal([&] {
        CenteredModal(id.c_str(), 420);
        bool done = false;
        if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoResize)) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(headline.c_str());
            ImGui::PopTextWrapPos();
            ImGui::Separator();
            BoxText(text, ButtonRowHeight() + 2 * ImGui::GetTextLineHeightWithSpacing());
            if (ImGui::Button("OK", ImVec2(80, 0)) || S().modalKey != 0) {
                done = true;
                ImGui::CloseCurrentPopup();
            }
            NoteBoxRect();
            ImGui::EndPopup();
        }
        return done;
    });
}

int SdlTextDialog(const std::string& title, const std::string& inText, std::string* outText) {
    PlatformLogEvent("dialog caption=" + PlatformQuoteText(title) +
                     " text=" + PlatformQuoteText(inText));
    std::vector<char> buffer(inText.begin(), inText.end());
    buffer.resize(inText.size() + 65536, '\0');
    int result = 2;
    std::string id = title + "##text";
    RunModal([&] {
        CenteredModal(id.c_str(), 460);
        bool done = false;
        if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoResize)) {
            // Enter makes a new line in the text; Escape answers Cancel.
            const float edit = std::min(260.0f, TextRoom(ButtonRowHeight()));
            ImGui::InputTextMultiline("##edit", buffer.data(), buffer.size(), ImVec2(-1, edit),
                                      ImGuiInputTextFlags_AllowTabInput);
            if (ImGui::Button("OK", ImVec2(80, 0))) result = 1, done = true;
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(80, 0))) result = 2, done = true;
            if (!done && S().modalKey == SDLK_ESCAPE) result = 2, done = true;
            NoteBoxRect();
            if (done) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return done;
    });
    buffer.back() = '\0';
    if (outText != nullptr) *outText = result == 1 ? std::string(buffer.data()) : inText;
    return result;
}

namespace {
// Sound without a sound device: off for the rest of the run after the first failure, said once.
bool SoundUnavailable(const char* why) {
    SdlState& s = S();
    if (!s.soundOff) {
        s.soundOff = true;
        std::fprintf(stderr, "Qarvenfall: sound is off: %s\n", OneLine(why).c_str());
        PlatformLogEvent("sound-off text=" + PlatformQuoteText(why != nullptr ? why : ""));
    }
    return false;
}
}  // namespace

bool SdlPlayWave(const void* image, uint32_t size) {
    SdlState& s = S();
    if (s.soundOff) return false;
    if (image == nullptr || size == 0 || size > 0x7FFFFFFF) return false;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return SoundUnavailable(SDL_GetError());
    }
    SDL_RWops* rw = SDL_RWFromConstMem(image, static_cast<int>(size));
    if (rw == nullptr) return false;
    SDL_AudioSpec plan{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(rw, 1, &plan, &samples, &length) == nullptr) return false;
    bool same = s.audio != 0 && plan.freq == s.audioFormat.freq &&
                plan.format == s.audioFormat.format && plan.channels == s.audioFormat.channels;
    if (!same) {
        if (s.audio != 0) SDL_CloseAudioDevice(s.audio);
        s.audio = SDL_OpenAudioDevice(nullptr, 0, &plan, nullptr, 0);
        s.audioFormat = plan;
        if (s.audio == 0) {
            std::string why = SDL_GetError();
            SDL_FreeWAV(samples);
            return SoundUnavailable(why.c_str());
        }
    }
    bool ok = false;
    if (s.audio != 0) {
        SDL_ClearQueuedAudio(s.audio);  // a new sound stops the old one
        ok = SDL_QueueAudio(s.audio, samples, length) == 0;
        SDL_PauseAudioDevice(s.audio, 0);
    }
    SDL_FreeWAV(samples);
    return ok;
}

void SdlStopSound() {
    if (S().audio != 0) SDL_ClearQueuedAudio(S().audio);
}

bool SdlReadPresentedFrame(std::vector<uint8_t>* rgb, int* width, int* height) {
    SdlState& s = S();
    if (s.renderer == nullptr) return false;
    // The frame is drawn as it is presented and read back before it goes to the screen.
    RenderFrame([] {}, false);
    SDL_Rect picture = PictureRect();
    std::vector<uint8_t> pixels(static_cast<size_t>(picture.w) * picture.h * 4);
    if (SDL_RenderReadPixels(s.renderer, &picture, SDL_PIXELFORMAT_RGB888, pixels.data(),
                             picture.w * 4) != 0) {
        SDL_RenderPresent(s.renderer);
        return false;
    }
    SDL_RenderPresent(s.renderer);
    Surface& surface = TheSurface();
    int factor = s.view;
    rgb->assign(static_cast<size_t>(surface.width) * surface.height * 3, 0);
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const uint8_t* p =
                &pixels[(static_cast<size_t>(y) * factor * picture.w + x * factor) * 4];
            uint8_t* q = &(*rgb)[(static_cast<size_t>(y) * surface.width + x) * 3];
            q[0] = p[2];  // RGB888 is stored B, G, R, X in memory
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    *width = surface.width;
    *height = surface.height;
    return true;
}

bool SdlReadWindowPixels(std::vector<uint8_t>* rgb, int* width, int* height) {
    SdlState& s = S();
    if (s.renderer == nullptr) return false;
    RenderFrame([] {}, false);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    bool ok = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                   w * 4) == 0;
    SDL_RenderPresent(s.renderer);
    if (!ok) return false;
    rgb->resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        (*rgb)[i * 3 + 0] = pixels[i * 4 + 2];
        (*rgb)[i * 3 + 1] = pixels[i * 4 + 1];
        (*rgb)[i * 3 + 2] = pixels[i * 4 + 0];
    }
    *width = w;
    *height = h;
    return true;
}

int SdlMenuBarHeight() {
    return S().menuHeight;
}

}  // namespace platform_detail

namespace platform_detail {

BoxRect SdlLastBoxRect() {
    return S().box;
}

int64_t SdlFramesDrawn() {
    return S().frames;
}

}  // namespace platform_detail
