// The README's unattended example works as pasted, from the project's top folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

TEST(Readme, TheUnattendedExampleRunsAsPasted) {
    std::istringstream readme(ReadWholeFile(fs::path(QVF_SOURCE_DIR) / "README.md"));
    std::string line, example;
    while (std::getline(readme, line)) {
        if (line.rfind("    QVF_PLATFORM=headless QVF_CLOCK=virtual QVF_EXIT_MS=600000", 0) == 0) {
            example = line.substr(4);
        }
    }
    ASSERT_FALSE(example.empty()) << "the README has no such example";
    // A top folder of its own whose build/ is this build, so that events.txt lands there.
    fs::path folder = MakeTestFolder("qvf-readme");
    fs::create_directory_symlink(fs::path(QVF_PROGRAM_PATH).parent_path(), folder / "build");
    std::string command = "cd '" + folder.string() + "' && env -u QVF_INPUT -u QVF_FRAMES " +
                          example + " 2> stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder / "stderr.txt");
    std::string events = ReadWholeFile(folder / "events.txt");
    EXPECT_NE(events.find("game-dialog text=\"I AM READY, MASTER\""), std::string::npos) << events;
    EXPECT_NE(events.find("600000 exit-time\n"), std::string::npos) << events;
    EXPECT_EQ(events.find(" box "), std::string::npos) << events;  // no warning of any kind
    fs::remove_all(folder);
}
