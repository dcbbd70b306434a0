// The end of a game, played headless on the sample data: one champion is recruited in the hall
// of mirrors and the party sleeps until hunger and thirst kill it; the end screens follow (the
// death sound, the darkened play screen, the end picture), and with REPEAT a new game starts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/display_modes.h"
#include "runtime/options.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// Long enough for a sleeping champion to starve (the sample party dies at about 475 000 ms).
constexpr int64_t kLongRunMs = 2000000;

// The main menu's DUNGEON button, the entrance, three steps and a turn to the first mirror, a
// tap on it and one on RESURRECT (window points of the sample data at SIZE 1); then HALDOR's
// inventory and its SLEEP button: asleep, the party starves four times as fast.
std::string RecruitScript() {
    std::ostringstream s;
    s << "12000 ldown 160 110\n12100 lup 160 110\n18000 click 170 50\n";
    int64_t t = 25000;
    auto press = [&](int x, int y, int64_t pause) {
        s << t << " ldown " << x << " " << y << "\n" << t + 100 << " lup " << x << " " << y << "\n";
        t += pause;
    };
    auto tap = [&](int gameX, int gameY) {
        int x = 0, y = 0;
        EXPECT_TRUE(ScreenWindowPoint(kDisplayModePlay, gameX, gameY, &x, &y))
            << gameX << "," << gameY;
        press(x, y, 1000);
    };
    press(196, 218, 1300);  // forward
    press(164, 218, 1300);  // left
    for (int i = 0; i < 3; ++i) press(196, 218, 1300);
    press(225, 218, 1300);  // right: the mirror of HALDOR
    tap(112, 90);           // the mirror
    tap(117, 131);          // RESURRECT
    tap(5, 5);              // HALDOR's status box: the inventory
    tap(205, 37);           // SLEEP
    return s.str();
}

struct EventLine {
    int64_t ms = 0;
    int64_t tick = -1;
    std::string text;
};
std::vector<EventLine> Events(const std::string& events) {
    std::vector<EventLine> lines;
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);) {
        EventLine e;
        std::istringstream words(line);
        words >> e.ms;
        std::string word;
        std::getline(words, e.text);
        if (e.text.rfind(" t=", 0) == 0) e.tick = std::stoll(e.text.substr(3));
        lines.push_back(e);
    }
    return lines;
}

// The first sound of the game after the champion joined: the death sound.
const EventLine* DeathSound(const std::vector<EventLine>& events) {
    for (const EventLine& e : events)
        if (e.tick > 100 && e.text.find(" sound ") != std::string::npos) return &e;
    return nullptr;
}

std::vector<uint8_t> Pixels(const fs::path& path, uint32_t* width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = image.width;
    return rgb;
}

class EndOfGame : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTestFolder("qvf-end-of-game");
        fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    }
    void TearDown() override {
        if (!getenv("QVF_KEEP")) fs::remove_all(folder);
    }
    ProgramRunResult Play(int64_t exitMs, const std::string& extraScript, bool repeat) {
        std::ofstream(folder / "script.txt") << RecruitScript() << extraScript;
        auto settings = HeadlessSettings(std::to_string(exitMs).c_str());
        settings["QVF_INPUT"] = (folder / "script.txt").string();
        settings["QVF_STATE"] = (folder / "state.txt").string();
        settings["QVF_FRAMES"] = (folder / "frames").string();
        std::vector<std::string> arguments = {"DIRECTORY=" + (folder / "data").string() + "/"};
        if (repeat) arguments.push_back("REPEAT");
        return RunProgram(folder, settings, arguments);
    }
    fs::path folder;
};

TEST_F(EndOfGame, AStarvedPartyEndsInTheEndPicture) {
    ProgramRunResult run = Play(kLongRunMs, "", false);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<EventLine> events = Events(run.events);
    const EventLine* death = DeathSound(events);
    ASSERT_NE(death, nullptr) << run.events;
    // The game's clock stops at the death: the end screens run and wait for a key.
    EXPECT_EQ(events.back().tick, death->tick) << run.events;
    EXPECT_EQ(run.events.find("SystemError"), std::string::npos) << run.events;

    // Again, with pictures: just before the death, and twice on the end picture.
    std::ostringstream shots;
    shots << death->ms - 2000 << " snapshot alive\n"
          << death->ms + 30000 << " snapshot end\n"
          << death->ms + 90000 << " snapshot later\n";
    run = Play(death->ms + 91000, shots.str(), false);
    ASSERT_EQ(run.status, 0) << run.errors;
    uint32_t width = 0;
    const std::vector<uint8_t> alive = Pixels(folder / "frames" / "alive.png", &width);
    const std::vector<uint8_t> end = Pixels(folder / "frames" / "end.png", &width);
    const std::vector<uint8_t> later = Pixels(folder / "frames" / "later.png", &width);
    ASSERT_FALSE(alive.empty() || end.empty() || later.empty()) << run.events;
    EXPECT_NE(alive, end);
    EXPECT_EQ(end, later);  // the picture stays until a key
    // The end picture (item 5) fills the screen: its background colour covers most of the
    // window's top 180 lines, and its text lies on it.
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 2 < end.size() && i < size_t{3} * width * 180; i += 3)
        ++counts[uint32_t{end[i]} << 16 | uint32_t{end[i + 1]} << 8 | end[i + 2]];
    std::pair<uint32_t, int> most{0, 0};
    for (const auto& c : counts)
        if (c.second > most.second) most = c;
    EXPECT_NE(most.first, 0u);  // not black
    EXPECT_GT(most.second, static_cast<int>(width * 180 * 7 / 10));
    EXPECT_GE(counts.size(), 3u);
}

TEST_F(EndOfGame, WithRepeatANewGameStartsAfterTheEndPicture) {
    const ProgramRunResult run = Play(kLongRunMs, "", true);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<EventLine> events = Events(run.events);
    const EventLine* death = DeathSound(events);
    ASSERT_NE(death, nullptr) << run.events;
    // After the end screens the clock starts again from 0: a new game at the entrance.
    bool restarted = false;
    for (const EventLine& e : events)
        if (e.ms > death->ms && e.tick == 0) restarted = true;
    EXPECT_TRUE(restarted) << run.events;
    const std::string state = ReadWholeFile(folder / "state.txt");
    EXPECT_NE(state.find("Time 00000000\n"), std::string::npos) << state;
    EXPECT_NE(state.find("GameRunning 1\n"), std::string::npos) << state;
}

}  // namespace
