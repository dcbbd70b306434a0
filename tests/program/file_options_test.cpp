// Options that name a file or folder take a path of this machine (absolute, or relative to
// the current folder) as well as the program's own form, a name looked up in the data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

class FileOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTestFolder("qvf-paths");
        fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
        fs::create_directories(folder / "data" / "logs");
    }
    void TearDown() override {
        fs::remove_all(folder);
        if (!shortFolder.empty()) fs::remove_all(shortFolder);
    }
    // A folder with a short absolute path.
    fs::path Short() {
        shortFolder = fs::path("/tmp") / ("qvfp-" + std::to_string(::getpid()));
        fs::remove_all(shortFolder);
        fs::create_directories(shortFolder);
        return shortFolder;
    }

    // Runs headless in the test's folder (the current folder of the run).
    ProgramRunResult Run(const std::string& script, std::vector<std::string> arguments,
                         const char* exitMs = "60000") {
        std::ofstream(folder / "script.txt") << script;
        auto environment = HeadlessSettings(exitMs);
        environment["QVF_INPUT"] = "script.txt";
        return RunProgram(folder, environment, std::move(arguments));
    }

    fs::path folder;
    fs::path shortFolder;
};

constexpr const char* kEnterTheGame =
    "12000 ldown 160 110\n12100 lup 160 110\n18000 click 170 50\n"
    "25000 ldown 196 240\n25100 lup 196 240\n";

}  // namespace

TEST_F(FileOptions, PlayTakesAnAbsoluteARelativeOrTheProgramsOwnPath) {
    // DIRECTORY relative to the current folder, without its closing separator.
    ProgramRunResult recorded = Run(kEnterTheGame, {"DIRECTORY=data", "RECORD"}, "40000");
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    ASSERT_TRUE(fs::exists(folder / "data" / "logs" / "Record000.log")) << recorded.events;
    // An absolute path (a short one: names keep at most 79 characters).
    const fs::path outside = Short();
    fs::copy_file(folder / "data" / "logs" / "Record000.log", outside / "walk.log");
    const std::string forms[] = {(outside / "walk.log").string(), "data/logs/Record000.log",
                                 "./data/logs/Record000.log", "logs\\Record000.log"};
    for (const std::string& form : forms) {
        ProgramRunResult r = Run("", {"DIRECTORY=data", "PLAY=" + form});
        EXPECT_EQ(r.status, 0) << form << "\n" << r.events << r.errors;
        EXPECT_EQ(r.events.find("Cannot open Playfile"), std::string::npos) << form << r.events;
        EXPECT_NE(r.events.find("text=\"End Of PlaybackFile\""), std::string::npos) << form << "\n"
                                                                                    << r.events;
    }
    // A path that names no file is reported with the path as given; one that is too long is
    // cut, and the cut is said on stderr.
    ProgramRunResult missing = Run("", {"DIRECTORY=data", "PLAY=/nonexistent/walk.log"});
    EXPECT_NE(missing.events.find("Cannot open Playfile \\\"/nonexistent/walk.log\\\""),
              std::string::npos)
        << missing.events;
    const std::string longPath = "/" + std::string(90, 'x') + "/walk.log";
    ProgramRunResult cut = Run("", {"DIRECTORY=data", "PLAY=" + longPath});
    EXPECT_NE(cut.errors.find("PLAY names a file of more than 79 characters"), std::string::npos)
        << cut.errors;
}

TEST_F(FileOptions, DungeonTakesAnAbsoluteARelativeOrTheProgramsOwnPath) {
    fs::create_directories(folder / "elsewhere");
    fs::copy_file(folder / "data" / "dungeon.dat", folder / "elsewhere" / "other.dat");
    fs::copy_file(folder / "data" / "dungeon.dat", folder / "data" / "second.dat");
    const fs::path outside = Short();
    fs::copy_file(folder / "data" / "dungeon.dat", outside / "other.dat");
    fs::remove(folder / "data" / "dungeon.dat");
    const std::string forms[] = {(outside / "other.dat").string(), "elsewhere/other.dat",
                                 "second.dat"};
    for (const std::string& form : forms) {
        ProgramRunResult r =
            Run(kEnterTheGame, {"DIRECTORY=" + (folder / "data").string(), "DUNGEON=" + form});
        EXPECT_EQ(r.status, 0) << form << "\n" << r.events << r.errors;
        EXPECT_EQ(r.events.find("SystemError"), std::string::npos) << form << "\n" << r.events;
        EXPECT_NE(r.events.find("60000 t="), std::string::npos) << form << "\n" << r.events;
    }
}
