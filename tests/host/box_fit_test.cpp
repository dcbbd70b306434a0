// Every box and dialog the program shows fits its window at the smallest size (SIZE 1, a
// 240 x 294 picture under the menu bar), and Enter or Escape answers it: the SDL2 window
// under SDL's dummy drivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/menus.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/options.h"
#include "tests/support/runtime_fixture.h"

#ifdef QVF_HAVE_SDL

#include <SDL.h>

namespace {

std::vector<SDL_Event>& Pending() {
    static std::vector<SDL_Event> events;
    return events;
}
int& Timers() {
    static int timers = 0;
    return timers;
}

// Pushes one pending event per timer message of the box's loop, after the box has settled.
void FeedOnTimers(const WindowEvent& event) {
    if (event.kind != WindowEventKind::Timer || ++Timers() < 3 || Pending().empty()) return;
    SDL_PushEvent(&Pending().front());
    Pending().erase(Pending().begin());
}

std::vector<SDL_Event> Press(SDL_Keycode key) {
    std::vector<SDL_Event> events(2);
    for (int i = 0; i < 2; ++i) {
        events[i].type = i == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        events[i].key.keysym.sym = key;
        events[i].key.keysym.scancode = SDL_GetScancodeFromKey(key);
    }
    return events;
}

class BoxFit : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(PlatformStart(PlatformBackend::Sdl));
        PlatformWindowSettings plan;
        plan.clientWidth = kPresentationClientWidth;
        plan.clientHeight = kPresentationClientHeight;
        plan.scale = 1;
        ASSERT_TRUE(PlatformCreateWindow(plan));
        PlatformSetMenuBar(MenuBarDefinition());
        PlatformSetTimer(kTimerMilliseconds);
        PlatformSetModalEventHook(FeedOnTimers);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(PlatformReadWindowPixels(&rgb, &windowWidth, &windowHeight));
    }
    void TearDown() override {
        PlatformSetModalEventHook(nullptr);
        PlatformSetExitAfterMs(0);
        PlatformDestroyWindow();
        PlatformStart(PlatformBackend::Headless);
        RuntimeTest::TearDown();
    }
    // Opens a box with `show`, answers it with the key, and checks that it was drawn inside
    // the window and answered by the key (not ended by the clock).
    template <typename Show>
    void Check(const char* what, SDL_Keycode key, Show&& show) {
        Timers() = 0;
        Pending() = Press(key);
        PlatformSetExitAfterMs(PlatformNowMs() + 5000);
        show();
        BoxRect box = PlatformLastBoxRect();
        std::printf("%s: box %d,%d %dx%d in %dx%d\n", what, box.x, box.y, box.width, box.height,
                    windowWidth, windowHeight);
        EXPECT_GT(box.width, 100) << what;
        EXPECT_GT(box.height, 30) << what;
        EXPECT_GE(box.x, 0) << what;
        EXPECT_GE(box.y, 0) << what;
        EXPECT_LE(box.x + box.width, windowWidth) << what;
        EXPECT_LE(box.y + box.height, windowHeight) << what;
        EXPECT_LE(Pending().size(), 1u) << what;  // the key went down (its release may wait)
        WindowEvent e;
        PlatformInvalidate(false);
        EXPECT_TRUE(PlatformNextEvent(&e)) << what << ": the clock ended the box";
        PlatformSetExitAfterMs(0);
    }

    int windowWidth = 0;
    int windowHeight = 0;
};

}  // namespace

TEST_F(BoxFit, EveryBoxOfTheProgramFitsTheSmallestWindow) {
    EXPECT_EQ(windowWidth, 240);
    EXPECT_EQ(windowHeight, 294 + PlatformMenuBarHeight());
    Check("graphics file", SDLK_RETURN,
          [] { ShowMessageBox("Cannot find 'graphics.dat'", "", MB_FLAG_OK); });
    Check("help", SDLK_RETURN, [] { ShowMessageBox(DirectorySearchHelp, "Help", MB_FLAG_OK); });
    Check("config", SDLK_RETURN,
          [] { ShowMessageBox("Cannot find config.txt", "Warning", MB_FLAG_OK); });
    Check("fatal stop", SDLK_RETURN,
          [] { ShowMessageBox("System Error  2989\nSystemError", nullptr, MB_FLAG_OK); });
    Check("logs", SDLK_RETURN, [] {
        // Enter takes the default, No: the logs are kept.
        EXPECT_EQ(ShowMessageBox("Too many logs\nShould we delete the existing logs\nand start "
                                 "a new set of logs",
                                 "Log file problem", MB_FLAG_YESNO),
                  2);
    });
    Check("about", SDLK_RETURN, [] {
        MainWindowProc(WindowEvent{WindowEventKind::MenuCommand, IDM_ABOUT, 0, false});
    });
    Check("no game information", SDLK_ESCAPE, [] { ShowGameInformation(); });
    Check("game information", SDLK_ESCAPE, [] {
        char text[] =
            "A small sample dungeon made by the project's own writer.\nIts second line is a "
            "good deal longer than the window is wide, and a third follows.\nThird.";
        char* shown = text;
        ShowTextDialog(&shown);
    });
}

#endif
