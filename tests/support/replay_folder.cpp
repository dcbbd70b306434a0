/*
 * Gives each test a temporary folder that serves as both data and program folder, and reads back
 * the files and message boxes the program produced there.
 */
#include "tests/support/replay_folder.h"

#include <fstream>
#include <random>

#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "tests/support/program_state.h"

void ReplayFolderTest::SetUp() {
    std::random_device device;
    // A random number and the process id together keep the folders of parallel runs apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("qvf-replay-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    PlatformStart(PlatformBackend::Headless);
    // The reset clears both search folders, so it has to come before they are set.
    ResetProgramState();
    std::string program = folder_.string() + "/";
    SetDataFolder(program.c_str());
    SetProgramFolder(program.c_str());
}

void ReplayFolderTest::TearDown() {
    // The reset closes the game files before their folder is deleted.
    ResetProgramState();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ReplayFolderTest::WriteFile(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on file when the
    // call returns.
    std::ofstream(folder_ / name, std::ios::binary) << text;
}

std::vector<std::string> ReplayFolderTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const HeadlessBoxRecord& box : HeadlessBoxLog()) texts.push_back(box.text);
    return texts;
}

bool ReplayFolderTest::ShownBox(const std::string& text) const {
    // The whole text must match, not just a part of it.
    for (const std::string& shown : BoxTexts())
        if (shown == text) return true;
    return false;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    // Binary mode keeps a carriage return at the end of a line. A missing file gives no lines, and
    // a final newline adds no empty one.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
