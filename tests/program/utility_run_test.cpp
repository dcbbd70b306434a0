// The utility in the program binary, headless: from the main menu's UTILITY a finished save is
// loaded, a champion renamed with keys that config.txt maps for the utility, and the new
// adventure written to the second slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "tests/support/program_runner.h"
#include "tests/support/program_state.h"
#include "tools/save_writer.h"
#include "utility/save_image.h"
#include "utility/utility_memory.h"

namespace fs = std::filesystem;

namespace {

// A tap at a game point of the utility's screen: the left 240 columns show from window (0, 0),
// the right 80 columns in three bands of 67, 67 and 66 rows side by side from window y 200.
std::string Tap(int ms, int gameX, int gameY) {
    int x = gameX, y = gameY;
    if (gameX >= 240) {
        const int band = gameY < 67 ? 0 : gameY < 134 ? 1 : 2;
        x = gameX - 240 + 80 * band;
        y = 200 + gameY - 67 * band;
    }
    const std::string point = std::to_string(x) + " " + std::to_string(y);
    return std::to_string(ms) + " ldown " + point + "\n" + std::to_string(ms + 100) + " lup " +
           point + "\n";
}

TEST(UtilityRun, FinishedSaveRenamedChampionAndTheNewAdventureInTheSecondSlot) {
    const fs::path folder = MakeTestFolder("qvf-utility-run");
    const fs::path data = folder / "data";
    fs::copy(QVF_SAMPLE_DATA_DIR, data, fs::copy_options::recursive);
    ASSERT_TRUE(save_writer::WriteSaveFile((data / "QVFGAME.DAT").string(),
                                           save_writer::SampleFinishedSavePlan()));
    std::ofstream(data / "config.txt", std::ios::app) << "KEY 2 58 58\nKEY 2 8 8\n";
    std::ofstream(folder / "script.txt")
        << "12000 ldown 53 147\n12100 lup 53 147\n"  // UTILITY
        << Tap(15000, 114, 116)                      // the first slot
        << Tap(18000, 55, 91)                        // the name field, right of the name
        << "19000 char 8\n19500 char 'X'\n"
        << Tap(21000, 230, 190)   // MAKE NEW ADVENTURE
        << Tap(25000, 158, 112)   // MAKE NEW ADVENTURE on the disk dialog
        << Tap(28000, 200, 116);  // QVFGAME2
    auto environment = HeadlessSettings("40000");
    environment["QVF_INPUT"] = "script.txt";
    const ProgramRunResult r = RunProgram(folder, environment, {"DIRECTORY=data\\"});
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    const char* asked[] = {
        "utility-dialog text=\"\\nPLEASE CHOOSE A\\nSAVE GAME SLOT\"",
        "utility-dialog text=\"\\n\\nPLEASE WAIT . .\\nLOADING SAVED ADVENTURE\"",
        "utility-dialog text=\"\\nPUT A BLANK DISK\\nIN @\"",
        "utility-dialog text=\"\\n\\nPLEASE WAIT . .\\nSAVING NEW ADVENTURE\""};
    size_t at = 0;
    for (const char* line : asked) {
        at = r.events.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.events;
    }
    EXPECT_EQ(r.events.find("SystemError"), std::string::npos) << r.events;
    ASSERT_TRUE(fs::exists(data / "QVFGAME2.DAT")) << r.events;
    EXPECT_FALSE(fs::exists(data / "QVFGAME2.DAT.NEW"));

    ResetProgramState();
    SetDataFolder((data.string() + "/").c_str());
    InitUtilityMemory();
    SaveImage image{};
    const int16_t slot = OpenGameFile("QVFGAME2.DAT", "rb");
    ASSERT_GT(slot, 0);
    ASSERT_EQ(ReadSaveImage(slot, &image, nullptr), kUtilityReadLoaded);
    CloseGameFile(slot);
    EXPECT_STREQ(reinterpret_cast<const char*>(ImageChampion(&image, 0)), "ELJX");
    EXPECT_STREQ(reinterpret_cast<const char*>(ImageChampion(&image, 3)), "BOLDO");
    EXPECT_EQ(ReadBE16(image.globals + kGlobalsChampionCount), 4);
    EXPECT_EQ(ReadBE32(image.header + kUtilityGameIdentifier), 0x00C0FFEFu);
    FreeSaveImage(&image);
    ReleaseUtilityMemory();
    ResetProgramState();
    fs::remove_all(folder);
}

// The champion menu's QUIT lies at the screen's right edge: tapped where the window shows it, or
// through a key that config.txt maps to a tap on it, it ends the utility and with it the program,
// long before the run's time is up.
TEST(UtilityRun, QuitTappedWhereTheWindowShowsItOrThroughAMappedKeyEndsTheUtility) {
    struct Case {
        const char* name;
        std::string quit;
    };
    const Case cases[] = {{"tap", Tap(18000, 300, 9)}, {"key", "18000 key 81 16\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = MakeTestFolder("qvf-utility-quit");
        const fs::path data = folder / "data";
        fs::copy(QVF_SAMPLE_DATA_DIR, data, fs::copy_options::recursive);
        ASSERT_TRUE(save_writer::WriteSaveFile((data / "QVFGAME.DAT").string(),
                                               save_writer::SampleFinishedSavePlan()));
        std::ofstream(data / "config.txt", std::ios::app) << "MSCAN 2 51 12C 9 L\n";
        std::ofstream(folder / "script.txt") << "12000 ldown 53 147\n12100 lup 53 147\n"  // UTILITY
                                             << Tap(15000, 114, 116)  // the first slot
                                             << c.quit;
        auto environment = HeadlessSettings("60000");
        environment["QVF_INPUT"] = "script.txt";
        const ProgramRunResult r = RunProgram(folder, environment, {"DIRECTORY=data\\"});
        EXPECT_EQ(r.status, 0) << r.events << r.errors;
        EXPECT_NE(r.events.find("utility-dialog text=\"\\nPLEASE CHOOSE A\\nSAVE GAME SLOT\""),
                  std::string::npos)
            << r.events;
        EXPECT_EQ(r.events.find("exit-time"), std::string::npos) << r.events;
        EXPECT_EQ(r.events.find("Don't Do This"), std::string::npos) << r.events;
        const size_t exit = r.events.find("exit status=0");
        ASSERT_NE(exit, std::string::npos) << r.events;
        const size_t lineStart = r.events.rfind('\n', exit) + 1;
        EXPECT_LT(std::stoi(r.events.substr(lineStart)), 25000) << r.events;
        fs::remove_all(folder);
    }
}

}  // namespace
