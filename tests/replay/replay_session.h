// A scripted session of the program on the sample data: the main menu's DUNGEON, the entrance,
// then a walk of taps on the movement arrows and a few menu commands, recorded to a log; and
// its playback. Shared by the replay tests and the program that rewrites their golden files.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"

// Game time at which the recording ends (its last command falls at about 2170), and the time
// at which the committed walk is played back to its golden state, while the playback still runs.
constexpr int kSessionEndTime = 2200;
constexpr int kSessionCompareTime = 1700;
// A round trip compares a recording and its playback shortly before the log's last event, so
// that the playback still runs; the session must cover at least this many ticks by then.
constexpr int kRoundTripLeastTicks = 2000;

// Makes <folder>/data, a copy of the sample data with an empty config.txt; answers folder.
std::filesystem::path PrepareReplayFolder(const std::filesystem::path& folder);
// Plays the session with recording on; the state goes to <folder>/recorded.state.
ProgramRunResult RecordSession(const std::filesystem::path& folder, int endTime);
// The record log the recording wrote, or an empty path.
std::filesystem::path FindRecordLog(const std::filesystem::path& folder);
// The time of the last event line of a record log, or -1 when it has none.
int LastEventTime(const std::string& logText);
// Plays the log back (at top speed up to the end time when quick) and writes the state to
// <folder>/<stateName>.
ProgramRunResult ReplaySession(const std::filesystem::path& folder,
                               const std::filesystem::path& log, int endTime,
                               const std::string& stateName, bool quick = false);
