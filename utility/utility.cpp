/*
 * Runs the utility from its first fade to the release of its memory, and asks the questions that
 * guard loading, making and saving a new adventure. The routines here work in steps: one stores
 * its next state in Utility, starts another routine or a dialog and returns, then is entered again
 * and finds the answer in ResultShort. UtilityMain fades to black, clears the screen, fades in,
 * allocates the two images, repeats the load until it answers something other than -1, runs the
 * champion menu and then frees everything. Image 0 is the loaded saved game and image 1 the new
 * adventure. A routine puts its state back to the start value before it returns its answer, so
 * that the next call begins afresh.
 */
#include "utility/utility.h"

#include <cstring>

#include "render/game_memory.h"
#include "render/palette.h"
#include "render/planar.h"
#include "runtime/diagnostics.h"
#include "runtime/display_modes.h"
#include "runtime/file_slots.h"
#include "runtime/options.h"
#include "runtime/routine_codes.h"
#include "utility/champion_menu.h"
#include "utility/new_adventure.h"
#include "utility/utility_files.h"
#include "utility/utility_input.h"
#include "utility/utility_memory.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

namespace {

// Passed by address to the fade routine, which runs after UtilityMain has returned, so the table
// must have static life and cannot be a local array.
constexpr uint16_t kBlackPalette[16] = {};
constexpr int kUtilityTapMode = 2;
constexpr const char* kSlotNames[4] = {"QVFGAME.DAT", "QVFGAME2.DAT", "QVFGAME3.DAT",
                                       "QVFGAME4.DAT"};

// The start state has to be 0 here and in the other state lists, because ResetUtilityState
// zero-fills the state block and thereby puts every routine at its start.
enum UtilityMainState : int32_t {
    kUtilityMainStart = 0,
    kUtilityMainBlack = 1,      // after the fade to black
    kUtilityMainShown = 2,      // after the fade to the utility's palette
    kUtilityMainLoaded = 3,     // after routine 20
    kUtilityMainMenuEnded = 4,  // after routine 21
};

enum ChooseSaveSlotState : int32_t {
    kChooseSaveSlotStart = 0,
    kChooseSaveSlotDisk = 1,     // after the disk dialog
    kChooseSaveSlotChosen = 2,   // after the slot dialog
    kChooseSaveSlotReplace = 3,  // after the replace question
};
enum AnsweredState : int32_t {
    kAnsweredStart = 0,
    kAnsweredRefused = 1,  // after the refusal's dialog
    kAnsweredNames = 2,    // after routine 18
};

// Keeps the low byte of a dialog's answer, which is the number of the chosen label counted from 1:
// 0x0102 gives 2, and -1 gives 255, which matches no label.
int16_t Command(int16_t answer) {
    return static_cast<int16_t>(answer & 0xFF);
}

// Pointers travel as frame words and are read after the caller has returned, so texts, labels and
// layouts must be static. Labels are parted by newlines. The caller sets its own next state before
// this call.
void Dialog(const char* text, int flags, const char* labels, ButtonList* layout) {
    CallRoutine4(kShowUtilityDialogRoutine, reinterpret_cast<FrameWord>(text), flags,
                 reinterpret_cast<FrameWord>(labels), reinterpret_cast<FrameWord>(layout));
}

// Sets the state as well as showing the dialog, so that the start, the refused FORMAT and the
// answer NO can all come back to this question with one call.
void ShowDiskDialog() {
    Utility.saveSlotState = kChooseSaveSlotDisk;
    Dialog(kBlankDiskText, 0x800F, kBlankDiskLabels, &NewAdventureDiskLayout);
}

bool FileExists(const char* name) {
    const int16_t slot = OpenGameFile(name, "rb");
    if (slot <= 0) return false;
    CloseGameFile(slot);
    return true;
}

}  // namespace

// Slot n has entry n - 1, so slot 2 gives "QVFGAME2.DAT". A number outside 1-4 gives the first
// name rather than reading past the table.
const char* SaveSlotFileName(int slot) {
    return slot >= 1 && slot <= 4 ? kSlotNames[slot - 1] : kSlotNames[0];
}

// The state block is cleared without freeing what it points to, so this may run only while no
// images are held. UtilityMain keeps to that by freeing them in its last state.
void ResetUtilityState() {
    ClearUtilityState();
    ResetUtilityDialog();
    BuildPortraitFrameImage();
}

// The code is printed in hexadecimal, so kRefusalFormatCode appears as #0x9a8. This is a plain
// message box and not a routine: no state is needed, and the caller goes on with its next
// statement.
void ShowRefusalBox(int32_t code) {
    char text[800];
    FormatString(text, sizeof text,
                 "Don't Do This #0x%x\nThe UTILITY functions are designed to create a\n "
                 "Qarvenfall game from a Prison SAVEGAME\n and a 'mini.dat' file.  It will not "
                 "import nor\n edit characters nor anything else.  You load a\n prison savegame, "
                 "press 'Make New Adventure' twice\n choose a name for the new adventure, and "
                 "quit.\n You can then RESTART at the prison door and\n and select your new game "
                 "to play.  You will\n start naked in a dark room filled with worms.\n If you try "
                 "to use this program in any other \n way you will probably be unhappy with the\n "
                 "results.  But you need not complain.  I won't listen.",
                 code);
    ShowMessageBox(text, "Error", MB_FLAG_OK);
}

// A tap that comes while no button lists are active is dropped, not kept for the next dialog.
void QueueUtilityClick(int32_t x, int32_t y, int32_t count) {
    if (!InputRingHasLists(&UtilityInputRing)) return;
    QueueRingClick(&UtilityInputRing, x, y, count);
}

void UtilityMain(const FrameWord*) {
    switch (Utility.mainState) {
        case kUtilityMainStart:
            TapMode = kUtilityTapMode;
            // The utility's screen is wider than the window: its own mode shows all of it.
            DisplayMode = kDisplayModeUtility;
            // The reset also clears mainState, so the next state must be stored after it. Stored
            // earlier, it would be lost and the start would run again.
            ResetUtilityState();
            ResetUtilityInput();
            Utility.mainState = kUtilityMainBlack;
            CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(kBlackPalette));
            return;
        case kUtilityMainBlack:
            InitUtilityMemory();
            Utility.screen = GetScratchBuffer1();
            SetTextDestination(Utility.screen);
            // The screen is cleared while the palette is still black, so the fade to the utility's
            // palette does not bring up what the buffer held before.
            if (Utility.screen != nullptr)
                std::memset(Utility.screen, 0, kUtilityScreenRowBytes * 200);
            Utility.mainState = kUtilityMainShown;
            CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(UtilityPalette));
            return;
        case kUtilityMainShown: {
            // The block's data is only 2-aligned: the images start at its first aligned byte.
            constexpr size_t kAlign = alignof(SaveImage);
            // The extra kAlign bytes leave room to move the start forward. With an alignment of 8,
            // an address that ends in 6 moves by 8 - 6 = 2 bytes, and an aligned one by (8 - 0) %
            // 8 = 0, so both images still fit.
            uint8_t* block = NewUtilityBlock(static_cast<int32_t>(2 * sizeof(SaveImage) + kAlign));
            if (block == nullptr) return;  // the program is stopping
            // The unmoved address is kept beside the aligned one because the block has to be freed
            // by the address it was allocated at.
            Utility.imagesBlock = block;
            const uintptr_t address = reinterpret_cast<uintptr_t>(block);
            uint8_t* aligned = block + ((kAlign - address % kAlign) % kAlign);
            // Zero bytes make both images unloaded with null pointers. ReadChosen tests the loaded
            // flag before it frees an old image, so the flag must not start as garbage.
            std::memset(aligned, 0, 2 * sizeof(SaveImage));
            Utility.images = reinterpret_cast<SaveImage*>(aligned);
            Utility.mainState = kUtilityMainLoaded;
            CallRoutine1(kLoadSavedGameRoutine, 0);
            return;
        }
        case kUtilityMainLoaded:
            // The load answers -1 after a failure, and the player is asked again. The state stays
            // the same, so the next answer is tested here too.
            if (ResultShort() == -1) {
                CallRoutine1(kLoadSavedGameRoutine, 0);
                return;
            }
            Utility.mainState = kUtilityMainMenuEnded;
            CallRoutine(kRunUtilityChampionMenuRoutine);
            return;
        case kUtilityMainMenuEnded:
        default:
            // The images own further blocks, so those are freed first and the block that holds the
            // two structures after them. The champion count was read from image 0 and goes with
            // it.
            if (Utility.images != nullptr) {
                FreeSaveImage(&Utility.images[0]);
                Utility.championCount = 0;
                FreeSaveImage(&Utility.images[1]);
                FreeRegisteredBlock(Utility.imagesBlock);
                Utility.imagesBlock = nullptr;
                Utility.images = nullptr;
            }
            ReleaseUtilityMemory();
            ResetUtilityInput();
            Utility.mainState = kUtilityMainStart;
            ReturnFromRoutine();
            return;
    }
}

// Answers 1 when a name has been chosen and 0 when the disk dialog is left. The buffer in args[1]
// must hold kUtilityFileNameBytes bytes and stay valid across all the dialogs, since it is filled
// on a later entry.
void ChooseSaveSlot(const FrameWord* args) {
    switch (Utility.saveSlotState) {
        case kChooseSaveSlotStart:
            Utility.saveNameBuffer = reinterpret_cast<char*>(args[1]);
            ShowDiskDialog();
            return;
        case kChooseSaveSlotDisk:
            switch (Command(ResultShort())) {
                case 1:
                    Utility.saveSlotState = kChooseSaveSlotChosen;
                    Dialog(kChooseSlotText, 0x800F, kSlotLabels, &FourSlotLayout);
                    return;
                case 2:
                    ShowRefusalBox(kRefusalFormatCode);
                    ShowDiskDialog();
                    return;
                default:
                    Utility.saveSlotState = kChooseSaveSlotStart;
                    ReturnShort(0);
                    return;
            }
        case kChooseSaveSlotChosen: {
            const char* name = SaveSlotFileName(Command(ResultShort()));
            // The whole field is cleared so that no tail of a longer name stays behind the new
            // one. The name is stored before the replace question, so a YES has only to return 1.
            std::memset(Utility.saveNameBuffer, 0, kUtilityFileNameBytes);
            std::strcpy(Utility.saveNameBuffer, name);
            if (!FileExists(name)) {
                Utility.saveSlotState = kChooseSaveSlotStart;
                ReturnShort(1);
                return;
            }
            Utility.saveSlotState = kChooseSaveSlotReplace;
            Dialog(kReplaceText, 0x8008, "YES\nNO", &TwoButtonLayout);
            return;
        }
        case kChooseSaveSlotReplace:
        default:
            // Any answer but YES goes back to the disk dialog, not to the slot dialog, and the
            // choice starts over.
            if (Command(ResultShort()) == 1) {
                Utility.saveSlotState = kChooseSaveSlotStart;
                ReturnShort(1);
                return;
            }
            ShowDiskDialog();
            return;
    }
}

// Two entries make one call: the first shows the slots, the second returns the low byte of the
// answer as the slot number.
void ChooseLoadSlot(const FrameWord*) {
    if (Utility.loadSlotState == kAnsweredStart) {
        Utility.loadSlotState = kAnsweredRefused;
        Dialog(kChooseSlotText, 0x800F, kSlotLabels, &FourSlotLayout);
        return;
    }
    Utility.loadSlotState = kAnsweredStart;
    ReturnShort(Command(ResultShort()));
}

// Answers 1 at once when the names differ or no images exist, as there is then nothing to compare.
// Otherwise the dialog comes first and the 0 follows on the next entry, so callers need not show a
// message of their own.
void CheckUniqueNames(const FrameWord*) {
    if (Utility.uniqueState == kAnsweredStart) {
        if (Utility.images == nullptr ||
            ChampionNamesUnique(Utility.images[0], Utility.championCount)) {
            ReturnShort(1);
            return;
        }
        Utility.uniqueState = kAnsweredRefused;
        Dialog(kUniqueNamesText, 8, "OK", &OneButtonLayout);
        return;
    }
    Utility.uniqueState = kAnsweredStart;
    ReturnShort(0);
}

// The tests run from the cheapest need to the last: a loaded game with champions, its progress,
// then the names. The order matters, since the progress test reads image 0 and must not be reached
// while images is null.
void CanMakeNewAdventure(const FrameWord*) {
    switch (Utility.canMakeState) {
        case kAnsweredStart:
            if (Utility.images == nullptr || !Utility.images[0].loaded ||
                Utility.championCount == 0) {
                Utility.canMakeState = kAnsweredRefused;
                Dialog(kNoSavedGameText, 8, "OK", &OneButtonLayout);
                return;
            }
            if (!PassesProgressTest(Utility.images[0])) {
                Utility.canMakeState = kAnsweredRefused;
                Dialog(kAlreadyUtilizedText, 8, "OK", &OneButtonLayout);
                return;
            }
            Utility.canMakeState = kAnsweredNames;
            CallRoutine(kCheckUniqueNamesRoutine);
            return;
        case kAnsweredNames:
            Utility.canMakeState = kAnsweredStart;
            // The names routine has already told the player about a clash, so its 1 or 0 is passed
            // on without another dialog.
            ReturnShort(ResultShort());
            return;
        case kAnsweredRefused:
        default:
            Utility.canMakeState = kAnsweredStart;
            ReturnShort(0);
            return;
    }
}

// A null image is refused like one that fails the test. The argument is read on the first entry
// only; the second just returns the 0 after the dialog.
void CheckNewAdventureImage(const FrameWord* args) {
    if (Utility.checkImageState == kAnsweredStart) {
        const SaveImage* image = reinterpret_cast<const SaveImage*>(args[0]);
        if (image != nullptr && IsNewAdventureImage(*image)) {
            ReturnShort(1);
            return;
        }
        Utility.checkImageState = kAnsweredRefused;
        Dialog(kAlreadyUtilizedText, 8, "OK", &OneButtonLayout);
        return;
    }
    Utility.checkImageState = kAnsweredStart;
    ReturnShort(0);
}

// Routines are started by code and not by function name, so these bindings must be made before
// UtilityMain first runs. A new routine of the utility needs a line here as well as its code.
void BindUtilityRoutines() {
    BindRoutine(kUtilityMainRoutine, UtilityMain);
    BindRoutine(kWaitForButtonRoutine, WaitForButton);
    BindRoutine(kShowUtilityDialogRoutine, ShowUtilityDialog);
    BindRoutine(kChooseSaveSlotRoutine, ChooseSaveSlot);
    BindRoutine(kCheckUniqueNamesRoutine, CheckUniqueNames);
    BindRoutine(kChooseLoadSlotRoutine, ChooseLoadSlot);
    BindRoutine(kLoadSavedGameRoutine, LoadSavedGame);
    BindRoutine(kRunUtilityChampionMenuRoutine, RunUtilityChampionMenu);
    BindRoutine(kCanMakeNewAdventureRoutine, CanMakeNewAdventure);
    BindRoutine(kCheckPrisonSaveRoutine, CheckNewAdventureImage);
    BindRoutine(kSAVEGAMERoutine, SAVEGAME);
    BindRoutine(kFlashRectangleRoutine, FlashRectangle);
    BindRoutine(kShowChampionMenuRoutine, ShowChampionMenu);
    BindRoutine(kShowChampionStatsPageRoutine, ShowChampionStatsPage);
    BindRoutine(kLoadPartyPortraitsRoutine, LoadPartyPortraits);
}
