// The utility's routines as the routine engine runs them: the load with its slot and game
// dialogs, the refusals before a new adventure, the dialogs' buttons, and the champion menu's
// refused commands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"
#include "tests/utility/utility_fixture.h"
#include "utility/utility.h"
#include "utility/utility_input.h"
#include "utility/utility_memory.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

namespace {

// The test caller borrows a code that nothing in these tests binds.
constexpr RoutineCode kCallerCode = kPerformActionRoutine;
// These outlive a single call because the engine enters Caller more than once. State 0 means the
// routine under test has still to be called, 1 that its result is awaited.
int callerState = 0;
int callerCode = 0;
FrameWord callerArgs[4] = {};
bool callerDone = false;
int16_t callerResult = 0;

// Works in two entries. The first sets the state, calls the routine under test and returns to the
// engine; the engine enters it again once that routine has ended, and only then is there a result
// to collect.
void Caller(const FrameWord*) {
    if (callerState == 0) {
        callerState = 1;
        CallRoutine4(callerCode, callerArgs[0], callerArgs[1], callerArgs[2], callerArgs[3]);
        return;
    }
    callerResult = ResultShort();
    callerDone = true;
    callerState = 0;
    ReturnFromRoutine();
}

// Runs one utility routine at a time on top of Caller, with simulated vertical blanks and clicks
// in place of a player. The fixture owns the screen buffer and both save images; Utility only
// points at them.
class UtilityRoutinesTest : public UtilityFileTest {
  protected:
    void SetUp() override {
        // The base set-up clears the utility state, so the screen and image pointers must be
        // assigned after it.
        UtilityFileTest::SetUp();
        BindUtilityRoutines();
        BindRoutine(kCallerCode, Caller);
        ResetUtilityInput();
        // 200 lines of 160 bytes: 320 pixels at 4 bits each.
        screen.assign(32000, 0);
        Utility.screen = screen.data();
        // TearDown frees both images even when a test loaded none, so they must start zeroed.
        std::memset(images, 0, sizeof images);
        Utility.images = images;
        callerState = 0;
        callerDone = false;
        callerResult = 0;
    }
    void TearDown() override {
        // Freed before the base TearDown, which clears the utility state and releases its memory.
        FreeSaveImage(&Utility.images[0]);
        FreeSaveImage(&Utility.images[1]);
        UtilityFileTest::TearDown();
    }
    // Returns as soon as the work queue is empty, so the routine may still be waiting for a blank
    // or a tap; callerDone tells whether it has ended.
    void StartUtilityRoutine(RoutineCode code, FrameWord a0 = 0, FrameWord a1 = 0, FrameWord a2 = 0,
                             FrameWord a3 = 0) {
        callerCode = code;
        callerArgs[0] = a0;
        callerArgs[1] = a1;
        callerArgs[2] = a2;
        callerArgs[3] = a3;
        callerState = 0;
        callerDone = false;
        StartRoutine(kCallerCode);
        DrainWorkItems();
    }
    void Vbl(int n = 1) {
        // Stops early once the caller is done, so n is an upper limit on the blanks.
        for (int i = 0; i < n && !callerDone; ++i) {
            ++VBLCount;
            QueueWorkItem(WI_VBL);
            DrainWorkItems();
        }
    }
    // Runs until a dialog with buttons waits for a tap (or the caller is done).
    void RunToDialog() { Vbl(20); }
    void Tap(int x, int y) {
        QueueUtilityClick(x, y, 1);
        // Gives the routine time to take the click and reach its next dialog, so the text can be
        // checked straight after a tap.
        Vbl(20);
    }
    std::string Text() const { return UtilityDialogText(); }
    // Puts a save into image 0 without the load dialogs, so the loaded mark and champion count are
    // set by hand. Free an image already held there before calling this again.
    void LoadImage0(const save_writer::SavePlan& plan) {
        WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(plan));
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(Read("QVFGAME.DAT", &Utility.images[0]), kUtilityReadLoaded);
        Utility.images[0].loaded = 1;
        Utility.championCount = static_cast<int16_t>(plan.champions.size());
    }
    int Pixel(int x, int y) const { return GetPlanarPixel(screen.data(), 160, x, y); }
    std::vector<uint8_t> screen;
    SaveImage images[2];
};

// The slot dialog's first button (QVFGAME), the game dialog's THORNVAULT, the OK button.
constexpr int kFirstSlotX = 114, kFirstSlotY = 116;
constexpr int kThornvaultX = 158, kThornvaultY = 92;
constexpr int kOkX = 158, kOkY = 132;

TEST_F(UtilityRoutinesTest, NoSavedGameAsksForTheSlotAgainUntilOneIsThere) {
    StartUtilityRoutine(kLoadSavedGameRoutine, 0);
    RunToDialog();
    EXPECT_EQ(Text(), "\nPLEASE CHOOSE A\nSAVE GAME SLOT");
    Tap(kFirstSlotX, kFirstSlotY);
    EXPECT_EQ(Text(), "\n\nCAN'T FIND SAVED GAME");
    Tap(kOkX, kOkY);
    EXPECT_EQ(Text(), "\nPLEASE CHOOSE A\nSAVE GAME SLOT");
    EXPECT_FALSE(callerDone);
    // Written while the slot dialog is still waiting: the same routine call must find the file on
    // the next tap, without a restart.
    WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(SmallSave()));
    Tap(kFirstSlotX, kFirstSlotY);
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(Utility.championCount, 2);
    EXPECT_EQ(Utility.images[0].loaded, 1);
    EXPECT_STREQ(Utility.images[0].fileName, "QVFGAME.DAT");
    EXPECT_FALSE(UtilityDialogShown());
}

TEST_F(UtilityRoutinesTest, PrequelBackupIsOfferedBesideTheSlotsSave) {
    save_writer::SavePlan prequel = SmallSave();
    prequel.prequel = true;
    prequel.headerKey = 0x0F0F;
    // One champion against the other save's two, so the count at the end also shows which file was
    // loaded.
    prequel.champions.resize(1);
    WriteBytes("KXGAME.BAK", save_writer::BuildSaveFile(prequel));
    WriteBytes("QVFGAME.DAT", save_writer::BuildSaveFile(SmallSave()));
    StartUtilityRoutine(kLoadSavedGameRoutine, 0);
    RunToDialog();
    Tap(kFirstSlotX, kFirstSlotY);
    // This question comes up because both files exist; with QVFGAME.DAT alone the load goes
    // straight on.
    EXPECT_EQ(Text(), "LOAD WHICH SAVED GAME?");
    Tap(kThornvaultX, kThornvaultY);
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
    EXPECT_EQ(Utility.images[0].kind, kPrequelSave);
    EXPECT_STREQ(Utility.images[0].fileName, "KXGAME.BAK");
    EXPECT_EQ(Utility.championCount, 1);
}

TEST_F(UtilityRoutinesTest, WrongSumGivesSavedGameErrorAndLeavesTheImage) {
    LoadImage0(SmallSave());
    std::vector<uint8_t> bytes = save_writer::BuildSaveFile(SmallSave());
    // Flips one bit and keeps the length, so only the contents are wrong.
    bytes.back() ^= 0x40;
    WriteBytes("QVFGAME.DAT", bytes);
    StartUtilityRoutine(kLoadSavedGameRoutine, 0);
    RunToDialog();
    Tap(kFirstSlotX, kFirstSlotY);
    EXPECT_EQ(Text(), "\nSAVED GAME ERROR");
    Tap(kOkX, kOkY);
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, -1);
    // The failed load must keep the earlier image whole: still marked loaded, its dungeon header
    // still held, and the count still 2.
    EXPECT_EQ(Utility.images[0].loaded, 1);
    EXPECT_NE(Utility.images[0].dungeonHeader, nullptr);
    EXPECT_EQ(Utility.championCount, 2);

    // Without "mini.dat" the new adventure cannot be loaded.
    StartUtilityRoutine(kLoadSavedGameRoutine, 1);
    RunToDialog();
    EXPECT_EQ(Text(), "CAN'T FIND\nNEW ADVENTURE\nMINI.DAT");
    Tap(kOkX, kOkY);
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, -1);
    EXPECT_EQ(Utility.images[1].loaded, 0);
}

// Each case spoils a good save in one way and expects its own refusal text and result 0. The
// unchanged save at the end is the control, accepted with result 1.
TEST_F(UtilityRoutinesTest, NewAdventureRefusals) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*prepare)(save_writer::SavePlan*);
        const char* text;
    };
    const Case cases[] = {
        {"no champions", [](save_writer::SavePlan* p) { p->champions.clear(); },
         "THE NEW ADVENTURE\nCAN ONLY BE MADE AFTER\nA SAVED GAME IS LOADED."},
        {"names alike", [](save_writer::SavePlan* p) { p->champions[1].name = "ALIA"; },
         "\nEACH CHAMPION MUST\nHAVE A UNIQUE FIRST NAME!"},
        {"an empty name", [](save_writer::SavePlan* p) { p->champions[0].name = ""; },
         "\nEACH CHAMPION MUST\nHAVE A UNIQUE FIRST NAME!"},
        {"already utilized", [](save_writer::SavePlan* p) { p->word378 = 14; },
         "\nCAN'T MAKE NEW ADVENTURE\nFROM THIS SAVED GAME.\nALREADY UTILIZED."},
    };
    for (const Case& c : cases) {
        // A fresh plan for each case, so that one case's change does not carry over into the next.
        save_writer::SavePlan plan = SmallSave();
        c.prepare(&plan);
        FreeSaveImage(&Utility.images[0]);
        LoadImage0(plan);
        StartUtilityRoutine(kCanMakeNewAdventureRoutine);
        RunToDialog();
        EXPECT_EQ(Text(), c.text) << c.what;
        Tap(kOkX, kOkY);
        ASSERT_TRUE(callerDone) << c.what;
        EXPECT_EQ(callerResult, 0) << c.what;
    }
    FreeSaveImage(&Utility.images[0]);
    LoadImage0(SmallSave());
    StartUtilityRoutine(kCanMakeNewAdventureRoutine);
    RunToDialog();
    // Done without a tap: an accepted save brings up no dialog to answer.
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
}

TEST_F(UtilityRoutinesTest, OkDialogClosesItselfOrStaysWithItsButtonInverted) {
    // A known background colour makes pixel (100, 60) a probe: 12 while the box covers it, 6 once
    // the screen behind is restored.
    FillUtilityRectangle({0, 319, 0, 199}, 6);
    // Text, label and layout travel as pointers in frame words, so they must stay valid while the
    // routine runs over later blanks; literals do.
    StartUtilityRoutine(kShowUtilityDialogRoutine, reinterpret_cast<FrameWord>("\nHELLO"), 8,
                        reinterpret_cast<FrameWord>("OK"),
                        reinterpret_cast<FrameWord>(&OneButtonLayout));
    RunToDialog();
    EXPECT_TRUE(UtilityDialogShown());
    EXPECT_EQ(Pixel(100, 60), 12);
    Tap(kOkX, kOkY);
    ASSERT_TRUE(callerDone);
    // Only the low byte of the result is compared.
    EXPECT_EQ(callerResult & 0xFF, 1);
    EXPECT_FALSE(UtilityDialogShown());
    EXPECT_EQ(Pixel(100, 60), 6);  // the screen behind the box is back

    // The same call with bit 15 added to the 8. With it the tap still ends the routine, but the
    // box stays up until CloseUtilityDialog is called.
    StartUtilityRoutine(kShowUtilityDialogRoutine, reinterpret_cast<FrameWord>("\nHELLO"), 0x8008,
                        reinterpret_cast<FrameWord>("OK"),
                        reinterpret_cast<FrameWord>(&OneButtonLayout));
    RunToDialog();
    const int before = Pixel(81, 130);  // inside the button, beside its label
    Tap(kOkX, kOkY);
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult & 0xFF, 1);
    EXPECT_TRUE(UtilityDialogShown());
    // Inverting a 4-bit colour gives 15 minus it: 12 would become 3.
    EXPECT_EQ(Pixel(81, 130), 15 - before);
    CloseUtilityDialog();
    EXPECT_EQ(Pixel(100, 60), 6);
}

TEST_F(UtilityRoutinesTest, RefusedMenuCommandShowsItsCodeAndEndsTheMenu) {
    LoadImage0(SmallSave());
    StartUtilityRoutine(kRunUtilityChampionMenuRoutine);
    Vbl(20);
    EXPECT_EQ(Utility.currentChampion, 0);
    Tap(176, 163);  // REVERT
    Vbl(20);
    ASSERT_TRUE(callerDone);
    ASSERT_FALSE(HeadlessBoxLog().empty());
    const std::string box = HeadlessBoxLog().back().text;
    // rfind from position 0 matches only at the start, so the rest of the message is free to vary.
    EXPECT_EQ(box.rfind("Don't Do This #0x4616\nThe UTILITY functions", 0), 0u) << box;
    EXPECT_EQ(HeadlessBoxLog().back().caption, "Error");
    // The menu must take its click lists off the input ring even when it ends on an error.
    EXPECT_FALSE(InputRingHasLists(&UtilityInputRing));
}

TEST_F(UtilityRoutinesTest, MenuShowsTheChosenChampionsPage) {
    save_writer::SavePlan plan = SmallSave();
    plan.champions[1].maxStamina = 1234;
    // 500 x 16384 = 8192000 points, which the page must show as ARCHMASTER.
    plan.champions[1].experience[0] = 500u << 14;
    LoadImage0(plan);
    StartUtilityRoutine(kRunUtilityChampionMenuRoutine);
    Vbl(20);
    Tap(90, 20);  // the second portrait
    EXPECT_EQ(Utility.currentChampion, 1);
    // The first class line and the stamina line, as the page draws them.
    std::vector<uint8_t> drawn = screen;
    // Draws the expected text on a blank buffer and compares pixels, colours included, over 6
    // columns per character less the last one, and rows y - 4 to y + 1. For the 15 characters of
    // the health line at y 154 that is x 17 to 105 and rows 150 to 155.
    auto same = [&](int y, const char* text) {
        std::vector<uint8_t> probe(32000, 0);
        DrawUtilityTextAt(probe.data(), 160, 17, y, 13, 0, text);
        for (int x = 17; x < 17 + 6 * static_cast<int>(std::strlen(text)) - 1; ++x)
            for (int row = y - 4; row <= y + 1; ++row)
                if (GetPlanarPixel(probe.data(), 160, x, row) !=
                    GetPlanarPixel(drawn.data(), 160, x, row))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(121, "ARCHMASTER  FIGHTER"));
    // The page shows stamina in tenths, rounded down: 1234 becomes 123.
    EXPECT_TRUE(same(161, "STAMINA     123"));
    EXPECT_TRUE(same(154, "HEALTH      100"));
    Tap(302, 9);  // QUIT
    Vbl(20);
    EXPECT_TRUE(callerDone);
}

TEST_F(UtilityRoutinesTest, SaveReplacesTheSlotOnlyWithAWholeFile) {
    LoadImage0(SmallSave());
    WriteBytes("mini.dat", save_writer::BuildSaveFile(SmallSave()));
    ASSERT_EQ(Read("mini.dat", &Utility.images[1]), kUtilityReadLoaded);
    Utility.images[1].loaded = 1;
    // Short known contents, so that any change to the slot's file shows up.
    WriteFile("QVFGAME2.DAT", "OLD");
    // Starts the save and answers its dialogs up to YES; the outcome is left to the caller, as the
    // two runs end differently.
    auto save = [&] {
        StartUtilityRoutine(kSAVEGAMERoutine, 1);
        RunToDialog();
        EXPECT_EQ(Text(), "\nPUT A BLANK DISK\nIN @");
        Tap(158, 112);  // MAKE NEW ADVENTURE
        Tap(200, 116);  // QVFGAME2
        EXPECT_EQ(Text(), "\n\nREPLACE EXISTING SAVED GAME?");
        Tap(114, 132);  // YES
    };
    // A file that cannot be made stops the program and leaves the slot's file as it was.
    std::filesystem::create_directories(Folder() / "QVFGAME2.DAT.NEW" / "in-the-way");
    // The folder standing at the .NEW name blocks the new file, and its inner folder keeps it from
    // being removed as an empty one.
    save();
    EXPECT_TRUE(ProgramStopping());
    EXPECT_EQ(ReadBytes("QVFGAME2.DAT"), std::vector<uint8_t>({'O', 'L', 'D'}));
    std::filesystem::remove_all(Folder() / "QVFGAME2.DAT.NEW");

    // The first save was cut off midway, so the engine, bindings, state words, dialog and input
    // are all set back before the second; otherwise it would start from the leftovers.
    ResetRoutineEngine();
    BindUtilityRoutines();
    BindRoutine(kCallerCode, Caller);
    Utility.saveState = Utility.saveSlotState = Utility.dialogState = Utility.waitState = 0;
    CloseUtilityDialog();
    ResetUtilityInput();
    save();
    ASSERT_TRUE(callerDone);
    // After a good save the .NEW file must be gone, leaving only the slot's own file.
    EXPECT_FALSE(std::filesystem::exists(Folder() / "QVFGAME2.DAT.NEW"));
    SaveImage written{};
    ASSERT_EQ(Read("QVFGAME2.DAT", &written), kUtilityReadLoaded);
    EXPECT_EQ(written.kind, kGameSave);
    // TearDown frees only the fixture's two images, so this local one is freed here.
    FreeSaveImage(&written);
}

}  // namespace
