// The SDL2 backend under SDL's dummy drivers: the window opens with its menu bar, the frame
// it presents is the frame the headless backend holds for the same picture, and the pointer
// the program hides stays hidden over the picture only.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

#ifdef QVF_HAVE_SDL

#include <SDL.h>

namespace {

// A picture with every colour channel at several levels, so that a wrong channel order, a
// wrong scale or an offset shows.
void DrawPattern() {
    std::vector<uint16_t> pixels(240 * 294);
    for (int y = 0; y < 294; ++y) {
        for (int x = 0; x < 240; ++x) {
            uint16_t r = static_cast<uint16_t>((x / 8) & 31);
            uint16_t g = static_cast<uint16_t>((y / 10) & 31);
            uint16_t b = static_cast<uint16_t>((x + y) & 31);
            pixels[static_cast<size_t>(y) * 240 + x] = static_cast<uint16_t>(r << 10 | g << 5 | b);
        }
    }
    PlatformBlit(pixels.data(), 240, 0, 0, 240, 294);
    PlatformDrawText(0, 250, " 12, 34", 0x7C00, 0x7FFF);
}

std::vector<uint8_t> HeadlessFrame() {
    HeadlessReset();
    EXPECT_TRUE(PlatformStart(PlatformBackend::Headless));
    EXPECT_TRUE(PlatformCreateWindow(PlatformWindowSettings{}));
    DrawPattern();
    PlatformPresent();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    EXPECT_TRUE(PlatformReadPresentedFrame(&rgb, &w, &h));
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 294);
    PlatformStop();
    return rgb;
}

}  // namespace

TEST(SdlBackend, PresentsTheHeadlessFrameBelowItsMenuBar) {
    std::vector<uint8_t> expected = HeadlessFrame();
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
    PlatformWindowSettings plan;
    plan.title = "QVFwinCE2002";
    plan.scale = 2;
    ASSERT_TRUE(PlatformCreateWindow(plan));
    PlatformSetMenuBar({{"Tools", 40042, {{"About", 40003}}}, {"File", 40012, {{"Exit", 40014}}}});
    DrawPattern();
    PlatformPresent();

    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformReadPresentedFrame(&shown, &w, &h));
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 294);
    ASSERT_EQ(shown.size(), expected.size());
    size_t differences = 0;
    for (size_t i = 0; i < shown.size(); ++i) differences += shown[i] != expected[i];
    EXPECT_EQ(differences, 0u);

    // The menu bar is drawn above the picture: its rows are not the picture's black border.
    int menu = PlatformMenuBarHeight();
    EXPECT_GT(menu, 10);
    std::vector<uint8_t> window;
    ASSERT_TRUE(PlatformReadWindowPixels(&window, &w, &h));
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 294 * 2 + menu);
    size_t lit = 0;
    for (int y = 0; y < menu; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &window[(static_cast<size_t>(y) * w + x) * 3];
            lit += (p[0] | p[1] | p[2]) != 0;
        }
    }
    EXPECT_GT(lit, static_cast<size_t>(w * menu / 2));  // the bar's background
    // The picture starts right under the bar, scaled by 2.
    const uint8_t* corner = &window[(static_cast<size_t>(menu) * w + 2 * 100) * 3];
    EXPECT_EQ(corner[0], expected[100 * 3 + 0]);
    EXPECT_EQ(corner[1], expected[100 * 3 + 1]);
    EXPECT_EQ(corner[2], expected[100 * 3 + 2]);

    // The timer runs on the real clock.
    PlatformSetTimer(50);
    WindowEvent e;
    bool timer = false;
    for (int i = 0; i < 50 && !timer; ++i) {
        ASSERT_TRUE(PlatformNextEvent(&e));
        timer = e.kind == WindowEventKind::Timer;
    }
    EXPECT_TRUE(timer);

    // A modal box keeps handing timer messages to the window procedure; the run's end time
    // closes it with its default answer.
    static int timers = 0;
    timers = 0;
    PlatformSetModalEventHook([](const WindowEvent& event) {
        if (event.kind == WindowEventKind::Timer) ++timers;
    });
    PlatformSetExitAfterMs(PlatformNowMs() + 300);
    EXPECT_EQ(PlatformMessageBox("Really quit?", "Question", 2), 2);
    EXPECT_GE(timers, 3);
    EXPECT_FALSE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Quit);
    EXPECT_EQ(e.a, 0);
    PlatformSetModalEventHook(nullptr);
    PlatformSetExitAfterMs(0);
    PlatformDestroyWindow();
    PlatformStop();
}

TEST(SdlBackend, TheHiddenCursorStaysHiddenOverThePictureOnly) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
    ASSERT_TRUE(PlatformCreateWindow(PlatformWindowSettings{}));
    PlatformSetMenuBar({{"File", 40012, {{"Exit", 40014}}}});
    const int menu = PlatformMenuBarHeight();
    auto moveTo = [](int x, int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = x;
        motion.motion.y = y;
        SDL_PushEvent(&motion);
        PlatformInvalidate(false);  // a paint message ends the wait for the next event
        WindowEvent e;
        for (int i = 0; i < 10 && PlatformNextEvent(&e) && e.kind != WindowEventKind::Paint;) ++i;
    };
    auto shown = [] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; };
    moveTo(100, menu + 100);
    PlatformShowCursor(false);
    EXPECT_FALSE(shown());
    moveTo(100, menu / 2);  // over the menu bar
    EXPECT_TRUE(shown());
    moveTo(100, menu + 50);  // back over the picture
    EXPECT_FALSE(shown());

    // A box shows the pointer while it is open and hides it again as it closes.
    PlatformSetExitAfterMs(PlatformNowMs() + 100);
    PlatformMessageBox("Paused", "Pause", 0);
    EXPECT_FALSE(shown());
    PlatformSetExitAfterMs(0);
    PlatformShowCursor(true);
    EXPECT_TRUE(shown());
    PlatformDestroyWindow();
    PlatformStop();
}

#endif
