// The save routine: a game saved and loaded back is the same game; cancel, backups, the
// object in hand, scrambled games, disabled saves, failures, save and quit, and the
// drive-name texts of the disk prompts.
#include "dungeon/save_game.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/save_format.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/dialog_box.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/scrambler.h"
#include "runtime/vbl.h"
#include "tests/dungeon/dungeon_files_fixture.h"
#include "tests/support/runtime_fixture.h"

using namespace dungeon_writer;
namespace fs = std::filesystem;

namespace {

// The test callers borrow codes that nothing in these tests binds.
constexpr RoutineCode kLoadCallerCode = kAttemptFuseRoutine;
// StartRoutine works by routine code, so the test callers need codes of their own to be started
// and to get control back.
constexpr RoutineCode kSaveCallerCode = kPerformActionRoutine;
constexpr RN kPotion = 1;  // index entry 1: a potion of kind 5 (weight 3)
constexpr RN kWeapon = 2;  // index entry 2: a weapon

// What a caller routine must remember between its two runs. The tests poll `done`; `result` is
// filled by the load caller alone.
struct CallerState {
    int state = 0;
    bool done = false;
    int16_t result = 0;
};
CallerState loadCaller;
CallerState saveCaller;
int endGameRuns = 0;
FrameWord endGameArgument = -1;

// Runs twice for one load. The first run asks for the load routine and must return at once, since
// the callee runs only after this handler has left. The second run comes when the callee has
// returned, and picks up its result before ending. `state` goes back to 0 so that the next start
// begins with the call again.
void LoadCaller(const FrameWord*) {
    if (loadCaller.state == 0) {
        loadCaller.state = 1;
        CallRoutine(kLoadGameRoutine);
        return;
    }
    loadCaller.result = ResultShort();
    loadCaller.done = true;
    loadCaller.state = 0;
    ReturnFromRoutine();
}

// The same two runs around the save routine, whose outcome the tests read from files and globals
// instead of a result.
void SaveCaller(const FrameWord*) {
    if (saveCaller.state == 0) {
        saveCaller.state = 1;
        CallRoutine(kSaveCurrentGameRoutine);
        return;
    }
    saveCaller.done = true;
    saveCaller.state = 0;
    ReturnFromRoutine();
}

// Takes the place of the end-of-game routine. It returns like an ordinary routine, so the test can
// go on after a save and quit.
void RecordingEndGame(const FrameWord* args) {
    ++endGameRuns;
    endGameArgument = args[0];
    ReturnFromRoutine();
}

// While it lives, no file of the process grows beyond `bytes`: a write past the limit fails,
// as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns an error that the save routine can handle, so this must come before
        // the limit is set.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Lowers the soft limit only. The hard limit stays, which is what lets the destructor
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes first, so that at no moment is the low limit in force with the old signal
        // action.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit when it died, while the original still counted on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// A file that is missing or cannot be opened gives an empty vector, so a comparison of two results
// proves something only when one is known not to be empty.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One level of 4 x 3 floor squares, a potion (kind 5) and a weapon in the object index, two
// texts and a door on a square.
DungeonPlan SaveDungeon() {
    DungeonPlan plan = SmallDungeon('B');
    plan.texts = {"HELLO", "WORLD"};
    // Entries 1 and 2 have types 8 and 5, the potion and the weapon that kPotion and kWeapon name.
    plan.block.entryTypes = {0, 8, 5, 0};
    plan.block.entryRecords = {0, 0, 0, 0};
    // The kind is in the high byte: 5 << 8 | 40 = 0x0528.
    plan.records[8] = {SimpleRecord(0xFFFE, 5 << 8 | 40)};
    plan.records[5] = {SimpleRecord(0xFFFE, 9)};
    plan.records[0] = {SimpleRecord(0xFFFE, 0x0101)};
    // Squares are stored column by column with 3 in a column, so (1, 1) is 1 * 3 + 1 = 4.
    plan.levels[0].squares[4] = 0x80;  // a door at (1, 1)
    plan.objects = {{0, 1, 1, 3}};
    return plan;
}

class SaveGameTest : public DungeonFileTest {
  protected:
    // The caller and result globals outlive a test and are reset here. The test callers are bound
    // after the game's own routines, so these codes end up with the test handlers.
    void SetUp() override {
        DungeonFileTest::SetUp();
        InitializeGameGlobals();
        BindGameRoutines();
        BindRenderRoutines();
        BindHostFrontEndRoutines();
        BindSaveGameRoutines();
        BindRoutine(kLoadCallerCode, LoadCaller);
        BindRoutine(kSaveCallerCode, SaveCaller);
        loadCaller = {};
        saveCaller = {};
        endGameRuns = 0;
        endGameArgument = -1;
        SavesDisabled = 0;
        PendingRequest = {};
        view.assign(15232, 0);
        d.ViewportBuffer = view.data();
        arena.assign(300000, 0);
        // Game memory is handed out from `arena`, which must not be resized while a test runs.
        InitGameMemory(arena.data(), static_cast<int32_t>(arena.size()));
        fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "graphics.dat", Folder() / "graphics.dat");
        for (int entry = 0; entry < 8; ++entry) WriteTestDialogZones(entry);
    }
    // Much of this state is global and would reach the next test. The viewport pointer and the
    // game memory refer to vectors of this fixture, so both are dropped before the fixture is
    // destroyed.
    void TearDown() override {
        SavesDisabled = 0;
        FreeAndClear(DSAGlobalVariables);
        DSAGlobalVariableCount = 0;
        // A test changes single colour table entries; rebuilding puts the standard tables back.
        BuildColourTables();
        CloseGraphicsFile();
        FreeAndClear(d.ActiveGroups);
        d.ViewportBuffer = nullptr;
        gameMemory = GameMemory{};
        DungeonFileTest::TearDown();
    }

    // One tick of the vertical blank, the clock of these tests. Game and dialog code advances as
    // the queued work is drained, so nothing happens between calls and the tests do not depend on
    // real time.
    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    void Vbls(int n) {
        for (int i = 0; i < n && !ProgramStopping(); ++i) Vbl();
    }
    // `done` is a reference so that each pass sees what a routine has stored meanwhile. The loop
    // also ends at the limit or when the program stops, so callers must check `done` afterwards.
    void RunUntil(const bool& done, int limit = 400) {
        for (int i = 0; i < limit && !done && !ProgramStopping(); ++i) Vbl();
    }
    // Buttons are numbered from 1 and stand 70 apart: button 1 is clicked at x = 30, button 3 at x
    // = 170. The release has to follow the click to complete the tap.
    void TapButton(int k) {
        QueueClick(30 + 70 * (k - 1), 105, 2);
        QueueButtonRelease();
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(Folder() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // A new game of `plan`, with one champion who leads and holds the potion.
    void StartNewGame(const DungeonPlan& plan) {
        WriteBytes("dungeon.dat", BuildDungeonFile(plan));
        // Mode 1 starts a new game from dungeon.dat; Load uses mode 0 for a saved one.
        d.StartMode = 1;
        loadCaller = {};
        StartRoutine(kLoadCallerCode);
        DrainWorkItems();
        RunUntil(loadCaller.done);
        ASSERT_TRUE(loadCaller.done);
        ASSERT_EQ(loadCaller.result, 1);
        d.ChampionCount = 1;
        d.LeaderIndex = 0;
        Champion* c = ChampionAt(0);
        // Five bytes, to include the terminating zero.
        std::memcpy(c->name, "ALDA", 5);
        // Includes the potion in hand, weight 3. While a save is written the load is 97, and it
        // must be 100 again afterwards.
        c->load = 100;
        c->hp = 321;
        c->skills[3].experience = 0x12345678;
        c->skills[3].temporary = -7;
        // Zero is a valid index value, so empty slots need the null reference.
        for (RN& slot : c->slots) slot = kRNnul;
        c->slots[1] = kWeapon;
        c->designerValue = 0xA1B2C3D4;
        d.EmptyHanded = 0;
        d.HandObject = kPotion;
    }

    // Routine 71 from a caller, answering its two dialogs.
    void Save(int choice, int file) {
        // Choices are 1 save and play, 2 save and quit, 3 cancel. File 1 is QVFGAME.DAT, and 2 to
        // 4 add their number to the name. This suits saves that succeed or are cancelled: a failed
        // save stops at another dialog, and the last check here would fail.
        saveCaller = {};
        StartRoutine(kSaveCallerCode);
        DrainWorkItems();
        // Gives the dialog time to come up, so that the tap lands on its button.
        Vbls(100);
        TapButton(choice);
        // Cancel ends the save without asking for a file, so a second tap would have no dialog to
        // answer.
        if (choice != 3) {
            Vbls(100);
            TapButton(file);
        }
        RunUntil(saveCaller.done);
        ASSERT_TRUE(saveCaller.done);
    }

    // Loading asks a single question, which file, numbered as in Save.
    void Load(int file) {
        d.StartMode = 0;
        loadCaller = {};
        StartRoutine(kLoadCallerCode);
        DrainWorkItems();
        Vbls(100);
        TapButton(file);
        RunUntil(loadCaller.done);
        ASSERT_TRUE(loadCaller.done) << (BoxTexts().empty() ? "" : BoxTexts().back());
        ASSERT_EQ(loadCaller.result, 1);
    }

    // Header bytes 306-307 of a saved file, read back through the block readers.
    int SaveAndPlayWord(const char* name) {
        int16_t slot = OpenGameFile(name, "rb");
        if (slot <= 0) return -1;
        uint8_t header[kSaveHeaderBytes];
        // The order matters: the extended features stand at the front of the file, and reading
        // them leaves the slot at the header. -1 marks a failure, as 0 is a proper answer for save
        // and quit.
        const bool ok = ReadExtendedFeatures(slot) > 0 &&
                        ReadSaveHeaderBlock(FileSlotSaveStream(&slot), header);
        CloseGameFile(slot);
        return ok ? ReadLE16(header + kHeaderSaveAndPlay) : -1;
    }

    // Reads a saved file with the format's own readers: "" when every part reads and checks.
    std::string ReadBack(const char* name, SavedBlocks* blocks) {
        // The stream and ReadDungeon both work on the file in d.GameFileSlot, and the parts must
        // be read in file order: features, blocks, dungeon. The dungeon is read into the live
        // game, so a caller's dungeon in memory is replaced by the saved one.
        d.GameFileSlot = OpenGameFile(name, "rb");
        if (d.GameFileSlot <= 0) return "no file";
        const char* problem = nullptr;
        std::string result;
        if (ReadExtendedFeatures(d.GameFileSlot) <= 0)
            result = "extended features";
        else if (!ReadSavedBlocks(GameFileSaveStream(), blocks, &problem))
            result = problem != nullptr ? problem : "blocks";
        else {
            d.StartMode = 0;
            if (!ReadDungeon()) result = std::string("dungeon: ") + DungeonReadProblem();
        }
        CloseGameFile(d.GameFileSlot);
        // -1 is the value for no open game file, which the tests compare with.
        d.GameFileSlot = -1;
        return result;
    }

    std::vector<uint8_t> view;
    std::vector<uint8_t> arena;
};

// Changes state of many kinds, saves, spoils the live copies and loads. What the save left out or
// the load did not restore would keep its spoiled value.
TEST_F(SaveGameTest, SavedGameLoadsBackAsTheSameGame) {
    StartNewGame(SaveDungeon());
    d.Time = 1234;
    d.RandomNumber = 0xCAFEBABE;
    d.PartyX = 2;
    d.PartyY = 1;
    d.PartyFacing = 3;
    d.LastPartyMoveTime = 1200;
    d.PartyMoveDelay = 4;
    d.ThrowDirection = 2;
    d.Party.Trailer.MagicLight = 7;
    d.Party.Trailer.Footprints[3] = 0x4321;
    uint8_t timer[kTimerEntryBytes] = {};
    SetTimerTimeAndLevel(timer, 2000, 0);
    timer[4] = 13;
    WriteLE16(timer + 8, 0xBEEF);
    AddTimer(timer);
    GetDoorRecordByIndex(0)[2] ^= 0x10;  // a database change made while playing
    *GetSquareAddress(0, 3, 2) = 0x21;   // and a map change
    // Script variables with their keyed record, and changed colour tables.
    const uint32_t zeros[16] = {};
    // The stored record holds zeros while the live array gets 3, 0x01010104 and so on. Finding the
    // live values after the load shows that the save took them from the array and not from the old
    // record.
    ASSERT_TRUE(PutKeyedRecord(kKeyDSAGlobals, zeros, 16));
    // Taken from the allocator because TearDown releases it with FreeAndClear.
    DSAGlobalVariables = static_cast<uint32_t*>(AllocOrDie(16 * 4, 0));
    DSAGlobalVariableCount = 16;
    for (int i = 0; i < 16; ++i) DSAGlobalVariables[i] = 0x01010101u * i + 3;
    ColourChannels.green[7] = 0x99;
    ColourChannels.blue[511] = 0x42;
    GlobalRecordLog.queued = 0;  // keep the record-log lines

    // Saving hides the pointer and borrows game memory; equal counts afterwards show that both
    // were given back.
    const int16_t hideCount = d.PointerHideCount;
    const int32_t freeMemory = gameMemory.free;
    PartyBlock party = d.Party;
    party.Champions[0].load = 97;  // the potion in hand is not counted in the saved load
    std::vector<uint8_t> entries(d.timerEntries,
                                 d.timerEntries + kTimerEntryBytes * d.timerCapacity);
    std::vector<int16_t> heap(d.timerHeap, d.timerHeap + d.timerCapacity);
    const int16_t timerCountBefore = d.timerCount;
    std::vector<uint8_t> doors(GetDoorRecordByIndex(0), GetDoorRecordByIndex(0) + 4);
    std::vector<uint8_t> map(d.MapBytes, d.MapBytes + MapBytesSize);
    const ColourChannelTables colours = ColourChannels;

    Save(1, 2);  // SAVE AND PLAY, QVFGAME2.DAT
    EXPECT_FALSE(ProgramStopping());
    ASSERT_TRUE(fs::exists(Folder() / "QVFGAME2.DAT"));
    EXPECT_FALSE(fs::exists(Folder() / "QVFGAME2.BAK"));  // nothing was there to keep
    EXPECT_EQ(d.GameSavedFlag, 1);
    EXPECT_EQ(ChampionAt(0)->load, 100);  // the load in memory is as before
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_EQ(gameMemory.free, freeMemory);
    EXPECT_EQ(PendingRequest.value, 0);
    EXPECT_EQ(d.GameFileSlot, -1);

    // The record log names the new file by its digest.
    int16_t slot = OpenGameFile("QVFGAME2.DAT", "rb");
    ASSERT_GT(slot, 0);
    uint32_t first = 0, second = 0;
    ComputeFileDigest(slot, &first, &second);
    CloseGameFile(slot);
    char expected[32];
    // The digest's first value appears as two groups of four hex digits, so 0x12345678 would be
    // looked for as "1234 5678".
    std::snprintf(expected, sizeof expected, " %04x %04x 6668 ", first >> 16, first & 0xFFFF);
    bool logged = false;
    for (int i = 0; i < GlobalRecordLog.queued; ++i)
        logged = logged || std::strstr(GlobalRecordLog.lines[i], expected) != nullptr;
    EXPECT_TRUE(logged) << expected;

    {
        SavedBlocks blocks;
        // ReadBack reads the saved dungeon over the live one. An unchanged map therefore means
        // that the file holds the map as played, with the changed square.
        const std::vector<uint8_t> mapBefore(d.MapBytes, d.MapBytes + MapBytesSize);
        ASSERT_EQ(ReadBack("QVFGAME2.DAT", &blocks), "");
        EXPECT_EQ(ReadLE16(blocks.header + kHeaderSaveAndPlay), 1);
        EXPECT_EQ(blocks.globals.time, 1234u);
        EXPECT_EQ(std::memcmp(blocks.party.data(), &party, sizeof party), 0);
        EXPECT_EQ(std::vector<uint8_t>(d.MapBytes, d.MapBytes + MapBytesSize), mapBefore);
    }

    // Play on and spoil everything, then load the save.
    d.Time = 5000;
    d.RandomNumber = 1;
    d.PartyX = 0;
    d.PartyFacing = 0;
    std::memset(&d.Party, 0, sizeof d.Party);
    GetDoorRecordByIndex(0)[2] = 0;
    ColourChannels = ColourChannelTables{};
    for (int i = 0; i < 16; ++i) DSAGlobalVariables[i] = 0;
    d.HandObject = kRNnul;
    Load(2);

    EXPECT_EQ(d.Time, 1234u);
    EXPECT_EQ(d.RandomNumber, 0xCAFEBABEu);
    EXPECT_EQ(d.PartyX, 2);
    EXPECT_EQ(d.PartyY, 1);
    EXPECT_EQ(d.PartyFacing, 3);
    EXPECT_EQ(d.LastPartyMoveTime, 1200);
    EXPECT_EQ(d.PartyMoveDelay, 4);
    EXPECT_EQ(d.ThrowDirection, 2);
    EXPECT_EQ(d.ChampionCount, 1);
    EXPECT_EQ(d.LeaderIndex, 0);
    EXPECT_EQ(d.HandObject, kPotion);
    // The load is still 97 although the potion is back in hand: loading restores the saved number
    // and does not add the weight.
    EXPECT_EQ(std::memcmp(&d.Party, &party, sizeof party), 0);
    EXPECT_EQ(d.timerCount, timerCountBefore);
    // The next comparisons read this many entries, so a different capacity must stop the test
    // first.
    ASSERT_EQ(static_cast<size_t>(d.timerCapacity), heap.size());
    EXPECT_EQ(std::vector<uint8_t>(d.timerEntries, d.timerEntries + entries.size()), entries);
    EXPECT_EQ(std::vector<int16_t>(d.timerHeap, d.timerHeap + heap.size()), heap);
    EXPECT_EQ(std::vector<uint8_t>(GetDoorRecordByIndex(0), GetDoorRecordByIndex(0) + 4), doors);
    EXPECT_EQ(std::vector<uint8_t>(d.MapBytes, d.MapBytes + MapBytesSize), map);
    EXPECT_EQ(std::memcmp(&ColourChannels, &colours, sizeof colours), 0);
    ASSERT_EQ(DSAGlobalVariableCount, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(DSAGlobalVariables[i], 0x01010101u * i + 3) << i;
    EXPECT_EQ(GetRecordType(kWeapon), 5);
    EXPECT_STREQ(d.Party.Champions[0].name, "ALDA");
}

TEST_F(SaveGameTest, CancelWritesNothing) {
    StartNewGame(SaveDungeon());
    // Plain text is enough, since a cancelled save must not touch the files whatever they contain.
    WriteFile("QVFGAME.DAT", "the save");
    WriteFile("QVFGAME.BAK", "its backup");
    const int16_t hideCount = d.PointerHideCount;
    const int32_t freeMemory = gameMemory.free;
    Save(3, 0);
    EXPECT_EQ(FileBytes(Folder() / "QVFGAME.DAT"),
              std::vector<uint8_t>({'t', 'h', 'e', ' ', 's', 'a', 'v', 'e'}));
    EXPECT_EQ(FileBytes(Folder() / "QVFGAME.BAK").size(), 10u);
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(ChampionAt(0)->load, 100);
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_EQ(gameMemory.free, freeMemory);
    // No dialog result was turned into a request, which sets a cancel apart from a save, where the
    // value is 0.
    EXPECT_EQ(PendingRequest.value, kSaveResultUnset);
    EXPECT_EQ(PendingRequest.flag, 0);
}

TEST_F(SaveGameTest, SecondSaveKeepsTheFirstAsBackup) {
    StartNewGame(SaveDungeon());
    d.Time = 100;
    Save(1, 1);
    const std::vector<uint8_t> firstSave = FileBytes(Folder() / "QVFGAME.DAT");
    ASSERT_FALSE(firstSave.empty());
    d.Time = 200;
    Save(1, 1);
    EXPECT_EQ(FileBytes(Folder() / "QVFGAME.BAK"), firstSave);
    // The two saves differ at least in the game time, 100 against 200, so the new file cannot be a
    // copy of the backup.
    EXPECT_NE(FileBytes(Folder() / "QVFGAME.DAT"), firstSave);
    EXPECT_EQ(SaveAndPlayWord("QVFGAME.DAT"), 1);
    Load(1);
    EXPECT_EQ(d.Time, 200u);
}

// Saves that fail part-way (the disk full at every 512th byte of the file) leave the last good
// save and its backup exactly as they were, however many fail in a row; a good save between
// them makes the previous one the backup. Each good file loads.
TEST_F(SaveGameTest, FailedSavesLeaveTheLastGoodSaveAndItsBackup) {
    StartNewGame(SaveDungeon());
    const fs::path save = Folder() / "QVFGAME.DAT";
    const fs::path backup = Folder() / "QVFGAME.BAK";
    d.Time = 100;
    Save(1, 1);
    std::vector<uint8_t> lastGood = FileBytes(save);
    std::vector<uint8_t> lastBackup;
    // Makes sure that the loop gets past 2048, with failures at 512, 1024 and 1536 followed by a
    // good save.
    ASSERT_GT(lastGood.size(), 2048u);
    uint32_t goodTime = 100;
    int failures = 0;
    for (size_t limit = 512; limit < lastGood.size(); limit += 512) {
        // Gives each attempt its own time, 1512 for the first, so the final load can tell which
        // save it got.
        d.Time = static_cast<uint32_t>(1000 + limit);
        if (limit % 2048 == 0) {  // a good save now and then
            Save(1, 1);
            lastBackup = lastGood;
            lastGood = FileBytes(save);
            goodTime = d.Time;
            EXPECT_EQ(FileBytes(backup), lastBackup) << limit;
            continue;
        }
        {
            // The steps of Save are repeated here because the routine now stops at the failure
            // dialog. The limit is lifted before that dialog is answered, so it covers the writing
            // alone.
            FileSizeLimit full(limit);
            saveCaller = {};
            StartRoutine(kSaveCallerCode);
            DrainWorkItems();
            Vbls(100);
            TapButton(1);
            Vbls(100);
            TapButton(1);
            Vbls(100);
        }
        ASSERT_FALSE(saveCaller.done) << "the save at " << limit << " bytes did not fail";
        ++failures;
        TapButton(1);  // UNABLE TO SAVE GAME!: OK
        RunUntil(saveCaller.done);
        ASSERT_TRUE(saveCaller.done);
        EXPECT_EQ(FileBytes(save), lastGood) << limit;
        // Until a second good save there has been nothing to back up, and a failed one must not
        // create a backup.
        if (lastBackup.empty())
            EXPECT_FALSE(fs::exists(backup)) << limit;
        else
            EXPECT_EQ(FileBytes(backup), lastBackup) << limit;
        EXPECT_EQ(ChampionAt(0)->load, 100);
        EXPECT_EQ(d.GameFileSlot, -1);
    }
    EXPECT_GE(failures, 3);
    // Nothing but the two files is left in the folder.
    for (const auto& entry : fs::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        // Of the names beginning with "QVFGAME." just these two may exist, so a leftover temporary
        // file fails here. Other names give false on both sides.
        EXPECT_EQ(name.rfind("QVFGAME.", 0) == 0, name == "QVFGAME.DAT" || name == "QVFGAME.BAK")
            << name;
    }
    SavedBlocks blocks;
    EXPECT_EQ(ReadBack("QVFGAME.BAK", &blocks), "");
    Load(1);
    EXPECT_EQ(d.Time, goodTime);
}

TEST_F(SaveGameTest, GameOfAScrambledDungeonIsSavedScrambledFromTheFirstByte) {
    DungeonPlan plan = SaveDungeon();
    plan.scrambled = true;
    StartNewGame(plan);
    ASSERT_TRUE(ScrambledGame);
    d.Time = 777;
    Save(1, 3);
    std::vector<uint8_t> bytes = FileBytes(Folder() / "QVFGAME3.DAT");
    ASSERT_GT(bytes.size(), 512u);
    EXPECT_NE(std::memcmp(bytes.data(), kExtendedFeaturesSignature, kExtendedFeaturesSignatureSize),
              0);
    // Scrambling from position 0 with the same table undoes the file's scrambling. The signature
    // appearing at offset 0 shows that it began with the first byte.
    BuildScrambleTable(kScrambledGameKey, kScrambledGameKeyLength);
    ScrambleBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    EXPECT_EQ(std::memcmp(bytes.data(), kExtendedFeaturesSignature, kExtendedFeaturesSignatureSize),
              0);
    EXPECT_TRUE(bytes[kEFFlags] & kEFFlagScrambled);
    // Cleared so that the load has to find out from the file that it is scrambled.
    ScrambledGame = false;
    d.Time = 9000;
    Load(3);
    EXPECT_EQ(d.Time, 777u);
    EXPECT_TRUE(ScrambledGame);
}

TEST_F(SaveGameTest, SaveAndQuitRunsTheEndOfTheGame) {
    StartNewGame(SaveDungeon());
    // Bound before the save, because save and quit calls this routine when the file is done.
    // Returning from it keeps the program alive for the load below.
    BindRoutine(kEndGameRoutine, RecordingEndGame);
    Save(2, 4);
    EXPECT_EQ(endGameRuns, 1);
    EXPECT_EQ(endGameArgument, 0);
    EXPECT_EQ(d.GameSavedFlag, 1);
    EXPECT_EQ(ChampionAt(0)->load, 100);
    EXPECT_EQ(SaveAndPlayWord("QVFGAME4.DAT"), 0);
    Load(4);
    EXPECT_EQ(d.ChampionCount, 1);
}

TEST_F(SaveGameTest, DisabledSavesShowTheBoxAndWriteNothing) {
    StartNewGame(SaveDungeon());
    SavesDisabled = 1;
    PendingRequest = {};
    // In play the pointer is shown: the box waits with it shown, not hidden below zero.
    while (d.PointerHideCount > 0) ShowMouseCursor();
    const int16_t hideCount = d.PointerHideCount;
    saveCaller = {};
    StartRoutine(kSaveCallerCode);
    DrainWorkItems();
    Vbls(100);
    EXPECT_FALSE(saveCaller.done);
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_NE(d.PointerShown, 0);
    TapButton(1);  // OK
    RunUntil(saveCaller.done);
    ASSERT_TRUE(saveCaller.done);
    for (const char* name : {"QVFGAME.DAT", "QVFGAME2.DAT", "QVFGAME3.DAT", "QVFGAME4.DAT"})
        EXPECT_FALSE(fs::exists(Folder() / name)) << name;
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_EQ(PendingRequest.requested[0], 0);
}

TEST_F(SaveGameTest, FileThatCannotBeCreatedShowsUnableToSaveAndPlayGoesOn) {
    StartNewGame(SaveDungeon());
    // The save name is a folder and the backup name a folder with a file in it: nothing can be
    // deleted, renamed or created.
    fs::create_directories(Folder() / "QVFGAME.DAT");
    fs::create_directories(Folder() / "QVFGAME.BAK");
    // A folder with something in it can be neither removed nor replaced by a rename, so the backup
    // step is blocked as well.
    WriteFile("QVFGAME.BAK/keep", "x");
    const int16_t hideCount = d.PointerHideCount;
    saveCaller = {};
    StartRoutine(kSaveCallerCode);
    DrainWorkItems();
    Vbls(100);
    TapButton(1);
    Vbls(100);
    TapButton(1);
    Vbls(100);
    EXPECT_FALSE(ProgramStopping());
    EXPECT_FALSE(saveCaller.done);  // the failure dialog waits
    EXPECT_EQ(ChampionAt(0)->load, 100);
    TapButton(1);  // OK
    RunUntil(saveCaller.done);
    ASSERT_TRUE(saveCaller.done);
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(PendingRequest.value, 1);  // the failure dialog's choice
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_EQ(d.GameFileSlot, -1);
    EXPECT_TRUE(fs::exists(Folder() / "QVFGAME.BAK/keep"));
}

// The potion's weight is taken off the leader before writing. A failure half way must put it back,
// already while the dialog is waiting, or each failed save would make the champion 3 lighter.
TEST_F(SaveGameTest, ShortWriteShowsUnableToSaveAndGivesTheWeightBack) {
    StartNewGame(SaveDungeon());
    const int16_t hideCount = d.PointerHideCount;
    saveCaller = {};
    {
        FileSizeLimit full(1024);  // the disk takes no more than 1024 bytes of the file
        StartRoutine(kSaveCallerCode);
        DrainWorkItems();
        Vbls(100);
        TapButton(1);
        Vbls(100);
        TapButton(1);
        Vbls(100);
    }
    EXPECT_FALSE(saveCaller.done);  // the failure dialog waits
    EXPECT_EQ(ChampionAt(0)->load, 100);
    EXPECT_EQ(d.GameFileSlot, -1);
    TapButton(1);
    RunUntil(saveCaller.done);
    ASSERT_TRUE(saveCaller.done);
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(PendingRequest.value, 1);
    EXPECT_EQ(d.PointerHideCount, hideCount);
    EXPECT_FALSE(fs::exists(Folder() / "QVFGAME.DAT"));
    // The name under which the new save is written first; after a failure it must not stay behind.
    EXPECT_FALSE(fs::exists(Folder() / "QVFGAME.DAT.NEW"));
}

TEST_F(SaveGameTest, SaveCommandQueuedDuringTheQuestionDoesNotStartASecondSave) {
    StartNewGame(SaveDungeon());
    const int16_t hideCount = d.PointerHideCount;
    saveCaller = {};
    StartRoutine(kSaveCallerCode);
    DrainWorkItems();
    Vbls(50);
    // A second save command, as if tapped twice before the question appeared.
    d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
    // The write index names the slot last filled, so it is advanced, with wrap-around, before the
    // command is stored.
    CommandQueue[d.CommandWriteIndex] = {0, 0, 140};
    Vbls(50);
    EXPECT_FALSE(saveCaller.done);
    TapButton(1);
    Vbls(100);
    TapButton(2);
    RunUntil(saveCaller.done);
    ASSERT_TRUE(saveCaller.done);
    EXPECT_TRUE(fs::exists(Folder() / "QVFGAME2.DAT"));
    EXPECT_EQ(d.PointerHideCount, hideCount);
    // The extra command must be gone by now; a request left standing would open a new save dialog
    // after this one.
    EXPECT_EQ(SaveRequest, 0);
    d.Time = 9000;
    Load(2);
    EXPECT_EQ(d.ChampionCount, 1);
}

TEST(DriveNames, SubstituteTheFirstTilde) {
    ClearGameState();
    // The kind has to be set before InitSaveDriveNames, which derives the flags from it.
    GameKind = 1;
    InitSaveDriveNames();
    EXPECT_EQ(d.GameKindFlags, 1);
    char out[64];
    SubstituteDriveName(out, "PUT THE GAME SAVE DISK IN ~", 0);
    EXPECT_STREQ(out, "PUT THE GAME SAVE DISK IN DRIVE.");
    SubstituteDriveName(out, "THERE IS NO DISK IN ~!", 1);
    // Only the tilde is replaced. The name brings its own full stop and the "!" of the text stays,
    // which gives "DRIVE.!".
    EXPECT_STREQ(out, "THERE IS NO DISK IN DRIVE.!");
    SubstituteDriveName(out, "~ and ~", 0);
    EXPECT_STREQ(out, "DRIVE. and ~");
    // Without a tilde the output is an empty string and not a copy of the text.
    SubstituteDriveName(out, "NO TILDE", 0);
    EXPECT_STREQ(out, "");

    // Which of the two texts: the second with the flag of the non-2 kind or mode 1.
    struct Case {
        int16_t flags;
        int mode;
        const char* expected;
    };
    // Flag 1 or mode 1 is enough for the second text; flag 2 with mode 0 gives the first, as no
    // flag does.
    const Case cases[] = {{0, 0, "IN A"}, {0, 1, "IN B"}, {1, 0, "IN B"}, {2, 0, "IN A"}};
    d.DriveNameText[0] = "A";
    d.DriveNameText[1] = "B";
    for (const Case& c : cases) {
        d.GameKindFlags = c.flags;
        SubstituteDriveName(out, "IN ~", c.mode);
        EXPECT_STREQ(out, c.expected) << c.flags << " " << c.mode;
    }
    ClearGameState();
    GameKind = 2;
    InitSaveDriveNames();
    EXPECT_EQ(d.GameKindFlags, 2);
    // GameKind is global, so it is put back for the tests that run later.
    GameKind = 1;
    ClearGameState();
}

TEST(PendingRequests, StoreBothValuesAndRaiseBothFlags) {
    PendingRequest = {};
    // The second value is 0, yet both flags are raised: they tell a stored 0 from no request at
    // all.
    EXPECT_EQ(SetPendingRequest(0x0FF0, 0), 1);
    EXPECT_EQ(PendingRequest.value, 0x0FF0);
    EXPECT_EQ(PendingRequest.flag, 0);
    EXPECT_EQ(PendingRequest.requested[0], 1);
    EXPECT_EQ(PendingRequest.requested[1], 1);
    PendingRequest = {};
}

}  // namespace
