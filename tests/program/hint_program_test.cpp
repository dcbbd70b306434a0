// The hint program as a player meets it: from the main menu's HINT on the sample data, a
// saved game with the party at the foot of the stairs in the lower halls, its topics, the
// answers of one topic page by page, back to the title and out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "runtime/file_slots.h"
#include "tests/support/hint_saves.h"
#include "tests/support/program_runner.h"
#include "tests/support/runtime_fixture.h"
#include "tools/hint_writer.h"

namespace fs = std::filesystem;

namespace {

class HintProgramTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        folder = MakeTestFolder("qvf-hint-program");
        for (const char* name :
             {"graphics.dat", "dungeon.dat", "hqvf.dat", "hqvf.hct", "config.txt"}) {
            fs::copy_file(fs::path(QVF_SAMPLE_DATA_DIR) / name, folder / name);
        }
        SetDataFolder(ProgramForm(folder).c_str());
    }
    void TearDown() override {
        SetDataFolder(nullptr);
        RuntimeTest::TearDown();
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(folder, ignored);
    }
    ProgramRunResult Run(const std::string& script) {
        std::ofstream(folder / "script.txt") << script;
        std::map<std::string, std::string> environment = HeadlessSettings("90000");
        environment["QVF_INPUT"] = (folder / "script.txt").string();
        environment["QVF_FRAMES"] = (folder / "frames").string();
        return RunProgram(folder, environment, {"DIRECTORY=" + ProgramForm(folder)});
    }
    std::string Frame(const std::string& name) {
        return ReadWholeFile(folder / "frames" / (name + ".png"));
    }
    fs::path folder;
};

// Window points at SIZE 1: the hint screens show game x 40-279 at window x 0-239.
constexpr const char* kPlayThrough =
    "12000 click 160 145\n"  // HINT on the main menu
    "17000 snapshot title\n"
    "17500 click 120 185\n"  // LOAD
    "20000 snapshot choose-save\n"
    "20500 click 65 108\n"  // QVFGAME
    "25000 snapshot topics\n"
    "25500 click 120 36\n"  // the first topic
    "29000 snapshot answer-1\n"
    "29500 click 120 185\n"  // NEXT
    "33000 snapshot answer-2\n"
    "33500 click 120 185\n"  // NEXT
    "37000 snapshot answer-3\n"
    "37500 click 20 185\n"  // LAST
    "41000 snapshot answer-2-again\n"
    "41500 click 200 185\n"  // DONE: the topics again
    "45000 snapshot topics-again\n"
    "45500 click 200 185\n"  // DONE: the title without Dump
    "49000 snapshot title-again\n"
    "49500 click 200 185\n";  // EXIT

TEST_F(HintProgramTest, AHintFromTheMainMenuStepsThroughItsAnswersAndLeaves) {
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    const ProgramRunResult run = Run(kPlayThrough);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.events.find("game-dialog choice=4"), std::string::npos);
    EXPECT_NE(run.events.find("text2=\"SELECT SAVE GAME\""), std::string::npos) << run.events;
    EXPECT_EQ(run.events.find(" box "), std::string::npos) << run.events;
    // EXIT ends the program before the clock runs out.
    EXPECT_EQ(run.events.find("exit-time"), std::string::npos) << run.events;
    const char* screens[] = {"title",    "choose-save",    "topics",       "answer-1",   "answer-2",
                             "answer-3", "answer-2-again", "topics-again", "title-again"};
    std::map<std::string, std::string> frames;
    for (const char* name : screens) {
        frames[name] = Frame(name);
        EXPECT_FALSE(frames[name].empty()) << name;
    }
    // Every step shows a screen of its own; going back to an answer shows it again.
    std::set<std::string> distinct;
    for (const char* name :
         {"title", "choose-save", "topics", "answer-1", "answer-2", "answer-3", "title-again"}) {
        distinct.insert(frames[name]);
    }
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_TRUE(frames["answer-2"] == frames["answer-2-again"]);
    // The topic menu cycles the colour of its frames, so only its texts come back the same.
    EXPECT_FALSE(frames["topics-again"] == frames["title-again"]);
}

// Dump on the title screen writes HINTDUMP.TXT and goes on as LOAD; a square without clues
// says so with only DONE; DONE brings back the title.
TEST_F(HintProgramTest, DumpWritesTheIndexAndASquareWithoutCluesSaysSo) {
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 5, 1, 1));
    const ProgramRunResult run =
        Run("12000 click 160 145\n"
            "17500 click 20 185\n"  // Dump
            "20500 click 65 108\n"  // QVFGAME
            "25000 snapshot no-clues\n"
            "25500 click 200 185\n"  // DONE
            "29000 snapshot title\n"
            "29500 click 200 185\n");  // EXIT
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.events.find("exit-time"), std::string::npos) << run.events;
    EXPECT_EQ(run.events.find(" box "), std::string::npos) << run.events;
    const std::string dump = ReadWholeFile(folder / "HINTDUMP.TXT");
    EXPECT_EQ(dump.rfind("(  0,255,255)      2\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n  0 THE LOWER HALLS           0    3\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    East of the stairs"), std::string::npos) << dump;
    EXPECT_FALSE(Frame("no-clues").empty());
    EXPECT_FALSE(Frame("no-clues") == Frame("title"));
}

// The faults the program mends: CANCEL on the bad-save screen goes back to the title, the
// eighth topic line opens its topic, a ninth topic is not offered, and a layout without
// colour-cycle colours runs the topic menu.
TEST_F(HintProgramTest, CancelAfterABadSaveTheEighthTopicAndNoColourCycle) {
    HintIndexPlan plan = SampleHintIndexPlan();
    plan.locations.clear();
    for (int i = 0; i < 10; ++i) {
        plan.topics.push_back(
            {"TOPIC " + std::to_string(i), {"answer of " + std::to_string(i)}, -1, -1});
        plan.locations.push_back({3, 4, 1, static_cast<uint16_t>(5 + i)});
    }
    HintPicturePlan pictures = SampleHintPicturePlan();
    pictures.layout[32] = 0;
    ASSERT_TRUE(WriteBytesToFile((folder / "hqvf.hct").string(), BuildHintIndexFile(plan)));
    ASSERT_TRUE(WriteBytesToFile((folder / "hqvf.dat").string(),
                                 BuildHintPictureFile(HintPictureItems(pictures))));
    // First without a saved game: the box, the bad-save screen, CANCEL.
    ProgramRunResult run =
        Run("12000 click 160 145\n"
            "17500 click 120 185\n"  // LOAD
            "20500 click 65 108\n"   // QVFGAME, which is missing
            "25000 snapshot bad-save\n"
            "25500 click 200 185\n"  // CANCEL
            "29000 snapshot title\n"
            "29500 click 200 185\n");  // EXIT
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.events.find("box caption=\"SAVE FILE ERROR\""), std::string::npos) << run.events;
    EXPECT_EQ(run.events.find("exit-time"), std::string::npos) << run.events;
    EXPECT_EQ(run.events.find("SystemError"), std::string::npos) << run.events;
    EXPECT_FALSE(Frame("bad-save") == Frame("title"));

    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    run =
        Run("12000 click 160 145\n"
            "17500 click 120 185\n"
            "20500 click 65 108\n"
            "25000 snapshot topics\n"
            "25500 click 120 148\n"  // the eighth topic line
            "29000 snapshot eighth\n"
            "29500 click 200 185\n"    // DONE
            "33000 click 200 185\n"    // DONE
            "37000 click 200 185\n");  // EXIT
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.events.find(" box "), std::string::npos) << run.events;
    EXPECT_EQ(run.events.find("exit-time"), std::string::npos) << run.events;
    EXPECT_FALSE(Frame("eighth").empty());
    EXPECT_FALSE(Frame("eighth") == Frame("topics"));
}

}  // namespace
