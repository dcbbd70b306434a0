// The save routine and the small operations of the disk dialogs.
#include "dungeon/save_game.h"

#include <cstdio>
#include <cstring>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/load_game.h"
#include "dungeon/save_format.h"
#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/smart_discard.h"
#include "render/colour_tables.h"
#include "render/game_memory.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "runtime/routine_codes.h"
#include "runtime/scrambler.h"

int16_t GameKind = 1;
PendingRequestRecord PendingRequest = {0, 0, {0, 0}};

namespace {

constexpr int kPointerCallerCode = 71;
constexpr int kDSAGlobalWords = 16;
constexpr int kColourRecords = 24;
constexpr int kColourRecordWords = 16;
constexpr char kDriveName[] = "DRIVE.";
constexpr char kNewSaveSuffix[] = ".NEW";
constexpr size_t kNewSaveNameBytes = 600;
static_assert(sizeof kDriveName - 1 == kDriveNameBytes);
static_assert(sizeof(ColourChannelTables) == kColourRecords * kColourRecordWords * 4);

// Routine states.
enum SaveState : int32_t {
    kStart = 0,
    kQuestionShown = 1,
    kQuestionAnswered = 3,
    kFileChosen = 5,
    kSavingShown = 7,
    kAfterSave = 2,
    kFailureShown = 8,
    kFailureAnswered = 4,
    kDisabledShown = 9,
    kDisabledAnswered = 6,
};

int32_t state = kStart;
// The frame-stack depth of the running save, 0 while none runs. A second start of routine 71
// while a save waits for one of its dialogs (a queued save command served by the dialog's
// dispatcher) is told apart by its depth.
int runningDepth = 0;
uint8_t* headerBuffer = nullptr;
uint8_t* headerArena = nullptr;  // the arena the buffer came from
bool saveAndPlay = false;
int16_t resultValue = kSaveResultUnset;
// The weight of the object in hand, taken out of the leader's load while the file is written.
bool weightTaken = false;
uint16_t keptWeight = 0;
RN keptHand = kRNnul;
int16_t keptLeader = -1;

const char* Text(const char* text) {
    return TranslateText(text);
}

// The save's boxes are shown in the view of the play screen, like its choice of game file, and
// are answered through the game's dialog zones (style 0).
void ShowBox(const char* text, const char* label1, const char* label2, const char* label3) {
    CallRoutine9(kShowDialogBoxRoutine, reinterpret_cast<FrameWord>(text), 0,
                 reinterpret_cast<FrameWord>(label1), reinterpret_cast<FrameWord>(label2),
                 reinterpret_cast<FrameWord>(label3), 0, 0, 0, 0);
}

void WaitForChoice(int buttons) {
    CallRoutine4(kWaitForDialogChoiceRoutine, buttons, 0, 0, 0);
}

void TakeHandWeight() {
    weightTaken = false;
    if (d.EmptyHanded != 0) return;
    if (d.LeaderIndex < 0 || d.LeaderIndex > 3) return;  // nobody carries the hand
    keptHand = d.HandObject;
    keptLeader = d.LeaderIndex;
    keptWeight = GetObjectWeight(keptHand);
    Champion* leader = ChampionAt(keptLeader);
    leader->load = static_cast<uint16_t>(leader->load - keptWeight);
    weightTaken = true;
}

void GiveHandWeightBack() {
    if (!weightTaken) return;
    Champion* leader = ChampionAt(keptLeader);
    leader->load = static_cast<uint16_t>(leader->load + keptWeight);
    weightTaken = false;
}

void ReleaseHeaderBuffer() {
    // Given back only while it is still the top of the arena it came from.
    if (headerBuffer != nullptr && gameMemory.arenaStart == headerArena &&
        gameMemory.top == headerBuffer)
        ReleaseGameMemory(kSaveHeaderBufferBytes);
    headerBuffer = nullptr;
    headerArena = nullptr;
}

void Finish() {
    ReleaseHeaderBuffer();
    SetPendingRequest(resultValue, 0);
    RedrawPanels();
    ShowMouseCursor();
    state = kStart;
    runningDepth = 0;
    ReturnFromRoutine();
}

void CloseSaveFile() {
    if (d.GameFileSlot > 0) CloseGameFile(d.GameFileSlot);
    d.GameFileSlot = -1;
}

void FailSave() {
    CloseSaveFile();
    GiveHandWeightBack();
    state = kFailureShown;
    ShowBox(Text(d.DiskTexts[DT_UNABLE_TO_SAVE]), Text(d.DiskTexts[DT_OK]), nullptr, nullptr);
}

// The DSA global variables go back into their keyed records, 16 a record.
void StoreDSAGlobals() {
    const int32_t chunks =
        DSAGlobalVariableCount > 0 ? DSAGlobalVariableCount / kDSAGlobalWords : 0;
    for (int32_t n = 0; n < chunks && DSAGlobalVariables != nullptr; ++n) {
        uint8_t* data = nullptr;
        const int length = FindKeyedRecord(kKeyDSAGlobals + static_cast<uint32_t>(n), &data);
        if (length < kDSAGlobalWords || data == nullptr) {
            ShowMessageBox(kSaveGlobalsErrorText, "Warning", MB_FLAG_OK);
            continue;
        }
        for (int i = 0; i < kDSAGlobalWords; ++i)
            WriteLE32(data + 4 * i, DSAGlobalVariables[kDSAGlobalWords * n + i]);
    }
}

// The three colour-channel tables, 24 records of 16 words.
void StoreColourChannels() {
    const uint8_t* tables = reinterpret_cast<const uint8_t*>(&ColourChannels);
    for (int i = 0; i < kColourRecords; ++i) {
        uint32_t words[kKeyedMaxDataWords];
        TakeKeyedRecord(kKeyColourChannels + static_cast<uint32_t>(i), words, kKeyedMaxDataWords);
        for (int k = 0; k < kColourRecordWords; ++k)
            words[k] = ReadLE32(tables + 4 * (kColourRecordWords * i + k));
        PutKeyedRecord(kKeyColourChannels + static_cast<uint32_t>(i), words, kColourRecordWords);
    }
}

bool WriteSaveFile(int16_t slot, bool andPlay, uint8_t* header) {
    if (ScrambledGame) {
        BuildScrambleTable(kScrambledGameKey, kScrambledGameKeyLength);
        FileSlot* fileSlot = GetFileSlot(slot);
        if (fileSlot != nullptr) fileSlot->scrambled = 1;
    }
    if (!WriteExtendedFeatures(slot)) return false;

    if (TimerTrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "Saving d.RandomNumber to savefile = %08x\n", d.RandomNumber);
    BuildSaveHeader(header, andPlay, static_cast<uint32_t>(RecordedCommandCount));
    SavedBlocks blocks;
    CaptureSavedBlocks(&blocks, header);
    int16_t streamSlot = slot;
    if (!WriteSavedBlocks(FileSlotSaveStream(&streamSlot), &blocks)) return false;

    StoreDSAGlobals();
    StoreColourChannels();
    // The marker goes in before the body's header is written, so that the header counts the
    // keyed-store page it may take.
    if (SavesDisabled) PutKeyedRecord(kKeySavesDisabled, nullptr, 0);
    const int16_t previousSlot = d.GameFileSlot;
    d.GameFileSlot = slot;
    const bool ok = WriteDungeonBody();
    d.GameFileSlot = previousSlot;
    return ok;
}

// The new save is written under this name, next to the save, and takes the save's name only
// once it is whole and on the disk.
void MakeNewSaveName(char* out, size_t size) {
    std::snprintf(out, size, "%s%s", d.SaveFileName, kNewSaveSuffix);
}

void FailWrittenSave(const char* newName) {
    CloseSaveFile();
    DeleteGameFile(newName);
    FailSave();
}

// State 7: the whole file within one step. The new file is written, flushed and synced under a
// name of its own, and only then do the files turn over: the old backup goes, the old save
// becomes the backup and the new file the save. A save that fails on the way removes its new
// file and leaves the save and its backup as they were.
void Save() {
    char newName[kNewSaveNameBytes];
    MakeNewSaveName(newName, sizeof newName);
    DeleteGameFile(newName);  // left by a program that stopped half-way
    d.GameFileSlot = CreateGameFile(newName, "w+b", false);
    if (d.GameFileSlot <= 0) {
        d.GameFileSlot = -1;
        FailSave();
        return;
    }
    TakeHandWeight();
    if (!WriteSaveFile(d.GameFileSlot, saveAndPlay, headerBuffer) ||
        !SyncGameFile(d.GameFileSlot)) {
        FailWrittenSave(newName);
        return;
    }
    SeekGameFile(0, d.GameFileSlot, 0);
    uint32_t first = 0, second = 0;
    ComputeFileDigest(d.GameFileSlot, &first, &second);
    CloseSaveFile();
    DeleteGameFile(d.BackupFileName);
    RenameGameFile(d.SaveFileName, d.BackupFileName);
    if (!ReplaceGameFile(newName, d.SaveFileName)) {
        FailWrittenSave(newName);
        return;
    }
    RecordEventWords(static_cast<int32_t>(first >> 16), static_cast<int32_t>(first & 0xFFFF),
                     RC_GAME_SAVED);
    DeactivateAllGroups();
    ActivateLevelGroups();
    SmartDiscard(1);
    state = kAfterSave;
    // While the end of the game is not there to run, a save and quit goes on as a save and play.
    if (!saveAndPlay && LookupRoutine(kEndGameRoutine) != nullptr) {
        ShowMouseCursor();
        CallRoutine1(kEndGameRoutine, 0);
        return;
    }
    SaveCurrentGame(nullptr);
}

}  // namespace

bool WriteSavedGame(int16_t slot, bool andPlay) {
    uint8_t header[kSaveHeaderBufferBytes];
    return WriteSaveFile(slot, andPlay, header);
}

void SaveCurrentGame(const FrameWord*) {
    if (state != kStart && RoutineStackDepth() != runningDepth) {
        // Started again from one of this save's own dialogs: one save at a time.
        SaveRequest = 0;
        ReturnFromRoutine();
        return;
    }
    switch (state) {
        case kStart:
            SaveRequest = 0;
            runningDepth = RoutineStackDepth();
            if (SavesDisabled) {
                // Hidden while the box is drawn and shown while it waits, as for the other boxes
                // of the save: play runs with the pointer shown.
                HideMouseCursor(kPointerCallerCode);
                state = kDisabledShown;
                ShowBox(Text(kSavesDisabledText), Text(d.DiskTexts[DT_OK]), nullptr, nullptr);
                return;
            }
            saveAndPlay = false;
            resultValue = kSaveResultUnset;
            weightTaken = false;
            TAG02076e();
            HideMouseCursor(kPointerCallerCode);
            headerArena = gameMemory.arenaStart;
            headerBuffer = AllocateGameMemory(kSaveHeaderBufferBytes, 0);
            if (headerBuffer == nullptr) {  // the program is stopping
                state = kStart;
                runningDepth = 0;
                return;
            }
            state = kQuestionShown;
            ShowBox(Text(kReadyToSaveText), Text(d.DiskTexts[DT_SAVE_AND_PLAY]),
                    Text(d.DiskTexts[DT_SAVE_AND_QUIT]), Text(d.DiskTexts[DT_CANCEL]));
            return;

        case kQuestionShown:
            ShowMouseCursor();
            state = kQuestionAnswered;
            WaitForChoice(3);
            return;

        case kQuestionAnswered: {
            HideMouseCursor(kPointerCallerCode);
            const int16_t choice = ResultShort();
            if (choice == 3) {
                Finish();
                return;
            }
            saveAndPlay = choice == 1;
            resultValue = 0;
            ShowMouseCursor();
            state = kFileChosen;
            CallRoutine3(kSelectGameFileRoutine, 0, 0, 1);
            return;
        }

        case kFileChosen:
            HideMouseCursor(kPointerCallerCode);
            state = kSavingShown;
            ShowBox(Text(d.DiskTexts[DT_SAVING_GAME]), nullptr, nullptr, nullptr);
            return;

        case kSavingShown:
            if (d.SaveFileName == nullptr || d.BackupFileName == nullptr) {
                FailSave();
                return;
            }
            Save();
            return;

        case kAfterSave:
            GiveHandWeightBack();
            d.GameSavedFlag = 1;
            Finish();
            return;

        case kFailureShown:
            ShowMouseCursor();
            state = kFailureAnswered;
            WaitForChoice(1);
            return;

        case kFailureAnswered:
            HideMouseCursor(kPointerCallerCode);
            resultValue = ResultShort();
            Finish();
            return;

        case kDisabledShown:
            ShowMouseCursor();
            state = kDisabledAnswered;
            WaitForChoice(1);
            return;

        case kDisabledAnswered:
            HideMouseCursor(kPointerCallerCode);
            RedrawPanels();
            ShowMouseCursor();
            state = kStart;
            runningDepth = 0;
            ReturnFromRoutine();
            return;

        default:
            state = kStart;
            runningDepth = 0;
            ReportUnreachableCode(kSaveCurrentGameRoutine);
            return;
    }
}

void SubstituteDriveName(char* out, const char* textTemplate, int mode) {
    out[0] = 0;
    if (textTemplate == nullptr) return;
    const char* tilde = std::strchr(textTemplate, '~');
    if (tilde == nullptr) return;
    const bool second = (d.GameKindFlags & 1) != 0 || mode == 1;
    const char* drive = d.DriveNameText[second ? 1 : 0];
    if (drive == nullptr) drive = "";
    const size_t before = static_cast<size_t>(tilde - textTemplate);
    size_t driveLength = std::strlen(drive);
    if (driveLength > static_cast<size_t>(kDriveNameBytes)) driveLength = kDriveNameBytes;
    std::memcpy(out, textTemplate, before);
    std::memcpy(out + before, drive, driveLength);
    std::strcpy(out + before + driveLength, tilde + 1);
}

void InitSaveDriveNames() {
    d.GameKindFlags = static_cast<int16_t>(d.GameKindFlags | (GameKind == 2 ? 2 : 1));
    d.DriveNameText[0] = kDriveName;
    d.DriveNameText[1] = kDriveName;
}

int16_t SetPendingRequest(int16_t value, int16_t flag) {
    PendingRequest.value = value;
    PendingRequest.flag = flag;
    PendingRequest.requested[0] = 1;
    PendingRequest.requested[1] = 1;
    return 1;
}

void BindSaveGameRoutines() {
    BindRoutine(kSaveCurrentGameRoutine, SaveCurrentGame);
}

void ResetSaveGame() {
    state = kStart;
    runningDepth = 0;
    headerBuffer = nullptr;
    headerArena = nullptr;
    weightTaken = false;
}
