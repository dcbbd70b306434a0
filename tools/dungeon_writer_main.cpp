// Writes dungeon files: from a description file, the sample dungeon, or a large generated one.
//   dungeon_writer describe DESCRIPTION OUTPUT
//   dungeon_writer sample FOLDER
//   dungeon_writer large OUTPUT [levels side objects] [compress]
//   dungeon_writer seeds FOLDER   (seed inputs of the fuzz targets, in FOLDER/<target>/)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dungeon_writer.h"
#include "tools/sample_dungeon.h"
#include "tools/sample_extra_graphics.h"

namespace {

// A path that cannot be opened leaves the stream in a failed state, so the write does nothing and
// the result is false. The folder must already exist, since opening a file does not create it; an
// existing file is replaced.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Seeds of fuzz_dungeon_file (a 0 byte, then a whole file: plain, compressed, scrambled, with
// DSAs, of letter '@') and of fuzz_decode_text (mode, size, record word, flags, then words).
bool WriteFuzzSeeds(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path dungeonSeeds = fs::path(folder) / "dungeon_file";
    const fs::path textSeeds = fs::path(folder) / "decode_text";
    // Passing an error code keeps create_directories from throwing. Its value is not read: a
    // folder that could not be made shows up as a failed WriteBytes, which turns ok false.
    std::error_code ignored;
    fs::create_directories(dungeonSeeds, ignored);
    fs::create_directories(textSeeds, ignored);
    bool ok = true;
    int n = 0;
    // Each call takes the next number from n, so the order of the calls below fixes the names:
    // seed0 to seed4.
    auto seed = [&](const dungeon_writer::DungeonPlan& plan) {
        std::vector<uint8_t> bytes = {0};
        std::vector<uint8_t> file = dungeon_writer::BuildDungeonFile(plan);
        bytes.insert(bytes.end(), file.begin(), file.end());
        // WriteBytes stands left of && so that it still runs once ok is false; one failure does
        // not stop the later seeds.
        ok = WriteBytes(dungeonSeeds / ("seed" + std::to_string(n++)), bytes) && ok;
    };
    dungeon_writer::DungeonPlan sample = SampleDungeonPlan();
    seed(sample);
    // The same plan is changed step by step, so the third seed is both compressed and scrambled.
    sample.compressed = true;
    sample.dictionary =
        dungeon_writer::FrequentByteDictionary(dungeon_writer::BuildDungeonBody(sample));
    seed(sample);
    sample.scrambled = true;
    seed(sample);
    dungeon_writer::DungeonPlan old;
    old.letter = '@';
    old.extendedFeatures = false;
    old.extendedTexts = old.tenByteActuators = false;
    dungeon_writer::LevelPlan level;
    level.width = 3;
    level.height = 2;
    // One byte a square: 3 * 2 = 6 floor squares.
    level.squares.assign(6, 0x20);
    old.levels = {level};
    old.texts = {"OLD TEXT"};
    // TextRecord reads the plan, so the texts and the extendedTexts flag must be set before this
    // call. With plain texts, word 1 holds the text's offset in the packed area.
    old.records[2] = {dungeon_writer::TextRecord(old, 0, 0xFFFE)};
    old.records[7] = {dungeon_writer::SimpleRecord(0xFFFE, 0)};
    // The link chains two objects on one square: FileName(7, 0) is 7 << 10 = 0x1C00, so the type
    // 10 record leads to the type 7 record, whose 0xFFFE ends the list. Only the first of them is
    // named in old.objects.
    old.records[10] = {dungeon_writer::SimpleRecord(dungeon_writer::FileName(7, 0), 0)};
    old.objects = {{0, 1, 1, dungeon_writer::FileName(2, 0)},
                   {0, 2, 0, dungeon_writer::FileName(10, 0)}};
    seed(old);
    // A fresh plan, because sample now has compression and scrambling switched on.
    dungeon_writer::DungeonPlan scripted = SampleDungeonPlan();
    dungeon_writer::DSAPlan dsa;
    dsa.name = "Test";
    dsa.stateCount = 1;
    dsa.states = {{0, {{0, {0x0043}}}}};
    scripted.block.dsas = {dsa};
    scripted.block.slaveTable = true;
    // Level 0, slot 1, DSA 0, which agrees with the number 0 that dsa keeps by default.
    scripted.block.slaves = {{0, 1, 0}};
    seed(scripted);

    std::vector<uint8_t> text = {2, 0, 120, 1, 0, 0x0B, 0};
    for (uint16_t w : dungeon_writer::PackText(".Q.A SAYS HELLO\nTO .R.AAAB.")) {
        // High byte first: the word 0x1234 goes out as 0x12, 0x34.
        text.push_back(static_cast<uint8_t>(w >> 8));
        text.push_back(static_cast<uint8_t>(w));
    }
    ok = WriteBytes(textSeeds / "seed0", text) && ok;
    // Only the mode byte changes; the rest of the input is shared by the three seeds.
    text[0] = 0;  // wall form
    ok = WriteBytes(textSeeds / "seed1", text) && ok;
    text[0] = 1;  // a scroll's message form
    ok = WriteBytes(textSeeds / "seed2", text) && ok;

    const fs::path extraSeeds = fs::path(folder) / "extra_graphics_file";
    fs::create_directories(extraSeeds, ignored);
    ok = WriteBytes(extraSeeds / "seed0",
                    extra_graphics_writer::BuildExtraGraphicsFile(SampleExtraGraphicsSections())) &&
         ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: dungeon_writer describe DESCRIPTION OUTPUT\n"
        "       dungeon_writer sample FOLDER\n"
        "       dungeon_writer large OUTPUT [LEVELS SIDE OBJECTS] [compress]\n"
        "       dungeon_writer seeds FOLDER\n";
    // argv[0] counts too, so 3 means a command and one path, the least that any command takes.
    // Wrong usage returns 2, a failed read or write 1.
    if (argc < 3) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "describe" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        dungeon_writer::DungeonPlan plan;
        std::string error;
        if (!dungeon_writer::ParseDungeonDescription(text.str(), &plan, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!dungeon_writer::WriteDungeonFile(argv[3], plan)) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "seeds" && argc == 3) return WriteFuzzSeeds(argv[2]) ? 0 : 1;
    if (command == "sample" && argc == 3) return WriteSampleDungeon(argv[2]) ? 0 : 1;
    // The three sizes come together or not at all, and "compress" is only accepted after them; 4
    // or 5 arguments fall through to the usage text.
    if (command == "large" && (argc == 3 || argc >= 6)) {
        int levels = 64, side = 32, objects = 30000;
        if (argc >= 6) {
            // atoi gives 0 for text that is not a number, which the range check refuses for levels
            // and side but accepts for objects.
            levels = std::atoi(argv[3]);
            side = std::atoi(argv[4]);
            objects = std::atoi(argv[5]);
        }
        if (levels < 1 || levels > 64 || side < 2 || side > 32 || objects < 0 || objects > 32000) {
            std::fputs("levels 1-64, side 2-32, objects 0-32000\n", stderr);
            return 2;
        }
        dungeon_writer::DungeonPlan plan =
            dungeon_writer::GenerateLargeDungeon(levels, side, objects);
        if (argc >= 7 && std::string(argv[6]) == "compress") {
            // Measured on the plain body before compression is switched on. The default 64 levels
            // of 32 x 32 already need 65536 bytes for squares alone, one over the limit, so
            // compressing takes smaller sizes.
            if (dungeon_writer::BuildDungeonBody(plan).size() > 65535) {
                std::fputs(
                    "the compressed form holds at most 65535 bytes; choose a smaller dungeon\n",
                    stderr);
                return 1;
            }
            plan.compressed = true;
            plan.dictionary =
                dungeon_writer::FrequentByteDictionary(dungeon_writer::BuildDungeonBody(plan));
        }
        return dungeon_writer::WriteDungeonFile(argv[2], plan) ? 0 : 1;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    std::fputs(usage.c_str(), stderr);
    return 2;
}
