// The walkthrough of the sample adventure: tests/walkthrough/route.txt played by the program on
// the sample data. Every "at" line of the route is checked in a run stopped there; the whole
// walk must end in the golden state with the golden pictures (golden/walkthrough.txt, written
// only by scripts/update-replay-goldens). With QVF_SCREENSHOTS=<folder> the pictures the route
// marks as screenshots are copied there (scripts/update-screenshots).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/presentation.h"
#include "runtime/display_modes.h"
#include "runtime/options.h"
#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// Window points of the sample data's screens at SIZE 1 (tests/support/program_runner.h).
constexpr int kDungeonButtonX = 160, kDungeonButtonY = 110;
constexpr int kEntranceX = 170, kEntranceY = 50;
constexpr int kDungeonTime = 12000, kEntranceTime = 18000, kFirstStepTime = 25000;
constexpr int kStepMs = 1300;  // one movement arrow
constexpr int kTapMs = 1000;   // one tap on the play screen
struct Arrow {
    const char* name;
    int x, y;
};
const Arrow kArrows[] = {{"left", 164, 218},  {"forward", 196, 218},
                         {"right", 225, 218}, {"slide-left", 164, 240},
                         {"back", 196, 240},  {"slide-right", 225, 240}};

struct Expectation {
    int line;
    int timeMs;
    std::string party;  // "Party L X Y F" as the state file writes it
};
struct Walk {
    std::string script;
    std::vector<Expectation> expectations;
    std::vector<std::string> snapshots;
    std::vector<std::string> screenshots;
    int endMs = 0;
    std::string error;
};

// The window point (display scale 1) at which the play screen shows the game point (0-319,
// 0-199), found through the presentation's own window-to-game mapping; false when no region of
// the play screen shows the point.
bool PlayScreenWindowPoint(int gameX, int gameY, int* windowX, int* windowY) {
    ResetPresentation();
    DisplayMode = kDisplayModePlay;
    SelectVisibleRegions(VisibleRegionList);
    SortRegionsByDepth();
    bool found = false;
    for (int y = 0; y < kPresentationClientHeight && !found; ++y)
        for (int x = 0; x < kPresentationClientWidth && !found; ++x) {
            int32_t gx = 0, gy = 0;
            MapWindowPointToGame(x, y, &gx, &gy);
            if (gx == gameX && gy == gameY) {
                *windowX = x;
                *windowY = y;
                found = true;
            }
        }
    ResetPresentation();
    return found;
}

int FacingOf(const std::string& s) {
    const char* names[4] = {"north", "east", "south", "west"};
    for (int i = 0; i < 4; ++i)
        if (s == names[i]) return i;
    return -1;
}

Walk BuildWalk(const std::string& route) {
    Walk w;
    std::ostringstream script;
    std::istringstream in(route);
    std::string line;
    int number = 0, t = kDungeonTime;
    auto fail = [&](const std::string& why) {
        w.error = "route.txt:" + std::to_string(number) + ": " + why;
        return w;
    };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        if (!(words >> word)) continue;
        if (word == "dungeon") {
            script << kDungeonTime << " ldown " << kDungeonButtonX << " " << kDungeonButtonY << "\n"
                   << kDungeonTime + 100 << " lup " << kDungeonButtonX << " " << kDungeonButtonY
                   << "\n";
            t = kEntranceTime - 1000;
        } else if (word == "enter") {
            script << kEntranceTime << " click " << kEntranceX << " " << kEntranceY << "\n";
            t = kFirstStepTime;
        } else if (word == "snapshot") {
            std::string name, mark;
            if (!(words >> name)) return fail("snapshot needs a name");
            script << t << " snapshot " << name << "\n";
            w.snapshots.push_back(name);
            if (words >> mark) {
                if (mark != "screenshot") return fail("unknown word '" + mark + "'");
                w.screenshots.push_back(name);
            }
            t += 200;
        } else if (word == "at") {
            int level = 0, x = 0, y = 0;
            std::string facing;
            if (!(words >> level >> x >> y >> facing) || FacingOf(facing) < 0)
                return fail("at LEVEL X Y FACING");
            w.expectations.push_back({number, t - 100,
                                      "Party " + std::to_string(level) + " " + std::to_string(x) +
                                          " " + std::to_string(y) + " " +
                                          std::to_string(FacingOf(facing))});
        } else if (word == "tap") {
            int x = 0, y = 0, wx = 0, wy = 0;
            if (!(words >> x >> y) || x < 0 || x > 319 || y < 0 || y > 199)
                return fail("tap X Y (0-319, 0-199)");
            if (!PlayScreenWindowPoint(x, y, &wx, &wy))
                return fail("the play screen does not show " + std::to_string(x) + " " +
                            std::to_string(y));
            script << t << " ldown " << wx << " " << wy << "\n"
                   << t + 100 << " lup " << wx << " " << wy << "\n";
            t += kTapMs;
        } else if (word == "wait") {
            int ms = 0;
            if (!(words >> ms) || ms < 0) return fail("wait MS");
            t += ms;
        } else {
            const Arrow* arrow = nullptr;
            for (const Arrow& a : kArrows)
                if (word == a.name) arrow = &a;
            if (arrow == nullptr) return fail("unknown step '" + word + "'");
            int count = 1;
            if (words >> count && (count < 1 || count > 40)) return fail("a count of 1 to 40");
            for (int i = 0; i < count; ++i, t += kStepMs)
                script << t << " ldown " << arrow->x << " " << arrow->y << "\n"
                       << t + 100 << " lup " << arrow->x << " " << arrow->y << "\n";
        }
    }
    w.script = script.str();
    w.endMs = t;
    return w;
}

uint64_t Fnv64(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hex64(uint64_t v) {
    char s[20];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

fs::path SourceFolder() {
    return fs::path(QVF_SOURCE_DIR) / "tests" / "walkthrough";
}

class Walkthrough : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTestFolder("qvf-walkthrough");
        fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
        if (!fs::exists(folder / "data" / "config.txt"))
            std::ofstream(folder / "data" / "config.txt") << "";
        walk = BuildWalk(ReadWholeFile(SourceFolder() / "route.txt"));
        std::ofstream(folder / "walk.script") << walk.script;
    }
    void TearDown() override {
        if (!getenv("QVF_KEEP")) fs::remove_all(folder);
    }
    // Plays the walk until the clock reaches endMs; the state goes to <folder>/<state>.
    ProgramRunResult Play(int endMs, const std::string& state, bool frames) {
        auto settings = HeadlessSettings(std::to_string(endMs).c_str());
        settings["QVF_INPUT"] = (folder / "walk.script").string();
        settings["QVF_STATE"] = (folder / state).string();
        if (frames) settings["QVF_FRAMES"] = (folder / "frames").string();
        return RunProgram(folder, settings, {"DIRECTORY=" + (folder / "data").string() + "/"});
    }
    // The end state and the pictures of the whole walk, as the golden file holds them.
    std::string WalkRecord() {
        ProgramRunResult run = Play(walk.endMs, "walk.state", true);
        EXPECT_EQ(run.status, 0) << run.events << run.errors;
        EXPECT_EQ(run.events.find("SystemError"), std::string::npos) << run.events;
        EXPECT_EQ(run.events.find(" box "), std::string::npos) << run.events;
        std::ostringstream record;
        std::istringstream state(ReadWholeFile(folder / "walk.state"));
        for (std::string line; std::getline(state, line);) record << "state " << line << "\n";
        for (const std::string& name : walk.snapshots)
            record << "frame " << name << " "
                   << Hex64(Fnv64(ReadWholeFile(folder / "frames" / (name + ".png")))) << "\n";
        if (const char* shots = getenv("QVF_SCREENSHOTS")) {
            fs::create_directories(shots);
            for (const std::string& name : walk.screenshots)
                fs::copy_file(folder / "frames" / (name + ".png"),
                              fs::path(shots) / (name + ".png"),
                              fs::copy_options::overwrite_existing);
        }
        return record.str();
    }
    fs::path folder;
    Walk walk;
};

}  // namespace

TEST_F(Walkthrough, EveryStepOfTheRouteEndsWhereTheRouteSays) {
    ASSERT_EQ(walk.error, "");
    ASSERT_GE(walk.expectations.size(), 10u);
    for (const Expectation& e : walk.expectations) {
        ProgramRunResult run = Play(e.timeMs, "step.state", false);
        ASSERT_EQ(run.status, 0) << run.events << run.errors;
        const std::string state = ReadWholeFile(folder / "step.state");
        EXPECT_NE(state.find(e.party + "\n"), std::string::npos)
            << "route.txt:" << e.line << ": expected " << e.party << ", the state is\n"
            << state;
    }
}

TEST_F(Walkthrough, TheWholeWalkEndsInItsGoldenStateAndPictures) {
    ASSERT_EQ(walk.error, "");
    const std::string golden = ReadWholeFile(SourceFolder() / "golden" / "walkthrough.txt");
    std::string expected;
    for (std::istringstream in(golden);;) {
        std::string line;
        if (!std::getline(in, line)) break;
        if (!line.empty() && line[0] != '#') expected += line + "\n";
    }
    EXPECT_EQ(WalkRecord(), expected)
        << "run scripts/update-replay-goldens if the game or the sample data changed on purpose";
}

TEST(WalkthroughRoute, FaultsNameTheirLine) {
    EXPECT_EQ(BuildWalk("dungeon\nenter\njump\n").error, "route.txt:3: unknown step 'jump'");
    EXPECT_EQ(BuildWalk("at 0 1 2 up\n").error, "route.txt:1: at LEVEL X Y FACING");
    const Walk w = BuildWalk("dungeon\nenter\nforward 2\nat 0 1 1 north\n");
    ASSERT_EQ(w.expectations.size(), 1u);
    EXPECT_EQ(w.expectations[0].timeMs, kFirstStepTime + 2 * kStepMs - 100);
    EXPECT_EQ(BuildWalk("tap 320 10\n").error, "route.txt:1: tap X Y (0-319, 0-199)");
    EXPECT_EQ(BuildWalk("tap 5\n").error, "route.txt:1: tap X Y (0-319, 0-199)");
    // Between the portraits and the view: no region of the play screen shows it.
    EXPECT_EQ(BuildWalk("tap 10 30\n").error, "route.txt:1: the play screen does not show 10 30");
}

TEST(WalkthroughRoute, ATapLandsWhereThePlayScreenShowsTheGamePoint) {
    // The forward arrow (game 262-289 x 124-145) is at window 182 x 212; the view (game y from
    // 33) at window 8 x 29; the third portrait (game x from 138) at window 120 x 0.
    const Walk w = BuildWalk("dungeon\nenter\ntap 276 130\ntap 100 100\ntap 140 5\nforward\n");
    ASSERT_EQ(w.error, "");
    const int t = kFirstStepTime;
    EXPECT_NE(w.script.find(std::to_string(t) + " ldown 196 218\n" + std::to_string(t + 100) +
                            " lup 196 218\n"),
              std::string::npos)
        << w.script;
    EXPECT_NE(w.script.find(std::to_string(t + kTapMs) + " ldown 108 96\n"), std::string::npos)
        << w.script;
    EXPECT_NE(w.script.find(std::to_string(t + 2 * kTapMs) + " ldown 122 5\n"), std::string::npos)
        << w.script;
    EXPECT_NE(w.script.find(std::to_string(t + 3 * kTapMs) + " ldown 196 218\n"), std::string::npos)
        << w.script;
}

// Rewrites the golden file from a fresh walk: run only by scripts/update-replay-goldens.
TEST_F(Walkthrough, DISABLED_UpdateGolden) {
    ASSERT_EQ(walk.error, "");
    const std::string record = WalkRecord();
    std::ofstream(SourceFolder() / "golden" / "walkthrough.txt")
        << "# The end state and the pictures (FNV-1a of the PNG files) of tests/walkthrough/\n"
           "# route.txt. Written by scripts/update-replay-goldens; review the diff.\n"
        << record;
}
