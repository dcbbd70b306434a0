// Shared set-up of the dungeon-file tests: a temporary data folder, a dungeon written there by
// the tools' writer and opened in a file slot as the game file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/replay_folder.h"
#include "tools/dungeon_writer.h"

class DungeonFileTest : public ReplayFolderTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the bytes as `name` and opens it as d.GameFileSlot; answers the slot.
    int16_t OpenBytes(const std::vector<uint8_t>& bytes, const std::string& name = "DUNGEON.DAT");
    int16_t OpenPlan(const dungeon_writer::DungeonPlan& plan) {
        return OpenBytes(dungeon_writer::BuildDungeonFile(plan));
    }
    // Reads the open file as a new game's dungeon.
    bool ReadNewGame();
    bool BoxShown(const std::string& text) const;
    bool BoxContains(const std::string& part) const;
};

// Frees every table a dungeon read makes (the tests run many reads in one program).
void ReleaseDungeonTables();

// A small dungeon: one level of 4 x 3 floor squares, given letter and options.
dungeon_writer::DungeonPlan SmallDungeon(char letter = 'B');
