// The window shell: the translation of window events into UI messages, accelerators, the menu
// marks and commands, cursor hiding, the game-information dialog and the unattended settings.
#include "host/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "dungeon/extended_features.h"
#include "dungeon/switches.h"
#include "host/config.h"
#include "host/menus.h"
#include "platform/platform.h"
#include "runtime/helpers.h"

namespace {

// Checks the window shell at two levels. The plain tests pass hand-made events, menu ids, state
// structs and a fake environment straight to the translation functions and compare what comes
// back. The fixture tests start a headless platform with a virtual clock, then drive the window
// procedure, the popup set-up and the dialogs, and read the outcome from the program's globals and
// the headless logs. Those globals outlive a test, so the fixture and several test bodies put them
// back, and scripted answers are queued before the call that uses them.
class ShellTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes the framework skip the test body, so no test runs without a
    // platform, a window and a menu bar. The reset comes first so that nothing scripted or logged
    // by an earlier test is carried over.
    void SetUp() override {
        HeadlessReset();
        ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
        HeadlessUseVirtualClock(true);
        ASSERT_TRUE(PlatformCreateWindow(PlatformWindowSettings{}));
        PlatformSetMenuBar(MenuBarDefinition());
        savedScale = DisplayScale;
        CursorShown = 1;
        MainMenuChoice = 0;
    }
    // Runs even when an ASSERT ends a test body early, so the tests may change the scale, cursor
    // flag and menu choice without restoring them.
    void TearDown() override {
        DisplayScale = savedScale;
        CursorShown = 1;
        MainMenuChoice = 0;
        PlatformStop();
        HeadlessReset();
    }
    // The 1 is what TearDown writes back if SetUp stops before the real scale has been saved.
    int32_t savedScale = 1;
};

}  // namespace

TEST(ShellTranslation, WindowEventsBecomeTheUIMessagesOfTheTable) {
    struct Case {
        WindowEvent event;
        UIMessage message;
    };
    // Three rows show values being cut down: scan code 0x1C8 keeps its low byte 0xC8, x of -1
    // becomes 0xFFFF, and y of 0x10005 keeps its low 16 bits, 5.
    const Case cases[] = {
        {{WindowEventKind::Create, 0, 0}, {UIM_CREATE, 0, 0}},
        {{WindowEventKind::FocusGained, 0, 0}, {UIM_CHAR, 28, 0}},
        {{WindowEventKind::FocusLost, 0, 0}, {UIM_CHAR, 29, 0}},
        {{WindowEventKind::Paint, 0, 0}, {UIM_PAINT, 0, 0}},
        {{WindowEventKind::EraseBackground, 0, 0}, {UIM_ERASEBKGND, 0, 0}},
        // The scan code is bits 16-23 of the key message: one byte.
        {{WindowEventKind::KeyDown, 0x26, 0x1C8}, {UIM_KEYDOWN, 0x26, 0xC8}},
        {{WindowEventKind::Char, 'q', 0}, {UIM_CHAR, 'q', 0}},
        {{WindowEventKind::Timer, 0, 0}, {UIM_TIMER, 0, 0}},
        // Window coordinates are unsigned 16-bit halves.
        {{WindowEventKind::LButtonDown, 190, 220}, {UIM_LBUTTONDOWN, 190, 220}},
        {{WindowEventKind::LButtonUp, -1, 0x10005}, {UIM_LBUTTONUP, 0xFFFF, 5}},
        {{WindowEventKind::RButtonDown, 3, 4}, {UIM_RBUTTONDOWN, 3, 4}},
        {{WindowEventKind::RButtonUp, 3, 4}, {UIM_RBUTTONUP, 3, 4}},
    };
    for (const Case& c : cases) {
        UIMessage m{};
        // ASSERT rather than EXPECT, because the fields mean nothing when the translation refuses
        // the event.
        ASSERT_TRUE(WindowEventToUIMessage(c.event, &m)) << static_cast<int>(c.event.kind);
        EXPECT_EQ(m.kind, c.message.kind);
        EXPECT_EQ(m.a, c.message.a) << static_cast<int>(c.event.kind);
        EXPECT_EQ(m.b, c.message.b) << static_cast<int>(c.event.kind);
    }
    // These kinds yield no UI message. Mouse moves and menu commands still take effect through
    // MainWindowProc, as the cursor and menu command tests show.
    const WindowEventKind notHandedOver[] = {
        WindowEventKind::MouseMove, WindowEventKind::MenuCommand, WindowEventKind::Close,
        WindowEventKind::Activate,  WindowEventKind::MenuPopup,   WindowEventKind::RaiseRequest};
    for (WindowEventKind kind : notHandedOver) {
        UIMessage m{};
        EXPECT_FALSE(WindowEventToUIMessage(WindowEvent{kind, 1, 2}, &m)) << static_cast<int>(kind);
    }
}

TEST(ShellTranslation, CtrlAAndCtrlQAreTheOnlyAccelerators) {
    int32_t command = 0;
    // The last field of the event says that Ctrl is held. The accelerator gives the same command
    // id as the menu item, so both routes can share one handler.
    EXPECT_TRUE(
        TranslateAccelerator(WindowEvent{WindowEventKind::KeyDown, 0x41, 0x1E, true}, &command));
    EXPECT_EQ(command, IDM_ABOUT);
    EXPECT_TRUE(
        TranslateAccelerator(WindowEvent{WindowEventKind::KeyDown, 0x51, 0x10, true}, &command));
    EXPECT_EQ(command, IDM_CLOSE);
    // Each refusal changes one condition: A without Ctrl, Ctrl with another key, and the right
    // code with Ctrl but as a Char event instead of KeyDown.
    EXPECT_FALSE(
        TranslateAccelerator(WindowEvent{WindowEventKind::KeyDown, 0x41, 0x1E, false}, &command));
    EXPECT_FALSE(
        TranslateAccelerator(WindowEvent{WindowEventKind::KeyDown, 0x43, 0x2E, true}, &command));
    EXPECT_FALSE(TranslateAccelerator(WindowEvent{WindowEventKind::Char, 0x41, 0, true}, &command));
}

TEST(ShellMenus, EveryItemSendsItsCommand) {
    // A default state has no recording and no playback, so Record and Playback ask for a start,
    // value 1.
    MenuState idle;
    struct Case {
        int32_t id;
        MenuAction action;
        int32_t subcode, value;
    };
    // Speed and volume ids are consecutive, and the value is the offset in the run: 40033 gives
    // 40033 - 40030 = 3 under subcode 9, and 40024 gives 40024 - 40021 = 3 under subcode 16. Id
    // 40020, just below the volume run, must fall through to Default rather than become -1.
    const Case cases[] = {
        {IDM_ABOUT, MenuAction::About, 0, 0},
        {IDM_GAME_VERSION, MenuAction::GameVersion, 0, 0},
        {IDM_HIDE_TASK_BAR, MenuAction::ToggleTaskBar, 0, 0},
        {IDM_OVERLAP_TEXT, MenuAction::ToggleOverlap, 0, 0},
        {IDM_EXIT, MenuAction::Exit, 0, 0},
        {IDM_RECORD, MenuAction::Command, 4, 1},
        {IDM_PLAYBACK, MenuAction::Command, 5, 1},
        {IDM_KX_RULES, MenuAction::Command, 14, 0},
        {IDM_QUICK_PLAY, MenuAction::Nothing, 0, 0},  // no playback runs
        {IDM_ITEMS_REMAINING, MenuAction::Command, 10, 0},
        {IDM_NON_QVF_ITEMS, MenuAction::Command, 11, 0},
        {40030, MenuAction::Command, 9, 0},
        {40031, MenuAction::Command, 9, 1},
        {40032, MenuAction::Command, 9, 2},
        {40033, MenuAction::Command, 9, 3},
        {40034, MenuAction::Command, 9, 4},
        {40035, MenuAction::Command, 9, 5},
        {40036, MenuAction::Command, 9, 6},
        {IDM_PLAYER_CLOCK, MenuAction::Command, 12, 0},
        {IDM_EXTRA_TICKS, MenuAction::Command, 13, 0},
        {40021, MenuAction::Command, 16, 0},
        {40022, MenuAction::Command, 16, 1},
        {40023, MenuAction::Command, 16, 2},
        {40024, MenuAction::Command, 16, 3},
        {40025, MenuAction::Command, 16, 4},
        {0, MenuAction::Nothing, 0, 0},
        {1, MenuAction::Close, 0, 0},
        {40020, MenuAction::Default, 0, 0},
    };
    for (const Case& c : cases) {
        MenuCommandResult r = TranslateMenuCommand(c.id, idle);
        EXPECT_EQ(r.action, c.action) << c.id;
        EXPECT_EQ(r.subcode, c.subcode) << c.id;
        EXPECT_EQ(r.value, c.value) << c.id;
    }
    // Items that stop what runs send 0.
    MenuState running;
    running.recordRequested = true;
    running.playbackRunning = true;
    EXPECT_EQ(TranslateMenuCommand(IDM_RECORD, running).value, 0);
    EXPECT_EQ(TranslateMenuCommand(IDM_PLAYBACK, running).value, 0);
    MenuCommandResult quick = TranslateMenuCommand(IDM_QUICK_PLAY, running);
    EXPECT_EQ(quick.action, MenuAction::Command);
    EXPECT_EQ(quick.subcode, 6);
    EXPECT_EQ(quick.value, 1);
    // A nonzero end time means quick play is already under way, so the same item now sends 0
    // instead of 1.
    running.quickPlayUntil = 2000000000u;
    EXPECT_EQ(TranslateMenuCommand(IDM_QUICK_PLAY, running).value, 0);

    // Every item of the menu bar has a command of its own.
    std::map<int32_t, int> seen;
    for (const PlatformMenuPopup& popup : MenuBarDefinition()) {
        for (const PlatformMenuItem& item : popup.items) {
            // Separators have no command and would otherwise be counted as items.
            if (item.text == "-") continue;
            // A missing key starts at 0, so the first sight of an id counts 1 and a duplicate id
            // counts 2 and fails.
            EXPECT_EQ(++seen[item.id], 1) << item.id;
            EXPECT_NE(TranslateMenuCommand(item.id, running).action, MenuAction::Default)
                << item.text;
        }
    }
    // Pins the size of the menu bar: whoever adds or removes an item must change this number too.
    EXPECT_EQ(seen.size(), 25u);
}

TEST(ShellMenus, PopupMarksFollowTheProgramState) {
    MenuState s;
    s.kxRules = true;
    s.recordPlaybackAllowed = false;
    s.itemsRemainingEnabled = true;
    s.speedIndex = 2;
    s.volumeIndex = 3;
    s.extraTicks = true;
    std::vector<MenuMark> marks;
    EXPECT_FALSE(InitMenuPopupMarks(IDB_MISC, s, &marks));
    // Looks up one mark by id and by type, since an item such as Quick Play can have both an
    // enable mark and a check mark. The -1 for "no such mark" keeps an expected 0 from passing
    // when the mark was never made.
    auto find = [&](int32_t id, bool enable) {
        for (const MenuMark& m : marks) {
            if (m.id == id && m.enableCall == enable) return static_cast<int>(m.on);
        }
        return -1;
    };
    EXPECT_EQ(find(IDM_KX_RULES, false), 1);
    EXPECT_EQ(find(IDM_PLAYBACK, true), 0);
    EXPECT_EQ(find(IDM_RECORD, true), 0);
    EXPECT_EQ(find(IDM_ITEMS_REMAINING, true), 1);
    EXPECT_EQ(find(IDM_NON_QVF_ITEMS, true), 1);
    EXPECT_EQ(find(IDM_QUICK_PLAY, true), 0);  // greyed without a playback
    EXPECT_EQ(find(IDM_QUICK_PLAY, false), 0);

    // The lookup takes the first match, so marks left from the previous popup could answer for
    // this one.
    marks.clear();
    EXPECT_TRUE(InitMenuPopupMarks(IDB_SPEED, s, &marks));
    // Just one speed is checked: index 2 marks IDM_GLACIAL + 2 and the other six are explicitly
    // off. This relies on the ids being consecutive.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(find(IDM_GLACIAL + i, false), i == 2 ? 1 : 0);
    EXPECT_EQ(find(IDM_PLAYER_CLOCK, false), 0);
    EXPECT_EQ(find(IDM_EXTRA_TICKS, false), 1);
    EXPECT_EQ(find(IDM_VOLUME_EIGHTH, false), 1);  // the Vol marks follow

    marks.clear();
    EXPECT_TRUE(InitMenuPopupMarks(IDB_VOLUME, s, &marks));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(find(IDM_VOLUME_FULL + i, false), i == 3 ? 1 : 0);
    marks.clear();
    EXPECT_TRUE(InitMenuPopupMarks(IDB_FILE, s, &marks));
    EXPECT_TRUE(marks.empty());
}

TEST_F(ShellTest, OpeningToolsLeavesTheMiscItemsAlone) {
    TaskBarHidden = 1;
    OverlappedText = 0;
    // Both marks are set by hand beforehand, so a change made by opening Tools would show.
    PlatformCheckMenuItem(IDM_KX_RULES, true);
    PlatformEnableMenuItem(IDM_QUICK_PLAY, true);
    InitMenuPopup(IDB_TOOLS);
    EXPECT_TRUE(PlatformMenuItemChecked(IDM_HIDE_TASK_BAR));
    EXPECT_FALSE(PlatformMenuItemChecked(IDM_OVERLAP_TEXT));
    // The Misc calls of the Tools popup find none of their items in it.
    EXPECT_TRUE(PlatformMenuItemChecked(IDM_KX_RULES));
    EXPECT_TRUE(PlatformMenuItemEnabled(IDM_QUICK_PLAY));
    // The contrast case: opening Misc does grey Quick Play, which shows that the enabled state
    // above survived because Tools left it alone.
    InitMenuPopup(IDB_MISC);
    EXPECT_FALSE(PlatformMenuItemEnabled(IDM_QUICK_PLAY));
    // The fixture does not restore this flag.
    TaskBarHidden = 0;
}

TEST_F(ShellTest, QuickPlayIsGreyedAndDoesNothingWithoutAPlayback) {
    // The shell's menu: a scripted choice of the greyed item never reaches the program.
    PlatformSetMenuPopupHook([](int32_t button) { InitMenuPopup(button); });
    std::string error;
    ASSERT_TRUE(HeadlessLoadScriptText("0 menu 40017\n0 menu 40041\n", &error));
    WindowEvent e;
    // The script asks for two items, but the first event to arrive is the second one; the greyed
    // choice was dropped without an event.
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::MenuCommand);
    EXPECT_EQ(e.a, IDM_HIDE_TASK_BAR);
    EXPECT_FALSE(PlatformMenuItemEnabled(IDM_QUICK_PLAY));
    // The same event is sent twice because the command is a toggle: 0 becomes 1, then 0 again,
    // which also leaves the flag as later tests expect it.
    MainWindowProc(e);
    EXPECT_EQ(TaskBarHidden, 1);
    MainWindowProc(e);
    EXPECT_EQ(TaskBarHidden, 0);
}

TEST_F(ShellTest, SpeedAndVolumeTables) {
    // The position in the table is the value a speed item sends, so reordering it would change
    // what the menu items do.
    const int32_t speeds[7] = {1000, 55, 33, 22, 15, 11, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(SpeedTable[i], speeds[i]);
    // Indexed by the volume value in the same way: IDM_VOLUME_EIGHTH selects index 3, with divisor
    // 8.
    const VolumeEntry volumes[5] = {{1, 0}, {2, 6}, {4, 12}, {8, 18}, {65535, 100}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(VolumeTable[i].divisor, volumes[i].divisor);
        EXPECT_EQ(VolumeTable[i].level, volumes[i].level);
    }
}

TEST_F(ShellTest, CursorHidesOverTheGameOnlyWhileTheDungeonRuns) {
    // At scale 2 window positions are halved and rounded up: 641 gives 321, 640 gives 320 and 1
    // gives 1. Rounding down would turn 641 into 320 and 1 into 0, reversing two of the edge
    // checks below.
    DisplayScale = 2;
    MainMenuChoice = 1;
    auto move = [](int x, int y) { MainWindowProc(WindowEvent{WindowEventKind::MouseMove, x, y}); };
    move(641, 400);  // game (321, 200): outside
    EXPECT_EQ(CursorShown, 1);
    move(640, 400);  // game (320, 200): inside
    EXPECT_EQ(CursorShown, 0);
    EXPECT_FALSE(HeadlessCursorVisible());
    move(1, 1);  // game (1, 1): inside
    EXPECT_EQ(CursorShown, 0);
    move(0, 0);  // game (0, 0): outside
    EXPECT_EQ(CursorShown, 1);
    EXPECT_TRUE(HeadlessCursorVisible());
    // Hides the cursor again so that the change of menu choice has something to undo.
    move(100, 100);
    EXPECT_EQ(CursorShown, 0);
    MainMenuChoice = 0;  // any other choice shows the cursor and keeps it shown
    move(100, 100);
    EXPECT_EQ(CursorShown, 1);
    move(50, 50);
    EXPECT_EQ(CursorShown, 1);
}

TEST_F(ShellTest, GameInformationDialogKeepsOrReplacesTheText) {
    // The existing text is set aside and put back at the end, so the dialogs replace only texts
    // made by this test.
    char* saved = GameInformation;
    int32_t savedLength = GameInformationLength;
    GameInformation = nullptr;
    GameInformationLength = 0;

    // No information: the dialog shows the fixed text; Cancel keeps "none".
    ShowGameInformation();
    // Calling back() on an empty log would be undefined, so the test must stop here if no box was
    // shown.
    ASSERT_FALSE(HeadlessBoxLog().empty());
    EXPECT_EQ(HeadlessBoxLog().back().text, "No Game Information available");
    EXPECT_EQ(HeadlessBoxLog().back().caption, "Dialog");
    EXPECT_EQ(GameInformation, nullptr);

    // OK with an edited text: it becomes the information, with its own length.
    HeadlessQueueBoxAnswer(1);
    HeadlessQueueDialogText("A longer designer note");
    ShowGameInformation();
    ASSERT_NE(GameInformation, nullptr);
    EXPECT_STREQ(GameInformation, "A longer designer note");
    // The length counts the characters without the terminating zero.
    EXPECT_EQ(GameInformationLength, 22);
    HeadlessQueueBoxAnswer(1);
    // A shorter text follows a longer one to show that the length drops from 22 to 5 and no tail
    // of the old text remains.
    HeadlessQueueDialogText("Short");
    ShowGameInformation();
    EXPECT_STREQ(GameInformation, "Short");
    EXPECT_EQ(GameInformationLength, 5);
    // The log records the text the dialog opened with, which is the previous information and not
    // the new one.
    EXPECT_EQ(HeadlessBoxLog().back().text, "A longer designer note");

    // Cancel keeps the old text.
    HeadlessQueueBoxAnswer(2);
    HeadlessQueueDialogText("discarded");
    ShowGameInformation();
    EXPECT_STREQ(GameInformation, "Short");
    EXPECT_EQ(GameInformationLength, 5);

    // The caller's request gets an out text on OK and on Cancel alike.
    TextDialogRequest request{"given", nullptr};
    HeadlessQueueBoxAnswer(2);
    EXPECT_EQ(RunTextDialog(&request), 2);
    ASSERT_NE(request.outText, nullptr);
    EXPECT_STREQ(request.outText, "given");
    // The out text belongs to the caller, even after Cancel.
    FreeMemory(request.outText);
    EXPECT_EQ(UIGateValue(), 1);  // the gate is open again

    // Frees the last text the dialog stored before the pointer to it is overwritten.
    FreeMemory(GameInformation);
    GameInformation = saved;
    GameInformationLength = savedLength;
}

namespace {
// Kept outside the function because a plain function pointer cannot carry state of its own.
std::map<std::string, std::string> FakeEnvironment;
// Replaces the real environment lookup and, like it, returns null for a name that is not set. The
// returned pointer holds only until the map is next changed.
const char* FakeGet(const char* name) {
    auto it = FakeEnvironment.find(name);
    return it == FakeEnvironment.end() ? nullptr : it->second.c_str();
}
}  // namespace

TEST(ShellSettings, UnattendedSettingsFromTheEnvironment) {
    UnattendedOptions o;
    std::string error;
    FakeEnvironment.clear();
    ASSERT_TRUE(ReadUnattendedOptions(FakeGet, &o, &error));
    EXPECT_EQ(o.backend, PlatformBackend::Sdl);  // the default
    EXPECT_FALSE(o.virtualClock);
    EXPECT_EQ(o.exitAfterMs, 0u);
    EXPECT_EQ(o.exitAtGameTime, 0u);
    EXPECT_EQ(o.stateFile, "");
    EXPECT_FALSE(o.pointerCheck);

    // Assignment replaces the whole map. The options object is the one used above, so each default
    // must be overwritten by the value given here.
    FakeEnvironment = {
        {"QVF_PLATFORM", "headless"}, {"QVF_CLOCK", "virtual"},        {"QVF_INPUT", "script.txt"},
        {"QVF_EVENTS", "events.txt"}, {"QVF_FRAMES", "frames"},        {"QVF_EXIT_MS", "600000"},
        {"QVF_STATE", "final.state"}, {"QVF_EXIT_TIME", "4294967295"}, {"QVF_POINTER_CHECK", "1"}};
    ASSERT_TRUE(ReadUnattendedOptions(FakeGet, &o, &error)) << error;
    EXPECT_EQ(o.backend, PlatformBackend::Headless);
    EXPECT_TRUE(o.virtualClock);
    EXPECT_EQ(o.inputScript, "script.txt");
    EXPECT_EQ(o.eventsFile, "events.txt");
    EXPECT_EQ(o.framesFolder, "frames");
    EXPECT_EQ(o.exitAfterMs, 600000u);
    EXPECT_EQ(o.stateFile, "final.state");
    EXPECT_EQ(o.exitAtGameTime, 4294967295u);  // the largest game time
    EXPECT_TRUE(o.pointerCheck);

    // Each entry is a complete environment with one thing wrong. The bad clock name is paired with
    // headless so that the name itself is refused and not the missing platform. 4294967296 is one
    // more than the value accepted above and no longer fits 32 bits.
    const std::map<std::string, std::string> bad[] = {
        {{"QVF_PLATFORM", "x11"}},
        {{"QVF_CLOCK", "virtual"}},  // needs headless
        {{"QVF_PLATFORM", "headless"}, {"QVF_CLOCK", "fast"}},
        {{"QVF_INPUT", "script.txt"}},  // needs headless
        {{"QVF_EXIT_MS", "10s"}},
        {{"QVF_EXIT_MS", "0"}},
        {{"QVF_EXIT_MS", "-5"}},
        {{"QVF_EXIT_MS", "999999999999999999999999"}},
        {{"QVF_EXIT_TIME", "0"}},
        {{"QVF_EXIT_TIME", "4294967296"}},  // past what the game's clock can reach
        {{"QVF_EXIT_TIME", "12t"}},
        {{"QVF_POINTER_CHECK", "yes"}},
    };
    for (const auto& environment : bad) {
        FakeEnvironment = environment;
        // Without this, a message left by the previous case could satisfy the check that an error
        // was reported.
        error.clear();
        // The map is sorted by name, so the value printed for the two-setting case is the clock's
        // "fast".
        EXPECT_FALSE(ReadUnattendedOptions(FakeGet, &o, &error)) << environment.begin()->second;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(ShellTest, MenuCommandsReachTheProgramThroughTheWindowProcedure) {
    // Dispatcher and switches are shared by the whole process, so they are brought to a known
    // state before commands are sent.
    ResetDispatcher();
    ResetDungeonSwitches();
    // The starting speed differs from both speeds chosen below, so each choice has to make a
    // visible change.
    GameSpeedIndex = 4;
    VolumeIndex = 0;
    PlayerClock = 0;
    OverlappedText = 0;
    auto choose = [](int32_t id) {
        MainWindowProc(WindowEvent{WindowEventKind::MenuCommand, id, 0});
    };
    choose(IDM_VERY_SLOW);
    EXPECT_EQ(GameSpeedIndex, 2);
    choose(IDM_QUICK);
    EXPECT_EQ(GameSpeedIndex, 6);
    choose(IDM_VOLUME_EIGHTH);
    EXPECT_EQ(VolumeIndex, 3);
    choose(IDM_PLAYER_CLOCK);
    EXPECT_EQ(PlayerClock, 1);
    // The item sends value 0 both times, so the program flips the switch itself; two choices are
    // needed to see it go on and off.
    choose(IDM_KX_RULES);
    EXPECT_TRUE(KXRules);
    choose(IDM_KX_RULES);
    EXPECT_FALSE(KXRules);
    choose(IDM_OVERLAP_TEXT);
    EXPECT_EQ(OverlappedText, 1);
    choose(IDM_OVERLAP_TEXT);
    EXPECT_EQ(OverlappedText, 0);

    // Counting from here shows that each choice opens exactly one box, whatever was logged before.
    size_t boxes = HeadlessBoxLog().size();
    choose(IDM_ABOUT);
    ASSERT_EQ(HeadlessBoxLog().size(), boxes + 1);
    EXPECT_EQ(HeadlessBoxLog().back().caption, "About QVFwinCE2002");
    // Searching backwards from position 0 can match only at the start, so this tests the first
    // line and leaves the rest of the text free.
    EXPECT_EQ(HeadlessBoxLog().back().text.rfind("QVFwinCE2002 Version 10.4\n", 0), 0u);
    choose(IDM_GAME_VERSION);
    ASSERT_EQ(HeadlessBoxLog().size(), boxes + 2);
    EXPECT_EQ(HeadlessBoxLog().back().caption, "Dialog");

    // Exit posts the quit message with exit code 0.
    choose(IDM_EXIT);
    WindowEvent e;
    // The call returns false for the quit event but still fills it in, so the kind and exit code
    // can be read.
    EXPECT_FALSE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Quit);
    EXPECT_EQ(e.a, 0);
    // The fixture does not cover these settings, so they are put back to their starting values
    // here.
    GameSpeedIndex = 4;
    VolumeIndex = 0;
    PlayerClock = 0;
}
