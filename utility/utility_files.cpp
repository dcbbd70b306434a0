/*
 * Loads a saved game or "mini.dat" into one of the two images and writes an image back under a
 * chosen slot's name. Both routines are entered again after each dialog or routine they start,
 * with their place, the image index and the open file kept in Utility. A load picks a file, opens
 * it, shows the wait text and then reads into a work image, which replaces the target only after
 * the whole read has succeeded. A save checks the names, gets a slot, writes a new file beside the
 * old one and then swaps it in.
 */
#include "utility/utility_files.h"

#include <cstdio>
#include <cstring>

#include "hint/input_ring.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/routine_codes.h"
#include "utility/save_image.h"
#include "utility/utility.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

namespace {

constexpr char kNotFoundText[] = "\n\nCAN'T FIND SAVED GAME";
constexpr char kWhichGameText[] = "LOAD WHICH SAVED GAME?";
constexpr char kWhichGameLabels[] = "THORNVAULT\nQARVENFALL\nCANCEL";
constexpr char kNoMiniDatText[] = "CAN'T FIND\nNEW ADVENTURE\nMINI.DAT";
constexpr char kLoadingGameText[] = "\n\nPLEASE WAIT . . .\nLOADING SAVED GAME";
constexpr char kLoadingAdventureText[] = "\n\nPLEASE WAIT . .\nLOADING SAVED ADVENTURE";
constexpr char kGameErrorText[] = "\nSAVED GAME ERROR";
constexpr char kAdventureDamagedText[] = "\nTHE NEW ADVENTURE\nIS DAMAGED";
constexpr char kSavingAdventureText[] = "\n\nPLEASE WAIT . .\nSAVING NEW ADVENTURE";
constexpr char kSavingGameText[] = "\n\nPLEASE WAIT . . .\nSAVING GAME";
constexpr char kAdventureWriteErrorText[] = "\nERROR WHILE SAVING\nNEW ADVENTURE";
constexpr char kGameWriteErrorText[] = "\nERROR WHILE\nSAVING GAME";
// Added to the full name, extension included: "QVFGAME2.DAT" is first written as
// "QVFGAME2.DAT.NEW".
constexpr char kNewFileSuffix[] = ".NEW";

// The first state must be 0, as the zero-filled state block starts both routines there.
enum LoadSavedGameState : int32_t {
    kLoadStart = 0,
    kLoadSlotChosen = 1,  // after routine 19
    kLoadNotFound = 2,    // after "CAN'T FIND SAVED GAME"
    kLoadWhichGame = 3,   // after the choice of the two games
    kLoadWaitShown = 4,   // after "PLEASE WAIT"
    kLoadFailed = 5,      // after the error's dialog: answer -1
};
enum SaveGameState : int32_t {
    kSaveStart = 0,
    kSaveNamesChecked = 1,  // after routine 18
    kSaveSlotChosen = 2,    // after routine 17
    kSaveWaitShown = 3,     // after "PLEASE WAIT"
    kSaveFailed = 4,        // after the error's dialog
};

void Dialog(const char* text, int flags, const char* labels, ButtonList* layout) {
    CallRoutine4(kShowUtilityDialogRoutine, reinterpret_cast<FrameWord>(text), flags,
                 reinterpret_cast<FrameWord>(labels), reinterpret_cast<FrameWord>(layout));
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as absent.
bool FileExists(const char* name) {
    const int16_t slot = OpenGameFile(name, "rb");
    if (slot <= 0) return false;
    CloseGameFile(slot);
    return true;
}

// May be called with no file open. Setting the slot to 0 keeps a second call from closing a slot
// that has since been given to another file.
void CloseUtilityFile() {
    if (Utility.fileSlot > 0) CloseGameFile(Utility.fileSlot);
    Utility.fileSlot = 0;
}

// Also serves as the way back after a file was not found or could not be opened, so it sets the
// state itself.
void ChooseSlot() {
    Utility.loadState = kLoadSlotChosen;
    CallRoutine1(kChooseLoadSlotRoutine, 0x8001);
}

// Opens the chosen file and shows the wait; back to the slot dialog when it cannot be opened.
void OpenChosen(const char* name) {
    // The file stays open while the wait text is shown and is read on the next entry. From here
    // on, ReadChosen has to close it on each of its paths.
    Utility.fileSlot = OpenGameFile(name, "rb");
    if (Utility.fileSlot <= 0) {
        Utility.fileSlot = 0;
        // A saved game can be chosen again, so a failed open leads back to the slots. "mini.dat"
        // offers no choice, so its failure is reported and the load ends with -1.
        if (Utility.loadIndex == 0) {
            ChooseSlot();
        } else {
            Utility.loadState = kLoadFailed;
            Dialog(kNoMiniDatText, 8, "OK", &OneButtonLayout);
        }
        return;
    }
    // ReadChosen copies this field whole into the image, so the bytes after the name are cleared
    // too. A name too long for the field would be cut, still with its end mark.
    std::memset(Utility.loadName, 0, sizeof Utility.loadName);
    std::snprintf(Utility.loadName, sizeof Utility.loadName, "%s", name);
    Utility.loadState = kLoadWaitShown;
    Dialog(Utility.loadIndex == 0 ? kLoadingGameText : kLoadingAdventureText, 15, nullptr, nullptr);
}

// Reads into the work image first, so a damaged file leaves the image loaded earlier, and its
// champion count, as they were.
void ReadChosen() {
    SaveImage* work = &Utility.work;
    const char* problem = nullptr;
    const UtilityReadResult result = ReadSaveImage(Utility.fileSlot, work, &problem);
    // The reader has found a damaged Extended Features block and the program is to stop, so no
    // further dialog is started here.
    if (result == kUtilityReadStopped) {
        CloseUtilityFile();
        Utility.loadState = kLoadStart;
        ReturnShort(-1);
        return;
    }
    if (result != kUtilityReadLoaded) {
        CloseUtilityFile();
        Utility.loadState = kLoadFailed;
        Dialog(Utility.loadIndex == 0 ? kGameErrorText : kAdventureDamagedText, 8, "OK",
               &OneButtonLayout);
        return;
    }
    std::memcpy(work->fileName, Utility.loadName, sizeof work->fileName);
    SaveImage* target = &Utility.images[Utility.loadIndex];
    // The old image's blocks must be freed before the structure is overwritten, because the copy
    // below replaces the last pointers to them.
    if (target->loaded) {
        FreeSaveImage(target);
        if (Utility.loadIndex == 0) Utility.championCount = 0;
    }
    // The count is taken from the saved game alone. Loading the new adventure into image 1 leaves
    // it unchanged.
    if (Utility.loadIndex == 0)
        Utility.championCount =
            static_cast<int16_t>(ReadBE16(work->globals + kGlobalsChampionCount));
    work->loaded = 1;
    *target = *work;
    // The structure copy hands the blocks over to the target. Clearing the work image leaves each
    // block with one owner, so that freeing one image cannot free the other's blocks.
    std::memset(work, 0, sizeof *work);
    CloseUtilityFile();
    CloseUtilityDialog();
    Utility.loadState = kLoadStart;
    ReturnShort(1);
}

}  // namespace

// Answers 1 or -1, and UtilityMain asks again on -1. The argument is read at the start only and
// kept as loadIndex: 1 means the new adventure, and any other value the saved game.
void LoadSavedGame(const FrameWord* args) {
    switch (Utility.loadState) {
        case kLoadStart:
            Utility.loadIndex = static_cast<int32_t>(args[0]) == 1 ? 1 : 0;
            if (Utility.images == nullptr) {
                ReturnShort(-1);
                return;
            }
            if (Utility.loadIndex == 0) {
                ChooseSlot();
                return;
            }
            // OpenChosen puts the name of the opened file into loadName, so the slot's name has to
            // be stored after it. The image is read on a later entry and then takes the slot's
            // name, which keeps a later save away from "mini.dat".
            OpenChosen(kNewAdventureFileName);
            // The new adventure takes the name of the first save slot.
            std::memset(Utility.loadName, 0, sizeof Utility.loadName);
            std::strcpy(Utility.loadName, SaveSlotFileName(1));
            return;
        case kLoadSlotChosen: {
            // Kept in Utility because the question of which game brings a new answer into
            // ResultShort, and the slot is still needed after it.
            Utility.loadSlot = ResultShort() & 0xFF;
            // The prequel's save has fixed names and does not depend on the slot; its backup
            // counts only when the main file is absent. With the slot's own file this gives three
            // cases: neither found, both found and the player asked, or one found and opened
            // without a question.
            const char* prequel = FileExists(kPrequelSaveName)     ? kPrequelSaveName
                                  : FileExists(kPrequelBackupName) ? kPrequelBackupName
                                                                   : nullptr;
            const char* own = SaveSlotFileName(Utility.loadSlot);
            const bool ownExists = FileExists(own);
            if (prequel == nullptr && !ownExists) {
                Utility.loadState = kLoadNotFound;
                Dialog(kNotFoundText, 0x8008, "OK", &OneButtonLayout);
                return;
            }
            if (prequel != nullptr && ownExists) {
                Utility.loadState = kLoadWhichGame;
                Dialog(kWhichGameText, 0x800F, kWhichGameLabels, &WhichGameLayout);
                return;
            }
            OpenChosen(prequel != nullptr ? prequel : own);
            return;
        }
        case kLoadNotFound:
            ChooseSlot();
            return;
        case kLoadWhichGame: {
            const int choice = ResultShort() & 0xFF;
            if (choice == 1) {
                // The files are looked up again, as the earlier result was a local variable and
                // did not outlast the dialog.
                OpenChosen(FileExists(kPrequelSaveName) ? kPrequelSaveName : kPrequelBackupName);
                return;
            }
            if (choice == 2) {
                OpenChosen(SaveSlotFileName(Utility.loadSlot));
                return;
            }
            // CANCEL, or any answer other than 1 and 2, returns 1 although nothing was read. So 1
            // does not prove that a game is loaded, and CanMakeNewAdventure and SAVEGAME test the
            // loaded flag themselves.
            CloseUtilityDialog();
            Utility.loadState = kLoadStart;
            ReturnShort(1);
            return;
        }
        case kLoadWaitShown:
            ReadChosen();
            return;
        case kLoadFailed:
        default:
            CloseUtilityDialog();
            Utility.loadState = kLoadStart;
            ReturnShort(-1);
            return;
    }
}

// Returns no answer: a caller cannot tell a finished save from one that was given up. Here
// argument 0 means the saved game and any other value the new adventure, while LoadSavedGame takes
// just 1 as the new adventure.
void SAVEGAME(const FrameWord* args) {
    switch (Utility.saveState) {
        case kSaveStart:
            Utility.saveIndex = static_cast<int32_t>(args[0]) == 0 ? 0 : 1;
            // The champion count and the names tested next come from image 0, so saving the new
            // adventure also needs the loaded saved game in memory.
            if (Utility.images == nullptr || Utility.championCount == 0 ||
                !Utility.images[Utility.saveIndex].loaded) {
                ReturnFromRoutine();
                return;
            }
            Utility.saveState = kSaveNamesChecked;
            CallRoutine(kCheckUniqueNamesRoutine);
            return;
        case kSaveNamesChecked:
            if (ResultShort() == 0) {
                Utility.saveState = kSaveStart;
                ReturnFromRoutine();
                return;
            }
            Utility.saveState = kSaveSlotChosen;
            // The image's own name field is handed over as the buffer, so the chosen name is
            // already in the image when the routine answers. The mode is the index turned round: 0
            // becomes 1, and 1 becomes 0.
            CallRoutine2(kChooseSaveSlotRoutine, 1 - Utility.saveIndex,
                         reinterpret_cast<FrameWord>(Utility.images[Utility.saveIndex].fileName));
            return;
        case kSaveSlotChosen:
            if (ResultShort() == 0) {
                CloseUtilityDialog();
                Utility.saveState = kSaveStart;
                ReturnFromRoutine();
                return;
            }
            Utility.saveState = kSaveWaitShown;
            Dialog(Utility.saveIndex == 1 ? kSavingAdventureText : kSavingGameText, 15, nullptr,
                   nullptr);
            return;
        case kSaveWaitShown: {
            SaveImage* image = &Utility.images[Utility.saveIndex];
            // The file is written whole under a name of its own and takes the chosen name only
            // then, so that a failed write leaves the saved game that was there.
            char newName[kUtilityFileNameBytes + sizeof kNewFileSuffix];
            // A name of up to 31 characters, the 4 of the suffix and the end mark take 36 bytes;
            // the buffer has 32 + 5 = 37.
            std::snprintf(newName, sizeof newName, "%s%s", image->fileName, kNewFileSuffix);
            // Clears away a file of this name that an interrupted save may have left.
            DeleteGameFile(newName);
            Utility.fileSlot = CreateGameFile(newName, "wb", true);
            if (Utility.fileSlot <= 0) {
                Utility.fileSlot = 0;
                Utility.saveState = kSaveStart;
                ReturnFromRoutine();  // the program is stopping
                return;
            }
            BlockSumMismatch mismatch{};
            // The sync runs only after a complete write and while the slot is still open. It must
            // come before the swap, or the chosen name could point to data that has not yet
            // reached the disk.
            bool ok = WriteSaveImage(Utility.fileSlot, image, &mismatch) &&
                      SyncGameFile(Utility.fileSlot);
            CloseUtilityFile();
            // A block sum that differs is reported but does not change ok, so the save goes on and
            // the file still takes the chosen name.
            if (mismatch.block >= 0) {
                char text[80];
                std::snprintf(text, sizeof text, "SAVEGAME():CHECKSUM %d != %d (KEY = %d)\n",
                              mismatch.stored, mismatch.written, mismatch.key);
                ShowMessageBox(text, "Error", MB_FLAG_OK);
            }
            // The swap is tried only after a good write and sync, and with the file already
            // closed. Its own failure ends in the same error path as a failed write.
            ok = ok && ReplaceGameFile(newName, image->fileName);
            if (!ok) {
                // Removes the partial file. The image stays loaded and unchanged by the failure
                // dialog, so the player can start the save again.
                DeleteGameFile(newName);
                Utility.saveState = kSaveFailed;
                Dialog(Utility.saveIndex == 1 ? kAdventureWriteErrorText : kGameWriteErrorText, 8,
                       "OK", &OneButtonLayout);
                return;
            }
            CloseUtilityDialog();
            Utility.saveState = kSaveStart;
            ReturnFromRoutine();
            return;
        }
        case kSaveFailed:
        default:
            CloseUtilityDialog();
            Utility.saveState = kSaveStart;
            ReturnFromRoutine();
            return;
    }
}
