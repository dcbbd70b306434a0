// The SDL2 window under SDL's dummy drivers as a player meets it: boxes answered from the
// keyboard, the close button and Ctrl+Q while a box is open, a window that fits the screen, an
// idle window that draws nothing, and sound without a sound device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

#ifdef QVF_HAVE_SDL

#include <SDL.h>

namespace {

// Keys and events pushed into SDL's queue while a box is open, one per timer message of the
// box's loop, so that each arrives in a frame of its own.
std::vector<SDL_Event>& Pending() {
    static std::vector<SDL_Event> events;
    return events;
}
int& Timers() {
    static int timers = 0;
    return timers;
}

SDL_Event Key(SDL_EventType type, SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

std::vector<SDL_Event> Press(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    return {Key(SDL_KEYDOWN, key, mod), Key(SDL_KEYUP, key, mod)};
}

void FeedOnTimers(const WindowEvent& event) {
    if (event.kind != WindowEventKind::Timer) return;
    ++Timers();
    // The box settles for two timer messages first.
    if (Timers() < 3 || Pending().empty()) return;
    SDL_PushEvent(&Pending().front());
    Pending().erase(Pending().begin());
}

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
    }
    void TearDown() override {
        PlatformSetModalEventHook(nullptr);
        PlatformSetExitAfterMs(0);
        PlatformDestroyWindow();
        PlatformStop();
    }
    void Open(int scale = 1) {
        PlatformWindowSettings plan;
        plan.scale = scale;
        ASSERT_TRUE(PlatformCreateWindow(plan));
        PlatformSetTimer(50);
        PlatformSetModalEventHook(FeedOnTimers);
        Timers() = 0;
        Pending().clear();
    }
    void Feed(std::vector<SDL_Event> events) {
        Timers() = 0;
        Pending() = std::move(events);
        // A box that does not take its answer is ended by the clock, not by the test's time.
        PlatformSetExitAfterMs(PlatformNowMs() + 5000);
    }
};

}  // namespace

TEST_F(SdlWindow, EnterAndEscapeAnswerABox) {
    Open();
    struct Case {
        const char* what;
        int flags;
        SDL_Keycode key;
        int answer;
    };
    // Enter gives the default (OK, or No of a Yes/No box); Escape gives OK or No.
    const Case cases[] = {{"ok enter", 0, SDLK_RETURN, 1},
                          {"ok escape", 0, SDLK_ESCAPE, 1},
                          {"yes/no enter", 2, SDLK_RETURN, 2},
                          {"yes/no keypad enter", 2, SDLK_KP_ENTER, 2},
                          {"yes/no escape", 2, SDLK_ESCAPE, 2}};
    for (const Case& c : cases) {
        Feed(Press(c.key));
        EXPECT_EQ(PlatformMessageBox("Line number = 3\nKEY 1 2", "Bad Config Line", c.flags),
                  c.answer)
            << c.what;
        WindowEvent e;
        PlatformInvalidate(false);
        ASSERT_TRUE(PlatformNextEvent(&e)) << c.what << ": the clock ended the box";
    }
    // The about box closes on Enter; the text dialog keeps Enter for its text and takes
    // Escape as Cancel.
    Feed(Press(SDLK_RETURN));
    PlatformAboutBox("About", "Headline", "Text");
    Feed(Press(SDLK_ESCAPE));
    std::string out;
    EXPECT_EQ(PlatformTextDialog("Dialog", "Some text", &out), 2);
    EXPECT_EQ(out, "Some text");
    WindowEvent e;
    PlatformInvalidate(false);
    EXPECT_TRUE(PlatformNextEvent(&e));
}

TEST_F(SdlWindow, TheCloseButtonAndCtrlQEndTheRunWhileABoxIsOpen) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = 1;
    const std::vector<SDL_Event> ways[] = {{close}, Press(SDLK_q, KMOD_LCTRL)};
    for (const std::vector<SDL_Event>& way : ways) {
        Open();
        Feed(way);
        uint64_t start = PlatformNowMs();
        EXPECT_EQ(PlatformMessageBox("Really?", "Question", 2), 2);
        EXPECT_LT(PlatformNowMs() - start, 3000u);
        WindowEvent e;
        EXPECT_FALSE(PlatformNextEvent(&e));
        EXPECT_EQ(e.kind, WindowEventKind::Quit);
        EXPECT_EQ(e.a, 0);
        PlatformDestroyWindow();
        PlatformStop();
        ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
    }
}

TEST_F(SdlWindow, AStopSignalEndsAnOpenBox) {
    Open();
    PlatformSetModalEventHook([](const WindowEvent& event) {
        if (event.kind == WindowEventKind::Timer && ++Timers() == 3) PlatformRequestStop(15);
    });
    PlatformSetExitAfterMs(PlatformNowMs() + 5000);
    EXPECT_EQ(PlatformMessageBox("Paused", "Pause", 0), 1);
    WindowEvent e;
    EXPECT_FALSE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Quit);
    EXPECT_EQ(e.a, 0);
    EXPECT_LT(PlatformNowMs(), 4000u);
}

TEST_F(SdlWindow, AWindowTooLargeForTheScreenFallsBackToAScaleThatFits) {
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    // The dummy display is 1024 x 768: four times 240 x 294 is too tall for it.
    ASSERT_LT(usable.h, 294 * 4);
    ::testing::internal::CaptureStderr();
    Open(4);
    std::string said = ::testing::internal::GetCapturedStderr();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformReadWindowPixels(&rgb, &w, &h));
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    int shown = usable.h / 294;
    EXPECT_EQ(w, 240 * shown);
    EXPECT_EQ(h, 294 * shown + PlatformMenuBarHeight());
    EXPECT_NE(said.find("does not fit the screen"), std::string::npos) << said;
    // The program's coordinates stay those of its own scale: a click on picture pixel
    // (50, 60) arrives as (200, 240).
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 50 * shown;
    click.button.y = PlatformMenuBarHeight() + 60 * shown;
    SDL_PushEvent(&click);
    WindowEvent e;
    bool pressed = false;
    for (int i = 0; i < 20 && !pressed && PlatformNextEvent(&e); ++i) {
        if (e.kind != WindowEventKind::LButtonDown) continue;
        pressed = true;
        EXPECT_EQ(e.a, 200);
        EXPECT_EQ(e.b, 240);
    }
    EXPECT_TRUE(pressed);
}

TEST_F(SdlWindow, AnIdleWindowDrawsNothing) {
    Open();
    PlatformSetMenuBar({{"File", 40012, {{"Exit", 40014}}}});
    // A second of timer messages on which the program draws its status line unchanged.
    auto second = [] {
        int timers = 0;
        WindowEvent e;
        uint64_t end = PlatformNowMs() + 1000;
        while (PlatformNowMs() < end && PlatformNextEvent(&e)) {
            if (e.kind != WindowEventKind::Timer) continue;
            ++timers;
            PlatformDrawText(0, 250, " 0, 0", 0x7C00, 0x7FFF);
        }
        return timers;
    };
    second();  // the window appears and settles
    int64_t before = PlatformFramesDrawn();
    int timers = second();
    EXPECT_GE(timers, 15);
    EXPECT_LE(PlatformFramesDrawn() - before, 1);
    // A change of the picture is shown, once.
    before = PlatformFramesDrawn();
    PlatformDrawText(0, 250, " 1, 0", 0x7C00, 0x7FFF);
    second();
    EXPECT_GE(PlatformFramesDrawn() - before, 1);
    EXPECT_LE(PlatformFramesDrawn() - before, 2);
    // A stream of input (the pointer moving all the time) draws at most one frame per 16 ms.
    before = PlatformFramesDrawn();
    uint64_t start = PlatformNowMs();
    WindowEvent e;
    int moves = 0;
    while (PlatformNowMs() < start + 320) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 10 + moves % 100;
        motion.motion.y = PlatformMenuBarHeight() + 50;
        SDL_PushEvent(&motion);
        ASSERT_TRUE(PlatformNextEvent(&e));
        moves += e.kind == WindowEventKind::MouseMove;
    }
    EXPECT_GT(moves, 100);
    EXPECT_LE(PlatformFramesDrawn() - before, 22);
    // So is an open box that nobody touches.
    PlatformSetExitAfterMs(PlatformNowMs() + 1000);
    before = PlatformFramesDrawn();
    PlatformMessageBox("Paused", "Pause", 0);
    EXPECT_LE(PlatformFramesDrawn() - before, 8);
}

TEST(SdlSound, WithoutASoundDeviceSoundIsOffAfterOneLine) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
    ASSERT_TRUE(PlatformCreateWindow(PlatformWindowSettings{}));
    // A small RIFF/WAVE image: 8-bit mono, 11025 Hz, 100 samples.
    std::vector<uint8_t> wave = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                 'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                 1,   0,   0x11, 0x2B, 0,   0,   0x11, 0x2B, 0,   0,   1,
                                 0,   8,   0,    'd',  'a', 't', 'a',  100,  0,   0,   0};
    wave.resize(wave.size() + 100, 0x80);
    uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(PlatformPlayWave(wave.data(), wave.size()));
    std::string said = ::testing::internal::GetCapturedStderr();
    size_t first = said.find("Qarvenfall: sound is off");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("Qarvenfall: sound is off", first + 1), std::string::npos) << said;
    PlatformDestroyWindow();
    PlatformStop();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

#endif
