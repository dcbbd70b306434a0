// The window shell: program entry, one running instance, the window with its 50 ms timer and
// menu bar, the translation of window events into UI messages, the two dialogs, the speed and
// volume tables, and the settings of unattended runs.
#include "host/shell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/save_game.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/mirrors.h"
#include "game/party_movement.h"
#include "hint/hint.h"
#include "host/config.h"
#include "host/front_end.h"
#include "host/hooks.h"
#include "host/presentation.h"
#include "host/run_state.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "render/palette.h"
#include "render/pointer.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "utility/utility.h"

// Runs the program from its settings to its exit status. QvfMain reads the QVF_ settings, starts
// the platform, applies the settings, binds the routines and makes the window, then takes events
// one at a time until PlatformNextEvent returns false. An event first passes TranslateAccelerator;
// otherwise MainWindowProc deals with it itself or turns it into a UI message for HandleUIMessage,
// whose result decides whether a quit is posted. Menu marks and menu commands are both judged from
// a fresh CurrentMenuState. The loop and MainWindowProc share SwallowControlCharacter, and
// settings must be applied before the window exists.
const char* const WindowTitle = "QVFwinCE2002";
const char* const WindowClassName = "QVFWINCE2002";

namespace {

constexpr char kAboutTitle[] = "About QVFwinCE2002";
constexpr char kAboutHeadline[] = "QVFwinCE2002 Version 10.4";
constexpr char kAboutText[] =
    "Qarvenfall, a real-time dungeon role-playing game.\n"
    "This program plays from the game's own data files, which are not part of it.\n"
    "\n"
    "Written by the Qarvenfall developers; menus and dialogs by Dear ImGui, window and\n"
    "sound by SDL2, pictures by libpng.";
constexpr char kTextDialogTitle[] = "Dialog";
constexpr char kNoInformationText[] = "No Game Information available";
constexpr int kVirtualKeyA = 0x41;
constexpr int kVirtualKeyQ = 0x51;

// True from Create until the first Close, so that a second Close posts the quit again but does not
// take the menu bar away twice.
bool MenuBarCreated = false;
// After an accelerator took a Ctrl+letter key, the control character the backend sends for
// the same key press is not a character typed.
int32_t SwallowControlCharacter = -1;

// Hands a UI message over; a result other than 1 posts the quit message. Returns whether the
// procedure goes on.
bool Hand(const UIMessage& message) {
    // Posting the quit does not unwind anything: callers here ignore the returned flag, and the
    // run ends only when PlatformNextEvent reports it to the loop in QvfMain.
    if (HandleUIMessage(message) != 1) {
        PlatformPostQuit(0);
        return false;
    }
    return true;
}

// Game time for the event log and for the exit-time test, or -1 while no game clock counts. The
// 64-bit result keeps -1 apart from a large 32-bit time.
int64_t GameTimeForEvents() {
    if (MainMenuChoice == 1 && VBLHandlerEnabled) return d.Time;
    return -1;
}

void PopupHook(int32_t buttonCommand) {
    InitMenuPopup(buttonCommand);
}

void HandleMouseMove(int32_t windowX, int32_t windowY) {
    // A scale outside 1 to 4 counts as 1, which also keeps the divisions below from dividing by
    // zero. CreateMainWindow applies the same rule to the window, so both agree on the scale.
    int32_t scale = DisplayScale >= 1 && DisplayScale <= 4 ? DisplayScale : 1;
    // The cursor test rounds to the nearest layout unit, while the mapping further down rounds
    // toward zero. At scale 2, windowX 5 gives x = (5 + 1) / 2 = 3 here but 5 / 2 = 2 for
    // MapWindowPointToGame.
    int32_t x = (windowX + scale / 2) / scale;
    int32_t y = (windowY + scale / 2) / scale;
    bool inside = x >= 1 && x <= 320 && y >= 1 && y <= 200;
    if (MainMenuChoice == 1) {
        // The cursor is switched only when its state has to change, so a stream of moves within
        // the picture makes no repeated calls.
        if (inside && CursorShown) SetCursorShown(false);
        if (!inside && !CursorShown) SetCursorShown(true);
        // Over the game's picture the game draws its own pointer in place of the system's:
        // a mouse that moves moves it as a tap would, without pressing anything.
        int32_t gameX = 0;
        int32_t gameY = 0;
        MapWindowPointToGame(windowX / scale, windowY / scale, &gameX, &gameY);
        // A point that no region covers maps to (0, 200); the gameY < 200 test rejects it, and the
        // last tap keeps its earlier place.
        if (inside && gameX >= 0 && gameX < 320 && gameY >= 0 && gameY < 200)
            SetLastTap(gameX, gameY);
    } else if (!CursorShown) {
        SetCursorShown(true);
    }
}

void HandleMenuCommand(int32_t id) {
    // The id is translated against the settings as they stand now, so one menu item can lead to
    // different actions at different times. This function only carries out the outcome.
    MenuCommandResult result = TranslateMenuCommand(id, CurrentMenuState());
    switch (result.action) {
        case MenuAction::Default:
        case MenuAction::Nothing:
            return;
        case MenuAction::Close:
            // Closing from the menu goes through MainWindowProc like a close of the window itself,
            // so the menu bar is taken down and the quit posted in one place.
            MainWindowProc(WindowEvent{WindowEventKind::Activate, 0, 0, false});
            MainWindowProc(WindowEvent{WindowEventKind::Close, 0, 0, false});
            return;
        case MenuAction::About:
            PlatformAboutBox(kAboutTitle, kAboutHeadline, kAboutText);
            return;
        case MenuAction::Exit:
            QuitProgram();
            return;
        case MenuAction::ToggleTaskBar:
            TaskBarHidden = TaskBarHidden ? 0 : 1;
            return;
        case MenuAction::ToggleOverlap:
            OverlappedText = OverlappedText ? 0 : 1;
            // A presentation copies only regions that changed, and flipping this setting changes
            // no pixel of the game screen, so the whole picture has to be asked for.
            RequestFullRepaint();
            return;
        case MenuAction::GameVersion:
            Hand(UIMessage{UIM_GAMEVERSION, 0, 0});
            return;
        case MenuAction::Command:
            Hand(UIMessage{UIM_COMMAND, result.subcode, result.value});
            return;
    }
}

// Accepts decimal digits only: no sign, space or unit, and not an empty text. Zero passes, so
// callers that need a positive number test for it themselves. On failure *out keeps its value. It
// serves game times in ticks as well as milliseconds.
bool ParseMilliseconds(const char* text, uint64_t* out) {
    if (text == nullptr || *text == '\0') return false;
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit keeps the arithmetic from wrapping: value is at most 2^53
        // before the next step, and ten times that plus 9 still fits easily in 64 bits.
        if (value > (UINT64_C(1) << 53)) return false;
    }
    *out = value;
    return true;
}

}  // namespace

// Pure translation without side effects. It returns false, leaving *message alone, for kinds that
// have no UI message, such as mouse moves and menu events; MainWindowProc handles those before it
// gets here.
bool WindowEventToUIMessage(const WindowEvent& event, UIMessage* message) {
    // Mouse buttons differ only in the message kind. The coordinates are cut to their low 16 bits
    // and are still in scaled window units, not game coordinates.
    auto point = [&](int32_t kind) {
        *message = UIMessage{kind, event.a & 0xFFFF, event.b & 0xFFFF};
        return true;
    };
    switch (event.kind) {
        case WindowEventKind::Create:
            *message = UIMessage{UIM_CREATE, 0, 0};
            return true;
        // Focus changes reach the UI procedure as characters 28 (gained) and 29 (lost). They come
        // from their own event kinds, so the swallowing of control characters in MainWindowProc
        // never sees them.
        case WindowEventKind::FocusGained:
            *message = UIMessage{UIM_CHAR, 28, 0};
            return true;
        case WindowEventKind::FocusLost:
            *message = UIMessage{UIM_CHAR, 29, 0};
            return true;
        case WindowEventKind::Paint:
            *message = UIMessage{UIM_PAINT, 0, 0};
            return true;
        case WindowEventKind::EraseBackground:
            *message = UIMessage{UIM_ERASEBKGND, 0, 0};
            return true;
        case WindowEventKind::KeyDown:
            *message = UIMessage{UIM_KEYDOWN, event.a, event.b & 0xFF};
            return true;
        case WindowEventKind::Char:
            *message = UIMessage{UIM_CHAR, event.a, 0};
            return true;
        case WindowEventKind::Timer:
            *message = UIMessage{UIM_TIMER, 0, 0};
            return true;
        case WindowEventKind::LButtonDown:
            return point(UIM_LBUTTONDOWN);
        case WindowEventKind::LButtonUp:
            return point(UIM_LBUTTONUP);
        case WindowEventKind::RButtonDown:
            return point(UIM_RBUTTONDOWN);
        case WindowEventKind::RButtonUp:
            return point(UIM_RBUTTONUP);
        default:
            return false;
    }
}

// On true the caller must send the command and drop the key event; otherwise the UI procedure
// would also get the key press. On false *command is not written.
bool TranslateAccelerator(const WindowEvent& event, int32_t* command) {
    if (event.kind != WindowEventKind::KeyDown || !event.ctrl) return false;
    if (event.a == kVirtualKeyA) {
        *command = IDM_ABOUT;
        return true;
    }
    if (event.a == kVirtualKeyQ) {
        *command = IDM_CLOSE;
        return true;
    }
    return false;
}

// Copies the global settings into one value, turning integer flags into bools. Nothing keeps it up
// to date, so take a new one for each popup or command rather than storing it.
MenuState CurrentMenuState() {
    MenuState s;
    s.taskBarHidden = TaskBarHidden != 0;
    s.overlappedText = OverlappedText != 0;
    s.kxRules = KXRules;
    s.recordPlaybackAllowed = RecordPlaybackAllowed != 0;
    s.itemsRemainingEnabled = ItemsRemainingEnabled != 0;
    s.playbackRunning = PlaybackFileIsOpen();
    s.recordRequested = RecordRequested != 0;
    s.quickPlayUntil = QuickPlayUntil;
    s.speedIndex = GameSpeedIndex;
    s.playerClock = PlayerClock != 0;
    s.extraTicks = ExtraTicks != 0;
    s.volumeIndex = VolumeIndex;
    return s;
}

void InitMenuPopup(int32_t buttonCommand) {
    std::vector<MenuMark> marks;
    InitMenuPopupMarks(buttonCommand, CurrentMenuState(), &marks);
    // Each popup is a menu of its own: a mark for an item of another popup changes nothing.
    std::vector<int32_t> ids;
    for (const PlatformMenuPopup& p : MenuBarDefinition()) {
        if (p.buttonCommand != buttonCommand) continue;
        for (const PlatformMenuItem& item : p.items) {
            // Separators are left out, so a mark whose id happens to equal a separator's id is not
            // applied.
            if (item.text != "-") ids.push_back(item.id);
        }
    }
    for (const MenuMark& mark : marks) {
        bool inPopup = false;
        for (int32_t id : ids) inPopup = inPopup || id == mark.id;
        if (!inPopup) continue;
        // One list carries two kinds of mark: enableCall chooses between greying or enabling an
        // item and setting or clearing its check.
        if (mark.enableCall) {
            PlatformEnableMenuItem(mark.id, mark.on);
        } else {
            PlatformCheckMenuItem(mark.id, mark.on);
        }
    }
}

// Handles one event completely before returning. It is also installed as the platform's modal
// event hook and calls itself through HandleMenuCommand, so it can be entered outside the main
// loop and while an earlier call is still running.
void MainWindowProc(const WindowEvent& event) {
    UIMessage message{};
    switch (event.kind) {
        case WindowEventKind::Create:
            // The menu bar and its popup hook are in place before UIM_CREATE goes out, so whatever
            // the UI procedure starts on creation finds them there.
            PlatformSetMenuBar(MenuBarDefinition());
            PlatformSetMenuPopupHook(PopupHook);
            MenuBarCreated = true;
            Hand(UIMessage{UIM_CREATE, 0, 0});
            return;
        case WindowEventKind::Close:
            // The default handling of a close destroys the window; its destruction takes the
            // menu bar with it and posts the quit message.
            if (MenuBarCreated) {
                PlatformSetMenuBar({});
                MenuBarCreated = false;
            }
            PlatformPostQuit(0);
            return;
        case WindowEventKind::MenuCommand:
            HandleMenuCommand(event.a);
            return;
        case WindowEventKind::MenuPopup:
            InitMenuPopup(event.a);
            return;
        case WindowEventKind::MouseMove:
            // The mask makes a negative coordinate large: -1 becomes 65535, which falls outside
            // the picture at every scale, so the system cursor comes back.
            HandleMouseMove(event.a & 0xFFFF, event.b & 0xFFFF);
            return;
        case WindowEventKind::RaiseRequest:
            PlatformBringExistingToFront();
            return;
        case WindowEventKind::Char:
            // The mark works for one character only. A matching character is dropped; a different
            // one clears the mark and goes through, so a control character that never arrived
            // cannot swallow a later, real one.
            if (SwallowControlCharacter >= 0 && event.a == SwallowControlCharacter) {
                SwallowControlCharacter = -1;
                return;
            }
            SwallowControlCharacter = -1;
            break;
        default:
            break;
    }
    if (WindowEventToUIMessage(event, &message)) Hand(message);
}

// Returns 1 for OK and 2 for cancel or a null request. If outText is null on entry it receives a
// new block, after a cancel too, and the caller must release it with FreeMemory. An outText
// already set is left as it is, and the edited text is then dropped.
int RunTextDialog(TextDialogRequest* request) {
    if (request == nullptr) return 2;
    const bool showedCursor = CursorShown == 0;
    if (showedCursor) SetCursorShown(true);
    // The gate stays closed while the dialog is up. The saved value must reach RestoreUIGate, so
    // do not add a return between the two calls.
    const int savedGate = CloseUIGate();
    const char* shown = request->inText != nullptr ? request->inText : kNoInformationText;
    std::string edited = shown;
    int result = PlatformTextDialog(kTextDialogTitle, shown, &edited);
    if (result != 1) {
        result = 2;
        edited = shown;  // Cancel: the control still holds the text it was given
    }
    if (request->outText == nullptr) {
        request->outText = static_cast<char*>(AllocOrDie(edited.size() + 1));
        std::memcpy(request->outText, edited.c_str(), edited.size() + 1);
    }
    RestoreUIGate(savedGate);
    if (showedCursor) SetCursorShown(false);
    return result;
}

void ShowTextDialog(char** text) {
    // A null *text is shown as an empty text, not as the "No Game Information" line, because
    // inText is then not null. Edits are thrown away: the copy is freed and *text stays unchanged.
    TextDialogRequest request{*text != nullptr ? *text : "", nullptr};
    RunTextDialog(&request);
    FreeMemory(request.outText);
}

void ShowGameInformation() {
    TextDialogRequest request{GameInformation, nullptr};
    int result = RunTextDialog(&request);
    if (result == 1) {
        // The old text can be freed only now, since request.inText pointed to it while the dialog
        // ran. outText began as null, so it holds a fresh block whose ownership passes to
        // GameInformation.
        FreeMemory(GameInformation);
        GameInformation = request.outText;
        GameInformationLength = static_cast<int32_t>(std::strlen(GameInformation));
    } else {
        FreeMemory(request.outText);
    }
}

// Settings come through the get function, so a caller can supply values without touching the
// environment. Parsing stops at the first bad value, with *options partly filled; use it only when
// the result is true. The error pointer may be null.
bool ReadUnattendedOptions(const char* (*get)(const char*), UnattendedOptions* options,
                           std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    *options = UnattendedOptions{};
    const char* platform = get("QVF_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        if (std::strcmp(platform, "headless") == 0) {
            options->backend = PlatformBackend::Headless;
        } else if (std::strcmp(platform, "sdl") == 0 || std::strcmp(platform, "sdl2") == 0) {
            options->backend = PlatformBackend::Sdl;
        } else {
            return fail("QVF_PLATFORM must be headless or sdl");
        }
    }
    // The platform must be settled before this point, because a virtual clock and an input script
    // are accepted only together with headless.
    const bool headless = options->backend == PlatformBackend::Headless;
    const char* clock = get("QVF_CLOCK");
    if (clock != nullptr && *clock != '\0') {
        if (std::strcmp(clock, "virtual") == 0) {
            if (!headless) return fail("QVF_CLOCK=virtual needs QVF_PLATFORM=headless");
            options->virtualClock = true;
        } else if (std::strcmp(clock, "real") != 0) {
            return fail("QVF_CLOCK must be virtual or real");
        }
    }
    const char* input = get("QVF_INPUT");
    if (input != nullptr && *input != '\0') {
        if (!headless) return fail("QVF_INPUT needs QVF_PLATFORM=headless");
        options->inputScript = input;
    }
    // These three are taken as given, without a check here. An empty value leaves the feature off,
    // because their users test for an empty string.
    if (const char* events = get("QVF_EVENTS")) options->eventsFile = events;
    if (const char* frames = get("QVF_FRAMES")) options->framesFolder = frames;
    if (const char* state = get("QVF_STATE")) options->stateFile = state;
    const char* pointerCheck = get("QVF_POINTER_CHECK");
    if (pointerCheck != nullptr && *pointerCheck != '\0') {
        if (std::strcmp(pointerCheck, "1") != 0 && std::strcmp(pointerCheck, "0") != 0)
            return fail("QVF_POINTER_CHECK must be 0 or 1");
        options->pointerCheck = std::strcmp(pointerCheck, "1") == 0;
    }
    const char* exitMs = get("QVF_EXIT_MS");
    if (exitMs != nullptr && *exitMs != '\0') {
        if (!ParseMilliseconds(exitMs, &options->exitAfterMs) || options->exitAfterMs == 0) {
            return fail("QVF_EXIT_MS must be a positive number of milliseconds");
        }
    }
    const char* exitTime = get("QVF_EXIT_TIME");
    if (exitTime != nullptr && *exitTime != '\0') {
        // The game clock has 32 bits, so 4294967295 is the largest time accepted; 4294967296 would
        // parse but could never be reached. Zero is refused because the main loop reads 0 as "no
        // exit time".
        if (!ParseMilliseconds(exitTime, &options->exitAtGameTime) ||
            options->exitAtGameTime == 0 || options->exitAtGameTime > 0xFFFFFFFFu) {
            return fail("QVF_EXIT_TIME must be a positive game time in ticks");
        }
    }
    return true;
}

namespace {

const char* GetEnvironment(const char* name) {
    return std::getenv(name);
}

// Exit status of a run whose settings could not be used.
constexpr int kBadSettingsStatus = 2;
// Exit status when the platform cannot start or make the window.
constexpr int kPlatformFailureStatus = 1;
// Exit status after a fatal stop of the program.
constexpr int kFatalStopStatus = 3;

// Runs on every start, windowed ones too, and returns 0 or kBadSettingsStatus. It cleans up
// nothing on failure: the caller stops the platform.
int StartUnattended(const UnattendedOptions& options) {
    if (!options.eventsFile.empty() && !PlatformSetEventsFile(options.eventsFile)) {
        std::fprintf(stderr, "Qarvenfall: cannot write the events file %s\n",
                     options.eventsFile.c_str());
        return kBadSettingsStatus;
    }
    if (!options.framesFolder.empty()) {
        ::mkdir(options.framesFolder.c_str(), 0777);
        struct stat st;
        // The result of mkdir is not looked at, since it also fails when the folder already
        // exists. What counts is that a folder is there afterwards; missing parent folders are not
        // made.
        if (::stat(options.framesFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "Qarvenfall: cannot use the frames folder %s\n",
                         options.framesFolder.c_str());
            return kBadSettingsStatus;
        }
        PlatformSetFramesFolder(options.framesFolder);
    }
    if (options.backend == PlatformBackend::Headless) {
        HeadlessUseVirtualClock(options.virtualClock);
        if (!options.inputScript.empty()) {
            std::string error;
            if (!HeadlessLoadScript(options.inputScript, &error)) {
                std::fprintf(stderr, "Qarvenfall: QVF_INPUT %s: %s\n", options.inputScript.c_str(),
                             error.c_str());
                return kBadSettingsStatus;
            }
        }
    }
    PlatformSetExitAfterMs(options.exitAfterMs);
    PlatformSetGameTimeSource(GameTimeForEvents);
    SetPointerScreenCheck(options.pointerCheck);
    return 0;
}

// Every folder that owns routines binds their codes here, once, before routine 1 starts.
void BindProgramRoutines() {
    BindHostFrontEndRoutines();
    BindGameRoutines();
    BindRenderRoutines();
    BindSaveGameRoutines();
    BindPartyMovementRoutines();
    BindTimedEventRoutines();
    BindSensorRoutines();
    BindMirrorRoutines();
    BindUtilityRoutines();
    BindHintRoutines();
}

// The window and everything the window's creation starts. False when no window could be made.
bool CreateMainWindow(int argc, const char* const* argv) {
    // Registering the window class reads the command line first, so that its options are in
    // force before the window exists.
    ParseCommandLine(argc, argv);
    PlatformWindowSettings plan;
    plan.title = WindowTitle;
    plan.clientWidth = kPresentationClientWidth;
    plan.clientHeight = kPresentationClientHeight;
    plan.scale = DisplayScale >= 1 && DisplayScale <= 4 ? DisplayScale : 1;
    if (!PlatformCreateWindow(plan)) return false;
    PlatformSetModalEventHook(MainWindowProc);
    // A missing main-menu routine is only noted in the event log; the window still opens. The test
    // works because BindProgramRoutines ran before.
    if (LookupRoutine(kRunMainMenuRoutine) == nullptr)
        PlatformLogEvent("note main-menu routine not built");
    // Creation is delivered by hand, ahead of the first repaint request and the timer, so
    // UIM_CREATE is handled before the loop hands out any event.
    MainWindowProc(WindowEvent{WindowEventKind::Create, 0, 0, false});
    PlatformInvalidate(true);
    PlatformSetTimer(kTimerMilliseconds);
    return true;
}

}  // namespace

int QvfMain(int argc, const char* const* argv) {
    BindProgramHooks();
    UnattendedOptions options;
    std::string error;
    if (!ReadUnattendedOptions(GetEnvironment, &options, &error)) {
        std::fprintf(stderr, "Qarvenfall: %s\n", error.c_str());
        return kBadSettingsStatus;
    }
    if (!PlatformHasBackend(options.backend)) {
        // Only a platform that was asked for is an error. With QVF_PLATFORM=sdl in a build without
        // SDL2 the run ends with status 2; with the variable unset or empty it goes on headless.
        const char* chosen = std::getenv("QVF_PLATFORM");
        if (chosen != nullptr && *chosen != '\0') {
            std::fprintf(stderr, "Qarvenfall: this build has no SDL2 window.\n");
            return kBadSettingsStatus;
        }
        std::fprintf(stderr, "Qarvenfall: built without SDL2; running headless.\n");
        // Changed before PlatformStart and the instance check, so a run that fell back is treated
        // as headless throughout and takes no instance lock.
        options.backend = PlatformBackend::Headless;
    }
    if (!PlatformStart(options.backend)) {
        std::fprintf(stderr, "Qarvenfall: the %s platform cannot start.\n",
                     options.backend == PlatformBackend::Sdl ? "SDL2" : "headless");
        return kPlatformFailureStatus;
    }
    // One instance with a window: a second start brings the first one's window forward and
    // ends. Headless runs open no window and may run side by side.
    if (options.backend == PlatformBackend::Sdl &&
        PlatformAcquireInstanceLock(WindowClassName, "") == InstanceLockResult::AlreadyRunning) {
        const bool raised = PlatformSignalRunningInstance(WindowClassName, "");
        std::fprintf(stderr, "Qarvenfall: the program is already running%s.\n",
                     raised ? "; its window is brought to the front" : "");
        PlatformStop();
        return 0;
    }
    int status = StartUnattended(options);
    if (status != 0) {
        PlatformStop();
        return status;
    }
    BindProgramRoutines();
    int exitCode = 0;
    if (CreateMainWindow(argc, argv)) {
        // Declared outside the loop because its last contents are needed afterwards: event.a then
        // supplies the exit code.
        WindowEvent event;
        bool exitTimeReached = false;
        while (PlatformNextEvent(&event)) {
            int32_t command = 0;
            if (TranslateAccelerator(event, &command)) {
                // Ctrl plus a letter produces the letter's code minus 0x40: for Q, 0x51 - 0x40 =
                // 17. The mark is set before the command runs, since a dialog opened by the
                // command may already bring in that character.
                SwallowControlCharacter = event.a - 0x40;
                MainWindowProc(WindowEvent{WindowEventKind::MenuCommand, command, 0, false});
                continue;
            }
            MainWindowProc(event);
            // The test runs after the event was handled and uses >=, because the clock may pass
            // the wanted tick between two events. A time left in d.Time while no game runs does
            // not count, and the flag makes sure the quit is posted once.
            if (options.exitAtGameTime != 0 && GameTimeForEvents() >= 0 &&
                d.Time >= options.exitAtGameTime && !exitTimeReached) {
                exitTimeReached = true;
                PlatformLogEvent("exit-game-time");
                PlatformPostQuit(0);
            }
        }
        exitCode = event.a;
        // The snapshot and the state file are made while the window and the game data still exist,
        // after the last event was handled.
        PlatformSnapshot("last");
        if (!options.stateFile.empty() && !WriteRunState(options.stateFile)) {
            std::fprintf(stderr, "Qarvenfall: cannot write the state file %s\n",
                         options.stateFile.c_str());
            // A run asked for its final state and did not deliver it: not a success.
            if (exitCode == 0) exitCode = kBadSettingsStatus;
        }
        PlatformDestroyWindow();
    } else {
        // Without a window nothing can run: say so rather than end as if all went well.
        std::fprintf(stderr, "Qarvenfall: the window cannot be created.\n");
        exitCode = kPlatformFailureStatus;
    }
    // A stop the program asked for (the main menu's QUIT) is a normal end; only a fatal stop
    // ends with its own status.
    if (PlatformFatalStopSeen()) exitCode = kFatalStopStatus;
    // Whatever ended the run (a quit, a signal, the window's close), the record log keeps
    // every line written so far.
    CloseRecordLog(&GlobalRecordLog);
    // The status is final only here, after the fatal-stop check, and it must be logged before the
    // events file is closed.
    PlatformLogEvent("exit status=" + std::to_string(exitCode));
    PlatformCloseEventsFile();
    PlatformReleaseInstanceLock();
    PlatformStop();
    return exitCode;
}
