/*
 * Parses the sample adventure from texts held in memory and compiles it into a dungeon plan, which
 * is either returned or written to a file. Both routes begin with ParseSampleAdventure and compile
 * only after it succeeds.
 */
#include "tools/sample_dungeon.h"

#include <cstdio>

bool ParseSampleAdventure(adventure::Adventure* out, std::string* error) {
    const std::vector<SampleAdventureFile>& files = SampleAdventureFiles();
    // Also handed to the parser, so the names it looks up resolve in this list. An unknown name
    // leaves `text` untouched.
    auto read = [&](const std::string& name, std::string* text) {
        for (const SampleAdventureFile& f : files)
            if (name == f.name) {
                *text = f.text;
                return true;
            }
        return false;
    };
    std::string main;
    if (!read(kSampleAdventureMainFile, &main)) {
        if (error != nullptr) *error = "the sample adventure has no adventure.txt";
        return false;
    }
    return adventure::ParseAdventure(main, read, out, error);
}

dungeon_writer::DungeonPlan SampleDungeonPlan() {
    adventure::Adventure a;
    std::string error;
    // A failed parse yields a default plan, and the message is dropped.
    if (!ParseSampleAdventure(&a, &error)) return dungeon_writer::DungeonPlan{};
    return adventure::CompileAdventure(a);
}

bool WriteSampleDungeon(const std::string& folder) {
    adventure::Adventure a;
    std::string error;
    if (!ParseSampleAdventure(&a, &error)) {
        std::fprintf(stderr, "sample adventure: %s\n", error.c_str());
        return false;
    }
    std::string path = folder;
    // An empty folder gets no slash, which would otherwise point at the root.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return dungeon_writer::WriteDungeonFile(path + kSampleDungeonFileName,
                                            adventure::CompileAdventure(a));
}
