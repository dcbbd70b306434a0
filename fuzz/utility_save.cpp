// Fuzzing the utility's reader of saved games (and its writer on what it read).
//
// The first input byte chooses the form: below 0x40 the rest of the input is the whole file;
// otherwise a well-formed save made by the tools' save writer (of this game or of the prequel,
// with or without an Extended Features block, by the byte's value) is damaged by the rest of
// the input: pairs of (offset, value) bytes overwrite the file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dungeon/dungeon_file.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "tools/save_writer.h"
#include "utility/save_image.h"
#include "utility/utility_memory.h"

namespace {

std::string Folder() {
    static std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() /
                         ("qvf-fuzz-utility-" + std::to_string(getpid())))
                            .string();
        std::filesystem::create_directories(f);
        PlatformStart(PlatformBackend::Headless);
        SetDataFolder((f + "/").c_str());
        return f;
    }();
    return folder;
}

save_writer::SavePlan BaseSave(uint8_t form) {
    save_writer::SavePlan plan;
    dungeon_writer::DungeonPlan& dungeon = plan.dungeon;
    const bool old = form & 1;
    dungeon.letter = old ? '@' : 'B';
    dungeon.extendedFeatures = !old;
    dungeon.extendedTexts = !old && (form & 2);
    dungeon.tenByteActuators = !old && (form & 4);
    dungeon_writer::LevelPlan level;
    level.width = 5;
    level.height = 4;
    level.squares.assign(20, 0x20);
    dungeon.levels = {level, level};
    dungeon.texts = {"HELLO", "AGAIN"};
    dungeon.records[3] = {std::vector<uint8_t>(dungeon.tenByteActuators ? 10 : 8, 1)};
    dungeon.records[7] = {std::vector<uint8_t>(old ? 4 : 6, 2)};
    dungeon.extraListEntries = 3;
    plan.prequel = form & 8;
    plan.headerKey = plan.prequel ? 0x2468 : 0;
    plan.blockKeys = {1, 2, 3, 4, 5};
    plan.timerCapacity = 4;
    plan.activeGroupCapacity = 2;
    save_writer::ChampionPlan c;
    c.name = "FUZZ";
    plan.champions = {c};
    return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string folder = Folder();
    std::vector<uint8_t> file;
    if (data[0] < 0x40) {
        file.assign(data + 1, data + size);
    } else {
        file = save_writer::BuildSaveFile(BaseSave(data[0]));
        for (size_t i = 1; i + 2 < size && !file.empty(); i += 3) {
            const size_t offset = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size();
            file[offset] = data[i + 2];
        }
        if (size % 7 == 3 && file.size() > 10) file.resize(file.size() - (data[size - 1] % 10));
    }
    {
        std::ofstream out(folder + "/FUZZ.DAT", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    InitUtilityMemory();
    SaveImage image{};
    int16_t slot = OpenGameFile("FUZZ.DAT", "rb");
    if (slot > 0 && ReadSaveImage(slot, &image, nullptr) == kUtilityReadLoaded) {
        CloseGameFile(slot);
        slot = CreateGameFile("FUZZ2.DAT", "wb", false);
        if (slot > 0) WriteSaveImage(slot, &image, nullptr);
        CloseGameFile(slot);
        FreeSaveImage(&image);
        SaveImage again{};
        slot = OpenGameFile("FUZZ2.DAT", "rb");
        if (slot > 0 && ReadSaveImage(slot, &again, nullptr) == kUtilityReadLoaded)
            FreeSaveImage(&again);
    }
    ReleaseUtilityMemory();
    CloseAllFileSlots();
    FreeDungeonFileTables();
    ResetRoutineEngine();
    HeadlessReset();
    return 0;
}
