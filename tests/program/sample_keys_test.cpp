// The sample data's config.txt at work: the arrow keys and W/A/S/D/Q/E move the party as the
// arrows on the screen do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// The party's line of the final state: level, x, y, facing.
std::string PartyAfter(const fs::path& folder, const std::string& input) {
    std::ofstream(folder / "script.txt") << "12000 ldown 160 110\n12100 lup 160 110\n"
                                            "18000 click 170 50\n"
                                         << input;
    auto environment = HeadlessSettings("622000");
    environment["QVF_INPUT"] = "script.txt";
    environment["QVF_EXIT_TIME"] = "60";
    environment["QVF_STATE"] = (folder / "final.state").string();
    ProgramRunResult r =
        RunProgram(folder, environment, {std::string("DIRECTORY=") + QVF_SAMPLE_DATA_DIR + "/"});
    EXPECT_EQ(r.status, 0) << r.events << r.errors;
    EXPECT_EQ(r.events.find("Cannot find config.txt"), std::string::npos) << r.events;
    std::string state = ReadWholeFile(folder / "final.state");
    size_t at = state.find("Party ");
    return at == std::string::npos ? "" : state.substr(at, state.find('\n', at) - at);
}

}  // namespace

TEST(SampleKeys, TheKeysMoveThePartyAsTheArrowsDo) {
    fs::path folder = MakeTestFolder("qvf-keys");
    const std::string still = PartyAfter(folder, "");
    ASSERT_FALSE(still.empty());
    struct Case {
        const char* what;
        const char* tap;   // the arrow on the screen, window points at SIZE 1
        const char* keys;  // virtual key and scan code of each key
    };
    // Forward from the start runs into a wall: each case steps back first.
    const std::string back = "23000 ldown 196 240\n23100 lup 196 240\n";
    const Case cases[] = {
        {"forward", "196 218", "0x26 0x48|0x57 0x11"},
        {"back", "196 240", "0x28 0x50|0x53 0x1F"},
        {"turn left", "164 218", "0x25 0x4B|0x51 0x10"},
        {"turn right", "225 218", "0x27 0x4D|0x45 0x12"},
        {"slide left", "164 240", "0x41 0x1E"},
        {"slide right", "225 240", "0x44 0x20"},
    };
    const std::string stepped = PartyAfter(folder, back);
    EXPECT_NE(stepped, still);
    for (const Case& c : cases) {
        const std::string tapped =
            PartyAfter(folder, back + "25000 ldown " + c.tap + "\n25100 lup " + c.tap + "\n");
        EXPECT_NE(tapped, stepped) << c.what;
        std::string keys = c.keys;
        size_t start = 0;
        while (start < keys.size()) {
            size_t end = keys.find('|', start);
            if (end == std::string::npos) end = keys.size();
            const std::string key = keys.substr(start, end - start);
            EXPECT_EQ(PartyAfter(folder, back + "25000 key " + key + "\n"), tapped)
                << c.what << " " << key;
            start = end + 1;
        }
    }
    fs::remove_all(folder);
}
