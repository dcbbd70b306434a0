// The load routine: opens the dungeon or a saved game, reads it into the database and the
// game state, takes the extra state out of the keyed store and repairs old dungeon data.
#include "dungeon/load_game.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/save_format.h"
#include "dungeon/save_game.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "mechanics/creatures.h"
#include "platform/platform.h"
#include "render/colour_tables.h"
#include "render/extra_graphics.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/portraits.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routine_codes.h"
#include "runtime/vbl.h"
#include "script/dsa_definitions.h"
#include "script/hooks.h"

// The array grows in steps of 16 words and the count is in words; ReadDSAGlobals leaves null and 0
// when the store has no such records.
uint32_t* DSAGlobalVariables = nullptr;
int32_t DSAGlobalVariableCount = 0;
int16_t SavesDisabled = 0;
uint32_t ExtraGraphicsIdentity = 0;
uint32_t GraphicsIdentity = 0;
uint32_t ThirdGraphicsIdentity = 0;

namespace {

constexpr const char* kFallbackDungeon = "DUNGEON.NXB";
constexpr int kPromptDiskText = 13;  // "PUT THE GAME SAVE DISK IN ~"
constexpr int kColourRecords = 24;
constexpr int kColourRecordWords = 16;
constexpr int kDSAGlobalWords = 16;
// Bounds the recursion of FixGroupAt when groups carry groups, even if damaged links make one
// carry itself.
constexpr int kMaxGroupNesting = 16;
// Bounds the walks along object links, so a looped list in a damaged dungeon ends.
constexpr int kMaxPossessionChain = 4096;

// Routine states.
enum LoadState : int32_t {
    // The load runs in steps. Before a routine is called, the state is set to the point where
    // LoadGame goes on once that routine has finished, so the values need to be distinct but their
    // order means nothing.
    kStart = 0,
    kOpen = 9,
    kRetryShown = 12,
    kRetryChosen = 7,
    kResumeReset = 16,
    kNewGameReset = 15,
    kFallbackFadeDark = 5,
    kFallbackWaited = 2,
    kFallbackFadeBack = 3,
    kLoadingShown = 13,
    kFailureFaded = 4,
    kBackupOffered = 20,
    kBackupChosen = 21,
};

int32_t state = kStart;
uint8_t loadBuffer[kLoadBufferBytes];
// True while the open file is the backup. It prevents a second offer of the backup, and at the end
// has the backup take the save's name.
bool backupUsed = false;
// True once the fall-back dungeon is opened in place of a save; it adds the fade through black
// before the game starts.
bool fallback = false;
// Set when the backup is offered, so that the next opening passes over the damaged save.
bool saveWasDamaged = false;
const char* retryMessage = nullptr;
// Filled at the start of a load and kept here, since ShowBox hands on only its address.
char prompt[kPromptBytes];
SavedBlocks blocks;
// These two let each repair message appear once, however many groups are repaired, until
// ResetLoadGame clears them.
bool shownSize4 = false;
bool shownSize2 = false;

void ShowBox(const char* text1, const char* text2, const char* l1, const char* l2, int drawNow,
             int clearScreen, int fade) {
    CallRoutine9(kShowDialogBoxRoutine, reinterpret_cast<FrameWord>(text1),
                 reinterpret_cast<FrameWord>(text2), reinterpret_cast<FrameWord>(l1),
                 reinterpret_cast<FrameWord>(l2), 0, 0, drawNow, clearScreen, fade);
}

// "PUT THE GAME SAVE DISK IN ~" with the drive name in place of the "~".
void BuildPrompt() {
    const char* model = d.DiskTexts[kPromptDiskText];
    // The length is tested for the worst case, a full drive name plus the end mark. A missing or
    // too long model gives an empty prompt.
    if (model == nullptr || std::strlen(model) + kDriveNameBytes + 1 > sizeof prompt) {
        prompt[0] = 0;
        return;
    }
    SubstituteDriveName(prompt, model, 0);
}

void CloseLoadFile() {
    // Slots above 0 are open files. Storing -1 afterwards makes a second call harmless.
    if (d.GameFileSlot > 0) CloseGameFile(d.GameFileSlot);
    d.GameFileSlot = -1;
}

void Answer(int16_t value) {
    // The state goes back to the start before the answer, so the next call of LoadGame begins a
    // new load.
    state = kStart;
    ReturnShort(value);
}

// "SAVED GAME DAMAGED!": the screen palette is faded in first, then the program stops.
void Fail() {
    CloseLoadFile();
    // Set before the fade is called, because its end resumes LoadGame at this state. If no fade
    // routine is bound, nothing would resume it, so LoadGame is called directly.
    state = kFailureFaded;
    if (CallRoutine1IfBound(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(d.MainPalette)))
        return;
    LoadGame(nullptr);
}

// What was wrong with the file whose read failed, named by its path, for the fatal stop's
// detail (stderr and the events file) beside "SAVED GAME DAMAGED!".
std::string damageDetail;

void NoteDamage(const char* what) {
    // Cleared first, so that a failure without a known path does not show the text of an earlier
    // one.
    damageDetail.clear();
    const char* path = d.GameFileSlot > 0 ? GetSlotPath(d.GameFileSlot) : nullptr;
    if (path == nullptr || path[0] == '\0') return;
    damageDetail = PlatformHostPath(path) + ": " +
                   (what != nullptr && what[0] != '\0' ? what : "the file is damaged");
}

// A damaged saved game whose backup is still to be tried: the backup is offered. A new game's
// dungeon has no backup, whatever saved game was chosen earlier in the run.
void FailOrOfferBackup(const char* what) {
    // The path comes from the open slot, so this must run before CloseLoadFile. If the player
    // declines the backup, the text is still there for the fatal stop.
    NoteDamage(what);
    if (d.StartMode == 0 && !backupUsed && !fallback && d.BackupFileName != nullptr) {
        // Opened only to learn whether the backup exists; OpenChosenFile opens it again after the
        // player agrees.
        int16_t slot = OpenGameFile(d.BackupFileName, "rb");
        if (slot > 0) {
            CloseGameFile(slot);
            CloseLoadFile();
            saveWasDamaged = true;
            state = kBackupOffered;
            ShowBox(d.DiskTexts[DT_SAVED_GAME_DAMAGED], "LOAD THE BACKUP GAME?",
                    d.DiskTexts[DT_LOAD_SAVED_GAME], d.DiskTexts[DT_CANCEL], 1, 1, 1);
            return;
        }
    }
    Fail();
}

uint32_t FirstWordOf(uint32_t key, uint32_t otherwise) {
    uint8_t* data = nullptr;
    int n = FindKeyedRecord(key, &data);
    // A record without data words counts like a missing one and gives the other value.
    return n >= 1 && data != nullptr ? KeyedDataWord(data, 0) : otherwise;
}

void ReadDSAGlobals() {
    FreeAndClear(DSAGlobalVariables);
    DSAGlobalVariableCount = 0;
    // The records are numbered without gaps from 0, and the first one that is missing or shorter
    // than 16 words ends the list.
    for (uint32_t n = 0; n < static_cast<uint32_t>(kMaxDSAGlobalRecords); ++n) {
        uint8_t* data = nullptr;
        if (FindKeyedRecord(kKeyDSAGlobals + n, &data) < kDSAGlobalWords || data == nullptr) break;
        // The size is in bytes: with 32 variables read, the third record asks for (32 + 16) * 4 =
        // 192.
        DSAGlobalVariables = static_cast<uint32_t*>(
            ReallocOrDie(DSAGlobalVariables, (DSAGlobalVariableCount + kDSAGlobalWords) * 4));
        for (int i = 0; i < kDSAGlobalWords; ++i)
            DSAGlobalVariables[DSAGlobalVariableCount + i] = KeyedDataWord(data, i);
        DSAGlobalVariableCount += kDSAGlobalWords;
    }
}

void ReadColourChannels() {
    // All addresses are collected before anything is copied, so an incomplete set leaves the
    // colour tables as they were. They stay valid meanwhile, since finding a record does not move
    // the area.
    uint8_t* data[kColourRecords];
    for (int i = 0; i < kColourRecords; ++i)
        if (FindKeyedRecord(kKeyColourChannels + i, &data[i]) < kColourRecordWords ||
            data[i] == nullptr)
            return;
    uint8_t* tables = reinterpret_cast<uint8_t*>(&ColourChannels);
    static_assert(sizeof(ColourChannelTables) == kColourRecords * kColourRecordWords * 4);
    for (int i = 0; i < kColourRecords; ++i)
        std::memcpy(tables + i * kColourRecordWords * 4, data[i], kColourRecordWords * 4);
}

void ReadGraphicsIdentity() {
    // Any value but 0 leaves all three identities at 0, whatever records the store holds for them.
    uint32_t skip = FirstWordOf(kKeyGraphicsIdentitySkip, 0);
    ExtraGraphicsIdentity = 0;
    GraphicsIdentity = 0;
    ThirdGraphicsIdentity = 0;
    if (skip == 0) {
        ExtraGraphicsIdentity = FirstWordOf(kKeyGraphicsIdentity + 0, 0);
        GraphicsIdentity = FirstWordOf(kKeyGraphicsIdentity + 1, 0);
        ThirdGraphicsIdentity = FirstWordOf(kKeyGraphicsIdentity + 2, 0);
    }
    SetStoredGraphicsIdentity(graphicsIndex.storedDigest[0], graphicsIndex.storedDigest[1],
                              static_cast<int32_t>(GraphicsIdentity));
    SetStoredExtraGraphicsSignature(static_cast<int32_t>(ExtraGraphicsIdentity), skip != 0);
}

// Puts the saved globals into `d` (block 1).
void InstallGlobals(const SaveGlobals& g) {
    // Gets the saved time while d.Time still holds the old one, so it has to come before the
    // assignments below.
    RebaseMessageTimes(static_cast<int32_t>(g.time));
    d.LoadTime = g.time;
    d.Time = g.time;
    ScriptTimerSequence = 0;
    d.RandomNumber = g.randomNumber;
    if (TimerTrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "Setting d.RandomNumber from savefile = %08x\n", d.RandomNumber);
    d.ChampionCount = g.championCount;
    d.PartyX = g.partyX;
    d.PartyY = g.partyY;
    d.PartyFacing = g.partyFacing;
    d.PartyLevel = g.partyLevel;
    d.LeaderIndex = g.leaderIndex;
    d.SpellCasterIndex = g.spellCasterIndex;
    // This and the active-group capacity at the end must be in place before InstallTables
    // allocates, which happens only after the dispatcher reset.
    SetTimerQueueCapacity(g.timerCapacity);
    d.timerCount = g.timerCount;
    d.firstFreeTimer = g.firstFreeTimer;
    d.ActiveGroupCount = g.activeGroupCount;
    d.LastMonsterAttackTime = g.lastMonsterAttackTime;
    d.LastPartyMoveTime = g.lastPartyMoveTime;
    d.PartyMoveDelay = g.partyMoveDelay;
    d.DropDelay = g.dropDelay;
    d.ThrowDirection = g.throwDirection;
    d.HandObject = g.handObject;
    d.ActiveGroupCapacity = g.activeGroupCapacity;
}

// Blocks 2 to 5 into the tables that the allocations have just sized.
bool InstallTables() {
    const SaveGlobals& g = blocks.globals;
    AllocateTimerQueue(false);
    AllocateActiveGroups();
    // The tables must exist and be large enough before the copies below, which take their sizes
    // from the saved blocks.
    if (d.timerEntries == nullptr || d.timerHeap == nullptr ||
        TimerQueue.capacity < g.timerCapacity)
        return false;
    if (g.activeGroupCapacity > 0 && d.ActiveGroups == nullptr) return false;
    // With no active groups the table may be null, and a copy is then skipped altogether.
    if (!blocks.activeGroups.empty())
        std::memcpy(d.ActiveGroups, blocks.activeGroups.data(), blocks.activeGroups.size());
    std::memcpy(&d.Party, blocks.party.data(), kPartyBlockBytes);
    std::memcpy(d.timerEntries, blocks.timerEntries.data(), blocks.timerEntries.size());
    // The heap is converted word by word from the save's little-endian form, while the timer
    // entries are copied as bytes.
    for (int i = 0; i < g.timerCapacity; ++i)
        d.timerHeap[i] = static_cast<int16_t>(ReadLE16(blocks.timerHeap.data() + 2 * i));
    // InstallGlobals has set these already. They are written again so that they match the copied
    // tables, whatever the allocations left in them.
    d.timerCount = g.timerCount;
    d.firstFreeTimer = g.firstFreeTimer;
    d.ActiveGroupCount = g.activeGroupCount;
    const char* problem = nullptr;
    return ValidateTimerQueue(&problem);
}

// What the saved blocks name in the dungeon that was just read: the object in hand and the
// creature groups of the active-group table.
bool SavedReferencesHold() {
    // An empty hand is valid; any other value must lead to a record.
    RN hand = static_cast<RN>(d.HandObject);
    if (hand != kRNnul && GetRecordAddress(hand) == nullptr) return false;
    const int groups = RecordCountOfType(DBMonsterGroup);
    for (int i = 0; i < d.ActiveGroupCapacity && d.ActiveGroups != nullptr; ++i) {
        const uint8_t* slot = d.ActiveGroups + kActiveGroupBytes * i;
        // Byte 1 is the high half of the same little-endian word that holds the group's index, so
        // a free slot must be skipped before the word is compared.
        if (slot[1] & 0x80) continue;  // free
        if (ReadLE16(slot) >= groups) return false;
    }
    return true;
}

void OfferObjectEvent(RN object) {
    ObjectEventRecord event;
    InitObjectEvent(&event);
    event.object = object;
    event.kind = 1;
    CallObjectEventHook(&event);
}

// Both paths: the dungeon body, the keyed-store state and the repairs.
void ReadDungeonBoth() {
    // The file stays open up to the end of the repairs, because a failure on the way needs its
    // slot to name the damaged file.
    if (!ReadDungeon()) {
        FailOrOfferBackup(DungeonReadProblem());
        return;
    }
    // These checks need both the saved blocks and the dungeon just read, so they cannot run
    // earlier. A new game has no saved blocks to check.
    if (d.StartMode == 0) {
        const char* problem = nullptr;
        if (!CheckPartyPlacement(blocks.globals, &problem)) {
            FailOrOfferBackup(problem);
            return;
        }
        if (!SavedReferencesHold()) {
            FailOrOfferBackup("a saved reference names no record of the dungeon");
            return;
        }
    }
    // The dungeon body and its keyed store are in place: the hooks are looked up afresh in this
    // game's store, and the scripts may see the hand.
    ResetHookCaches();
    OfferObjectEvent(d.StartMode == 0 ? d.HandObject : kRNnul);
    ReadDSAGlobals();
    LoadDSABitmap();
    ReadColourChannels();
    SavesDisabled = 0;
    // Large enough for the longest record. The records are taken, not just found, so none stays in
    // the store, and the loop also removes duplicates. A record without data answers 0 and still
    // counts; only -1 ends the loop.
    uint32_t scratch[kKeyedMaxDataWords];
    while (TakeKeyedRecord(kKeySavesDisabled, scratch, kKeyedMaxDataWords) >= 0) SavesDisabled = 1;
    // Without such a record the value is 1.
    squareMessageMerge = FirstWordOf(kKeySquareMessageMerge, 1);
    // Comes before the graphics file is opened, so that the stored identities are already set by
    // then.
    ReadGraphicsIdentity();
    OpenGraphicsFile();
    // Opening the graphics may have stopped the program, and then the rest of the load must not
    // run.
    if (ProgramStopping()) return;
    ReleaseGraphicsFile();
    ConvertUnknownSquares();
    FixOversizedGroups();
    ResetPortraitActuators();
    if (NumberOfLevels() > 2) ItemsRemainingEnabled = 1;
    CloseLoadFile();

    // A new game gets fresh tables here. For a saved game InstallTables has filled them already,
    // and allocating again would lose the saved timers.
    if (d.StartMode != 0) {
        AllocateTimerQueue(true);
        AllocateActiveGroups();
        state = kNewGameReset;
        CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
        return;
    }
    const uint8_t* header = blocks.header;
    d.HeaderByte300 = header[kHeaderByte300];
    // With format 1 these header fields are not read: the format and the word keep the values set
    // at the start of the load, and the identity is worked out from the dungeon itself.
    if (header[kHeaderFormat] != 1) {
        d.HeaderFormat = header[kHeaderFormat];
        d.HeaderWord376 = static_cast<int16_t>(ReadLE16(header + kHeaderWord376));
        d.DungeonIdentity = static_cast<int16_t>(ReadLE16(header + kHeaderDungeonIdentity));
    } else {
        d.DungeonIdentity = DungeonIdentityOf(NumberOfLevels(), DungeonHeaderWord(0));
    }
    d.GameSavedFlag = 1;
    // The good game takes the save's name, in place of a damaged file of that name.
    if (backupUsed) ReplaceGameFile(d.BackupFileName, d.SaveFileName);
    SetPendingRequest(1, 1);
    state = kLoadingShown;
    ShowBox(d.DiskTexts[DT_LOADING_GAME], nullptr, nullptr, nullptr, 1, 1, 1);
}

void StartNewGame() {
    uint32_t first = 0, second = 0;
    // Only the first half of the digest is kept.
    ComputeFileDigest(d.GameFileSlot, &first, &second);
    GameFileDigest = first;
    d.GameSavedFlag = 0;
    d.ChampionCount = 0;
    d.HandObject = kRNnul;
    if (PlaybackFileIsOpen()) {
        // The reader applies the generator line itself and then answers that no event is due,
        // so only the event it wrote tells whether the playback starts as it must.
        RecordedEvent event{0, 0, 0};
        NextPlaybackEvent(&GlobalPlayback, &event);
        if (event.command != RC_GENERATOR_AT_START) {
            if (ShowMessageBox("Replay Starting Random Error", "Error", MB_FLAG_YESNO) == 1) {
                CloseLoadFile();
                SystemError(kReplayRandomErrorCode, nullptr);
                return;
            }
        }
    } else {
        // The generator's value is logged as two halves, 0x12345678 as 0x1234 and 0x5678. This
        // must come before the draws below, so that a playback starts from the same value.
        RecordedEvent event{static_cast<uint16_t>(d.RandomNumber >> 16),
                            static_cast<uint16_t>(d.RandomNumber & 0xFFFF), RC_GENERATOR_AT_START};
        RecordEvent(&GlobalRecordLog, event);
    }
    // Two separate statements fix the order of the draws. Each is cut to 16 bits, so the product
    // fits in 32 bits. The draws follow the playback's generator line, which makes a replayed game
    // get the same identifier.
    uint32_t a = Random24() & 0xFFFF;
    uint32_t b = Random24() & 0xFFFF;
    d.GameIdentifier = a * b;
    ReadDungeonBoth();
}

// Reads the saved game in the open slot up to the dispatcher reset.
void ReadSavedGame() {
    uint32_t first = 0, second = 0;
    ComputeFileDigest(d.GameFileSlot, &first, &second);
    GameFileDigest = first;
    RecordEventWords(static_cast<int32_t>(first >> 16), static_cast<int32_t>(first & 0xFFFF),
                     RC_GAME_LOADED);
    // The parts are read from one open file, so their order counts: Extended Features first, then
    // the saved blocks, and the dungeon body after the reset.
    if (ReadExtendedFeatures(d.GameFileSlot) < 0) {
        FailOrOfferBackup("its Extended Features block is damaged");
        return;
    }
    const char* problem = nullptr;
    if (!ReadSavedBlocks(GameFileSaveStream(), &blocks, &problem)) {
        FailOrOfferBackup(problem);
        return;
    }
    std::memcpy(loadBuffer, blocks.header, kSaveHeaderBytes);
    RecordedCommandCount = static_cast<int32_t>(ReadLE32(blocks.header + kHeaderCommandCount));
    d.GameIdentifier = ReadLE32(blocks.header + kHeaderGameIdentifier);
    std::memcpy(d.CarriedStateArea, blocks.header + kHeaderCarriedState, kCarriedStateBytes);
    // Only plain values go in now; the tables wait for the end of the dispatcher reset, where the
    // next state installs them.
    InstallGlobals(blocks.globals);
    state = kResumeReset;
    CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
}

// Opens the chosen save, else its backup, else the fall-back dungeon.
void OpenChosenFile() {
    HideMouseCursor(63);
    d.LoadKind = 1;
    backupUsed = false;
    // After a damaged save the slot counts as not opened, which leads straight to the backup.
    int16_t slot = saveWasDamaged ? -1 : OpenGameFile(d.SaveFileName, "rb");
    if (slot <= 0) {
        slot = OpenGameFile(d.BackupFileName, "rb");
        backupUsed = true;
    }
    if (slot <= 0) {
        // The fall-back dungeon is not a backup, so it must not take the save's name at the end of
        // the load.
        backupUsed = false;
        slot = OpenGameFile(kFallbackDungeon, "rb");
        if (slot > 0) {
            fallback = true;
            // From here on this is a new game: ReadDungeonBoth skips the checks of saved data and
            // no backup is offered.
            d.StartMode = 1;
            d.GameFileSlot = slot;
            StartNewGame();
            return;
        }
        // Reached only when neither save, backup nor fall-back dungeon can be opened; the player
        // may then choose again or cancel.
        retryMessage = d.DiskTexts[DT_CANT_FIND_SAVED_GAME];
        d.LoadKind = 3;
        state = kRetryShown;
        ShowBox(retryMessage, prompt, d.DiskTexts[DT_LOAD_SAVED_GAME], d.DiskTexts[DT_CANCEL], 1, 1,
                1);
        return;
    }
    d.GameFileSlot = slot;
    ReadSavedGame();
}

void ChooseSaveFile() {
    ShowMouseCursor();
    // The file selection resumes LoadGame at this state, which opens what was chosen.
    state = kOpen;
    CallRoutine3(kSelectGameFileRoutine, 1, 1, 1);
}

void FinishNewGame() {
    SetPendingRequest(0, 1);
    d.PartyDead = 0;
    Answer(1);
}

int MonsterSizeOf(int type) {
    // An unknown type gets size 0, which FixGroupAt leaves alone.
    if (type < 0 || type >= 27) return 0;
    // Descriptors are 26 bytes each, and the size is the low two bits of the word at offset 2: for
    // type 5 that word is at byte 132.
    return ReadLE16(DatabaseGameTables.monsterDescriptors + 26 * type + 2) & 3;
}

void FixGroupAt(RN group, int depth) {
    uint8_t* rec = GetGroupRecord(group);
    if (rec == nullptr || depth > kMaxGroupNesting) return;
    // Bits 5 and 6 of byte 14 hold the number of creatures less one, so 0x40 means three.
    int count = ((rec[14] >> 5) & 3) + 1;
    int size = MonsterSizeOf(rec[4] & 0x1F);
    auto clearFacing = [&] { rec[15] = static_cast<uint8_t>(rec[15] & ~3); };
    // The value 2 is the size that the message calls 4, and value 1 the one it calls 2. Only one
    // creature of the first kind, or two of the second, may stay in a group.
    if (size == 2) {
        if (count > 1) {
            if (!shownSize4) {
                shownSize4 = true;
                ShowMessageBox("Too many monsters of size 4", "Fixing...", MB_FLAG_OK);
            }
            // Clearing both count bits leaves one creature.
            rec[14] = static_cast<uint8_t>(rec[14] & ~0x60);
            SetGroupIndex(rec, 255);
            clearFacing();
        }
        // A single creature of this size must have 255 as its position byte, even when the count
        // was right.
        if (rec[5] != 255) {
            SetGroupIndex(rec, 255);
            clearFacing();
        }
    } else if (size == 1) {
        if (count > 2) {
            if (!shownSize2) {
                shownSize2 = true;
                ShowMessageBox("Too many monsters of size 2", "Fixing...", MB_FLAG_OK);
            }
            // The count bits become 1, which means two creatures.
            rec[14] = static_cast<uint8_t>((rec[14] & ~0x60) | 0x20);
            SetGroupIndex(rec, 2);
            clearFacing();
        } else if (count == 2 && ((rec[5] & 3) ^ ((rec[5] >> 2) & 3)) != 2) {
            // Byte 5 holds a two-bit position for each creature, and the two must differ by
            // exactly bit 1. The value 2 gives positions 2 and 0, which fit; 4 gives 0 and 1,
            // which do not, and is replaced by 2.
            SetGroupIndex(rec, 2);
            clearFacing();
        }
    }
    // Groups carried by this group.
    RN carried = ReadLE16(rec + 2);
    for (int n = 0; n < kMaxPossessionChain && carried != kRNnul && carried != RNeof; ++n) {
        uint8_t* object = GetRecordAddress(carried);
        if (object == nullptr) break;
        // The link is read before the object is worked on, so the walk does not depend on what the
        // nested call does.
        RN next = RecordLink(object);
        if (GetRecordType(carried) == DBMonsterGroup) FixGroupAt(carried, depth + 1);
        carried = next;
    }
}

}  // namespace

int16_t DungeonIdentityOf(int levels, uint16_t ornamentSeed) {
    // Both numbers must match: 14 levels with seed 76 give 0, as any other pair does.
    if (levels == 14 && ornamentSeed == 99) return 10;
    if (levels == 10 && ornamentSeed == 76) return 13;
    return 0;
}

void SetActuatorControlBit8(uint8_t* actuator, int bit) {
    uint16_t control = RecordWord(actuator, 2);
    // The argument tells whether the bit is set or cleared; it is not a bit number.
    control = static_cast<uint16_t>(bit ? control | 0x0100 : control & ~0x0100);
    SetRecordWord(actuator, 2, control);
}

void ConvertUnknownSquares() {
    int levels = NumberOfLevels();
    for (int level = 0; level < levels; ++level) {
        int w = LevelWidth(level), h = LevelHeight(level);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                uint8_t* square = GetSquareAddress(level, x, y);
                // The top three bits are the square's type. Type 7 becomes type 1 and the low five
                // bits stay: 0xE5 turns into 0x25.
                if (square != nullptr && (*square >> 5) == 7)
                    *square = static_cast<uint8_t>((*square & 0x1F) | 0x20);
            }
    }
}

void FixGroupSize(uint16_t group) {
    FixGroupAt(group, 0);
}

void FixOversizedGroups() {
    int levels = NumberOfLevels();
    for (int level = 0; level < levels; ++level) {
        int w = LevelWidth(level), h = LevelHeight(level);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                RN group = GetMonsterAtLocation(level, x, y);
                // A square without a group gives one of the two end values at once. The repair
                // changes no links, so the next group can be asked for after it.
                for (int n = 0; n < kMaxPossessionChain && group != RNeof && group != kRNnul; ++n) {
                    FixGroupSize(group);
                    group = GetNextGroupInList(group);
                }
            }
    }
}

void ResetPortraitActuators() {
    // The conversion clears fields of the actuators, so the flag keeps it from running a second
    // time over values set since.
    if (PortraitActuatorsConverted) return;
    int count = RecordCountOfType(DBActuator);
    for (int i = 0; i < count; ++i) {
        uint8_t* actuator = GetActuatorRecordByIndex(i);
        // A first word of 0xFFFF marks a record that is not in use.
        if (actuator == nullptr || RecordWord(actuator, 0) == 0xFFFF) continue;
        if ((RecordWord(actuator, 1) & 0x7F) != 127) continue;
        SetActuatorControlBit8(actuator, 0);
        // Only the top four bits of the word survive: 0xA123 becomes 0xA000.
        SetRecordWord(actuator, 2, static_cast<uint16_t>(RecordWord(actuator, 2) & 0xF000));
        SetRecordWord(actuator, 3, 0);
    }
    PortraitActuatorsConverted = true;
}

void LoadGame(const FrameWord*) {
    // A call runs one step, and the state survives between calls. Cases that call a routine return
    // at once, so what they need later must be in file variables or in d, not in locals.
    switch (state) {
        case kStart:
            CountDispatch();
            ExtendedTexts = false;
            std::memset(loadBuffer, 0, sizeof loadBuffer);
            backupUsed = false;
            saveWasDamaged = false;
            // These four are the values of a new game. A saved game replaces them from its header
            // as far as its format allows.
            d.HeaderFormat = 2;
            d.HeaderByte300 = 1;
            d.HeaderWord376 = 1;
            d.DungeonIdentity = 13;
            fallback = false;
            retryMessage = nullptr;
            ReleaseViewportOverlay(ExtendedFeaturesOverlayNumber - 1);
            if (d.StartMode == 0) {
                BuildPrompt();
                ChooseSaveFile();
                return;
            }
            SetPendingRequest(0, 1);
            d.GameFileSlot = OpenGameFile(DungeonFileName, "rb");
            if (d.GameFileSlot <= 0) {
                d.GameFileSlot = -1;
                // A name with a slash is a path of its own, so the text does not claim that the
                // usual folders were searched.
                const bool ownPath = std::strchr(DungeonFileName, '/') != nullptr;
                const std::string detail =
                    std::string(DungeonFileName) +
                    (ownPath ? ": no such file"
                             : ": no such file in the data folder or beside the program");
                SetFatalStopDetail(detail.c_str());
                SystemError(kDungeonMissingCode, "Cannot find DUNGEON.DAT");
                return;
            }
            StartNewGame();
            return;
        case kOpen:
            OpenChosenFile();
            return;
        case kRetryShown:
            // The box was drawn with the pointer hidden; it waits with the pointer shown, as
            // the choice of the file does.
            ShowMouseCursor();
            state = kRetryChosen;
            CallRoutine4(kWaitForDialogChoiceRoutine, 2, 1, 0, 0);
            return;
        case kRetryChosen:
            HideMouseCursor(63);
            // Choice 2 is the second button, cancel: the load ends with -1. Otherwise the file
            // selection starts again.
            if (ResultShort() == 2) {
                SetPendingRequest(0, 1);
                Answer(-1);
                return;
            }
            ChooseSaveFile();
            return;
        case kBackupOffered:
            ShowMouseCursor();
            state = kBackupChosen;
            CallRoutine4(kWaitForDialogChoiceRoutine, 2, 1, 0, 0);
            return;
        case kBackupChosen:
            HideMouseCursor(63);
            // The damage mark is still set, so the opening goes to the backup directly. Any other
            // choice stops the program with the text noted earlier.
            if (ResultShort() == 1) {
                // As after the choice of the file: the pointer shows, and the opening hides it.
                ShowMouseCursor();
                OpenChosenFile();
                return;
            }
            Fail();
            return;
        case kResumeReset:
            // While bit 0 of the result is set, the reset is called again with the state
            // unchanged. The tables are installed only after it has finished.
            if (ResultInt() & 1) {
                CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
                return;
            }
            if (!InstallTables()) {
                FailOrOfferBackup("its tables are damaged");
                return;
            }
            ReadDungeonBoth();
            return;
        case kNewGameReset:
            if (ResultInt() & 1) {
                CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
                return;
            }
            if (!fallback) {
                FinishNewGame();
                return;
            }
            // If the fade routine is not bound, the load goes on in the next case at once instead
            // of waiting for a return.
            state = kFallbackFadeDark;
            if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                    reinterpret_cast<FrameWord>(d.DarkPalette)))
                return;
            [[fallthrough]];
        case kFallbackFadeDark:
            state = kFallbackWaited;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kFallbackWaited:
            // The screen is cleared after the fade to the dark palette and one VBL wait, so the
            // change is not seen; then the normal palette comes back.
            std::memset(GetScreenBitmap(), 0, kScreenBytes);
            state = kFallbackFadeBack;
            if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                    reinterpret_cast<FrameWord>(d.MainPalette)))
                return;
            [[fallthrough]];
        case kFallbackFadeBack:
            FinishNewGame();
            return;
        case kLoadingShown:
            d.PartyDead = 0;
            Answer(1);
            return;
        case kFailureFaded:
        // A state without a case of its own ends the load in the same way as a damaged file.
        default:
            ShowPrintLine(d.DiskTexts[DT_SAVED_GAME_DAMAGED]);
            // Reset before the stop, so that a later call would begin a new load and not come back
            // here.
            state = kStart;
            if (!damageDetail.empty()) SetFatalStopDetail(damageDetail.c_str());
            damageDetail.clear();
            SystemError(kLoadDamagedCode, "");
            return;
    }
}

void ResetLoadGame() {
    state = kStart;
    backupUsed = false;
    fallback = false;
    saveWasDamaged = false;
    // The start of a load does not clear these two; without this a later run would repair groups
    // without telling the player.
    shownSize4 = false;
    shownSize2 = false;
}
