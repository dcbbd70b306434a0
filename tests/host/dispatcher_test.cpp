/*
 * Sends UI messages through HandleUIMessage and checks what they leave behind in the key ring, the
 * pointer state, the work queue, the settings and the recorded message boxes. Key and character
 * messages pass through the mapping table into the ring, so most key tests add their mappings
 * before they send. Timer and button messages queue work items, and draining these runs the
 * routine on top of the stack again. A result of 1 means the program goes on and 2 that it is
 * ending. Much of this state is global, so tests put back settings they change, and a second
 * fixture adds a playback file in a folder of its own.
 */
#include "host/dispatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/mouse_switches.h"
#include "host/config.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Key mappings, the freeze flag and the KX rules are cleared both before and after a test, so
// neither an earlier suite nor a later one shares them.
class DispatcherTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ClearKeyMappings();
        GameFrozen = 0;
        KXRules = false;
    }
    void TearDown() override {
        ClearKeyMappings();
        GameFrozen = 0;
        KXRules = false;
        RuntimeTest::TearDown();
    }
    // Passes one message straight to the handler, without a window or event loop, and hands back
    // its result.
    static int Send(int32_t kind, int32_t a = 0, int32_t b = 0) {
        return HandleUIMessage(UIMessage{kind, a, b});
    }
    // Empties the ring as it reads, so a later check in the same test starts with no waiting keys.
    static std::vector<int> TakeAllKeys() {
        std::vector<int> keys;
        while (KeyPending()) keys.push_back(TakeKey());
        return keys;
    }
};

// A routine that stays on top and counts its steps.
void CountingWaiter(const FrameWord*) {
    // It neither returns nor calls another routine, so it stays on top and the number of steps
    // tells how often the engine ran it.
    RuntimeTest::Step("step");
}

TEST_F(DispatcherTest, KeyRingHoldsTwoWaitingKeysAndDropsTheThird) {
    AddKeyMapping(0x1E, 101, 1, KM_SCAN);
    AddKeyMapping(0x30, 102, 1, KM_SCAN);
    AddKeyMapping(0x2E, 103, 1, KM_SCAN);
    Send(UIM_KEYDOWN, 'A', 0x1E);
    // 0x130 & 0xFF is 0x30, so this press finds the mapping to 102.
    Send(UIM_KEYDOWN, 'B', 0x130);  // only the low 8 bits of the scan code are looked up
    Send(UIM_KEYDOWN, 'C', 0x2E);
    // The last scan code is recorded even for the key that found the ring full.
    EXPECT_EQ(LastScanCode(), 0x2E);
    EXPECT_EQ(TakeAllKeys(), (std::vector<int>{101, 102}));
    // An empty ring answers with -1 and does not block.
    EXPECT_EQ(TakeKey(), -1);
    // The ring wraps around.
    for (int round = 0; round < 4; ++round) {
        // Putting in and taking out one key per round moves the ring's positions past its end,
        // where a missing wrap would lose or repeat a key.
        Send(UIM_KEYDOWN, 'C', 0x2E);
        EXPECT_EQ(TakeKey(), 103);
    }
    EXPECT_FALSE(KeyPending());
}

// The third argument of AddKeyMapping is compared with TapMode. Mappings added with 1 elsewhere
// work because that is the mode a test starts in.
TEST_F(DispatcherTest, KeysMapOnlyInTheirContext) {
    AddKeyMapping(0x1E, 7, 2, KM_SCAN);
    Send(UIM_KEYDOWN, 'A', 0x1E);
    EXPECT_FALSE(KeyPending());
    TapMode = 2;
    Send(UIM_KEYDOWN, 'A', 0x1E);
    EXPECT_EQ(TakeKey(), 7);
}

TEST_F(DispatcherTest, ScanMappedTapsPressAndReleaseAtTheirGamePoint) {
    // The game point is packed into one value, x in the high 16 bits and y in the low 16. This
    // mapping is found by the message's first value, 0x70, and not by its scan code 0x3B.
    AddKeyMapping(0x70, (120 << 16) | 33, 1, KM_MSCAN_LEFT);
    AddKeyMapping(0x71, (-1 << 16) | 5, 1, KM_MSCAN_RIGHT);
    Send(UIM_KEYDOWN, 0x70, 0x3B);
    EXPECT_EQ(d.PointerX, 120);
    EXPECT_EQ(d.PointerY, 33);
    EXPECT_EQ(d.MouseSwitches, 0);  // released again
    EXPECT_FALSE(KeyPending());
    // x of -1 from the arithmetic shift means the current pointer position.
    Send(UIM_KEYDOWN, 0x71, 0x3C);
    EXPECT_EQ(d.PointerX, 120);
    EXPECT_EQ(d.MouseSwitches, 0);
}

TEST_F(DispatcherTest, ControlCTwiceInARowQuits) {
    Send(UIM_CHAR, 3);
    EXPECT_FALSE(QuitWasPosted());
    // Another character between two Ctrl+C breaks the row, so the next one counts as the first
    // again.
    Send(UIM_CHAR, 'x');
    Send(UIM_CHAR, 3);
    EXPECT_FALSE(QuitWasPosted());
    AddKeyMapping(3, 55, 1, KM_KEY);  // whatever the mapping says
    Send(UIM_CHAR, 3);
    EXPECT_TRUE(QuitWasPosted());
    EXPECT_EQ(TakeAllKeys(), (std::vector<int>{}));  // the second Ctrl+C maps to nothing
}

// The line reaches from y 250 to 262 and up to x 40, all inclusive. There is no left limit, so a
// tap at x -5 hits as well.
TEST_F(DispatcherTest, StatusLineTapsActAsCharacter27) {
    AddKeyMapping(27, 555, 1, KM_KEY);
    struct Case {
        int x, y;
        bool hits;
    };
    const Case cases[] = {{40, 262, true},  {0, 250, true},   {41, 262, false},
                          {40, 263, false}, {40, 249, false}, {-5, 255, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsStatusLineTap(c.x, c.y), c.hits) << c.x << "," << c.y;
        ResetRoutineEngine();
        Send(UIM_LBUTTONDOWN, c.x, c.y);
        const std::vector<int> keys = TakeAllKeys();
        EXPECT_EQ(keys.size(), c.hits ? 1u : 0u) << c.x << "," << c.y;
        if (c.hits) {
            EXPECT_EQ(keys[0], 555);
        }
        // The button is let go after each case, so the next press does not begin with one still
        // held.
        Send(UIM_LBUTTONUP, c.x, c.y);
        OnMouseSwitchAction(0, -1, -1);
    }
}

TEST_F(DispatcherTest, LeftPressStoresTheTapAndRunsTheTopRoutineAgain) {
    BindRoutine(kRunMainMenuRoutine, CountingWaiter);
    StartRoutine(kRunMainMenuRoutine);
    DrainWorkItems();
    Send(UIM_LBUTTONDOWN, 100, 100);  // before the first paint no region maps the point
    // Both start at -1, so the values below must have come from GetLastTap.
    int32_t x = -1, y = -1;
    GetLastTap(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(d.MouseSwitches, 2);
    // One step comes from starting the routine and one from the press.
    EXPECT_EQ(Steps().size(), 2u);
}

TEST_F(DispatcherTest, RightPressActsAtTheCurrentPointerPosition) {
    BindRoutine(kRunMainMenuRoutine, CountingWaiter);
    StartRoutine(kRunMainMenuRoutine);
    DrainWorkItems();
    d.PointerX = 50;
    d.PointerY = 60;
    // The message's own coordinates, 230 and 280, are ignored; the pointer stays at the point set
    // above.
    Send(UIM_RBUTTONDOWN, 230, 280);
    EXPECT_EQ(d.MouseSwitches, 1);
    EXPECT_EQ(d.PointerX, 50);
    EXPECT_EQ(d.PointerY, 60);
    EXPECT_EQ(Steps().size(), 2u);  // WI_RBUTTONDOWN ran the routine again
    Send(UIM_RBUTTONUP, 230, 280);
    EXPECT_EQ(d.MouseSwitches, 0);
    EXPECT_EQ(Steps().size(), 2u);  // the release queues no work item
}

// While the gate is closed a message is answered with 1 and otherwise dropped: no VBL is counted,
// no work item drained, no key stored and nothing drawn. Work queued earlier waits and is done
// once the gate opens.
TEST_F(DispatcherTest, ClosedGateTurnsEveryMessageAway) {
    PlatformCreateWindow(PlatformWindowSettings{});
    int width = 0, height = 0;
    // Copies the frame, so that later drawing cannot change the pixels it is compared with.
    const std::vector<uint16_t> before = PlatformFramePixels(&width, &height);
    QueueWorkItem(WI_VBL);
    HeadlessSetClock(5000);
    const int saved = CloseUIGate();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(Send(UIM_TIMER), 1);
    AddKeyMapping(0x1E, 9, 1, KM_SCAN);
    EXPECT_EQ(Send(UIM_KEYDOWN, 'A', 0x1E), 1);
    EXPECT_EQ(VBLCount, 0u);
    EXPECT_EQ(PendingWorkItems(), 1);
    EXPECT_FALSE(KeyPending());
    EXPECT_EQ(PlatformFramePixels(&width, &height), before);
    RestoreUIGate(saved);
    EXPECT_EQ(UIGateValue(), 1);
    EXPECT_EQ(Send(UIM_TIMER), 1);
    // The clock stands at 5000, yet the first timer message that gets through counts a single VBL
    // and does not catch up.
    EXPECT_EQ(VBLCount, 1u);
    EXPECT_EQ(PendingWorkItems(), 0);
    EXPECT_NE(PlatformFramePixels(&width, &height), before);  // the status line is drawn
}

// Each close returns the value it found, here 1 and then 0. Restoring the inner 0 gives 0 | 0 = 0,
// so the gate stays closed until the outer 1 is put back.
TEST_F(DispatcherTest, GateRestoreOrsTheSavedValueBack) {
    const int outer = CloseUIGate();
    const int inner = CloseUIGate();  // a box inside a box
    EXPECT_EQ(inner, 0);
    RestoreUIGate(inner);
    EXPECT_EQ(UIGateValue(), 0);
    RestoreUIGate(outer);
    EXPECT_EQ(UIGateValue(), 1);
}

// Character 29 reports the loss of focus and 28 its return. Both put key 27 into the ring whatever
// their own mappings say, and that key freezes or unfreezes the game.
TEST_F(DispatcherTest, FocusLossFreezesOnceAndFocusGainUnfreezesOnlyWhileFrozen) {
    AddKeyMapping(29, 29, 1, KM_KEY);
    AddKeyMapping(28, 28, 1, KM_KEY);
    Send(UIM_CHAR, 29);
    EXPECT_FALSE(FocusHeld());
    EXPECT_EQ(TakeAllKeys(), (std::vector<int>{27}));
    // No game loop runs here, so the test sets the flag that taking the key would have set.
    GameFrozen = 1;  // the game took the key
    Send(UIM_CHAR, 28);
    EXPECT_TRUE(FocusHeld());
    EXPECT_EQ(TakeAllKeys(), (std::vector<int>{27}));
    // Focus is already held, so a second gain is ignored even though the game still counts as
    // frozen.
    Send(UIM_CHAR, 28);
    EXPECT_TRUE(TakeAllKeys().empty());

    // Focus lost and gained again while the game is not frozen: the gain queues nothing.
    GameFrozen = 0;
    Send(UIM_CHAR, 29);
    EXPECT_EQ(TakeAllKeys(), (std::vector<int>{27}));
    // Key 27 works as a toggle, so queueing it for a game that is not frozen would freeze it just
    // as the player comes back.
    Send(UIM_CHAR, 28);
    EXPECT_TRUE(TakeAllKeys().empty());
}

// The loss queues no key because the game is frozen already. The gain must then remember that the
// freeze was not caused by the focus change, or it would end the player's own pause.
TEST_F(DispatcherTest, GameFrozenByThePlayerStaysFrozenAcrossAFocusChange) {
    AddKeyMapping(29, 29, 1, KM_KEY);
    AddKeyMapping(28, 28, 1, KM_KEY);
    GameFrozen = 1;
    Send(UIM_CHAR, 29);
    Send(UIM_CHAR, 28);
    EXPECT_TRUE(TakeAllKeys().empty());
    EXPECT_TRUE(FocusHeld());
}

TEST_F(DispatcherTest, UnmappedCharactersDoNothingAndMappedOnesGoToTheRing) {
    Send(UIM_CHAR, 'q');
    EXPECT_FALSE(KeyPending());
    // The mapped value is wider than a character and must come out of the ring uncut.
    AddKeyMapping('q', 0x5151, 1, KM_KEY);
    Send(UIM_CHAR, 'q');
    EXPECT_EQ(TakeKey(), 0x5151);
    EXPECT_EQ(LastCharacter(), 'q');
}

// Speed and volume take a value and refuse one out of range. The clock, extra ticks and KX rules
// commands flip their setting instead and are sent with 0 both times.
TEST_F(DispatcherTest, MenuCommandsChangeTheirSettings) {
    const int32_t speed = GameSpeedIndex;
    Send(UIM_COMMAND, UIC_GAME_SPEED, 2);
    EXPECT_EQ(GameSpeedIndex, 2);
    Send(UIM_COMMAND, UIC_GAME_SPEED, 7);  // no such speed item: refused
    EXPECT_EQ(GameSpeedIndex, 2);
    GameSpeedIndex = speed;

    Send(UIM_COMMAND, UIC_VOLUME, 4);
    EXPECT_EQ(VolumeIndex, 4);
    Send(UIM_COMMAND, UIC_VOLUME, -1);
    EXPECT_EQ(VolumeIndex, 4);
    VolumeIndex = 0;

    const int32_t clock = PlayerClock;
    Send(UIM_COMMAND, UIC_PLAYER_CLOCK, 0);
    EXPECT_EQ(PlayerClock, clock == 0 ? 1 : 0);
    Send(UIM_COMMAND, UIC_PLAYER_CLOCK, 0);
    EXPECT_EQ(PlayerClock, clock);

    const int32_t extra = ExtraTicks;
    Send(UIM_COMMAND, UIC_EXTRA_TICKS, 0);
    EXPECT_EQ(ExtraTicks, extra == 0 ? 1 : 0);
    ExtraTicks = extra;

    Send(UIM_COMMAND, UIC_KX_RULES, 0);
    EXPECT_TRUE(KXRules);
    Send(UIM_COMMAND, UIC_KX_RULES, 0);
    EXPECT_FALSE(KXRules);

    // The argument switches two opposite flags together: 1 requests recording and clears
    // RecordOff, 0 does the reverse.
    Send(UIM_COMMAND, UIC_RECORD, 1);
    EXPECT_EQ(RecordRequested, 1);
    EXPECT_EQ(RecordOff, 0);
    Send(UIM_COMMAND, UIC_RECORD, 0);
    EXPECT_EQ(RecordRequested, 0);
    EXPECT_EQ(RecordOff, 1);
    RecordOff = 0;

    EXPECT_EQ(Send(UIM_COMMAND, 99, 1), 1);  // unknown subcodes do nothing
}

// The stop travels as a work item, so the message whose drain takes it is the one that returns 2.
// After two messages the count is 1 + 2 = 3, below the 5 the routine waits for; the third message
// passes it.
TEST_F(DispatcherTest, StopItemEndsTheProgramAfterTimerMessages) {
    // A routine that asks for the stop after it has seen five VBLs.
    BindRoutine(kRunMainMenuRoutine, [](const FrameWord*) {
        if (VBLCount >= 5) QueueWorkItem(WI_STOP);
    });
    HeadlessSetClock(1000);
    StartRoutine(kRunMainMenuRoutine);
    int result = 1;
    int messages = 0;
    // The limit of 100 messages ends the loop if the stop never arrives.
    while (result == 1 && messages < 100) {
        HeadlessAdvanceClock(50);
        result = Send(UIM_TIMER);
        ++messages;
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(messages, 3);  // 1 + 2 + 3 VBLs (the first message finds the reset branch)
    // A requested stop is no fault, so it shows no message box.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DispatcherTest, CreateReadsTheConfigurationAndStartsRoutineOne) {
    BindRoutine(kRunMainMenuRoutine, [](const FrameWord*) {
        RuntimeTest::Step("main menu");
        // The routine returns at once, so the list of steps holds a single entry.
        ReturnFromRoutine();
    });
    EXPECT_EQ(Send(UIM_CREATE), 1);
    EXPECT_EQ(Steps(), std::vector<std::string>{"main menu"});
}

// An exception thrown by a routine is caught inside the drain. It becomes a message box, a posted
// quit with code 1 and a result of 2, and later messages are answered with 2 as well.
TEST_F(DispatcherTest, FaultInARoutineShowsTheDebugBoxAndEnds) {
    BindRoutine(kRunMainMenuRoutine,
                [](const FrameWord*) { throw std::runtime_error("broken step"); });
    StartRoutine(kRunMainMenuRoutine);
    EXPECT_EQ(DrainWorkItems(), 2);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "exception 1");
    EXPECT_EQ(BoxCaptions()[0], "Debug Graphics");
    int code = 0;
    EXPECT_TRUE(QuitWasPosted(&code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Send(UIM_TIMER), 2);
}

// The tap at (10, 255) hits the status line and acts as character 27, which drains the queue
// inside the press that is still being handled. The stop taken there must reach the outer call's
// result.
TEST_F(DispatcherTest, StopTakenByTheNestedStatusLineDrainEndsTheOuterCallToo) {
    AddKeyMapping(27, 27, 1, KM_KEY);
    QueueWorkItem(WI_STOP);
    EXPECT_EQ(Send(UIM_LBUTTONDOWN, 10, 255), 2);
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(DispatcherTest, LeftPressesAreUnscaledBeforeTheyAreMapped) {
    // The window reports pixels at the display scale; regions and the status line are laid out
    // in unscaled window units.
    DisplayMode = kDisplayModePlay;
    // The regions of play mode are selected and then sorted by depth before any tap, as the
    // mapping needs them to turn a window point into a game point.
    SelectVisibleRegions(VisibleRegionList);
    SortRegionsByDepth();
    AddKeyMapping(27, 555, 1, KM_KEY);
    const int32_t savedScale = DisplayScale;
    for (int scale = 1; scale <= 4; ++scale) {
        DisplayScale = scale;
        // At scale 3 the last pixel of column 190 is 190 * 3 + 2 = 572, and 572 / 3 gives 190
        // again. Testing the last pixel catches rounding up.
        const int last = scale - 1;  // the last window pixel of an unscaled pixel
        // MOVE_FORWARD's window point (190, 220) is game (270, 132).
        Send(UIM_LBUTTONDOWN, 190 * scale + last, 220 * scale + last);
        int32_t x = -1, y = -1;
        GetLastTap(&x, &y);
        EXPECT_EQ(x, 270) << "scale " << scale;
        EXPECT_EQ(y, 132) << "scale " << scale;
        EXPECT_FALSE(KeyPending()) << "scale " << scale;
        Send(UIM_LBUTTONUP, 0, 0);
        OnMouseSwitchAction(0, -1, -1);

        // The status line ends at unscaled (40, 262).
        Send(UIM_LBUTTONDOWN, 40 * scale + last, 262 * scale + last);
        EXPECT_EQ(TakeAllKeys(), (std::vector<int>{555})) << "scale " << scale;
        // At scale 3 this is x 123, the first window pixel of unscaled column 41 and just outside
        // the line, while 40 * 3 + 2 = 122 above still hit it.
        Send(UIM_LBUTTONDOWN, 41 * scale, 262 * scale);
        EXPECT_TRUE(TakeAllKeys().empty()) << "scale " << scale;
        Send(UIM_LBUTTONUP, 0, 0);
        OnMouseSwitchAction(0, -1, -1);
    }
    DisplayScale = savedScale;
    ResetPresentation();
}

TEST_F(DispatcherTest, KXRulesCommandWritesItsLineToTheRecordLog) {
    ResetRecordLog();
    GlobalRecordLog.queued = 0;  // the log waits for its file: lines queue
    // The command flips the rules, so sending it twice turns them on and off again and queues one
    // line for each change.
    Send(UIM_COMMAND, UIC_KX_RULES, 0);
    Send(UIM_COMMAND, UIC_KX_RULES, 0);
    ASSERT_EQ(GlobalRecordLog.queued, 2);
    EXPECT_STREQ(GlobalRecordLog.lines[0], "#KXRules\n");
    EXPECT_STREQ(GlobalRecordLog.lines[1], "#NoKXRules\n");
    ResetRecordLog();
}

// A playback file in a fresh data folder.
class DispatcherPlaybackTest : public DispatcherTest {
  protected:
    void SetUp() override {
        DispatcherTest::SetUp();
        ResetPlaybackState();
        // A random number and the process id go into the folder's name, so test processes running
        // side by side do not share files.
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvf-dispatch-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string data = folder_.string() + "/";
        SetDataFolder(data.c_str());
        SetProgramFolder(data.c_str());
        // The playback file holds just the version line. The temporary stream closes at the end of
        // this statement, so the text is on disk before a test opens the file.
        std::ofstream(folder_ / "Playfile.log") << "#" << VersionText << "\n";
        std::snprintf(PlaybackFileName, sizeof PlaybackFileName, "%s", "Playfile.log");
    }
    void TearDown() override {
        ResetPlaybackState();
        // Open files are closed before the folder is deleted. The error code version of remove_all
        // keeps a failed deletion from throwing out of the teardown.
        CloseAllFileSlots();
        SetDataFolder(nullptr);
        SetProgramFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DispatcherTest::TearDown();
    }
    std::filesystem::path folder_;
};

TEST_F(DispatcherPlaybackTest, PlaybackCommandOpensAndClosesThePlayfile) {
    Send(UIM_COMMAND, UIC_PLAYBACK, 1);
    EXPECT_TRUE(PlaybackFileIsOpen());
    // No box appears, so the version line written in SetUp was accepted.
    EXPECT_TRUE(BoxTexts().empty());
    Send(UIM_COMMAND, UIC_PLAYBACK, 0);
    EXPECT_FALSE(PlaybackFileIsOpen());
}

// During playback a loss of focus shows a pause box and puts no key into the ring. Focus counts as
// held again when the call returns, so the gain that follows has nothing to undo.
TEST_F(DispatcherPlaybackTest, FocusLossDuringPlaybackPausesWithoutAKey) {
    AddKeyMapping(29, 29, 1, KM_KEY);
    AddKeyMapping(28, 28, 1, KM_KEY);
    Send(UIM_COMMAND, UIC_PLAYBACK, 1);
    ASSERT_TRUE(PlaybackFileIsOpen());
    Send(UIM_CHAR, 29);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Playback Paused");
    EXPECT_EQ(BoxCaptions()[0], "Pause");
    EXPECT_TRUE(FocusHeld());
    EXPECT_FALSE(KeyPending());
    Send(UIM_CHAR, 28);
    EXPECT_FALSE(KeyPending());
    EXPECT_EQ(BoxTexts().size(), 1u);
}

}  // namespace

namespace {

// The status line is drawn again only when its text changed or something drew over it.
TEST_F(DispatcherTest, TheStatusLineIsRedrawnWhenItsTextOrItsPixelsChanged) {
    ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
    PlatformWindowSettings plan;
    plan.clientWidth = 240;
    plan.clientHeight = 294;
    ASSERT_TRUE(PlatformCreateWindow(plan));
    ResetDispatcher();
    // Copies the 60 by 8 pixels at (0, 250), the left part of the status line, so that states
    // before and after a drawing can be compared.
    auto statusPixels = [] {
        int width = 0, height = 0;
        const std::vector<uint16_t>& frame = PlatformFramePixels(&width, &height);
        std::vector<uint16_t> cells;
        for (int y = 250; y < 258; ++y)
            cells.insert(cells.end(), frame.begin() + y * width, frame.begin() + y * width + 60);
        return cells;
    };
    d.Time = 1234;
    DrawStatusLine();
    const std::vector<uint16_t> drawn = statusPixels();
    // Checks that something was drawn at all; two blank copies would make the later comparison
    // pass without proof.
    EXPECT_NE(drawn, std::vector<uint16_t>(drawn.size(), 0));
    PlatformFillRect(0, 250, 60, 8, 0);
    DrawStatusLine();  // the same text over pixels that another drawing changed
    EXPECT_EQ(statusPixels(), drawn);
    // A change of one in the time changes the text, so this call has to draw although the pixels
    // were intact.
    d.Time = 1235;
    DrawStatusLine();
    EXPECT_NE(statusPixels(), drawn);
    d.Time = 0;
    // The window goes before the platform that made it is stopped.
    PlatformDestroyWindow();
    PlatformStop();
}

}  // namespace
