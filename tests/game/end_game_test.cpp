#include "game/end_game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/game/game_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

int loadCalls = 0;
int16_t loadAnswer = 0;
int playMenuCalls = 0;
void TestLoadGame(const FrameWord*) {
    ++loadCalls;
    ReturnShort(loadAnswer);
}
void TestPlayMenu(const FrameWord*) {
    ++playMenuCalls;
    ReturnFromRoutine();
}

class EndGameTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BindRenderRoutines();
        BindRoutine(kLoadGameRoutine, TestLoadGame);
        BindRoutine(kRunPlayOrDumpMenuRoutine, TestPlayMenu);
        loadCalls = playMenuCalls = 0;
        loadAnswer = 0;
        ResetEndGame();
        ResetPaletteFade();
        char pattern[] = "/tmp/qvf-endgame-XXXXXX";
        folder = mkdtemp(pattern);
        items = MakeSampleGraphicsItems();
        ASSERT_TRUE(WriteBytesToFile(folder + "/graphics.dat", BuildGraphicsFile(items, false)));
        std::string dataFolder = folder + "/";
        for (char& c : dataFolder)
            if (c == '/') c = '\\';
        SetDataFolder(dataFolder.c_str());
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        InitializeMessageArea();  // the interface font
        ASSERT_FALSE(ProgramStopping());
        d.ScreenBuffer = GetScreenBitmap();
        std::memset(d.ScreenBuffer, 0xFF, kScreenBytes);
        d.CurrentPalette = 0;
        d.GameWon = 0;
        d.RestartAllowed = 0;
        d.RestartChosen = 0;
        d.MouseSwitches = 0;
        RepeatOption = 0;
    }
    void TearDown() override {
        RepeatOption = 0;
        if (GlobalRecordLog.slot >= 0) CloseRecordLog(&GlobalRecordLog);
        ResetEndGame();
        ResetPaletteFade();
        ResetMessageArea();
        d.MessageFont = nullptr;
        d.MessageScrollBuffer = nullptr;
        CloseGraphicsFile();
        CloseAllFileSlots();
        FreeGameMemory();
        SetDataFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        GameCoreTest::TearDown();
    }
    void Start(int32_t final) {
        CallRoutine1(kEndGameRoutine, final);
        DrainWorkItems();
    }
    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
        ++vbls;
    }
    // VBLs until the routine's next step is `step` (at most `limit`): the wait or the call
    // that leads to it has begun. Answers the VBLs it took.
    int RunUntil(int32_t step, int limit = 20000) {
        int start = vbls;
        while (EndGameStep != step && vbls - start < limit && !ProgramStopping()) Vbl();
        return vbls - start;
    }
    // Whether the screen shows the end picture in the rows it covers (the rest of the screen is
    // left as it was).
    bool ScreenShowsEndPicture() {
        std::vector<uint8_t> raw(kEndPictureBufferBytes);
        EXPECT_TRUE(ReadGraphic(kEndGamePicture | 0x8000, raw.data(), 0, 0,
                                static_cast<int32_t>(raw.size())));
        std::vector<uint8_t> screen(kScreenBytes);
        ExpandAtariGraphic(raw.data(), screen.data(), 0, 0, kScreenBytes,
                           static_cast<int32_t>(raw.size()));
        // The picture is drawn in its own width from the screen's first byte.
        int bytes = (ReadBE16(raw.data()) + 15) / 16 * 8 * ReadBE16(raw.data() + 2);
        EXPECT_GT(bytes, 4000);
        return std::memcmp(screen.data(), d.ScreenBuffer, std::min(bytes, kScreenBytes)) == 0;
    }
    std::string folder;
    std::vector<GraphicsItemPlan> items;
    int vbls = 0;
};

// A dead party without a restart: the death wait, the fade to black, the dead screen for 300
// VBLs, the fade to the dark colour, then the end picture, which a tap leaves on screen.
TEST_F(EndGameTest, DeadPartyWithoutRestartEndsOnTheEndPicture) {
    Start(1);
    EXPECT_EQ(EndGameStep, kEndGamePictures);
    EXPECT_EQ(TopRoutineCode(), kWaitOneVBLRoutine);  // routine 82's wait
    int deathWait = RunUntil(kEndGameScreen);
    EXPECT_GE(deathWait, 240);
    EXPECT_LE(deathWait, 240 + 10);
    int beforeDead = vbls;
    RunUntil(kEndGameDeadScreenShown);
    EXPECT_EQ(DisplayMode, kDisplayModeDeadScreen);
    EXPECT_LE(RunUntil(kEndGameRestartBox), 10);   // the fade
    EXPECT_GE(RunUntil(kEndGameEndPicture), 300);  // the dead picture's wait
    RunUntil(kEndGamePictureWait);
    EXPECT_TRUE(ScreenShowsEndPicture());
    EXPECT_GT(vbls - beforeDead, 300 + 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(CurrentAtariPalette[i], ReadLE16(d.Item562 + kEndPicturePalette + 2 * i)) << i;
    EXPECT_EQ(d.PrimaryZoneList, nullptr);
    // Waits for a key or a tap; a tap leads to the final wait, which never returns.
    for (int i = 0; i < 50; ++i) Vbl();
    EXPECT_EQ(EndGameStep, kEndGamePictureWait);
    d.MouseSwitches = 1;
    Vbl();
    d.MouseSwitches = 0;
    EXPECT_EQ(EndGameStep, kEndGameFinalWait);
    for (int i = 0; i < 3000; ++i) Vbl();
    EXPECT_EQ(TopRoutineCode(), kWaitOneVBLRoutine);
    EXPECT_EQ(RestartRequest, 0);
    EXPECT_TRUE(ScreenShowsEndPicture());
}

// After save and quit the end picture follows the darkening at once; no sound wait, no offer.
TEST_F(EndGameTest, SaveAndQuitShowsTheEndPictureAtOnce) {
    d.RestartAllowed = 1;
    d.CurrentPalette = 1;
    for (uint16_t& c : d.MainPalette) c = 0x777;
    Start(0);
    EXPECT_EQ(EndGameStep, kEndGameDarkening);
    int took = RunUntil(kEndGamePictureWait);
    EXPECT_LE(took, 8 + 2 + 10);
    EXPECT_TRUE(ScreenShowsEndPicture());
    for (uint16_t c : d.MainPalette) EXPECT_EQ(c, 0x777);  // put back after the darkening
    for (uint16_t c : d.ViewPalette) EXPECT_EQ(c, 0);      // eight darkening steps
    d.MouseSwitches = 1;
    Vbl();
    EXPECT_EQ(EndGameStep, kEndGameFinalWait);
}

// The restart offer: the text at (110,154), zone 215 in force; a restart while recording
// closes the log, starts the time at 0, opens a new log whose first event is 201 at (256,84),
// loads the game and returns after the play menu.
TEST_F(EndGameTest, ChosenRestartWhileRecordingReopensTheLogAndReturns) {
    d.RestartAllowed = 1;
    OpenRecordLog(&GlobalRecordLog);
    ASSERT_GE(GlobalRecordLog.slot, 0);
    d.Time = 5000;
    Start(1);
    RunUntil(kEndGameOfferStart);
    const uint8_t* zone = d.Item561 + kRestartZoneList;
    EXPECT_EQ(d.PrimaryZoneList, zone);
    EXPECT_EQ(ReadLE16(zone + kMouseZoneCommand), 215);
    EXPECT_EQ(ReadLE16(zone + kMouseZoneXMin), 103);
    EXPECT_EQ(ReadLE16(zone + kMouseZoneXEnd), 217);
    EXPECT_EQ(ReadLE16(zone + kMouseZoneYMin), 145);
    EXPECT_EQ(ReadLE16(zone + kMouseZoneYEnd), 159);
    int ink = 0;
    for (int y = 145; y < 159; ++y)
        for (int x = 110; x < 217; ++x)
            ink += GetPlanarPixel(d.ScreenBuffer, kScreenRowBytes, x, y) == 4;
    EXPECT_GT(ink, 20);  // the text in colour 4
    for (int i = 0; i < 30; ++i) Vbl();
    EXPECT_EQ(EndGameStep, kEndGameOfferPass);
    Enqueue(215, 150, 150);
    int took = RunUntil(kEndGameStart, 200);
    EXPECT_LT(took, 200);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(loadCalls, 1);
    EXPECT_EQ(playMenuCalls, 1);
    EXPECT_EQ(d.RestartChosen, 0);
    EXPECT_EQ(d.StartMode, 0);
    EXPECT_LT(d.Time, 10u);
    ASSERT_GE(GlobalRecordLog.slot, 0);
    CloseRecordLog(&GlobalRecordLog);
    std::vector<std::string> events;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != "Record001.log") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') events.push_back(line);
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].substr(8, 15), " 0100 0054 00c9");
}

// An offer not taken in its 900 passes gives way to the end picture; a tap there brings the
// dead screen back with the offer at once. A failed load leads to the end picture.
TEST_F(EndGameTest, OfferRunsOutThenComesBackAndAFailedLoadEndsOnThePicture) {
    d.RestartAllowed = 1;
    Start(1);
    RunUntil(kEndGameOfferStart);
    int passes = RunUntil(kEndGamePictureWait, 5000);
    EXPECT_GE(passes, 899);
    EXPECT_TRUE(ScreenShowsEndPicture());
    d.MouseSwitches = 1;
    Vbl();
    d.MouseSwitches = 0;
    int back = RunUntil(kEndGameOfferStart, 100);
    EXPECT_LT(back, 40);  // two fades, no 300-VBL wait
    loadAnswer = -1;
    d.RestartChosen = 1;
    RunUntil(kEndGamePictureWait, 200);
    EXPECT_EQ(loadCalls, 1);
    EXPECT_EQ(playMenuCalls, 0);
    EXPECT_TRUE(ScreenShowsEndPicture());
}

// With REPEAT keys are not looked at; the 2000th VBL of the end picture leads on to the final
// wait even while a restart could be offered, and that returns with RestartRequest set.
TEST_F(EndGameTest, RepeatAfterADeathReachesANewGame) {
    RepeatOption = 1;
    d.RestartAllowed = 1;
    Start(1);
    RunUntil(kEndGameOfferStart);
    RunUntil(kEndGamePictureWait, 5000);
    int shown = RunUntil(kEndGameFinalWait, 5000);
    EXPECT_GE(shown, 1999);
    EXPECT_LE(shown, 2001);
    int waited = RunUntil(kEndGameStart, 5000);
    EXPECT_GE(waited, 1999);
    EXPECT_EQ(RestartRequest, 1);
    EXPECT_EQ(RoutineStackDepth(), 0);
}

// The hall of fame: no sound wait; names on line 48 i + 14; the table's rectangles are left
// as they were.
TEST_F(EndGameTest, HallOfFameLeavesTheTablesRectanglesAlone) {
    d.GameWon = 1;
    d.ChampionCount = 2;
    for (int i = 0; i < 2; ++i) {
        Champion* c = ChampionAt(i);
        std::memset(c, 0, sizeof *c);
        std::memcpy(c->name, "ANNA", 4);
        std::memcpy(c->title, "THE BOLD", 8);
    }
    uint8_t before[16];
    std::memcpy(before, d.Item562 + kHallPortraitRect, sizeof before);
    Start(1);
    EXPECT_EQ(EndGameStep, kEndGameScreen);  // the darkening fade, no death wait
    RunUntil(kEndGameHallOfFameWait, 100);
    EXPECT_EQ(DisplayMode, kDisplayModeHallOfFame);
    EXPECT_EQ(std::memcmp(before, d.Item562 + kHallPortraitRect, sizeof before), 0);
    for (int i = 0; i < 2; ++i) {
        int ink = 0;
        for (int y = 48 * i + 8; y <= 48 * i + 14; ++y)
            for (int x = 87; x < 87 + 24; ++x)
                ink += GetPlanarPixel(d.ScreenBuffer, kScreenRowBytes, x, y) == 9;
        EXPECT_GT(ink, 10) << i;
    }
}

}  // namespace
