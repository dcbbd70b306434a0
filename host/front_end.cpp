// The front-end routines: from the program's start through the main menu into one game and
// back, with the game-file choice and the play-or-dump menu.
#include "host/front_end.h"

#include <strings.h>

#include <cstring>

#include "dump/dump.h"
#include "dungeon/load_game.h"
#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/end_game.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "host/config.h"
#include "host/dialog_box.h"
#include "host/dispatcher.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "host/title.h"
#include "mechanics/mechanics.h"
#include "mechanics/smart_discard.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "runtime/vbl.h"

// An entry is two prefix characters followed by a file name and zero fill. The longest name,
// QVFGAME2.DAT, needs 2 + 12 + 1 = 15 bytes, so kGameFileEntryBytes must not drop below that.
char GameFileTable[kGameFileCount][kGameFileEntryBytes];
// SelectGameFile overwrites this buffer with the chosen file's backup name and leaves
// d.BackupFileName pointing at it, so the buffer has to outlive the choice.
char BackupFileNameBuffer[kBackupNameBytes] = "QVFGAMEx.BAK";
// Pointers into GameFileTable, not copies: rebuilding the table changes the text behind them. They
// stay null until MarkGameFiles has run once.
const char* GameFileLabels[kGameFileCount] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// The order here is the order of the labels in the selection box, so choice 1 is index 0.
constexpr const char* kGameFileNames[kGameFileCount] = {"QVFGAME.DAT", "QVFGAME2.DAT",
                                                        "QVFGAME3.DAT", "QVFGAME4.DAT"};

// The steps of the routines, each named for what its step does or for the callee it follows.
enum RunMainMenuState : int32_t {
    // The numbers do not follow the running order: a start goes 0, 2 (title), 1 (box), 3 (choice).
    // The values for a queued stop have no case of their own in RunMainMenu and land in its
    // default branch.
    kRunMainMenuStart = 0,
    kRunMainMenuShown = 1,        // after the menu's dialog box
    kRunMainMenuTitleShown = 2,   // after the title zoom
    kRunMainMenuChosen = 3,       // after the choice
    kRunMainMenuQuitting = 4,     // the stop is queued
    kRunMainMenuGamePlayed = 5,   // after one game
    kRunMainMenuGameStopped = 6,  // the stop after a game is queued
    kRunMainMenuUtilityRun = 7,   // after the utility
    kRunMainMenuUtilityStopped = 8,
    kRunMainMenuHintRun = 9,  // after the hint program
    kRunMainMenuHintStopped = 10,
};
// After kPlayGameStarted the routine alternates between kPlayGameStepped and kPlayGameEnded until
// RestartRequest is set.
enum PlayGameState : int32_t {
    kPlayGameStart = 0,
    kPlayGameStarted = 1,  // after StartGame
    kPlayGameStepped = 2,  // after DoGameStep
    kPlayGameEnded = 3,    // after EndGame
};
// A failed load moves between kStartGameLoaded and kStartGameEntranceAgain until a load succeeds.
// kStartGamePlayMenuDone is handled by the default branch of StartGame.
enum StartGameState : int32_t {
    kStartGameStart = 0,
    kStartGameVBLWaited = 2,      // after the first VBL
    kStartGameEntranceShown = 3,  // after the entrance sequence
    kStartGameLoaded = 4,         // after LoadGame
    kStartGameEntranceAgain = 5,  // after the entrance sequence that follows a failed load
    kStartGamePlayMenuDone = 6,   // after the play-or-dump menu
};
// A new game goes from start straight to kPlayOrDumpMenuNewGameWaited; a game with StartMode 0
// takes the path through the box and the choice.
enum PlayOrDumpMenuState : int32_t {
    kPlayOrDumpMenuStart = 0,
    kPlayOrDumpMenuChosen = 2,         // after the choice
    kPlayOrDumpMenuPlayWaited = 4,     // after the VBL that follows PLAY GAME
    kPlayOrDumpMenuNewGameWaited = 5,  // after the VBL of a new game's start
    kPlayOrDumpMenuShown = 6,          // after the menu's dialog box
};
enum SelectGameFileState : int32_t {
    kSelectGameFileStart = 0,
    kSelectGameFileChosen = 1,  // after the choice
    kSelectGameFileShown = 2,   // after the dialog box
};

// A routine cannot wait inside C++ code. It stores its next step here, calls another routine and
// returns; when the callee is done it is entered again and switches on the stored step. There is
// one variable per routine, not per call, so a routine must not be called again while it is still
// in progress.
int32_t mainMenuState = kRunMainMenuStart;
int32_t playGameState = kPlayGameStart;
int32_t startGameState = kStartGameStart;
int32_t playMenuState = kPlayOrDumpMenuStart;
int32_t selectState = kSelectGameFileStart;

// Only the addresses of the texts travel in the call's frame, so pass literals or lasting buffers,
// not locals. The caller sets its next state before this call and returns right after it.
void ShowBox(const char* text1, const char* text2, const char* l1, const char* l2, const char* l3,
             const char* l4, int drawNow, int clearScreen, int fade) {
    CallRoutine9(kShowDialogBoxRoutine, reinterpret_cast<FrameWord>(text1),
                 reinterpret_cast<FrameWord>(text2), reinterpret_cast<FrameWord>(l1),
                 reinterpret_cast<FrameWord>(l2), reinterpret_cast<FrameWord>(l3),
                 reinterpret_cast<FrameWord>(l4), drawNow, clearScreen, fade);
}

// Copies 16 colours, 32 bytes, so the target palette keeps its values if the source table changes
// later.
void CopyInterfacePalette(uint16_t* target) {
    std::memcpy(target, InterfacePalette(), 16 * sizeof(uint16_t));
}

// The label order fixes the choice numbers: QUIT is 1, DUNGEON 2, UTILITY 3 and HINT 4 as the wait
// reports them, one less in MainMenuChoiceStep.
void ShowMainMenuBox() {
    mainMenuState = kRunMainMenuShown;
    ShowBox("I AM READY, MASTER", "WHAT IS YOUR WISH?", "QUIT", "DUNGEON", "UTILITY", "HINT", 1, 1,
            1);
}

// A side program that is not built yet runs as one that ends at once, and the program stays:
// the main menu is offered again.
void OfferMainMenuAgain(const char* program) {
    // The caller has already set the state that follows a finished side program, which would stop
    // the whole program. ShowMainMenuBox replaces it with kRunMainMenuShown, so the menu goes on
    // as after its first box.
    PlatformLogEvent(std::string("note ") + program + " program not built");
    ShowMainMenuBox();
}

// Takes the choice counted from 0. In the cases that call a routine, the state is stored first,
// because it tells RunMainMenu where to go on when the callee returns.
void MainMenuChoiceStep(int choice) {
    HideMouseCursor(53);
    MainMenuChoice = choice;
    switch (choice) {
        case 0:
            // The dispatcher's drain takes the newest item first, so this stop is met before older
            // work and marks the program as stopping.
            QueueWorkItem(WI_STOP);
            mainMenuState = kRunMainMenuQuitting;
            return;
        case 1:
            mainMenuState = kRunMainMenuGamePlayed;
            CallRoutine(kPlayGameRoutine);
            return;
        case 2:
            mainMenuState = kRunMainMenuUtilityRun;
            if (!CallRoutineIfBound(kUtilityMainRoutine)) OfferMainMenuAgain("utility");
            return;
        case 3:
            mainMenuState = kRunMainMenuHintRun;
            if (!CallRoutineIfBound(kHintMainRoutine)) OfferMainMenuAgain("hint");
            return;
        default:
            mainMenuState = kRunMainMenuStart;
            ReturnFromRoutine();
            return;
    }
}

// Every start-up call of the graphics may stop the program; nothing runs after that.
bool Stopped() {
    // A step that sees this returns at once without setting a state or calling a routine; the
    // drain then ends too, so the half-finished step is not resumed.
    return ProgramStopping();
}

// Used for the first showing and again after a dump. PLAY GAME is choice 1; the menu treats
// another result as ASCII DUMP.
void PlayMenuBox() {
    playMenuState = kPlayOrDumpMenuShown;
    ShowBox(nullptr, d.DiskTexts[DT_GAME_LOADED], "PLAY GAME", "ASCII DUMP", nullptr, nullptr, 1, 1,
            1);
}

// The graphics file as a new game finds it: the release of the previous game closed every file
// slot, so the graphics file's own open count may still name a slot that is closed (or that
// another file took since). The file is closed once here, and LoadGraphicsIndex opens it
// afresh, so that every game start holds it open the same number of times.
void CloseGraphicsFileForNewGame() {
    int16_t slot = graphicsIndex.fileSlot;
    // The path is asked for only when the slot number is above 0 and the slot holds an open file,
    // so a stale number gives a null path.
    const char* path = slot > 0 && GetSlotFile(slot) != nullptr ? GetSlotPath(slot) : nullptr;
    bool ours = false;
    if (path != nullptr) {
        size_t n = std::strlen(path);
        // Compares the last 12 characters, the length of "graphics.dat", without regard to case,
        // so a leading directory does not matter: "data/GRAPHICS.DAT" has 17 characters and is
        // compared from index 5. The length test comes first to keep the start from falling before
        // the string.
        ours = n >= 12 && strcasecmp(path + n - 12, "graphics.dat") == 0;
    }
    // If the slot is closed or belongs to another file, the stale number and count are dropped
    // before the close below, which must not act on that other file.
    if (!ours) {
        graphicsIndex.fileSlot = -1;
        graphicsIndex.openCount = 0;
    }
    CloseGraphicsFile();
}

// The corners are inclusive: x2 may equal x1 for a one-pixel width but has to stay below
// kScreenWidth. Reversed corners are refused as well.
bool RectOnScreen(const Rect16& r) {
    return r.x1 >= 0 && r.x1 <= r.x2 && r.x2 < kScreenWidth && r.y1 >= 0 && r.y1 <= r.y2 &&
           r.y2 < kScreenHeight;
}

// The common end of both paths, for a loaded and for a new game. It puts the state back to start
// so that the next game begins with the set-up step.
void PlayMenuFinish() {
    SetPalette(InterfacePalette());
    DrawPanelGraphic13();
    TAG0138ec();
    d.GameRunning = 1;
    playMenuState = kPlayOrDumpMenuStart;
    ReturnFromRoutine();
}

}  // namespace

// Gives a view into d.Item562, not a copy; use CopyInterfacePalette where the colours must be
// kept.
const uint16_t* InterfacePalette() {
    return reinterpret_cast<const uint16_t*>(d.Item562 + kInterfacePaletteOffset);
}

// Gives entries such as "  QVFGAME.DAT", which removes earlier age letters and brings back names
// that were blanked.
void RebuildGameFileTable() {
    for (int i = 0; i < kGameFileCount; ++i) {
        std::memset(GameFileTable[i], 0, kGameFileEntryBytes);
        GameFileTable[i][0] = ' ';
        GameFileTable[i][1] = ' ';
        std::memcpy(GameFileTable[i] + 2, kGameFileNames[i], std::strlen(kGameFileNames[i]));
    }
}

// Existence is tested by opening the file for reading. Age letters run from A for the oldest:
// write times 30, 10, missing, 20 mark the second file A, the fourth B and the first C, and leave
// the third unmarked. Expects a freshly rebuilt table.
void MarkGameFiles(bool hideMissing, bool markAge) {
    if (hideMissing || markAge) {
        uint64_t times[kGameFileCount];
        for (int i = 0; i < kGameFileCount; ++i) {
            int16_t slot = OpenGameFile(kGameFileNames[i], "rb");
            if (slot >= 0) {
                // The time is read through the open slot, so this has to come before the close.
                times[i] = GetSlotLastWriteTime(slot);
                CloseGameFile(slot);
            } else {
                // Stands for a missing file and, further down, for one already marked. The search
                // for the oldest needs this value to compare higher than real file times.
                times[i] = kNoFileTime;
                // Copies three spaces and the terminator. The label then starts at the third
                // space, so the box still gets a string and the other files keep their choice
                // numbers.
                if (hideMissing) std::memcpy(GameFileTable[i], "   ", 4);
            }
        }
        if (markAge) {
            for (int pass = 0; pass < kGameFileCount; ++pass) {
                int oldest = 0;
                // The strict comparison gives the earlier letter to the lower index when two times
                // are equal.
                for (int i = 1; i < kGameFileCount; ++i)
                    if (times[i] < times[oldest]) oldest = i;
                // Once the existing files are used up, the remaining passes find kNoFileTime here
                // and mark nothing.
                if (times[oldest] != kNoFileTime) {
                    GameFileTable[oldest][0] = static_cast<char>('A' + pass);
                    times[oldest] = kNoFileTime;
                }
            }
        }
    }
    // A marked entry is shown from its letter, as in "A QVFGAME.DAT"; an unmarked one skips the
    // two blanks. This runs even with both flags off, so the labels are set either way.
    for (int i = 0; i < kGameFileCount; ++i)
        GameFileLabels[i] = GameFileTable[i][0] != ' ' ? GameFileTable[i] : GameFileTable[i] + 2;
}

// Keeps the name up to and including its first dot and adds BAK: "QVFGAME2.DAT" has its dot at
// index 8, so 9 characters are kept and the result is "QVFGAME2.BAK". A name without a dot gets
// one. A size of 0 or less leaves the buffer untouched.
void MakeBackupName(const char* saveName, char* backup, int size) {
    if (size <= 0) return;
    const char* dot = std::strchr(saveName, '.');
    int keep = dot != nullptr ? static_cast<int>(dot - saveName) + 1
                              : static_cast<int>(std::strlen(saveName));
    // Leaves room for the terminator. With size 6 the 9 characters above are cut to 5, giving
    // "QVFGA", and no room remains for BAK.
    if (keep > size - 1) keep = size - 1;
    std::memcpy(backup, saveName, static_cast<size_t>(keep));
    backup[keep] = 0;
    if (dot == nullptr && keep < size - 1) backup[keep++] = '.', backup[keep] = 0;
    int room = size - 1 - keep;
    std::strncat(backup, "BAK", static_cast<size_t>(room > 0 ? room : 0));
}

// Started by the dispatcher on UIM_CREATE. The first step loads what the title and the menu draw
// with, the later ones follow the user's choice.
void RunMainMenu(const FrameWord*) {
    switch (mainMenuState) {
        case kRunMainMenuStart:
            CountDispatch();
            InitializeGameGlobals();
            CountDispatch();
            InitSaveDriveNames();
            CountDispatch();
            SetUpGameMemory();
            CountDispatch();
            // Memory set-up and graphics loading can stop the program, and the loads that follow
            // depend on them, so the stop is tested between the calls.
            if (Stopped()) return;
            LoadGraphicsIndex();
            CountDispatch();
            if (Stopped()) return;
            LoadGameTables();
            CountDispatch();
            if (Stopped()) return;
            mainMenuState = kRunMainMenuTitleShown;
            CallRoutine(kZoomTitlePictureRoutine);
            return;
        case kRunMainMenuTitleShown:
            CountDispatch();
            LoadFloorAndCeiling(0);
            LoadWallSet(0);
            InitializeMessageArea();
            if (Stopped()) return;
            // Both scratch buffers share the screen bitmap, so work done in them can overwrite the
            // picture. The menu box that follows is asked to clear the screen.
            SetScratchBuffers(reinterpret_cast<intptr_t>(GetScreenBitmap()),
                              reinterpret_cast<intptr_t>(GetScreenBitmap()));
            CopyInterfacePalette(d.MainPalette);
            ShowMainMenuBox();
            return;
        case kRunMainMenuShown:
            // With PlayOption the box is still drawn, but the wait is skipped and the step goes on
            // as if DUNGEON had been chosen.
            if (PlayOption) {
                MainMenuChoiceStep(1);
                return;
            }
            ShowMouseCursor();
            mainMenuState = kRunMainMenuChosen;
            // The 4 matches the four labels of the box.
            CallRoutine4(kWaitForDialogChoiceRoutine, 4, 1, 0, 0);
            return;
        case kRunMainMenuChosen:
            // The wait counts choices from 1, the step from 0: DUNGEON comes back as 2 and is
            // passed on as 1.
            MainMenuChoiceStep(ResultShort() - 1);
            return;
        case kRunMainMenuGamePlayed:
            FreeGameData();
            // The state is left at kRunMainMenuGamePlayed, so the end of the next game comes back
            // to this case, where its data is freed in turn.
            if (RepeatOption) {
                CallRoutine(kPlayGameRoutine);
                return;
            }
            QueueWorkItem(WI_STOP);
            mainMenuState = kRunMainMenuGameStopped;
            return;
        // A side program that really ran ends the whole program, unlike one that is not bound,
        // which leads back to the menu.
        case kRunMainMenuUtilityRun:
            QueueWorkItem(WI_STOP);
            mainMenuState = kRunMainMenuUtilityStopped;
            return;
        case kRunMainMenuHintRun:
            QueueWorkItem(WI_STOP);
            mainMenuState = kRunMainMenuHintStopped;
            return;
        default:
            mainMenuState = kRunMainMenuStart;
            ReturnFromRoutine();
            return;
    }
}

// Runs one game: StartGame, then the game step, then the end-of-game routine. If that returns with
// RestartRequest still 0, play goes on with another call of the game step.
void PlayGame(const FrameWord*) {
    switch (playGameState) {
        case kPlayGameStart:
            // The game globals start the pointer hidden once, and the start of the game shows
            // it for play. No second hide here: it would be shown again only when the game
            // ends (below), so the pointer would stay hidden through the whole game.
            InitializeGameGlobals();
            playGameState = kPlayGameStarted;
            CallRoutine(kStartGameRoutine);
            return;
        case kPlayGameStarted:
            // Cleared before play begins, so a request left from an earlier game does not end this
            // one.
            RestartRequest = 0;
            playGameState = kPlayGameStepped;
            CallRoutine(kDoGameStepRoutine);
            return;
        case kPlayGameStepped:
            d.CurrentPalette = 0;
            playGameState = kPlayGameEnded;
            // If the routine is bound, its return enters kPlayGameEnded. If not, nothing would
            // bring this routine back, so the code falls through to that case now.
            if (CallRoutine1IfBound(kEndGameRoutine, d.PartyDead)) return;
            // Without the end-of-game screens the game is simply over.
            RestartRequest = 1;
            [[fallthrough]];
        case kPlayGameEnded:
            // Whatever the name suggests, a set request makes PlayGame return to the main menu
            // routine, which decides about another game.
            if (RestartRequest) {
                ShowMouseCursor();
                playGameState = kPlayGameStart;
                ReturnFromRoutine();
                return;
            }
            playGameState = kPlayGameStepped;
            CallRoutine(kDoGameStepRoutine);
            return;
        default:
            playGameState = kPlayGameStart;
            ReturnFromRoutine();
            return;
    }
}

// Repeats the loading that RunMainMenu did, because a game played before may have freed its data
// and closed its files. It returns to PlayGame only after a load has succeeded and the
// play-or-dump menu is done.
void StartGame(const FrameWord*) {
    switch (startGameState) {
        case kStartGameStart:
            InitSaveDriveNames();
            CloseGraphicsFileForNewGame();
            SetUpGameMemory();
            if (Stopped()) return;
            LoadGraphicsIndex();
            if (Stopped()) return;
            LoadGameTables();
            if (Stopped()) return;
            LoadFloorAndCeiling(0);
            LoadWallSet(0);
            InitializeMessageArea();
            LoadTextStrings();
            AllocatePointerBuffers();
            if (Stopped()) return;
            // Has to come before the wait below, which depends on vertical blanks being counted.
            EnableVerticalBlank();
            startGameState = kStartGameVBLWaited;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kStartGameVBLWaited:
            CopyInterfacePalette(d.ViewPalette);
            CopyInterfacePalette(d.MainPalette);
            startGameState = kStartGameEntranceShown;
            CallRoutine(kRunEntranceSequenceRoutine);
            return;
        case kStartGameEntranceShown:
        case kStartGameEntranceAgain:
            startGameState = kStartGameLoaded;
            CallRoutine(kLoadGameRoutine);
            return;
        case kStartGameLoaded:
            SmartDiscard(1);
            // A result of 1 means the game was loaded; with another result the entrance is shown
            // again and the load is retried.
            if (ResultShort() == 1) {
                SwitchTracesOff();
                // The start option can switch the rules on but not off. The line written next
                // records the rule in force either way, in the same form as the menu command does.
                if (KXRulesAtStart) KXRules = true;
                RecordTextLine(KXRules ? "#KXRules\n" : "#NoKXRules\n");
                OpenGraphicsFile();
                if (Stopped()) return;
                LoadGraphic11();
                CheckGameMemoryReserve();
                if (Stopped()) return;
                startGameState = kStartGamePlayMenuDone;
                CallRoutine(kRunPlayOrDumpMenuRoutine);
                return;
            }
            OpenGraphicsFile();
            if (Stopped()) return;
            startGameState = kStartGameEntranceAgain;
            CallRoutine(kRunEntranceSequenceRoutine);
            return;
        default:
            ReleaseGraphicsFile();
            if (d.StartMode != 0) MoveObject(kRNnul, -1, 0, d.PartyX, d.PartyY, 0, 0);
            ShowMouseCursor();
            // Drops input left over from the menus so that it does not act on the first game step.
            FlushInputQueue();
            startGameState = kStartGameStart;
            ReturnFromRoutine();
            return;
    }
}

// Resets the input, display and party state, enters the party's level and then either shows the
// menu or, for a new game, skips it.
void RunPlayOrDumpMenu(const FrameWord*) {
    switch (playMenuState) {
        case kPlayOrDumpMenuStart:
            d.PressingEye = 0;
            d.EyeReleased = 0;
            d.PressingMouth = 0;
            d.MouthReleased = 0;
            d.ButtonFlashPending = 0;
            d.ButtonFlashInverted = 0;
            d.PartySleeping = 0;
            d.RequestedPalette = 15;
            d.ViewReady = 0;  // no view drawn yet for the VBL to copy
            d.ActionChampion = 0;
            d.ShowActionIcons = 1;
            d.FormationDragActive = 0;
            d.WatchdogTime = 0x00FFFFFF;
            SetPlayLists();
            EnterPartyLevel(d.PartyLevel);
            if (Stopped()) return;
            // A nonzero StartMode means a new game, which has nothing to dump and starts without
            // the box.
            if (d.StartMode != 0) {
                d.ByteRectangleMode = 0;
                playMenuState = kPlayOrDumpMenuNewGameWaited;
                CallRoutine(kWaitOneVBLRoutine);
                return;
            }
            PlayMenuBox();
            return;
        case kPlayOrDumpMenuShown:
            ShowMouseCursor();
            playMenuState = kPlayOrDumpMenuChosen;
            CallRoutine4(kWaitForDialogChoiceRoutine, 2, 1, 0, 0);
            return;
        case kPlayOrDumpMenuChosen:
            HideMouseCursor(33);
            if (ResultShort() == 1) {
                playMenuState = kPlayOrDumpMenuPlayWaited;
                CallRoutine(kWaitOneVBLRoutine);
                return;
            }
            // After a dump the box is shown again, so the user can still choose PLAY GAME or dump
            // once more.
            AsciiDump();
            PlayMenuBox();
            return;
        case kPlayOrDumpMenuPlayWaited:
            // A loaded game clears the whole screen, where the menu box stood; a new game blanks
            // just three rectangles.
            std::memset(GetScreenBitmap(), 0, kScreenBytes);
            PlayMenuFinish();
            return;
        case kPlayOrDumpMenuNewGameWaited:
            d.ByteRectangleMode = 0;
            for (int k = 0; k < 3; ++k) {
                // A rectangle is four little-endian 16-bit values, 8 bytes, so the third one
                // starts 16 bytes after the offset.
                const uint8_t* at = d.Item562 + kEntranceFillRectsOffset + 8 * k;
                Rect16 r{static_cast<int16_t>(ReadLE16(at)), static_cast<int16_t>(ReadLE16(at + 2)),
                         static_cast<int16_t>(ReadLE16(at + 4)),
                         static_cast<int16_t>(ReadLE16(at + 6))};
                // The coordinates come from loaded data. A rectangle that does not fit the screen
                // is skipped, since filling it would write outside the bitmap.
                if (RectOnScreen(r)) FillPlanarRectangle(GetScreenBitmap(), &r, 0, kScreenRowBytes);
            }
            PlayMenuFinish();
            return;
        default:
            playMenuState = kPlayOrDumpMenuStart;
            ReturnFromRoutine();
            return;
    }
}

// args[0] is the box style, args[1] hides missing files and args[2] marks their age. The frame's
// arguments are read again at each step, as locals do not survive between steps.
void SelectGameFile(const FrameWord* args) {
    // Runs at every step, so the marks last only until the step after the box; the later steps use
    // just the choice number.
    RebuildGameFileTable();
    int style = static_cast<int>(args[0]);
    switch (selectState) {
        case kSelectGameFileStart:
            MarkGameFiles(args[1] != 0, args[2] != 0);
            HideMouseCursor(52);
            selectState = kSelectGameFileShown;
            ShowBox(nullptr, "SELECT GAME FILE", GameFileLabels[0], GameFileLabels[1],
                    GameFileLabels[2], GameFileLabels[3], style, style, style);
            return;
        case kSelectGameFileShown:
            ShowMouseCursor();
            selectState = kSelectGameFileChosen;
            CallRoutine4(kWaitForDialogChoiceRoutine, 4, style, 2, 1);
            return;
        default: {
            HideMouseCursor(51);
            int choice = ResultShort();
            // Guards the index below. The state is put back first, so a later call starts afresh
            // even though this path does not return from the routine.
            if (choice < 1 || choice > kGameFileCount) {
                selectState = kSelectGameFileStart;
                ReportUnreachableCode(kBadGameFileChoiceCode);
                return;
            }
            // Choice 3 gives QVFGAME3.DAT, and from it QVFGAME3.BAK. The save name must be set
            // first, as the backup name is built from it.
            d.SaveFileName = kGameFileNames[choice - 1];
            MakeBackupName(d.SaveFileName, BackupFileNameBuffer, kBackupNameBytes);
            d.BackupFileName = BackupFileNameBuffer;
            ShowMouseCursor();
            selectState = kSelectGameFileStart;
            ReturnFromRoutine();
            return;
        }
    }
}

// Acts only for a scrambled game. The commands are toggles, so a trace is tested first; sending
// one for a trace that is off would switch it on. HandleUIMessage also drains queued work before
// returning, and does nothing while the UI gate is closed.
void SwitchTracesOff() {
    if (!ScrambledGame) return;
    if (TimerTrace) HandleUIMessage(UIMessage{UIM_COMMAND, UIC_TIMER_TRACE, 0});
    if (AttackTrace) HandleUIMessage(UIMessage{UIM_COMMAND, UIC_ATTACK_TRACE, 0});
    if (AITrace) HandleUIMessage(UIMessage{UIM_COMMAND, UIC_AI_TRACE, 0});
}

// Must run before the first UIM_CREATE message, which starts kRunMainMenuRoutine. The utility,
// hint and end-of-game routines are not bound here, and their callers allow for their absence.
void BindHostFrontEndRoutines() {
    BindRoutine(kRunMainMenuRoutine, RunMainMenu);
    BindRoutine(kPlayGameRoutine, PlayGame);
    BindRoutine(kShowDialogBoxRoutine, ShowDialogBox);
    BindRoutine(kWaitForDialogChoiceRoutine, WaitForDialogChoice);
    BindRoutine(kSelectGameFileRoutine, SelectGameFile);
    BindRoutine(kRunPlayOrDumpMenuRoutine, RunPlayOrDumpMenu);
    BindRoutine(kStartGameRoutine, StartGame);
    BindTitleRoutines();
    BindRoutine(kLoadGameRoutine, LoadGame);
}

// A stop leaves the states wherever the routines were, for example at kRunMainMenuQuitting, so
// they must be put back before the front end is started again in the same process. The game-file
// table and labels are not touched.
void ResetFrontEnd() {
    mainMenuState = kRunMainMenuStart;
    playGameState = kPlayGameStart;
    startGameState = kStartGameStart;
    playMenuState = kPlayOrDumpMenuStart;
    selectState = kSelectGameFileStart;
    ResetDialogBox();
    ResetTitleSequences();
    ResetLoadGame();
}
