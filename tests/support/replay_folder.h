// A fixture for tests of files the program creates and reads through its search folders: a
// fresh temporary folder as the data folder, the record log and playback reader at rest, the
// routine engine and the headless backend reset.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ReplayFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& Folder() const { return folder_; }
    // Writes a file in the folder.
    void WriteFile(const std::string& name, const std::string& text) const;
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const;
    bool ShownBox(const std::string& text) const;

  private:
    std::filesystem::path folder_;
};

std::vector<std::string> ReadLines(const std::filesystem::path& path);
