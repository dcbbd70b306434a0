// Whole games played by the program binary and played back from their record logs: a replay
// must reproduce the recorded game tick for tick and draw for draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/replay/replay_session.h"
#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = PrepareReplayFolder(MakeTestFolder("qvf-replay")); }
    void TearDown() override {
        if (!getenv("QVF_KEEP")) fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(ReplayTest, ARecordedSessionReplaysToTheSameState) {
    ProgramRunResult recorded = RecordSession(folder, kSessionEndTime);
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    const fs::path log = FindRecordLog(folder);
    ASSERT_FALSE(log.empty()) << "no record log was written";
    const std::string logText = ReadWholeFile(log);
    EXPECT_EQ(logText.rfind("#QVFwin Version 9.6Plus10\n", 0), 0u);
    EXPECT_NE(logText.find(" 3333 "), std::string::npos) << "the generator line of the start";
    fs::rename(log, folder / "data" / "session.log");

    // The same session again, stopped just before the log's last event, while the playback
    // still has events to give: the game is the same, so its state at that time is the
    // recorded game's state, the count of recorded commands included.
    const int compareTime = LastEventTime(logText) - 1;
    ASSERT_GE(compareTime, kRoundTripLeastTicks) << "the session is too short";
    ProgramRunResult midway = RecordSession(folder, compareTime);
    ASSERT_EQ(midway.status, 0) << midway.events << midway.errors;
    const std::string recordedState = ReadWholeFile(folder / "recorded.state");
    ASSERT_NE(recordedState.find("GameRunning 1"), std::string::npos) << recordedState;

    ProgramRunResult replayed =
        ReplaySession(folder, folder / "data" / "session.log", compareTime, "replayed.state");
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    EXPECT_EQ(replayed.events.find("box"), std::string::npos) << replayed.events;
    EXPECT_EQ(ReadWholeFile(folder / "replayed.state"), recordedState);

    // A recorded generator state changed in one event line is noticed by the playback, which
    // asks whether to quit; the default No takes the file's value and plays on.
    std::string tampered = logText;
    const size_t end = tampered.find('\n', tampered.find(" 0003 ", tampered.size() / 2));
    ASSERT_NE(end, std::string::npos);
    tampered.replace(end - 8, 8, "0badcafe");
    std::ofstream(folder / "data" / "tampered.log", std::ios::binary) << tampered;
    ProgramRunResult diverged =
        ReplaySession(folder, folder / "data" / "tampered.log", compareTime, "tampered.state");
    ASSERT_EQ(diverged.status, 0) << diverged.events << diverged.errors;
    EXPECT_NE(diverged.events.find("Sequence/timing error"), std::string::npos) << diverged.events;
}

// A committed playback file, played at top speed, must end in the committed state. The golden
// files change only through scripts/update-replay-goldens.
TEST_F(ReplayTest, TheCommittedWalkEndsInItsGoldenState) {
    const fs::path source = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    fs::copy_file(source / "walk.log", folder / "data" / "walk.log");
    ProgramRunResult replayed = ReplaySession(folder, folder / "data" / "walk.log",
                                              kSessionCompareTime, "walk.state", true);
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    EXPECT_EQ(ReadWholeFile(folder / "walk.state"), ReadWholeFile(source / "walk.state"))
        << "run scripts/update-replay-goldens if the game changed on purpose";
}

}  // namespace

// Rewrites the golden files from a fresh recording: run only by scripts/update-replay-goldens.
TEST(ReplayGoldens, DISABLED_Update) {
    const fs::path folder = PrepareReplayFolder(MakeTestFolder("qvf-replay-update"));
    ProgramRunResult recorded = RecordSession(folder, kSessionEndTime);
    ASSERT_EQ(recorded.status, 0) << recorded.events << recorded.errors;
    const fs::path log = FindRecordLog(folder);
    ASSERT_FALSE(log.empty());
    const fs::path golden = fs::path(QVF_SOURCE_DIR) / "tests" / "replay" / "golden";
    fs::create_directories(golden);
    fs::copy_file(log, golden / "walk.log", fs::copy_options::overwrite_existing);
    fs::copy_file(log, folder / "data" / "walk.log", fs::copy_options::overwrite_existing);
    ProgramRunResult replayed = ReplaySession(folder, folder / "data" / "walk.log",
                                              kSessionCompareTime, "walk.state", true);
    ASSERT_EQ(replayed.status, 0) << replayed.events << replayed.errors;
    fs::copy_file(folder / "walk.state", golden / "walk.state",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(folder);
}
