// Writes dungeon files: from a description file, the sample dungeon, or a large generated one.
//   dungeon_writer describe DESCRIPTION OUTPUT
//   dungeon_writer sample FOLDER
//   dungeon_writer large OUTPUT [levels side objects] [compress]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dungeon_writer.h"
#include "tools/sample_dungeon.h"

int main(int argc, char** argv) {
    const std::string usage =
        "usage: dungeon_writer describe DESCRIPTION OUTPUT\n"
        "       dungeon_writer sample FOLDER\n"
        "       dungeon_writer large OUTPUT [LEVELS SIDE OBJECTS] [compress]\n";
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
        dungeon_writer::DungeonSpec spec;
        std::string error;
        if (!dungeon_writer::ParseDungeonDescription(text.str(), &spec, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!dungeon_writer::WriteDungeonFile(argv[3], spec)) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "sample" && argc == 3) return WriteSampleDungeon(argv[2]) ? 0 : 1;
    if (command == "large" && (argc == 3 || argc >= 6)) {
        int levels = 64, side = 32, objects = 30000;
        if (argc >= 6) {
            levels = std::atoi(argv[3]);
            side = std::atoi(argv[4]);
            objects = std::atoi(argv[5]);
        }
        if (levels < 1 || levels > 64 || side < 2 || side > 32 || objects < 0 || objects > 32000) {
            std::fputs("levels 1-64, side 2-32, objects 0-32000\n", stderr);
            return 2;
        }
        dungeon_writer::DungeonSpec spec = dungeon_writer::GenerateLargeDungeon(levels, side, objects);
        if (argc >= 7 && std::string(argv[6]) == "compress") {
            if (dungeon_writer::BuildDungeonBody(spec).size() > 65535) {
                std::fputs("the compressed form holds at most 65535 bytes; choose a smaller dungeon\n", stderr);
                return 1;
            }
            spec.compressed = true;
            spec.dictionary = dungeon_writer::FrequentByteDictionary(dungeon_writer::BuildDungeonBody(spec));
        }
        return dungeon_writer::WriteDungeonFile(argv[2], spec) ? 0 : 1;
    }
    std::fputs(usage.c_str(), stderr);
    return 2;
}
