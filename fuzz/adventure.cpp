// Fuzzes the reader of adventure descriptions (tools/adventure.h) and the compiler behind it.
// The input is the main file, then level files, separated by form feeds; the main file names
// them "1.txt", "2.txt", ...
#include "tools/adventure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dungeon_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t end = input.find('\f', at);
        parts.push_back(input.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    auto read = [&](const std::string& name, std::string* text) {
        for (size_t i = 1; i < parts.size(); ++i)
            if (name == std::to_string(i) + ".txt") {
                *text = parts[i];
                return true;
            }
        return false;
    };
    adventure::Adventure a;
    std::string error;
    if (adventure::ParseAdventure(parts[0], read, &a, &error))
        (void)dungeon_writer::BuildDungeonFile(adventure::CompileAdventure(a));
    return 0;
}
