// Whole games played by the program binary and played back from their record logs: a replay
// must reproduce the recorded game tick for tick and draw for draw. Every run fails on a
// message box or a fatal stop that the test does not expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/replay/replay_session.h"
#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = PrepareReplayFolder(MakeTestFolder("qvf-replay")); }
    void TearDown() override {
        if (!getenv("QVF_KEEP")) fs::remove_all(folder);
    }
    fs::path folder;
};

TEST(ReplayEvents, UnexpectedStopsAreBoxesDialogsAndFatalStops) {
    const std::string events =
        "550 game-dialog text=\"I AM READY, MASTER\"\n"
        "700 t=0 sound size=1258\n"
        "1850 t=14 box caption=\"error\" text=\"Recorded with\\nDifferent\\nGraphics File\" "
        "answer=OK default\n"
        "1900 t=15 dialog caption=\"x\" text=\"y\" answer=OK\n"
        "2000 t=16 SystemError code=2989 text=\"System Error  2989\"\n"
        "2100 t=17 ReportUnreachableCode code=5 text=\"z\"\n"
        "2200 t=18 exit status=0\n";
    EXPECT_EQ(UnexpectedStops(events).size(), 4u);
    const std::vector<std::string> left = UnexpectedStops(events, {"Graphics File", "code=5"});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].find("dialog"), std::string::npos);
    EXPECT_NE(left[1].find("SystemError"), std::string::npos);
}

// A recorded session and its playback, stopped at the same ticks, are the same game (see
// CompareWithRecording for what must agree and why): at ticks that hold commands and at ticks
// that hold none, from early in the session to just before its last event.
TEST_F(ReplayTest, ARecordedSessionReplaysToTheSameState) {
    ProgramRunResult recorded = RecordSession(folder, kSessionEndTime);
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    EXPECT_EQ(Lines(UnexpectedStops(recorded.events)), "");
    const fs::path log = FindRecordLog(folder);
    ASSERT_FALSE(log.empty()) << "no record log was written";
    const std::string logText = ReadWholeFile(log);
    EXPECT_EQ(logText.rfind("#QVFwin Version 9.6Plus10\n", 0), 0u);
    EXPECT_NE(logText.find(" 3333 "), std::string::npos) << "the generator line of the start";
    fs::rename(log, folder / "data" / "session.log");

    const std::vector<int> commands = CommandTimes(logText);
    ASSERT_FALSE(commands.empty());
    auto commandsAt = [&](int tick) {
        return static_cast<int>(std::count(commands.begin(), commands.end(), tick));
    };
    const int last = LastEventTime(logText);
    ASSERT_GE(last - 1, kRoundTripLeastTicks) << "the session is too short";
    // Two ticks that hold a command and two that hold none, and the tick before the log's last
    // event, while the playback still has events to give.
    std::vector<int> ticks;
    for (int tick : {commands[commands.size() / 4], commands[commands.size() * 3 / 4]}) {
        ticks.push_back(tick);
        int free = tick + 1;
        while (commandsAt(free) != 0) free++;
        ticks.push_back(free);
    }
    ticks.push_back(last - 1);
    int withCommands = 0;
    for (int tick : ticks) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        withCommands += commandsAt(tick) > 0;
        ProgramRunResult midway = RecordSession(folder, tick);
        ASSERT_EQ(midway.status, 0) << midway.events << midway.errors;
        const std::string recordedState = ReadWholeFile(folder / "recorded.state");
        ASSERT_NE(recordedState.find("GameRunning 1"), std::string::npos) << recordedState;
        ProgramRunResult replayed =
            ReplaySession(folder, folder / "data" / "session.log", tick, "replayed.state");
        ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
        EXPECT_EQ(Lines(UnexpectedStops(replayed.events)), "");
        EXPECT_EQ(CompareWithRecording(recordedState, ReadWholeFile(folder / "replayed.state"),
                                       commandsAt(tick)),
                  "");
    }
    EXPECT_GE(withCommands, 2);
    EXPECT_LE(withCommands, 3);

    // A recorded generator state changed in one event line is noticed by the playback, which
    // asks whether to quit; the default No takes the file's value and plays on.
    const int compareTime = last - 1;
    std::string tampered = logText;
    const size_t end = tampered.find('\n', tampered.find(" 0003 ", tampered.size() / 2));
    ASSERT_NE(end, std::string::npos);
    tampered.replace(end - 8, 8, "0badcafe");
    std::ofstream(folder / "data" / "tampered.log", std::ios::binary) << tampered;
    ProgramRunResult diverged =
        ReplaySession(folder, folder / "data" / "tampered.log", compareTime, "tampered.state");
    ASSERT_EQ(diverged.status, 0) << diverged.events << diverged.errors;
    EXPECT_NE(diverged.events.find("Sequence/timing error"), std::string::npos) << diverged.events;
    EXPECT_EQ(Lines(UnexpectedStops(diverged.events, {"Sequence/timing error"})), "");
}

// A committed playback file, played at top speed, must end in the committed state, without a
// box or a fatal stop on the way. It was recorded with the sample data as it is: its identity
// lines name the sample graphics file and dungeon, so a change to the sample data is seen here
// at once. The golden files change only through scripts/update-replay-goldens.
TEST_F(ReplayTest, TheCommittedWalkEndsInItsGoldenState) {
    const fs::path source = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    const std::string logText = ReadWholeFile(source / "walk.log");
    const char* hint = "the sample data changed: run scripts/update-replay-goldens";
    EXPECT_EQ(SampleDataMismatch(logText), "") << hint;
    fs::copy_file(source / "walk.log", folder / "data" / "walk.log");
    ProgramRunResult replayed = ReplaySession(folder, folder / "data" / "walk.log",
                                              kSessionCompareTime, "walk.state", true);
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    EXPECT_EQ(Lines(UnexpectedStops(replayed.events)), "") << hint;
    EXPECT_EQ(ReadWholeFile(folder / "walk.state"), ReadWholeFile(source / "walk.state"))
        << "run scripts/update-replay-goldens if the game changed on purpose";
}

// The squares of the run state's party and groups as (x, y) pairs, the party's first.
std::vector<std::pair<int, int>> PartyAndGroupSquares(const std::string& state) {
    std::map<std::string, std::string> values = ParseRunState(state);
    std::vector<std::pair<int, int>> squares;
    int level = 0, x = 0, y = 0;
    std::istringstream party(values["Party"]);
    if (!(party >> level >> x >> y)) return squares;
    squares.emplace_back(x, y);
    std::istringstream groups(values["GroupSquares"]);
    for (std::string square; groups >> square;) {
        const size_t comma = square.find(',');
        if (comma == std::string::npos) return {};
        squares.emplace_back(std::stoi(square.substr(0, comma)),
                             std::stoi(square.substr(comma + 1)));
    }
    return squares;
}

// The steps between the party and the one group of a run state; -1 unless there is one group.
int ThiefDistance(const std::string& state) {
    const std::vector<std::pair<int, int>> s = PartyAndGroupSquares(state);
    if (s.size() != 2) return -1;
    return std::abs(s[1].first - s[0].first) + std::abs(s[1].second - s[0].second);
}

// The two moments of the thief's session, as tests/replay/golden/thief.times names them: the
// cackler next to the party, trying to steal, and later, having stolen or not, four or more
// squares away from it, running.
struct ThiefTimes {
    int meets = -1, fled = -1;
};
ThiefTimes ReadThiefTimes(const std::string& text) {
    ThiefTimes t;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word == "meets") in >> t.meets;
        if (word == "fled") in >> t.fled;
    }
    return t;
}

// The committed thief's session, played back: the treasure room's cackler stands next to the
// party, which stays in front of the door, and then runs from it. Both moments end in their
// golden states.
TEST_F(ReplayTest, TheCommittedThiefComesAndRunsInItsGoldenStates) {
    const fs::path source = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    const std::string logText = ReadWholeFile(source / "thief.log");
    const char* hint = "the sample data changed: run scripts/update-replay-goldens";
    EXPECT_EQ(SampleDataMismatch(logText), "") << hint;
    const ThiefTimes times = ReadThiefTimes(ReadWholeFile(source / "thief.times"));
    ASSERT_GT(times.meets, 0);
    ASSERT_GT(times.fled, times.meets);
    // Both moments lie inside the recorded game: a playback past its log plays on by itself.
    ASSERT_LT(times.fled, LastEventTime(logText));
    fs::copy_file(source / "thief.log", folder / "data" / "thief.log");
    std::vector<std::string> states;
    for (const auto& [time, name] :
         {std::pair<int, const char*>{times.meets, "thief-meets"}, {times.fled, "thief-fled"}}) {
        SCOPED_TRACE(name);
        const std::string state = std::string(name) + ".state";
        ProgramRunResult replayed =
            ReplaySession(folder, folder / "data" / "thief.log", time, state, true);
        ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
        EXPECT_EQ(Lines(UnexpectedStops(replayed.events)), "") << hint;
        states.push_back(ReadWholeFile(folder / state));
        EXPECT_EQ(states.back(), ReadWholeFile(source / state))
            << "run scripts/update-replay-goldens if the game changed on purpose";
    }
    // The party stays in front of the door; the cackler comes next to it, then runs.
    const auto meets = PartyAndGroupSquares(states[0]), fled = PartyAndGroupSquares(states[1]);
    ASSERT_FALSE(meets.empty());
    ASSERT_FALSE(fled.empty());
    EXPECT_EQ(meets[0], fled[0]);
    EXPECT_EQ(ThiefDistance(states[0]), 1) << states[0];
    EXPECT_GE(ThiefDistance(states[1]), 4) << states[1];
}

}  // namespace

// Rewrites the golden files from a fresh recording: run only by scripts/update-replay-goldens.
// A recording or playback that meets a box or a fatal stop makes no goldens.
TEST(ReplayGoldens, DISABLED_Update) {
    const fs::path folder = PrepareReplayFolder(MakeTestFolder("qvf-replay-update"));
    ProgramRunResult recorded = RecordSession(folder, kSessionEndTime);
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    ASSERT_EQ(Lines(UnexpectedStops(recorded.events)), "");
    const fs::path log = FindRecordLog(folder);
    ASSERT_FALSE(log.empty());
    const std::string logText = ReadWholeFile(log);
    ASSERT_EQ(SampleDataMismatch(logText), "");
    fs::copy_file(log, folder / "data" / "walk.log", fs::copy_options::overwrite_existing);
    ProgramRunResult replayed = ReplaySession(folder, folder / "data" / "walk.log",
                                              kSessionCompareTime, "walk.state", true);
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    ASSERT_EQ(Lines(UnexpectedStops(replayed.events)), "");
    const fs::path golden = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    fs::create_directories(golden);
    fs::copy_file(log, golden / "walk.log", fs::copy_options::overwrite_existing);
    fs::copy_file(folder / "walk.state", golden / "walk.state",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(folder);
}

// The same for the thief's session: its log, the two moments (the first tick, every second one
// from the door's opening, at which the cackler stands next to the party, and the first after it
// at which it is four squares away or more) and the states there.
TEST(ReplayGoldens, DISABLED_UpdateThief) {
    const fs::path folder = PrepareReplayFolder(MakeTestFolder("qvf-replay-update"));
    ProgramRunResult recorded = RecordSession(folder, kThiefEndTime, Session::kThief);
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    ASSERT_EQ(Lines(UnexpectedStops(recorded.events)), "");
    const fs::path log = FindRecordLog(folder);
    ASSERT_FALSE(log.empty());
    const int last = LastEventTime(ReadWholeFile(log));
    fs::copy_file(log, folder / "data" / "thief.log", fs::copy_options::overwrite_existing);
    ThiefTimes times;
    std::string meets, fled;
    for (int tick = kThiefDoorTime; tick < last && times.fled < 0; tick += 2) {
        ProgramRunResult replayed =
            ReplaySession(folder, folder / "data" / "thief.log", tick, "probe.state", true);
        ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
        ASSERT_EQ(Lines(UnexpectedStops(replayed.events)), "");
        const std::string state = ReadWholeFile(folder / "probe.state");
        const int distance = ThiefDistance(state);
        if (times.meets < 0 && distance == 1) {
            times.meets = tick;
            meets = state;
        } else if (times.meets > 0 && distance >= 4) {
            times.fled = tick;
            fled = state;
        }
    }
    ASSERT_GT(times.fled, 0) << "the cackler never came and ran: the session shows no flight";
    const fs::path golden = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    std::ofstream(golden / "thief-meets.state") << meets;
    std::ofstream(golden / "thief-fled.state") << fled;
    std::ofstream(golden / "thief.times")
        << "meets " << times.meets << "\nfled " << times.fled << "\n";
    fs::copy_file(log, golden / "thief.log", fs::copy_options::overwrite_existing);
    fs::remove_all(folder);
}
