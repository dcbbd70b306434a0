// A fixture for tests that load a dungeon file the tools wrote, as a new game reads it.
#pragma once

#include <string>

#include "dungeon/dungeon_file.h"
#include "game/game_state.h"
#include "runtime/file_slots.h"
#include "tests/support/replay_folder.h"

class DungeonLoadTest : public ReplayFolderTest {
  protected:
    void SetUp() override {
        ReplayFolderTest::SetUp();
        for (uint8_t& n : NewGameExtraRecords) n = 0;
        d.HandObject = 0xFFFF;
        d.LeaderIndex = -1;
    }
    void TearDown() override {
        CloseAllFileSlots();
        FreeDungeonFileTables();
        ReplayFolderTest::TearDown();
    }
    // Reads the named file as a new game's dungeon.
    bool Load(const std::string& name) {
        d.GameFileSlot = OpenGameFile(name.c_str(), "rb");
        if (d.GameFileSlot < 0) return false;
        d.StartMode = 1;
        d.RestartChosen = 0;
        return ReadDungeon();
    }
};
