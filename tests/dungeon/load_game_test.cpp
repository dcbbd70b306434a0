// The load routine: a new game from the dungeon file, a resumed game from a save or its
// backup, the fall-back dungeon, damaged saves, and the repairs made after every read.
#include "dungeon/load_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/save_format.h"
#include "dungeon/save_game.h"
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
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/dungeon/dungeon_files_fixture.h"
#include "tests/support/runtime_fixture.h"

using namespace dungeon_writer;
namespace fs = std::filesystem;

namespace {

// The test caller borrows a code that nothing in these tests binds.
constexpr RoutineCode kCallerCode = kPerformActionRoutine;
int callerState = 0;
bool callerDone = false;
int16_t callerResult = 0;

void LoadCaller(const FrameWord*) {
    if (callerState == 0) {
        callerState = 1;
        CallRoutine(kLoadGameRoutine);
        return;
    }
    callerResult = ResultShort();
    callerDone = true;
    callerState = 0;
    ReturnFromRoutine();
}

std::vector<uint8_t> Record(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    int i = 0;
    for (uint16_t w : words) WriteLE16(&r[2 * i++], w);
    return r;
}

// One level of 4 x 3 floor squares with an unknown square type, a portrait actuator and two
// groups of a creature that fills its square (type 1), three members each.
DungeonPlan RepairDungeon() {
    DungeonPlan plan = SmallDungeon('B');
    plan.levels[0].squares[5] = 0xE5;
    plan.partyStart = 1 | (0 << 5);
    plan.block.entryTypes = {0, 4, 4, 3};
    plan.block.entryRecords = {0, 0, 1, 0};
    // byte 4 type 1, byte 5 positions 0x1B, byte 14 count bits 2 (three members), byte 15 facings.
    plan.records[4] = {Record(16, {0xFFFE, 0xFFFE, 0x1B01, 0, 0, 0, 0, 0x0340}),
                       Record(16, {0xFFFE, 0xFFFE, 0x1B01, 0, 0, 0, 0, 0x0340})};
    plan.records[3] = {Record(10, {0xFFFE, 127, 0xFFFF, 0x1234, 0})};
    plan.objects = {{0, 1, 1, 1}, {0, 2, 1, 2}, {0, 3, 2, 3}};
    return plan;
}

class LoadGameTest : public DungeonFileTest {
  protected:
    void SetUp() override {
        DungeonFileTest::SetUp();
        InitializeGameGlobals();
        BindGameRoutines();
        BindRenderRoutines();
        BindHostFrontEndRoutines();
        BindRoutine(kCallerCode, LoadCaller);
        callerState = 0;
        callerDone = false;
        callerResult = 0;
        view.assign(15232, 0);
        d.ViewportBuffer = view.data();
        arena.assign(300000, 0);
        InitGameMemory(arena.data(), static_cast<int32_t>(arena.size()));
        fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / "graphics.dat", Folder() / "graphics.dat");
        // Creature type 1 fills its square (size bits 2).
        WriteLE16(DatabaseGameTables.monsterDescriptors + 26 * 1 + 2, 2);
        // Dialog buttons of style 1 with two and four buttons.
        for (int entry : {5, 7}) WriteTestDialogZones(entry);
    }
    void TearDown() override {
        CloseGraphicsFile();
        FreeAndClear(d.ActiveGroups);
        d.ViewportBuffer = nullptr;
        gameMemory = GameMemory{};
        WriteLE16(DatabaseGameTables.monsterDescriptors + 26 * 1 + 2, 0);
        DungeonFileTest::TearDown();
    }

    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    void Run(int limit = 400) {
        for (int i = 0; i < limit && !callerDone && !ProgramStopping(); ++i) Vbl();
    }
    void StartLoad(int startMode) {
        d.StartMode = static_cast<int16_t>(startMode);
        StartRoutine(kCallerCode);
        DrainWorkItems();
    }
    void TapButton(int k) {
        QueueClick(30 + 70 * (k - 1), 105, 2);
        QueueButtonRelease();
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(Folder() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // A saved game of `plan`: the dungeon's Extended Features block, the header and the five
    // blocks, then the dungeon body.
    std::vector<uint8_t> SavedGame(const DungeonPlan& plan, uint8_t headerFormat, uint32_t time,
                                   const std::function<void(SaveGlobals&)>& tweak = {}) {
        std::vector<uint8_t> file = BuildDungeonFile(plan);
        std::vector<uint8_t> body = BuildDungeonBody(plan);
        std::vector<uint8_t> out(file.begin(), file.end() - static_cast<long>(body.size()));
        SavedBlocks blocks;
        BuildSaveHeader(blocks.header, false, 0);
        blocks.header[kHeaderFormat] = headerFormat;
        blocks.header[kHeaderByte300] = 7;
        SaveGlobals& g = blocks.globals;
        g = SaveGlobals{};
        g.time = time;
        g.randomNumber = 0x12345678;
        g.handObject = 0xFFFF;
        g.partyX = 1;
        g.partyY = 0;
        g.partyLevel = 0;
        g.leaderIndex = -1;
        g.spellCasterIndex = -1;
        g.timerCapacity = 10;
        g.activeGroupCapacity = 60;
        g.lastMonsterAttackTime = -200;
        if (tweak) tweak(g);
        blocks.activeGroups.assign(60 * kActiveGroupBytes, 0xFF);
        blocks.party.assign(kPartyBlockBytes, 0);
        blocks.timerEntries.assign(10 * kTimerEntryBytes, 0);
        blocks.timerHeap.assign(20, 0);
        MemorySaveBuffer memory;
        WriteSavedBlocks(MemorySaveStream(&memory), &blocks);
        out.insert(out.end(), memory.bytes.begin(), memory.bytes.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    std::vector<uint8_t> view;
    std::vector<uint8_t> arena;
};

TEST(DungeonIdentity, FollowsLevelsAndOrnamentSeed) {
    EXPECT_EQ(DungeonIdentityOf(14, 99), 10);
    EXPECT_EQ(DungeonIdentityOf(10, 76), 13);
    EXPECT_EQ(DungeonIdentityOf(14, 76), 0);
    EXPECT_EQ(DungeonIdentityOf(10, 99), 0);
}

TEST_F(LoadGameTest, NewGameReadsTheDungeonAndRepairsIt) {
    WriteBytes("dungeon.dat", BuildDungeonFile(RepairDungeon()));
    StartLoad(1);
    Run();
    ASSERT_TRUE(callerDone) << (BoxTexts().empty() ? "" : BoxTexts().back());
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(d.GameSavedFlag, 0);
    EXPECT_EQ(d.HandObject, 0xFFFF);
    EXPECT_EQ(d.ActiveGroupCapacity, 60);
    EXPECT_EQ(d.GameFileSlot, -1);  // closed
    // Square (1, 2) of the 4 x 3 level was 0xE5.
    EXPECT_EQ(*GetSquareAddress(0, 1, 2), 0x25);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* group = GetGroupRecordByIndex(i);
        EXPECT_EQ((group[14] >> 5) & 3, 0) << i;  // one member
        EXPECT_EQ(group[5], 255) << i;
        EXPECT_EQ(group[15] & 3, 0) << i;
    }
    int boxes = 0;
    for (const std::string& text : BoxTexts()) boxes += text == "Too many monsters of size 4";
    EXPECT_EQ(boxes, 1);
    const uint8_t* actuator = GetActuatorRecordByIndex(0);
    EXPECT_EQ(ReadLE16(actuator + 4), 0xF000);
    EXPECT_EQ(ReadLE16(actuator + 6), 0);
    EXPECT_TRUE(PortraitActuatorsConverted);
}

// The state the keyed store carries through a save: the DSA variables, the square-message
// merge flag, the colour tables (in record order) and the records that disable saving, which
// are all taken out of the store.
// Two new games in one run, recorded and played back: each game's generator line carries the
// state that game goes on from, so the playback draws the same game identifiers, though the
// first game left `GameRunning` set (as the play menu does) and lines were due before the
// second game's start.
TEST_F(LoadGameTest, TwoGamesOfOneRunReplayFromTheirGeneratorLines) {
    WriteBytes("dungeon.dat", BuildDungeonFile(RepairDungeon()));
    auto newGame = [&](uint32_t random, int16_t running) {
        ResetFrontEnd();
        callerState = 0;
        callerDone = false;
        d.GameRunning = running;
        d.RandomNumber = random;
        StartLoad(1);
        Run();
        EXPECT_TRUE(callerDone);
        return std::pair<uint32_t, uint32_t>(d.GameIdentifier, d.RandomNumber);
    };
    RecordRequested = 1;  // the "&Record" menu item: the dungeon read keeps the log open
    OpenRecordLog(&GlobalRecordLog);
    ASSERT_GE(GlobalRecordLog.slot, 0);
    const auto first = newGame(0x13572468, 0);
    const auto second = newGame(0, 1);  // every line's mask matches this state
    CloseRecordLog(&GlobalRecordLog);
    RecordRequested = 0;
    fs::copy_file(Folder() / "Record000.log", Folder() / "Playfile.log");

    SetPlayback(true);
    ASSERT_TRUE(PlaybackFileIsOpen());
    EXPECT_EQ(newGame(0xDEAD, 0), first);
    EXPECT_EQ(newGame(0xBEEF, 1), second);
    EXPECT_FALSE(BoxContains("Replay Starting Random Error"));
    EXPECT_FALSE(BoxContains("Sequence/timing error"));
    SetPlayback(false);
}

TEST_F(LoadGameTest, KeyedRecordsOfASavedGameCarryTheirState) {
    WriteBytes("dungeon.dat", BuildDungeonFile(RepairDungeon()));
    StartLoad(1);
    Run();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(DSAGlobalVariableCount, 0);
    EXPECT_EQ(squareMessageMerge, 1u);
    uint32_t words[16];
    for (uint32_t n = 0; n < 2; ++n) {
        for (uint32_t i = 0; i < 16; ++i) words[i] = 100 * n + i;
        ASSERT_TRUE(PutKeyedRecord(kKeyDSAGlobals + n, words, 16));
    }
    words[0] = 0;
    ASSERT_TRUE(PutKeyedRecord(kKeySquareMessageMerge, words, 1));
    ASSERT_TRUE(PutKeyedRecord(kKeySavesDisabled, words, 1));
    const ColourChannelTables original = ColourChannels;
    uint8_t* tables = reinterpret_cast<uint8_t*>(&ColourChannels);
    for (size_t i = 0; i < sizeof ColourChannels; ++i) tables[i] = static_cast<uint8_t>(i * 7);
    int16_t slot = OpenGameFile("QVFGAME.DAT", "wb");
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(WriteSavedGame(slot, false));
    CloseGameFile(slot);

    std::memset(&ColourChannels, 0, sizeof ColourChannels);
    squareMessageMerge = 1;
    ResetFrontEnd();
    callerState = 0;
    callerDone = false;
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    Run();
    ASSERT_TRUE(callerDone) << (BoxTexts().empty() ? "" : BoxTexts().back());
    EXPECT_EQ(callerResult, 1);
    ASSERT_EQ(DSAGlobalVariableCount, 32);
    EXPECT_EQ(DSAGlobalVariables[0], 0u);
    EXPECT_EQ(DSAGlobalVariables[17], 101u);
    EXPECT_EQ(squareMessageMerge, 0u);
    EXPECT_EQ(SavesDisabled, 1);
    uint8_t* data = nullptr;
    EXPECT_LT(FindKeyedRecord(kKeySavesDisabled, &data), 0);
    std::vector<uint8_t> expected(sizeof ColourChannels);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(std::vector<uint8_t>(tables, tables + sizeof ColourChannels), expected);
    ColourChannels = original;
    FreeAndClear(DSAGlobalVariables);
    DSAGlobalVariableCount = 0;
}

TEST_F(LoadGameTest, PortraitActuatorsOfAConvertedGameAreKept) {
    DungeonPlan plan = RepairDungeon();
    plan.block.flags = 0x20;
    WriteBytes("dungeon.dat", BuildDungeonFile(plan));
    StartLoad(1);
    Run();
    ASSERT_TRUE(callerDone);
    const uint8_t* actuator = GetActuatorRecordByIndex(0);
    EXPECT_EQ(ReadLE16(actuator + 4), 0xFFFF);
    EXPECT_EQ(ReadLE16(actuator + 6), 0x1234);
}

TEST_F(LoadGameTest, MissingDungeonStopsTheProgram) {
    StartLoad(1);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(BoxContains("Cannot find DUNGEON.DAT"));
}

TEST_F(LoadGameTest, ResumedOldSaveOf14LevelsWithSeed99GetsIdentity10) {
    DungeonPlan plan = SmallDungeon('B');
    plan.seed = 99;
    LevelPlan small;
    small.squares = {0x20};
    for (int i = 0; i < 13; ++i) plan.levels.push_back(small);
    WriteBytes("QVFGAME.DAT", SavedGame(plan, 1, 1000));
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    Run();
    ASSERT_TRUE(callerDone) << (BoxTexts().empty() ? "" : BoxTexts().back());
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(d.DungeonIdentity, 10);
    EXPECT_EQ(d.HeaderByte300, 7);
    EXPECT_EQ(d.Time, 1000u);
    EXPECT_EQ(d.LoadTime, 1000u);
    EXPECT_EQ(d.RandomNumber, 0x12345678u);
    EXPECT_EQ(d.GameSavedFlag, 1);
    EXPECT_EQ(d.timerCapacity, 10);
    EXPECT_EQ(d.LastMonsterAttackTime, -200);
}

TEST_F(LoadGameTest, OnlyTheBackupExistsThenItLoadsAndTakesTheSaveName) {
    WriteBytes("QVFGAME.BAK", SavedGame(SmallDungeon('B'), 2, 500));
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    Run();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(d.Time, 500u);
    EXPECT_TRUE(fs::exists(Folder() / "QVFGAME.DAT"));
    EXPECT_FALSE(fs::exists(Folder() / "QVFGAME.BAK"));
}

// The backup rescue: a damaged save offers its backup, which loads, takes the save's name in
// place of the damaged file, and leaves the pointer as a plain load of a good save does.
TEST_F(LoadGameTest, DamagedSaveWithAGoodBackupOffersTheBackup) {
    const std::vector<uint8_t> good = SavedGame(SmallDungeon('B'), 2, 600);
    WriteBytes("QVFGAME.DAT", good);
    const int16_t hideBefore = d.PointerHideCount;
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    Run();
    ASSERT_TRUE(callerDone);
    const int plainLoadHides = d.PointerHideCount - hideBefore;

    std::vector<uint8_t> damaged = SavedGame(SmallDungeon('B'), 2, 700);
    damaged[damaged.size() / 2] ^= 0x5A;  // inside the party block
    WriteBytes("QVFGAME.DAT", damaged);
    WriteBytes("QVFGAME.BAK", good);
    ResetFrontEnd();
    callerState = 0;
    callerDone = false;
    const int16_t hideBeforeRescue = d.PointerHideCount;
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    const int16_t fileBoxHides = d.PointerHideCount;
    TapButton(1);
    for (int i = 0; i < 100; ++i) Vbl();
    EXPECT_FALSE(ProgramStopping());
    EXPECT_FALSE(callerDone);
    EXPECT_EQ(d.PointerHideCount, fileBoxHides);  // the offer waits with the pointer shown
    TapButton(1);                                 // load the backup
    Run();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(d.Time, 600u);
    EXPECT_EQ(d.PointerHideCount - hideBeforeRescue, plainLoadHides);
    std::ifstream in(Folder() / "QVFGAME.DAT", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), good);
    EXPECT_FALSE(fs::exists(Folder() / "QVFGAME.BAK"));
}

// A new game whose dungeon is damaged has no backup to offer, whatever saved game was chosen
// earlier in the run: it stops with "SAVED GAME DAMAGED!".
TEST_F(LoadGameTest, DamagedDungeonOfANewGameOffersNoBackup) {
    WriteBytes("QVFGAME.BAK", SavedGame(SmallDungeon('B'), 2, 600));
    static char backupName[] = "QVFGAME.BAK";
    static char saveName[] = "QVFGAME.DAT";
    d.BackupFileName = backupName;  // left from a saved game chosen before
    d.SaveFileName = saveName;
    std::vector<uint8_t> dungeon = BuildDungeonFile(RepairDungeon());
    dungeon.resize(dungeon.size() - 40);  // cut short
    WriteBytes("dungeon.dat", dungeon);
    StartLoad(1);
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(callerDone);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(BoxContains("SAVED GAME DAMAGED!"));
    EXPECT_TRUE(BoxContains("System Error  2989"));
    // The stop names the dungeon file and what its read found wrong.
    EXPECT_NE(said.find("System Error  2989 SystemError: "), std::string::npos) << said;
    EXPECT_NE(said.find("dungeon.dat: "), std::string::npos) << said;
    EXPECT_EQ(said.find("dungeon.dat: the file is damaged"), std::string::npos) << said;
}

TEST_F(LoadGameTest, DamagedSaveWithoutBackupStopsWithSavedGameDamaged) {
    std::vector<uint8_t> damaged = SavedGame(SmallDungeon('B'), 2, 700);
    damaged[damaged.size() / 2] ^= 0x5A;
    WriteBytes("QVFGAME.DAT", damaged);
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(callerDone);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(BoxContains("SAVED GAME DAMAGED!"));
    // The stop names the damaged file beside the system's text.
    EXPECT_NE(said.find("System Error  2989 SystemError: "), std::string::npos) << said;
    EXPECT_NE(said.find("QVFGAME.DAT: "), std::string::npos) << said;
}

TEST_F(LoadGameTest, HostileSaveValuesAreRefused) {
    const std::vector<std::function<void(SaveGlobals&)>> tweaks = {
        [](SaveGlobals& g) { g.partyX = 9; },  // off the 4 x 3 level
        [](SaveGlobals& g) { g.partyLevel = 3; },
        [](SaveGlobals& g) { g.championCount = 5; },
        [](SaveGlobals& g) { g.timerCount = 11; },
        [](SaveGlobals& g) { g.leaderIndex = 2; },
        [](SaveGlobals& g) { g.firstFreeTimer = 11; },
        [](SaveGlobals& g) { g.activeGroupCount = 61; },
        [](SaveGlobals& g) { g.timerCount = 1; },  // the heap names a free timer slot
        [](SaveGlobals& g) { g.handObject = 0x1C05; },  // an object the dungeon lacks
        [](SaveGlobals& g) { g.partyFacing = 4; },
    };
    for (size_t i = 0; i < tweaks.size(); ++i) {
        ResetRoutineEngine();
        ResetFrontEnd();
        BindGameRoutines();
        BindRenderRoutines();
        BindHostFrontEndRoutines();
        BindRoutine(kCallerCode, LoadCaller);
        callerState = 0;
        callerDone = false;
        HeadlessReset();
        WriteBytes("QVFGAME.DAT", SavedGame(SmallDungeon('B'), 2, 100, tweaks[i]));
        StartLoad(0);
        for (int v = 0; v < 100; ++v) Vbl();
        TapButton(1);
        Run();
        EXPECT_FALSE(callerDone) << i;
        EXPECT_TRUE(ProgramStopping()) << i;
        EXPECT_TRUE(BoxContains("SAVED GAME DAMAGED!")) << i;
    }
}

TEST_F(LoadGameTest, NoSaveNoBackupButTheFallbackDungeonStartsANewGame) {
    WriteBytes("DUNGEON.NXB", BuildDungeonFile(SmallDungeon('B')));
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    TapButton(1);
    Run();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(d.StartMode, 1);
    EXPECT_EQ(d.GameSavedFlag, 0);
}

// The retry box waits with the pointer shown, as the choice of the file does.
TEST_F(LoadGameTest, NothingToLoadOffersTheRetryDialogAndCancelAnswersMinusOne) {
    const int16_t hideBefore = d.PointerHideCount;
    StartLoad(0);
    for (int i = 0; i < 100; ++i) Vbl();
    const int16_t fileBoxHides = d.PointerHideCount;
    EXPECT_LT(fileBoxHides, hideBefore);
    TapButton(1);
    for (int i = 0; i < 100; ++i) Vbl();
    EXPECT_FALSE(callerDone);
    EXPECT_EQ(d.PointerHideCount, fileBoxHides);
    TapButton(2);  // CANCEL
    Run();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, -1);
    EXPECT_EQ(d.PointerHideCount, hideBefore);
}

}  // namespace
