#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "game/end_game.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"
#include "tools/dungeon_writer.h"

namespace {

int endGameCalls = 0;
int resetCalls = 0;
void CountReset() {
    ++resetCalls;
}
int32_t endGameArgument = -1;
void TestEndGame(const FrameWord* args) {
    ++endGameCalls;
    endGameArgument = static_cast<int32_t>(args[0]);
    ReturnFromRoutine();
}

class EndSequenceTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        const int16_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            DatabaseGameTables.dx[i] = dx[i];
            DatabaseGameTables.dy[i] = dy[i];
        }
        ResetEndGame();
        BindRoutine(kEndGameRoutine, TestEndGame);
        endGameCalls = 0;
        endGameArgument = -1;
        d.ChampionCount = 0;
        d.InventoryChampion = 0;
        d.PartyLevel = 0;
        d.PartyX = 4;
        d.PartyY = 4;
        d.PartyFacing = 0;
        d.RestartAllowed = 1;
    }
    void TearDown() override {
        FreeTextTables();
        ResetEndGame();
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    RN PlaceGroup(int x, int y, int type) {
        RN g = PlaceTestObject(DBMonsterGroup, 0, x, y);
        uint8_t* r = GetRecordAddress(g);
        r[4] = static_cast<uint8_t>(type);
        r[5] = 255;
        r[14] = 0;
        return g;
    }
    void Wall(int x, int y) { SetTestSquare(0, x, y, static_cast<uint8_t>(SquareWall << 5)); }
    void Fuse(int x, int y) {
        CallRoutine2(kAttemptFuseRoutine, x, y);
        DrainWorkItems();
    }
    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }
    void SetTexts(const std::vector<std::string>& texts) {
        FreeTextTables();
        std::vector<uint16_t> all;
        std::vector<int32_t> offsets;
        for (const std::string& t : texts) {
            offsets.push_back(static_cast<int32_t>(all.size()));
            std::vector<uint16_t> packed = dungeon_writer::PackText(t);
            all.insert(all.end(), packed.begin(), packed.end());
        }
        d.TextWords = static_cast<uint16_t*>(AllocOrDie(all.size() * 2 + 2));
        for (size_t i = 0; i < all.size(); ++i)
            WriteBE16(reinterpret_cast<uint8_t*>(d.TextWords) + 2 * i, all[i]);
        d.TextOffsets = static_cast<int32_t*>(AllocOrDie(offsets.size() * 4 + 4));
        for (size_t i = 0; i < offsets.size(); ++i) d.TextOffsets[i] = offsets[i];
        d.TextWordCount = static_cast<int32_t>(all.size());
        TextOffsetCount = static_cast<int32_t>(offsets.size());
    }
};

// A fuse outside the level or on a square without Lord Qarven makes (at most) the explosion and
// ends the routine: nothing is drawn from the generator and nothing else starts.
TEST_F(EndSequenceTest, FuseWithoutLordQarvenEndsTheRoutine) {
    PlaceGroup(4, 3, 5);
    for (auto [x, y] : {std::pair{4, 3}, std::pair{-1, 3}, std::pair{4, 99}, std::pair{2, 2}}) {
        const uint32_t draws = RandomDrawCount;
        Fuse(x, y);
        EXPECT_EQ(RoutineStackDepth(), 0) << x << "," << y;
        EXPECT_EQ(AttemptFuseStep, kAttemptFuseStart);
        EXPECT_EQ(RandomDrawCount, draws);
        EXPECT_EQ(d.GameWon, 0);
    }
}

// Lord Qarven escapes to a free square one step away; only when every near square is taken
// does he go two steps.
TEST_F(EndSequenceTest, LordQarvenEscapesOneStepElseTwo) {
    RN lord = PlaceGroup(4, 3, 23);
    Fuse(4, 3);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(GetMonsterAt(4, 3), RNeof);
    int found = 0;
    for (auto [x, y] : {std::pair{4, 2}, std::pair{5, 3}, std::pair{3, 3}})
        found += GetMonsterAt(x, y) == lord;
    EXPECT_EQ(found, 1);  // (4, 4) is the party's square

    ResetTestDatabase();
    BuildTestDungeon(DefaultFixtureLevels(), 20);
    d.PartyX = 4;
    d.PartyY = 4;
    lord = PlaceGroup(4, 3, 23);
    PlaceGroup(4, 2, 5);
    PlaceGroup(5, 3, 5);
    PlaceGroup(3, 3, 5);
    Wall(4, 1);
    Wall(6, 3);
    Wall(4, 5);  // beyond the party; only (2, 3), two steps west, is free
    Fuse(4, 3);
    EXPECT_EQ(GetMonsterAt(2, 3), lord);
    EXPECT_EQ(d.GameWon, 0);
}

// Held by walls and the party on every side, the Lord is fused: the end sequence starts, then
// ends through EndGame(1) without a restart; ending texts A, B, D print A and B, then the end.
TEST_F(EndSequenceTest, HeldLordStartsTheEndSequenceWhichPrintsItsTexts) {
    d.PartyX = 4;
    d.PartyY = 4;
    PlaceGroup(4, 3, 23);
    PlaceGroup(7, 6, 5);  // another group of the level: it dies
    Wall(4, 2);
    Wall(3, 3);
    Wall(5, 3);
    Wall(4, 1);
    Wall(2, 3);
    Wall(6, 3);
    Wall(4, 5);
    SetTexts({"AFIRST", "BSECOND", "DFOURTH"});  // the letter comes first
    for (int n = 0; n < 3; ++n) {
        RN t = PlaceTestObject(DBText, 0, 0, 0);
        SetRecordWord(GetRecordAddress(t), 1, static_cast<uint16_t>((n << 3) | 1));
    }
    void (*savedReset)() = HostHook.resetIOErrorHandlers;
    HostHook.resetIOErrorHandlers = CountReset;
    resetCalls = 0;
    Fuse(4, 3);
    EXPECT_EQ(TopRoutineCode() != kAttemptFuseRoutine, true);
    EXPECT_EQ(d.GameWon, 1);
    EXPECT_EQ(d.Party.Trailer.MagicLight, 200);
    int vbls = 0;
    while (RoutineStackDepth() > 0 && vbls < 20000) {
        Vbl();
        ++vbls;
    }
    HostHook.resetIOErrorHandlers = savedReset;
    EXPECT_EQ(resetCalls, 2);  // once for each text printed, none for the letter without one
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(endGameCalls, 1);
    EXPECT_EQ(endGameArgument, 1);
    EXPECT_EQ(d.RestartAllowed, 0);
    EXPECT_EQ(EndingViewShown, 1);
    EXPECT_EQ(GetMonsterAt(7, 6), RNeof);
    // Six blasts, the flicker, two blasts, the forms, the others, two texts and the end.
    EXPECT_GE(vbls, 2 * 780 + 600);
    EXPECT_LT(vbls, 2 * 780 + 600 + 40 * 31 + 200);
    EXPECT_EQ(GetRecordAddress(GetMonsterAt(4, 3))[4] & 0x1F, 26);
}

std::string shownList;
void CaptureTextDialog(char** text) {
    shownList = *text;
}

// How to Win: a small dungeon whose level 5 holds the room around (17, 26).
class HowToWinTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        std::vector<FixtureLevel> levels;
        for (int i = 0; i < 6; ++i) levels.push_back({6, 6, i, 15, 24});
        levels[0] = {6, 6, 0, 18, 36};  // the pit's square (20, 38) is (2, 2)
        BuildTestDungeon(levels, 20);
        d.InterfaceTexts[7] = "GEM";
        savedDialog = HostHook.showTextDialog;
        HostHook.showTextDialog = CaptureTextDialog;
        shownList.clear();
        d.ChampionCount = 0;
        d.PartyLevel = 0;
        d.PartyX = 2;
        d.PartyY = 2;
        ScrambledGame = false;
    }
    void TearDown() override {
        HostHook.showTextDialog = savedDialog;
        d.InterfaceTexts[7] = nullptr;
        ScrambledGame = false;
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    // An important misc item (kind 3) on a square of a level, its record in use.
    RN PlaceImportant(int level, int x, int y) {
        RN rn = PlaceTestObject(DBMisc, level, x, y);
        SetRecordWord(GetRecordAddress(rn), 1, 0x80 | 3);
        return rn;
    }
    void (*savedDialog)(char**) = nullptr;
};

TEST_F(HowToWinTest, ModeZeroStatesTheConditionsAndListsItemsOutsideTheRoom) {
    PlaceImportant(5, 2, 2);               // (17, 26): in the room
    RN outside = PlaceImportant(5, 2, 3);  // (17, 27): no entry
    SetCurrentLevel(0);
    HowToWin(0);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts()[0],
              "1-All important items must be either in\n     your possession or stored in the\n  "
              "   room around 05(17,26)\n2-You must be standing in front of the Ashmaw pit\n3-You "
              "must have four qorvite in your possession");
    EXPECT_EQ(BoxCaptions()[0], "How to Win");
    EXPECT_EQ(shownList.find("You are not in front"), std::string::npos);
    EXPECT_NE(shownList.find("You do not have the four Qorvite!"), std::string::npos);
    EXPECT_EQ(shownList.find("05(17,26)"), std::string::npos);
    char line[32];
    std::snprintf(line, sizeof line, "05(17,27)%d ", GetObjectPosition(outside));
    EXPECT_NE(shownList.find(line), std::string::npos) << shownList;
    EXPECT_EQ(d.CurrentLevel, 0);  // restored
}

TEST_F(HowToWinTest, ModeOneListsEverythingAndEncryptedDungeonsAreRefused) {
    PlaceImportant(5, 2, 2);
    HowToWin(1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_NE(shownList.find("05(17,26)"), std::string::npos);
    shownList.clear();
    ScrambledGame = true;
    HowToWin(1);
    EXPECT_TRUE(shownList.empty());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "This function is disabled\nfor encrypted dungeons.");
}

}  // namespace
