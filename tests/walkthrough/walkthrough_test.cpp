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

#include "runtime/display_modes.h"
#include "runtime/options.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// Window points of the sample data's screens at SIZE 1 (tests/support/program_runner.h).
constexpr int kDungeonButtonX = 160, kDungeonButtonY = 110;
constexpr int kEntranceX = 170, kEntranceY = 50;
constexpr int kResumeX = 191, kResumeY = 84;  // the entrance's second door: a saved game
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
    size_t run;  // the run of the program it belongs to (0 the first)
    int timeMs;
    // "Party L X Y F", "Champions A B ..." or "Groups N", as the state file writes it.
    std::string line1;
};
// One run of the program: the route up to a restart, or from one to the end.
struct Run {
    std::string script;
    int endMs = 0;
};
struct Walk {
    std::vector<Run> runs;
    std::vector<Expectation> expectations;
    std::vector<std::string> snapshots;
    std::vector<std::string> screenshots;
    std::string error;
};

int FacingOf(const std::string& s) {
    const char* names[4] = {"north", "east", "south", "west"};
    for (int i = 0; i < 4; ++i)
        if (s == names[i]) return i;
    return -1;
}

Walk BuildWalk(const std::string& route) {
    Walk w;
    std::ostringstream script;
    auto tap = [&script](int t, int wx, int wy) {
        script << t << " ldown " << wx << " " << wy << "\n"
               << t + 100 << " lup " << wx << " " << wy << "\n";
    };
    std::istringstream in(route);
    std::string line;
    int number = 0, t = kDungeonTime;
    auto fail = [&](const std::string& why) {
        w.error = "route.txt:" + std::to_string(number) + ": " + why;
        return w;
    };
    std::string previous;  // the step before, for a move
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        if (!(words >> word)) continue;
        const std::string before = previous;
        previous = word;
        if (word == "dungeon") {
            script << kDungeonTime << " ldown " << kDungeonButtonX << " " << kDungeonButtonY << "\n"
                   << kDungeonTime + 100 << " lup " << kDungeonButtonX << " " << kDungeonButtonY
                   << "\n";
            t = kEntranceTime - 1000;
        } else if (word == "enter" || word == "resume") {
            const bool enter = word == "enter";
            script << kEntranceTime << " click " << (enter ? kEntranceX : kResumeX) << " "
                   << (enter ? kEntranceY : kResumeY) << "\n";
            t = kFirstStepTime;
        } else if (word == "restart") {
            w.runs.push_back({script.str(), t});
            script.str("");
            t = kDungeonTime;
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
            w.expectations.push_back({number, w.runs.size(), t - 100,
                                      "Party " + std::to_string(level) + " " + std::to_string(x) +
                                          " " + std::to_string(y) + " " +
                                          std::to_string(FacingOf(facing))});
        } else if (word == "champions") {
            std::string names = "Champions";
            for (std::string name; words >> name;) names += " " + name;
            w.expectations.push_back({number, w.runs.size(), t - 100, names});
        } else if (word == "groups") {
            int groups = 0;
            if (!(words >> groups) || groups < 0) return fail("groups N");
            w.expectations.push_back(
                {number, w.runs.size(), t - 100, "Groups " + std::to_string(groups)});
        } else if (word == "tap" || word == "dialog-tap" || word == "move") {
            const bool play = word != "dialog-tap";
            int x = 0, y = 0, wx = 0, wy = 0;
            if (!(words >> x >> y) || x < 0 || x > 319 || y < 0 || y > 199)
                return fail(word + " X Y (0-319, 0-199)");
            const int32_t mode = play ? kDisplayModePlay : kDisplayModeDialogOnClearScreen;
            if (!ScreenWindowPoint(mode, x, y, &wx, &wy))
                return fail(std::string(play ? "the play screen" : "the dialog screen") +
                            " does not show " + std::to_string(x) + " " + std::to_string(y));
            if (word == "move") {
                // Inside the tap before it, after its release: the game's clock and every
                // later step keep their times.
                if (before != "tap") return fail("a move follows a tap");
                script << t - kTapMs / 2 << " move " << wx << " " << wy << "\n";
            } else {
                tap(t, wx, wy);
                t += kTapMs;
            }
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
    w.runs.push_back({script.str(), t});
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
        walk = BuildWalk(ReadWholeFile(SourceFolder() / "route.txt"));
        for (size_t r = 0; r < walk.runs.size(); ++r)
            std::ofstream(folder / ("walk" + std::to_string(r) + ".script")) << walk.runs[r].script;
    }
    void TearDown() override {
        if (!getenv("QVF_KEEP")) fs::remove_all(folder);
    }
    // The data folder run r starts on: the sample data for the first run, for a later one the
    // folder as the whole run before it left it (its saved games).
    fs::path StartData(size_t r) {
        if (r == 0) return QVF_SAMPLE_DATA_DIR;
        const fs::path after = folder / ("after" + std::to_string(r - 1));
        if (!fs::exists(after)) {
            ProgramRunResult run = Play(r - 1, walk.runs[r - 1].endMs, "end.state", false);
            EXPECT_EQ(run.status, 0) << run.events << run.errors;
        }
        return after;
    }
    // Plays run r of the walk until the clock reaches endMs, on a fresh copy of its data
    // folder; the state goes to <folder>/<state>. A whole run keeps its data folder for the next.
    ProgramRunResult Play(size_t r, int endMs, const std::string& state, bool frames) {
        const fs::path start = StartData(r);
        fs::remove_all(folder / "data");
        fs::copy(start, folder / "data", fs::copy_options::recursive);
        if (!fs::exists(folder / "data" / "config.txt"))
            std::ofstream(folder / "data" / "config.txt") << "";
        auto settings = HeadlessSettings(std::to_string(endMs).c_str());
        settings["QVF_INPUT"] = (folder / ("walk" + std::to_string(r) + ".script")).string();
        settings["QVF_STATE"] = (folder / state).string();
        if (frames) settings["QVF_FRAMES"] = (folder / "frames").string();
        ProgramRunResult run =
            RunProgram(folder, settings, {"DIRECTORY=" + (folder / "data").string() + "/"});
        if (endMs == walk.runs[r].endMs) {
            const fs::path after = folder / ("after" + std::to_string(r));
            fs::remove_all(after);
            fs::copy(folder / "data", after, fs::copy_options::recursive);
        }
        return run;
    }
    // The end state and the pictures of the whole walk, as the golden file holds them.
    std::string WalkRecord() {
        std::ostringstream record;
        for (size_t r = 0; r < walk.runs.size(); ++r) {
            ProgramRunResult run = Play(r, walk.runs[r].endMs, "walk.state", true);
            EXPECT_EQ(run.status, 0) << run.events << run.errors;
            EXPECT_EQ(run.events.find("SystemError"), std::string::npos) << run.events;
            EXPECT_EQ(run.events.find(" box "), std::string::npos) << run.events;
            const std::string word = r == 0 ? "state " : "state" + std::to_string(r + 1) + " ";
            std::istringstream state(ReadWholeFile(folder / "walk.state"));
            for (std::string line; std::getline(state, line);) record << word << line << "\n";
        }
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
        ProgramRunResult run = Play(e.run, e.timeMs, "step.state", false);
        ASSERT_EQ(run.status, 0) << run.events << run.errors;
        const std::string state = ReadWholeFile(folder / "step.state");
        EXPECT_NE(state.find(e.line1 + "\n"), std::string::npos)
            << "route.txt:" << e.line << ": expected " << e.line1 << ", the state is\n"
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
    EXPECT_EQ(BuildWalk("groups -1\n").error, "route.txt:1: groups N");
    // Between the portraits and the view: no region of the play screen shows it.
    EXPECT_EQ(BuildWalk("tap 10 30\n").error, "route.txt:1: the play screen does not show 10 30");
}

TEST(WalkthroughRoute, ATapLandsWhereThePlayScreenShowsTheGamePoint) {
    // The forward arrow (game 262-289 x 124-145) is at window 182 x 212; the view (game y from
    // 33) at window 8 x 29; the third portrait (game x from 138) at window 120 x 0.
    const Walk w = BuildWalk("dungeon\nenter\ntap 276 130\ntap 100 100\ntap 140 5\nforward\n");
    ASSERT_EQ(w.error, "");
    ASSERT_EQ(w.runs.size(), 1u);
    const std::string& script = w.runs[0].script;
    const int t = kFirstStepTime;
    EXPECT_NE(script.find(std::to_string(t) + " ldown 196 218\n" + std::to_string(t + 100) +
                          " lup 196 218\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(std::to_string(t + kTapMs) + " ldown 108 96\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find(std::to_string(t + 2 * kTapMs) + " ldown 122 5\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find(std::to_string(t + 3 * kTapMs) + " ldown 196 218\n"), std::string::npos)
        << script;
}

TEST(WalkthroughRoute, ARestartStartsTheProgramAgainOnItsDataFolder) {
    const Walk w = BuildWalk(
        "dungeon\nenter\nforward\nrestart\ndungeon\nresume\ndialog-tap 105 108\n"
        "champions A B\nat 0 1 2 north\n");
    ASSERT_EQ(w.error, "");
    ASSERT_EQ(w.runs.size(), 2u);
    EXPECT_EQ(w.runs[0].endMs, kFirstStepTime + kStepMs);
    // The second run's clock starts again: the main menu, the entrance's second door, then the
    // dialog's first button on the cleared screen (window x = game x - 40).
    const std::string& second = w.runs[1].script;
    EXPECT_EQ(second.find(std::to_string(kDungeonTime) + " ldown 160 110\n"), 0u) << second;
    EXPECT_NE(second.find(std::to_string(kEntranceTime) + " click 191 84\n"), std::string::npos);
    EXPECT_NE(second.find(std::to_string(kFirstStepTime) + " ldown 65 108\n"), std::string::npos);
    ASSERT_EQ(w.expectations.size(), 2u);
    EXPECT_EQ(w.expectations[0].run, 1u);
    EXPECT_EQ(w.expectations[0].line1, "Champions A B");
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
