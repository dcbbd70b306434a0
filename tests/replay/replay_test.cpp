// Whole games played by the program binary and played back from their record logs: a replay
// must reproduce the recorded game tick for tick and draw for draw. Every run fails on a
// message box or a fatal stop that the test does not expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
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
    EXPECT_EQ(LoggedIdentity(logText, "6666"), SampleFileIdentity("graphics.dat")) << hint;
    EXPECT_EQ(LoggedIdentity(logText, "6667"), SampleFileIdentity("dungeon.dat")) << hint;
    fs::copy_file(source / "walk.log", folder / "data" / "walk.log");
    ProgramRunResult replayed = ReplaySession(folder, folder / "data" / "walk.log",
                                              kSessionCompareTime, "walk.state", true);
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    EXPECT_EQ(Lines(UnexpectedStops(replayed.events)), "") << hint;
    EXPECT_EQ(ReadWholeFile(folder / "walk.state"), ReadWholeFile(source / "walk.state"))
        << "run scripts/update-replay-goldens if the game changed on purpose";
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
    ASSERT_EQ(LoggedIdentity(logText, "6666"), SampleFileIdentity("graphics.dat"));
    ASSERT_EQ(LoggedIdentity(logText, "6667"), SampleFileIdentity("dungeon.dat"));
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
