// Shared set-up of the utility's tests: a temporary data folder with saved games written by
// the tools' save writer, and the utility's state block cleared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/replay_folder.h"
#include "tools/save_writer.h"
#include "utility/save_image.h"

class UtilityFileTest : public ReplayFolderTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> ReadBytes(const std::string& name) const;
    // Reads the named file into the image; answers the reader's result.
    UtilityReadResult Read(const std::string& name, SaveImage* image,
                           const char** problem = nullptr);
    // Writes the image as the named file; false when a write fell short.
    bool Write(const std::string& name, SaveImage* image);
};

// A save of this game of a small dungeon with two champions.
save_writer::SavePlan SmallSave();
