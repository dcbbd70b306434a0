// Scripted sessions of the program on the sample data: the main menu's DUNGEON, the entrance,
// then a walk of taps on the movement arrows and a few menu commands, or the champions taken
// and a meeting with a thief, recorded to a log; and their playback. Shared by the replay tests and
// the program that rewrites their golden files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
// The sessions: the walk on the arrows; the thief, in which the champions are taken from their
// mirrors and meet the treasure room's cackler, which steals from them and runs.
enum class Session { kWalk, kThief };
// Game time at which the recording of the thief's session ends (its last command falls at
// about 800).
constexpr int kThiefEndTime = 900;
// A tick of the thief's session before the treasure room's door opens.
constexpr int kThiefDoorTime = 100;

// Plays the session with recording on; the state goes to <folder>/recorded.state.
ProgramRunResult RecordSession(const std::filesystem::path& folder, int endTime,
                               Session session = Session::kWalk);
// The record log the recording wrote, or an empty path.
std::filesystem::path FindRecordLog(const std::filesystem::path& folder);
// The time of the last event line of a record log, or -1 when it has none.
int LastEventTime(const std::string& logText);
// Plays the log back (at top speed up to the end time when quick) and writes the state to
// <folder>/<stateName>.
ProgramRunResult ReplaySession(const std::filesystem::path& folder,
                               const std::filesystem::path& log, int endTime,
                               const std::string& stateName, bool quick = false);

// The lines of a run's events file that tell of a message box, a text dialog or a fatal stop
// (SystemError, ReportUnreachableCode), leaving out those whose text contains one of
// `expected`. A replay test fails on any other: each of them means that the run went some
// other way than the session it plays.
std::vector<std::string> UnexpectedStops(const std::string& events,
                                         const std::vector<std::string>& expected = {});

// The identity of a file of the sample data as a record log writes it (the first word of its
// digest, eight lower-case hexadecimal digits); "" when the file cannot be read.
std::string SampleFileIdentity(const char* name);
// The identity that the first identity line of a record log with the given command code
// (6666 the graphics file, 6667 the game file) carries; "" without one.
std::string LoggedIdentity(const std::string& logText, const char* code);
// What differs between the identities a record log carries and the sample data's files
// ("graphics.dat: logged ..., the sample's ..."), or "" when it was recorded with them.
std::string SampleDataMismatch(const std::string& logText);

// The times of a record log's player commands (event lines with a command below 0x2000).
std::vector<int> CommandTimes(const std::string& logText);

// A run state file (QVF_STATE) as its named values.
std::map<std::string, std::string> ParseRunState(const std::string& text);

// What a playback must reproduce of its recording, stopped at the same tick: "" when the two
// run states agree, else what differs. `commandsAtTick` is the number of the log's player
// commands at that tick. The rules, and why, are given with the definition.
std::string CompareWithRecording(const std::string& recordedState, const std::string& replayedState,
                                 int commandsAtTick);
