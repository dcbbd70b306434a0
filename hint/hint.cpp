/*
 * Runs the hint program as state machines for start-up, menus, answer screens and shutdown. A
 * routine does one step, records its next state in a file-scope variable, calls another routine by
 * its code and returns; it is entered again once that callee has finished, and picks up the answer
 * with ResultInt or ResultPointer. HintMain drives the rest in a loop: show a screen, read a
 * command, highlight it, act on it. Since the states are shared statics, a routine cannot be
 * nested in itself, and ResetHintProgram has to rewind them when a run is cut short.
 */
#include "hint/hint.h"

#include <cstring>

#include "hint/file_requests.h"
#include "hint/hint_errors.h"
#include "hint/hint_files.h"
#include "hint/hint_index.h"
#include "hint/hint_input.h"
#include "hint/hint_memory.h"
#include "hint/hint_screen.h"
#include "render/palette.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/display_modes.h"
#include "runtime/file_slots.h"
#include "runtime/options.h"
#include "runtime/routine_codes.h"
#include "runtime/vbl.h"

namespace {

// HintMain's state.
enum HintMainState : int32_t {
    kHintMainStart = 0,
    kHintMainStarted = 1,
    // The resting state: it is set before a screen is shown, so that the end of the screen routine
    // leads straight to the next command read.
    kHintMainReadCommand = 2,
    kHintMainCommandRead = 3,
    kHintMainHighlighted = 4,
    kHintMainSaveChosen = 5,
    kHintMainIndexRead = 6,
    kHintMainLeft = 7,
};
int32_t mainState = kHintMainStart;
// Which menu is up: 0 before the title screen, then the title, topic or answer mode. HintMain also
// passes it as the tag of the routines it calls and the menu items it adds.
int32_t mode = 0;
int32_t lastCommand = 0;
int32_t answerNumber = 0;
// Topic position and answer number of the cached texts below. kHintNoneShown makes the next
// ShowHintAnswer take its topic as new and load the title again.
int32_t shownTopic = kHintNoneShown;
int32_t shownAnswer = kHintNoneShown;
// Both objects belong to this code: the screen list gets them as caller text, and ShowHintAnswer
// or FreeHintAnswers frees them.
HintTextObject* titleObject = nullptr;
HintTextObject* answerObject = nullptr;
int32_t cycleCounter = 0;
uint32_t cycleMark = 0;
HintPictureFile pictureFile = {-1, -1, nullptr};

constexpr int32_t kSaveChoiceNumber = 34272;
constexpr int32_t kLoadInModeNumber = 34506;
constexpr int32_t kUnknownCommandNumber = 34932;
constexpr int32_t kTopicMenuTagNumber = 32246;
constexpr int kMaxTopicLines = kHintLastTopic - kHintFirstTopic + 1;
const Rect16 kTitleBox = {10, 309, 5, 30};
const Rect16 kAnswerBox = {34, 285, 31, 164};

void ShowTitle(int32_t tag) {
    const int which = CountFloppyDrives(tag) > 1 ? kHintTitleTwoDrives : kHintTitleOneDrive;
    CallRoutine2(kShowHintTextScreenRoutine, tag,
                 reinterpret_cast<FrameWord>(HintFixedTextObject(which)));
}

// Sets the mode first, because the menu items and the text screen are tagged with it. The caller
// has to set mainState itself. Dump is offered at the start and after CANCEL, not on the way back
// from the topic menu.
void TitleScreen(bool withDump) {
    mode = kHintTitleMode;
    AddMenuItem(mode, kHintLoad, nullptr);
    AddMenuItem(mode, kHintExit, nullptr);
    if (withDump) AddMenuItem(mode, kHintDump, nullptr);
    ShowTitle(mode);
}

void ReadCommand() {
    mainState = kHintMainCommandRead;
    CallRoutine2(kGetHintMenuCommandRoutine, mode, mode);
}

// The number of colours of the colour cycle: at most the words that follow W36.
int32_t CycleLength() {
    // The count comes from the layout item, so it is capped to keep the cycle inside HintLayout:
    // if the room were 16, a count of 20 would give 16. A count of 0 passes through, and
    // GetHintMenuCommand then cycles nothing.
    const int32_t n = HintLayout[32];
    const int32_t room = kHintLayoutWordCount - kHintLayoutCycleBase;
    return n > room ? room : n;
}

}  // namespace

int32_t HintCurrentMode() {
    return mode;
}

// Drops the cached texts together with their keys. This is needed before another save is loaded:
// the same topic position could otherwise match shownTopic, and ShowHintAnswer would reuse the
// title of the old save.
void FreeHintAnswers(int32_t tag) {
    FreeTextObject(tag, titleObject);
    FreeTextObject(tag, answerObject);
    titleObject = nullptr;
    answerObject = nullptr;
    shownTopic = kHintNoneShown;
    shownAnswer = kHintNoneShown;
}

void HintMain(const FrameWord*) {
    switch (mainState) {
        case kHintMainStart:
            mode = 0;
            lastCommand = 0;
            answerNumber = 0;
            HintDumpSlot = -1;
            shownTopic = shownAnswer = kHintNoneShown;
            titleObject = answerObject = nullptr;
            cycleCounter = 0;
            cycleMark = 0;
            mainState = kHintMainStarted;
            CallRoutine1(kStartHintSystemRoutine, 0);
            return;
        case kHintMainStarted:
            ClearHintIndex();
            ClearDisplayLists();
            InitHintInput(10);
            mainState = kHintMainReadCommand;
            TitleScreen(true);
            return;
        case kHintMainReadCommand:
            ReadCommand();
            return;
        case kHintMainCommandRead:
            mainState = kHintMainHighlighted;
            // Only the low byte carries the command: 0x0105 would be passed on as 5. The highlight
            // step answers with the same command, or with 0 when it had nothing to highlight.
            CallRoutine2(kHighlightHintChoiceRoutine, mode, ResultInt() & 0xFF);
            return;
        case kHintMainHighlighted: {
            const int32_t command = ResultInt();
            lastCommand = command;
            // Set before the switch as the usual way on: a branch that shows a screen or gives up
            // comes back to a command read. Load, dump, exit and the empty command replace it.
            mainState = kHintMainReadCommand;
            switch (command) {
                // Nothing was chosen. The highlight step has not cleared the menu in this case, so
                // it can be polled again without building the screen anew.
                case 0:
                    ReadCommand();
                    return;
                case kHintLoad:
                case kHintDump:
                    if (mode != kHintTitleMode) {
                        ReportUnreachableHintCode(kLoadInModeNumber);
                        return;
                    }
                    if (command == kHintDump) {
                        HintDumpSlot = CreateGameFile("HINTDUMP.TXT", "w", true);
                        if (HintDumpSlot < 0) return;
                    }
                    FreeHintAnswers(mode);
                    mainState = kHintMainSaveChosen;
                    CallRoutine4(kSelectHintFileRoutine, mode, kHintChooseSaveSubRequest, 0, 0);
                    return;
                case kHintExit:
                    mainState = kHintMainLeft;
                    CallRoutine2(kHintLeaveRequestRoutine, mode, 31);
                    return;
                case kHintLast:
                case kHintNext:
                    // The step is applied to answerNumber in StepHintAnswers: at answer 2,
                    // kHintLast leads to 1 and kHintNext to 3.
                    CallRoutine3(kStepHintAnswersRoutine, mode, HintIndexState.currentTopic,
                                 command == kHintLast ? -1 : 1);
                    return;
                case kHintDone:
                    // Done goes up one level, from an answer to the topic menu and from there to
                    // the title. HighlightHintChoice has cleared the menu, so the target screen's
                    // items are added afresh.
                    if (mode == kHintTopicMode) {
                        TitleScreen(false);
                    } else if (mode == kHintAnswerMode) {
                        mode = kHintTopicMode;
                        AddMenuItem(mode, kHintDone, nullptr);
                        CallRoutine1(kRunHintTopicMenuRoutine, mode);
                    } else {
                        TAG009410(mode, 75);
                    }
                    return;
                default:
                    // Every topic line opens its topic, the eighth too.
                    if (command >= kHintFirstTopic && command <= kHintLastTopic) {
                        mode = kHintAnswerMode;
                        // The distance from kHintFirstTopic is the position in the topic list:
                        // kHintFirstTopic + 2 selects position 2, the index RunHintTopicMenu used
                        // for that line. The step of 0 below then starts at answer 1.
                        SetCurrentTopic(mode, static_cast<int16_t>(command - kHintFirstTopic));
                        CallRoutine3(kStepHintAnswersRoutine, mode, command - kHintFirstTopic, 0);
                        return;
                    }
                    ReportUnreachableHintCode(kUnknownCommandNumber);
                    return;
            }
        }
        case kHintMainSaveChosen: {
            const int32_t answer = ResultInt();
            if (answer == 2) {
                // CANCEL on the bad-save screen: back to the title screen.
                if (HintDumpSlot > 0) CloseGameFile(HintDumpSlot);
                HintDumpSlot = -1;
                mainState = kHintMainReadCommand;
                TitleScreen(true);
                return;
            }
            if (answer != 1) {
                ReportUnreachableHintCode(kSaveChoiceNumber);
                return;
            }
            mainState = kHintMainIndexRead;
            CallRoutine1(kReadHintIndexRoutine, mode);
            return;
        }
        case kHintMainIndexRead:
            mode = kHintTopicMode;
            mainState = kHintMainReadCommand;
            AddMenuItem(mode, kHintDone, nullptr);
            // Done is already in the menu, so the screen without clues can be left as well.
            if (GetHintCount(1) == 0) {
                CallRoutine2(kShowHintTextScreenRoutine, mode,
                             reinterpret_cast<FrameWord>(HintFixedTextObject(kHintNoClues)));
            } else {
                CallRoutine1(kRunHintTopicMenuRoutine, mode);
            }
            return;
        default:
            mainState = kHintMainStart;
            ReturnFromRoutine();
            return;
    }
}

namespace {

enum StartHintSystemState : int32_t {
    kStartHintStart = 0,
    kStartHintLocated = 1,
    kStartHintFirstFade = 2,
    kStartHintSecondFade = 3,
};
int32_t startState = kStartHintStart;
int32_t startTries = 0;
// Kept at file scope because RunHintFade gets its address and uses it after StartHintSystem has
// returned.
FadeRecord startFade;

// Reads the container's items: 0 or a failure number.
int32_t ReadHintPictures(int32_t tag) {
    // Item 0 of the container holds the layout words, item 1 the background and item 2 the font.
    // The first failure ends the reading with its number, which StartHintSystem reports after
    // closing the file.
    const int32_t layoutSize = HintItemSize(0);
    if (layoutSize < 0) return kHintItemSeekFailed;
    uint8_t* layout = static_cast<uint8_t*>(AllocHintMemory(tag, layoutSize));
    if (layout == nullptr) return kHintItemReadFailed;
    int32_t code = ReadHintItem(layout, 0, layoutSize);
    if (code == 0) {
        // Words that a short item lacks stay 0: an item of 60 bytes fills 30 words and leaves the
        // rest clear. A longer item is cut at kHintLayoutWordCount, and the division drops an odd
        // last byte.
        std::memset(HintLayout, 0, sizeof HintLayout);
        const int32_t words =
            layoutSize / 2 < kHintLayoutWordCount ? layoutSize / 2 : kHintLayoutWordCount;
        for (int32_t i = 0; i < words; ++i) HintLayout[i] = ReadBE16(layout + 2 * i);
    }
    // Freed before the code is tested, so that a failed read gives the buffer back too.
    FreeHintMemory(tag, layout);
    if (code != 0) return code;
    HintBackgroundBlock() = static_cast<uint8_t*>(AllocHintMemory(5, kHintBackgroundBytes));
    if (HintBackgroundBlock() == nullptr) return kHintItemReadFailed;
    code = ExpandHintPicture(HintBackgroundBlock(), 1, kHintBackgroundBytes, 320, 200);
    if (code != 0) return code;
    if (LoadHintPalette(tag) != 0) return 212;
    HintFontBlock() = NewRegisteredBlock(tag, kHintFontBytes);
    if (HintFontBlock() == nullptr) return kHintItemReadFailed;
    return ExpandHintPicture(HintFontBlock(), 2, kHintFontBytes, kHintFontWidth, kHintFontHeight);
}

}  // namespace

// Works in four entries: memory and file requests, then the pictures, then the screens between two
// fades, and last the file error handling. When a step fails, startState is back at its start
// before the report, so a later call begins anew.
void StartHintSystem(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    switch (startState) {
        case kStartHintStart:
            ClearHintScreenPointers();
            InitHintMemory();
            ResetIOErrorHandlers();
            InitIORequests(kHintRequestCount);
            if (GetLastHintError() != 0) {
                TAG009410(tag, 96);
                return;
            }
            startTries = 0;
            startState = kStartHintLocated;
            CallRoutine3(kLocateHintFileRoutine, tag,
                         reinterpret_cast<FrameWord>(HintFileName(kHintPictureFileNumber)), 0);
            return;
        case kStartHintLocated: {
            if (ResultInt() != 1) {
                // One lookup and two retries make three: failures 1 and 2 ask again and stay in
                // this state, and failure 3 gives up.
                if (++startTries < 3) {
                    CallRoutine3(kLocateHintFileRoutine, tag,
                                 reinterpret_cast<FrameWord>(HintFileName(kHintPictureFileNumber)),
                                 0);
                    return;
                }
                startState = kStartHintStart;
                TAG009410(tag, 12);
                return;
            }
            if (OpenHintPictureFile(HintFileName(kHintPictureFileNumber), &pictureFile, nullptr) !=
                0) {
                startState = kStartHintStart;
                SystemError(0, "Error reading hqvf.dat");
                return;
            }
            const int32_t code = ReadHintPictures(tag);
            if (code != 0) {
                startState = kStartHintStart;
                CloseHintPictureFile();
                TAG009410(tag, code);
                return;
            }
            ResetHintInk();
            SetHintInk(tag, HintLayout[10], HintLayout[8]);
            // The first fade goes to the layout's start palette while no hint screen is set up
            // yet. HintPalette follows only after the flip, so the new picture comes up with the
            // second fade.
            startFade = {kFadeRecordKind, nullptr, HintLayout + kHintLayoutStartPalette,
                         kAllChannels,    2,       7};
            startState = kStartHintFirstFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&startFade));
            return;
        }
        case kStartHintFirstFade:
            if (!SetUpHintScreens()) {
                startState = kStartHintStart;
                TAG009410(tag, 6);
                return;
            }
            // The hint screens show as the game's dialog does: the middle of the screen, full
            // height.
            DisplayMode = kDisplayModeDialogOnClearScreen;
            FlipHintScreens(tag);
            CountHintStart();
            startFade = {kFadeRecordKind, nullptr, HintPalette, kAllChannels, 2, 7};
            startState = kStartHintSecondFade;
            CallRoutine2(kRunHintFadeRoutine, tag, reinterpret_cast<FrameWord>(&startFade));
            return;
        default:
            CloseHintPictureFile();
            PushErrorHandler(1, kFileErrorLow, kFileErrorHigh, FileErrorHandler);
            ClearHintSaveSlots();
            startState = kStartHintStart;
            ReturnFromRoutine();
            return;
    }
}

namespace {

enum StopHintSystemState : int32_t {
    kStopHintStart = 0,
    kStopHintLocated = 1,
    kStopHintSlotReleased = 2,
};
int32_t stopState = kStopHintStart;

enum LeaveState : int32_t {
    kLeaveStart = 0,
    kLeaveStopped = 1,
};
int32_t leaveState = kLeaveStart;

}  // namespace

// Works in three entries. The memory is released in the last one, after the save slot, the text
// objects and the screens have been given back.
void StopHintSystem(const FrameWord* args) {
    const FrameWord tag = args[0];
    switch (stopState) {
        case kStopHintStart:
            stopState = kStopHintLocated;
            CallRoutine3(kLocateHintFileRoutine, tag,
                         reinterpret_cast<FrameWord>(HintFileName(kHintPictureFileNumber)),
                         reinterpret_cast<FrameWord>(HintDiskPromptText()));
            return;
        case kStopHintLocated:
            // Leaves buffer 0 in front. When buffer 1 is the one shown, its picture is first
            // copied to buffer 0, so the flip changes the buffer but not the image. The null tests
            // cover a stop without screens.
            if (HintFrontIndex() == 1 && HintScreenBuffer(0) != nullptr &&
                HintScreenBuffer(1) != nullptr) {
                std::memcpy(HintScreenBuffer(0), HintScreenBuffer(1), kHintScreenBytes);
                FlipHintScreens(static_cast<int32_t>(tag));
            }
            ClearHintIndex();
            FreeIORequests();
            PushErrorHandler(1, kFileErrorLow, kFileErrorHigh, FileErrorHandler);
            stopState = kStopHintSlotReleased;
            CallRoutine1(kReleaseHintSaveSlotRoutine, tag);
            return;
        default:
            FreeHintAnswers(static_cast<int32_t>(tag));
            FreeHintScreens();
            ReleaseHintMemory();
            // The font block has no free call of its own here; its pointer is dropped along with
            // the memory it came from.
            HintFontBlock() = nullptr;
            EndHintInput();
            stopState = kStopHintStart;
            ReturnFromRoutine();
            return;
    }
}

// Accepts the requests 2, 18 and 31 (HintMain sends 31) and runs the shutdown. Any other number is
// reported and returns without stopping anything. The second entry only waits for the shutdown to
// end and then returns.
void HintLeaveRequest(const FrameWord* args) {
    if (leaveState == kLeaveStopped) {
        leaveState = kLeaveStart;
        ReturnFromRoutine();
        return;
    }
    const FrameWord request = args[1];
    if (request != 2 && request != 18 && request != 31) {
        TAG009410(static_cast<int32_t>(args[0]), 16);
        ReturnFromRoutine();
        return;
    }
    leaveState = kLeaveStopped;
    CallRoutine1(kStopHintSystemRoutine, args[0]);
}

namespace {

enum GetHintMenuCommandState : int32_t {
    kGetCommandStart = 0,
    kGetCommandPolled = 1,
};
int32_t getCommandState = kGetCommandStart;
InputEvent commandEvent;
FadeRecord cycleFade;

enum HighlightState : int32_t {
    kHighlightStart = 0,
    kHighlightDrawn = 1,
    kHighlightPaused = 2,
    kHighlightRedrawn = 3,
};
int32_t highlightState = kHighlightStart;
HintTextObject* highlightObject = nullptr;
int32_t highlightColour = 0;

enum TopicMenuState : int32_t {
    kTopicMenuStart = 0,
    kTopicMenuShown = 1,
};
int32_t topicMenuState = kTopicMenuStart;

enum StepAnswersState : int32_t {
    kStepAnswersStart = 0,
    kStepAnswersShown = 1,
    kStepAnswersScreen = 2,
};
int32_t stepState = kStepAnswersStart;

enum ShowAnswerState : int32_t {
    kShowAnswerStart = 0,
    kShowAnswerTitleLoaded = 1,
    kShowAnswerLoaded = 2,
};
int32_t showAnswerState = kShowAnswerStart;

void LoadAnswer(FrameWord tag) {
    showAnswerState = kShowAnswerLoaded;
    CallRoutine3(kLoadHintTopicRoutine, tag, shownTopic, shownAnswer);
}

}  // namespace

// Polls until a command arrives: each 0 from WaitForHintCommand advances the colour cycle if it is
// due and asks again. It returns 0 only from its first entry, when the menu has no mouse entries;
// otherwise it answers with the nonzero command.
void GetHintMenuCommand(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    const int32_t menuMode = static_cast<int32_t>(args[1]);
    if (getCommandState == kGetCommandStart) {
        cycleMark = VBLCount;
        // The record points at HintPalette itself, so changing an entry there and calling
        // SetHintPalette is enough to show a new cycle colour.
        cycleFade = {kFadeRecordKind, nullptr, HintPalette, kAllChannels, 0, 0};
        if (HintMouseEntryCount() == 0) {
            ReturnInt(0);
            return;
        }
        getCommandState = kGetCommandPolled;
        CallRoutine1(kWaitForHintCommandRoutine, reinterpret_cast<FrameWord>(&commandEvent));
        return;
    }
    const int32_t command = ResultInt() & 0xFF;
    const int entry = HintLayoutColour(8);
    if (command == 0) {
        // The colour cycle of the topic menu (none when it has no colours).
        const int32_t length = CycleLength();
        // The test is strict: with the mark at 100, the next change comes when VBLCount reaches
        // 121. The mark then moves to the current count, so a late poll makes one change and does
        // not catch up on missed ones.
        if (menuMode == kHintTopicMode && length > 0 && cycleMark + 20 < VBLCount) {
            cycleMark = VBLCount;
            // With a length of 3 the counter runs 0, 1, 2, 0. It is kept between menus, so this
            // test guards the lookup against a value left by a longer cycle.
            if (cycleCounter >= length) cycleCounter = 0;
            HintPalette[entry] = HintLayout[kHintLayoutCycleBase + cycleCounter];
            cycleCounter = (cycleCounter + 1) % length;
            SetHintPalette(tag, &cycleFade);
        }
        CallRoutine1(kWaitForHintCommandRoutine, reinterpret_cast<FrameWord>(&commandEvent));
        return;
    }
    if (menuMode == kHintTopicMode) {
        // The entry goes back to the first cycle colour, so the highlight that follows does not
        // depend on where the cycle stood.
        HintPalette[entry] = HintLayout[kHintLayoutCycleBase];
        SetHintPalette(tag, &cycleFade);
    }
    getCommandState = kGetCommandStart;
    ReturnInt(command);
}

// Flashes the chosen item: its label is drawn in the ink of layout word 7, held for a pause of 20
// and drawn again in the item's own colour. The command comes back unchanged for HintMain to act
// on.
void HighlightHintChoice(const FrameWord* args) {
    const FrameWord tag = args[0];
    const int32_t command = static_cast<int32_t>(args[1]);
    switch (highlightState) {
        case kHighlightStart: {
            if (command == 0) {
                ReturnInt(0);
                return;
            }
            const auto* rect =
                reinterpret_cast<const Rect16*>(FindMenuItem(0, command, kMenuItemRect, 0));
            const auto* label =
                reinterpret_cast<const char*>(FindMenuItem(0, command, kMenuItemLabel, 0));
            // Null and -1 both count as no usable answer from FindMenuItem. The command is then
            // turned into 0, which makes HintMain read another one.
            if (rect == nullptr || rect == reinterpret_cast<const Rect16*>(-1) ||
                label == nullptr || label == reinterpret_cast<const char*>(-1)) {
                TAG009410(static_cast<int32_t>(tag), 68);
                ReturnInt(0);
                return;
            }
            highlightColour = static_cast<int32_t>(FindMenuItem(0, command, kMenuItemColour, 0));
            highlightObject =
                NewTextObjectWith(static_cast<int32_t>(tag), label, *rect, kHintTextCentred);
            // Drawing goes to the presented screen, so the flash is visible without a flip. It
            // stays that way across the next entries until the last one calls UseBackScreen.
            UsePresentedScreen();
            SetHintInk(static_cast<int32_t>(tag), HintLayout[7]);
            highlightState = kHighlightDrawn;
            CallRoutine2(kDrawWrappedHintTextRoutine, tag,
                         reinterpret_cast<FrameWord>(highlightObject));
            return;
        }
        case kHighlightDrawn:
            highlightState = kHighlightPaused;
            CallRoutine2(kHintPauseRoutine, tag, 20);
            return;
        case kHighlightPaused:
            SetHintInk(static_cast<int32_t>(tag), highlightColour);
            highlightState = kHighlightRedrawn;
            CallRoutine2(kDrawWrappedHintTextRoutine, tag,
                         reinterpret_cast<FrameWord>(highlightObject));
            return;
        default:
            UseBackScreen();
            FreeTextObject(static_cast<int32_t>(tag), highlightObject);
            highlightObject = nullptr;
            // The second drawing left the ink at highlightColour, so the call is skipped when that
            // already is the ink wanted.
            if (HintLayout[9] != highlightColour)
                SetHintInk(static_cast<int32_t>(tag), HintLayout[9]);
            // Cleared only after the item's rectangle, label and colour have been used. From here
            // on the next screen has to add its own commands again.
            ClearHintMenu();
            highlightState = kHighlightStart;
            ReturnInt(command);
            return;
    }
}

// The first entry builds the topic lines and shows the screen; the second, once the screen routine
// is done, recolours the lines' rectangles and empties their list. The shown state is tested
// first, so the tag check applies only to the start.
void RunHintTopicMenu(const FrameWord* args) {
    const FrameWord tag = args[0];
    if (topicMenuState == kTopicMenuShown) {
        UsePresentedScreen();
        uint8_t remap[16];
        // Colour i becomes 10 * i: 3 turns into 30 and 15 into 150, which still fits a byte.
        // Colour 12 is the exception and becomes 90, the same as colour 9, instead of 120.
        for (int i = 0; i < 16; ++i) remap[i] = static_cast<uint8_t>(10 * i);
        remap[12] = 90;
        // Each pass searches from position 0 and removes what it found; without the removal the
        // same record would turn up again. The rectangle is used before its record goes, and the
        // count test avoids a further search once the list is empty.
        while (DisplayRecord* record =
                   FindDisplayRecord(kHintTopicRectList, kDisplayRectangle, 0)) {
            RecolourHintRect(*reinterpret_cast<const Rect16*>(record->value), remap);
            RemoveDisplayRecord(kHintTopicRectList, record->position);
            if (ListCount(kHintTopicRectList) == 0) break;
        }
        UseBackScreen();
        topicMenuState = kTopicMenuStart;
        ReturnFromRoutine();
        return;
    }
    if (tag != kHintTopicMode) {
        ReportUnreachableHintCode(kTopicMenuTagNumber);
        ReturnFromRoutine();
        return;
    }
    // The menu has eight topic lines; a ninth matching topic is not offered.
    int count = GetHintCount(1);
    if (count > kMaxTopicLines) count = kMaxTopicLines;
    for (int i = 0; i < count; ++i) {
        const int command = kHintFirstTopic + i;
        // topicList turns the line's position into an index entry. A line without an entry or a
        // rectangle is left out, and the later lines keep their commands, because the command
        // follows from i and not from the lines added.
        const uint8_t* entry = HintTopicEntry(HintIndexState.topicList[i]);
        const auto* rect =
            reinterpret_cast<const Rect16*>(FindMenuItem(0, command, kMenuItemRect, 0));
        if (entry == nullptr || rect == reinterpret_cast<const Rect16*>(-1)) continue;
        AddMenuItem(static_cast<int32_t>(tag), command, nullptr);
        const char* name = reinterpret_cast<const char*>(entry);
        HintTextObject* object =
            NewTextObjectWith(static_cast<int32_t>(tag), name, *rect, kHintTextCentred);
        HintPalette[HintLayoutColour(8)] = HintLayout[kHintLayoutCycleBase];
        SetHintPaletteColours(HintPalette);
        // The record carries the rectangle's address, which the second entry reads back, so the
        // rectangle has to stay in place until then.
        AddDisplayRecord(kHintTopicRectList, kDisplayRectangle, reinterpret_cast<intptr_t>(rect),
                         0);
        if (object != nullptr) {
            // No pointer to this object is kept here, so it goes in as owned text, unlike the
            // cached title and answer.
            AddDisplayRecord(kHintScreenList, kDisplayOwnedText, reinterpret_cast<intptr_t>(object),
                             kDisplayFramed);
        }
        // HighlightHintChoice reads this label back to draw the chosen line.
        FindMenuItem(0, command, kMenuItemSetLabel, reinterpret_cast<intptr_t>(name));
    }
    topicMenuState = kTopicMenuShown;
    CallRoutine1(kRunHintScreenRoutine, tag);
}

// args[1] is the topic position and args[2] the step. Step 0 opens that topic at answer 1; any
// other step only moves answerNumber and ignores args[1]. The number is not checked here: the menu
// built in the second state keeps it in range by what it offers.
void StepHintAnswers(const FrameWord* args) {
    const FrameWord tag = args[0];
    switch (stepState) {
        case kStepAnswersStart:
            if (args[2] == 0) {
                answerNumber = 1;
                SetCurrentTopic(static_cast<int32_t>(tag), static_cast<int16_t>(args[1]));
            } else {
                answerNumber += static_cast<int32_t>(args[2]);
            }
            stepState = kStepAnswersShown;
            CallRoutine4(kShowHintAnswerRoutine, tag, HintIndexState.currentTopic, answerNumber, 0);
            return;
        case kStepAnswersShown:
            AddMenuItem(static_cast<int32_t>(tag), kHintDone, nullptr);
            // When GetHintCount(4) is 3, answer 1 offers Next, answer 2 both Next and Last, and
            // answer 3 only Last, each beside Done.
            if (answerNumber < GetHintCount(4))
                AddMenuItem(static_cast<int32_t>(tag), kHintNext, nullptr);
            if (answerNumber >= 2) AddMenuItem(static_cast<int32_t>(tag), kHintLast, nullptr);
            stepState = kStepAnswersScreen;
            CallRoutine1(kRunHintScreenRoutine, tag);
            return;
        default:
            stepState = kStepAnswersStart;
            ReturnFromRoutine();
            return;
    }
}

// Puts a topic's title and one answer into the screen list; StepHintAnswers then adds the menu and
// runs the screen. The title is loaded only when the topic changes or none is cached, so stepping
// through the answers of one topic loads a single text each time.
void ShowHintAnswer(const FrameWord* args) {
    const FrameWord tag = args[0];
    switch (showAnswerState) {
        case kShowAnswerStart: {
            const int32_t position = static_cast<int32_t>(args[1]);
            if (position != shownTopic) {
                FreeTextObject(static_cast<int32_t>(tag), titleObject);
                FreeTextObject(static_cast<int32_t>(tag), answerObject);
                titleObject = answerObject = nullptr;
            } else if (tag != 0) {
                FreeTextObject(static_cast<int32_t>(tag), answerObject);
                answerObject = nullptr;
            }
            shownTopic = position;
            shownAnswer = static_cast<int32_t>(args[2]);
            if (titleObject == nullptr) {
                showAnswerState = kShowAnswerTitleLoaded;
                // Answer number 0 asks for the topic's title; the answers themselves count from 1.
                CallRoutine3(kLoadHintTopicRoutine, tag, shownTopic, 0);
                return;
            }
            LoadAnswer(tag);
            return;
        }
        case kShowAnswerTitleLoaded: {
            const auto* entry = static_cast<const char*>(ResultPointer());
            // Nothing has been added to the screen list at this point. titleObject stays null, so
            // a later call for the same topic tries the title again.
            if (entry == nullptr) {
                showAnswerState = kShowAnswerStart;
                ReturnFromRoutine();
                return;
            }
            titleObject =
                NewTextObjectWith(static_cast<int32_t>(tag), entry, kTitleBox, kHintTextCentred);
            LoadAnswer(tag);
            return;
        }
        default: {
            const auto* text = static_cast<const char*>(ResultPointer());
            // A missing answer text becomes an empty one, so the screen still has its title and
            // menu.
            answerObject = NewTextObjectWith(static_cast<int32_t>(tag), text != nullptr ? text : "",
                                             kAnswerBox, kHintTextCentred);
            // The answer screen shows its topic's name above the answer.
            if (titleObject != nullptr) {
                AddDisplayRecord(kHintScreenList, kDisplayCallerText,
                                 reinterpret_cast<intptr_t>(titleObject), kDisplayPlain);
            }
            if (answerObject != nullptr) {
                AddDisplayRecord(kHintScreenList, kDisplayCallerText,
                                 reinterpret_cast<intptr_t>(answerObject), kDisplayPlain);
            }
            showAnswerState = kShowAnswerStart;
            ReturnFromRoutine();
            return;
        }
    }
}

// Ties the codes given to CallRoutine to their functions. It has to run before HintMain makes its
// first call, because the routines reach each other by code. A new routine needs a line here as
// well.
void BindHintRoutines() {
    BindRoutine(kHintMainRoutine, HintMain);
    BindRoutine(kDrawWrappedHintTextRoutine, DrawWrappedHintText);
    BindRoutine(kHintWaitTicksRoutine, HintWaitTicks);
    BindRoutine(kFadeHintPaletteRoutine, FadeHintPalette);
    BindRoutine(kStartHintSystemRoutine, StartHintSystem);
    BindRoutine(kProcessHintFileRequestRoutine, ProcessHintFileRequest);
    BindRoutine(kReleaseHintSaveSlotRoutine, ReleaseHintSaveSlot);
    BindRoutine(kLocateHintFileRoutine, LocateHintFile);
    BindRoutine(kSelectHintFileRoutine, SelectHintFile);
    BindRoutine(kReadHintTextRoutine, ReadHintText);
    BindRoutine(kLoadHintTopicRoutine, LoadHintTopic);
    BindRoutine(kShowHintAnswerRoutine, ShowHintAnswer);
    BindRoutine(kReadHintIndexRoutine, ReadHintIndex);
    BindRoutine(kRunHintTopicMenuRoutine, RunHintTopicMenu);
    BindRoutine(kStepHintAnswersRoutine, StepHintAnswers);
    BindRoutine(kGetHintMenuCommandRoutine, GetHintMenuCommand);
    BindRoutine(kDrawHintMenuItemsRoutine, DrawHintMenuItems);
    BindRoutine(kHighlightHintChoiceRoutine, HighlightHintChoice);
    BindRoutine(kRunHintScreenRoutine, RunHintScreen);
    BindRoutine(kProcessHintScreenRequestRoutine, ProcessHintScreenRequest);
    BindRoutine(kPromptHintDiskRoutine, PromptHintDisk);
    BindRoutine(kShowHintTextScreenRoutine, ShowHintTextScreen);
    BindRoutine(kRunHintFadeRoutine, RunHintFade);
    BindRoutine(kStopHintSystemRoutine, StopHintSystem);
    BindRoutine(kHintLeaveRequestRoutine, HintLeaveRequest);
    BindRoutine(kHintPauseRoutine, HintPause);
    BindRoutine(kShowHintRecordRoutine, ShowHintRecord);
    BindRoutine(kShowHintMessageRoutine, ShowHintMessage);
    BindRoutine(kWaitForHintCommandRoutine, WaitForHintCommand);
}

// Brings the program back to its start from any point, even half-way through a routine. The states
// are rewound and the text objects and screens freed before the heap is released. startTries and
// cycleCounter are left alone, since StartHintSystem and HintMain set them in their first steps.
void ResetHintProgram() {
    mainState = kHintMainStart;
    startState = kStartHintStart;
    stopState = kStopHintStart;
    leaveState = kLeaveStart;
    getCommandState = kGetCommandStart;
    highlightState = kHighlightStart;
    // Set only when the reset comes between the first and the last entry of HighlightHintChoice.
    if (highlightObject != nullptr) FreeTextObject(0, highlightObject);
    highlightObject = nullptr;
    topicMenuState = kTopicMenuStart;
    stepState = kStepAnswersStart;
    showAnswerState = kShowAnswerStart;
    FreeHintAnswers(0);
    if (HintDumpSlot > 0) CloseGameFile(HintDumpSlot);
    HintDumpSlot = -1;
    mode = 0;
    ResetHintScreenRoutines();
    ResetHintIndexRoutines();
    ResetLocateHintFile();
    ResetWaitForHintCommand();
    ClearHintIndex();
    ReleaseSlotBuffers(0);
    ReleaseSlotBuffers(1);
    ClearHintSaveSlots();
    CloseHintPictureFile();
    FreeIORequests();
    FreeHintScreens();
    // The arena is null before the heap is set up, and a reset may come that early.
    if (HintHeap.arena != nullptr) ReleaseHintMemory();
    HintFontBlock() = nullptr;
    ClearHintScreenPointers();
    ResetIOErrorHandlers();
    ResetHintStartCount();
}
