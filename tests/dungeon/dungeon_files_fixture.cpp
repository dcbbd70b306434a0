/*
 * Gives a dungeon-file test a known start: SetUp puts shared game state and switches back to fixed
 * values, and TearDown closes the slots and frees the tables a read left behind. A test usually
 * takes a plan from SmallDungeon, has its bytes written and opened by OpenBytes, and reads through
 * the slot kept in d.GameFileSlot. BoxShown and BoxContains then search the message box texts for
 * the outcome.
 */
#include "tests/dungeon/dungeon_files_fixture.h"

#include <fstream>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "script/dsa_definitions.h"

void DungeonFileTest::SetUp() {
    ReplayFolderTest::SetUp();
    ResetExtendedFeatures();
    ResetDungeonSwitches();
    for (uint8_t& n : NewGameExtraRecords) n = 0;
    d.LeaderIndex = -1;
    d.HandObject = 0xFFFF;
    d.GameFileSlot = -1;
}

void ReleaseDungeonTables() {
    FreeDungeonFileTables();
}

void DungeonFileTest::TearDown() {
    // Slots are closed first, while the folder that holds their files is still set up.
    CloseAllFileSlots();
    ReleaseDungeonTables();
    ReplayFolderTest::TearDown();
}

int16_t DungeonFileTest::OpenBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    {
        // The inner block ends the stream's life, so the bytes are flushed before OpenGameFile
        // opens the same name.
        std::ofstream out(Folder() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    if (d.GameFileSlot >= 0) CloseGameFile(d.GameFileSlot);
    d.GameFileSlot = OpenGameFile(name.c_str(), "rb");
    return d.GameFileSlot;
}

bool DungeonFileTest::ReadNewGame() {
    d.StartMode = 1;
    d.RestartChosen = 0;
    return ReadDungeon();
}

bool DungeonFileTest::BoxShown(const std::string& text) const {
    for (const std::string& t : BoxTexts())
        if (t == text) return true;
    return false;
}

bool DungeonFileTest::BoxContains(const std::string& part) const {
    for (const std::string& t : BoxTexts())
        if (t.find(part) != std::string::npos) return true;
    return false;
}

dungeon_writer::DungeonPlan SmallDungeon(char letter) {
    dungeon_writer::DungeonPlan plan;
    plan.letter = letter;
    // Letter '@' leaves all three options off, 'B' turns all on, and another letter turns on only
    // the first two.
    plan.extendedFeatures = letter != '@';
    plan.extendedTexts = letter != '@';
    plan.tenByteActuators = letter == 'B';
    dungeon_writer::LevelPlan level;
    level.width = 4;
    level.height = 3;
    level.squares.assign(12, 0x20);
    plan.levels.push_back(level);
    plan.extraListEntries = 5;
    return plan;
}
