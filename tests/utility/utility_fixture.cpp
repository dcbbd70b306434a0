/*
 * Gives each utility test a set-up data folder and cleared utility state, and moves saves between
 * files and SaveImage structures through the game's file slots. WriteBytes and ReadBytes go around
 * those slots with plain streams, so a test can plant or inspect exact file contents. SmallSave
 * supplies the plan from which tests build a save, changing single fields for each case.
 */
#include "tests/utility/utility_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dungeon/dungeon_file.h"
#include "runtime/file_slots.h"
#include "utility/utility_memory.h"
#include "utility/utility_state.h"

void UtilityFileTest::SetUp() {
    ReplayFolderTest::SetUp();
    ClearUtilityState();
    InitUtilityMemory();
}

// Open slots are closed first, and the utility memory goes only after the tables and state have
// been cleared.
void UtilityFileTest::TearDown() {
    CloseAllFileSlots();
    FreeDungeonFileTables();
    ClearUtilityState();
    ReleaseUtilityMemory();
    ReplayFolderTest::TearDown();
}

void UtilityFileTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Folder() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> UtilityFileTest::ReadBytes(const std::string& name) const {
    std::ifstream in(Folder() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

UtilityReadResult UtilityFileTest::Read(const std::string& name, SaveImage* image,
                                        const char** problem) {
    const int16_t slot = OpenGameFile(name.c_str(), "rb");
    // A file that cannot be opened gives the same result as a damaged one, and problem is left
    // untouched.
    if (slot <= 0) return kUtilityReadDamaged;
    const UtilityReadResult result = ReadSaveImage(slot, image, problem);
    CloseGameFile(slot);
    return result;
}

bool UtilityFileTest::Write(const std::string& name, SaveImage* image) {
    const int16_t slot = CreateGameFile(name.c_str(), "wb", false);
    if (slot <= 0) return false;
    // The result is held so that the slot is closed after a short write too.
    const bool ok = WriteSaveImage(slot, image, nullptr);
    CloseGameFile(slot);
    return ok;
}

save_writer::SavePlan SmallSave() {
    save_writer::SavePlan plan;
    dungeon_writer::DungeonPlan& dungeon = plan.dungeon;
    dungeon.letter = 'B';
    dungeon_writer::LevelPlan level;
    level.width = 4;
    level.height = 3;
    // One entry per square, 4 x 3 = 12; change it together with width and height.
    level.squares.assign(12, 0x20);
    dungeon.levels.push_back(level);
    dungeon.extraListEntries = 5;
    dungeon.texts = {"HELLO", "A LONGER TEXT"};
    dungeon.block.gameInformation = "A small dungeon";
    dungeon.block.hintIndexKey[0] = 0x5A;
    plan.blockKeys = {11, 22, 33, 44, 55};
    plan.timerCapacity = 12;
    plan.activeGroupCapacity = 3;
    plan.leader = 0;
    for (int i = 0; i < 2; ++i) {
        save_writer::ChampionPlan c;
        // The names must differ, as a new adventure is refused when two are alike.
        c.name = i == 0 ? "ALIA" : "BRON";
        c.title = "THE TESTER";
        c.maxHP = 100;
        c.maxStamina = 1234;
        c.cell = static_cast<uint8_t>(i);
        c.experience[0] = 700;
        plan.champions.push_back(c);
    }
    return plan;
}
