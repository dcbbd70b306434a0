#include "tests/replay/replay_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "runtime/display_modes.h"
#include "runtime/file_slots.h"
#include "tests/support/program_fixture.h"

namespace fs = std::filesystem;

namespace {

// Window points of the sample data's screens at display scale 1.
constexpr int kDungeonButtonX = 160, kDungeonButtonY = 110;  // main menu, DUNGEON
constexpr int kEntranceX = 170, kEntranceY = 50;             // the entrance's tap
struct Arrow {
    int x, y;
};
// Turn left, forward, turn right, slide left, back, slide right on the play screen.
constexpr Arrow kArrows[6] = {{164, 218}, {196, 218}, {225, 218},
                              {164, 240}, {196, 240}, {225, 240}};

std::string SessionScript(bool play) {
    std::ostringstream s;
    s << "# the main menu's DUNGEON, then the entrance\n";
    s << "12000 ldown " << kDungeonButtonX << " " << kDungeonButtonY << "\n";
    s << "12100 lup " << kDungeonButtonX << " " << kDungeonButtonY << "\n";
    s << "18000 click " << kEntranceX << " " << kEntranceY << "\n";
    if (play) {
        s << "# a walk on the arrows, with volume changes between\n";
        int ms = 25000;
        for (int i = 0; i < 360; i++, ms += 1300) {
            const Arrow& a = kArrows[(i * 5 + i / 7) % 6];
            s << ms << " ldown " << a.x << " " << a.y << "\n";
            s << ms + 100 << " lup " << a.x << " " << a.y << "\n";
            if (i % 50 == 25) s << ms + 600 << " menu " << 40021 + (i / 50) % 5 << "\n";
        }
    }
    return s.str();
}

// The thief's session ends its waiting at this point of the clock (milliseconds).
constexpr int kThiefWaitEndMs = 200000;

// The thief's session: the four champions taken from their mirrors (a tap on the mirror, then
// on RESURRECT, as the walkthrough does), the treasure room's door opened by its button, and a
// long wait in front of it while the room's cackler comes, steals and runs.
std::string ThiefSessionScript() {
    std::ostringstream s;
    s << SessionScript(false);
    int ms = 25000;
    auto arrow = [&](int which, int count) {
        for (int i = 0; i < count; ++i, ms += 1300)
            s << ms << " ldown " << kArrows[which].x << " " << kArrows[which].y << "\n"
              << ms + 100 << " lup " << kArrows[which].x << " " << kArrows[which].y << "\n";
    };
    auto tap = [&](int gameX, int gameY) {
        int wx = 0, wy = 0;
        ScreenWindowPoint(kDisplayModePlay, gameX, gameY, &wx, &wy);
        s << ms << " ldown " << wx << " " << wy << "\n"
          << ms + 100 << " lup " << wx << " " << wy << "\n";
        ms += 1000;
    };
    constexpr int kLeft = 0, kForward = 1, kRight = 2, kSlideRight = 5;
    s << "# the champions from their mirrors\n";
    arrow(kForward, 1);
    arrow(kLeft, 1);
    arrow(kForward, 3);
    for (int mirror = 0; mirror < 4; ++mirror) {
        if (mirror > 0) {
            arrow(kForward, 2);
            arrow(kLeft, 1);
        } else {
            arrow(kRight, 1);
        }
        tap(112, 90);
        tap(117, 131);
        arrow(kRight, 1);
    }
    s << "# the treasure room's door button\n";
    arrow(kSlideRight, 1);
    tap(167, 94);
    // Then the party waits, turning left and back now and then, so that the log goes on.
    s << "# waiting at the door\n";
    while (ms < kThiefWaitEndMs) {
        ms += 4000;
        arrow(kLeft, 1);
        arrow(kRight, 1);
    }
    return s.str();
}

std::string Arg(const char* name, const fs::path& path) {
    return std::string(name) + "=" + path.string() + (fs::is_directory(path) ? "/" : "");
}

}  // namespace

fs::path PrepareReplayFolder(const fs::path& folder) {
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    std::ofstream(folder / "data" / "config.txt") << "";
    return folder;
}

ProgramRunResult RecordSession(const fs::path& folder, int endTime, Session session) {
    std::ofstream(folder / "record.script")
        << (session == Session::kWalk ? SessionScript(true) : ThiefSessionScript());
    auto settings = HeadlessSettings("3000000");
    settings["QVF_INPUT"] = (folder / "record.script").string();
    settings["QVF_EXIT_TIME"] = std::to_string(endTime);
    settings["QVF_STATE"] = (folder / "recorded.state").string();
    return RunProgram(folder, settings, {Arg("DIRECTORY", folder / "data"), "RECORD"});
}

fs::path FindRecordLog(const fs::path& folder) {
    for (const fs::path& place : {folder / "data" / "logs", folder / "data"}) {
        fs::path log = place / "Record000.log";
        if (fs::exists(log)) return log;
    }
    return {};
}

int LastEventTime(const std::string& logText) {
    std::istringstream in(logText);
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '+') continue;
        last = static_cast<int>(std::stoul(line.substr(0, 8), nullptr, 16));
    }
    return last;
}

ProgramRunResult ReplaySession(const fs::path& folder, const fs::path& log, int endTime,
                               const std::string& stateName, bool quick) {
    std::ofstream(folder / "replay.script") << SessionScript(false);
    auto settings = HeadlessSettings("3000000");
    settings["QVF_INPUT"] = (folder / "replay.script").string();
    settings["QVF_EXIT_TIME"] = std::to_string(endTime);
    settings["QVF_STATE"] = (folder / stateName).string();
    std::vector<std::string> arguments = {Arg("DIRECTORY", folder / "data"),
                                          "PLAY=" + log.filename().string(), "REPEAT"};
    // Top speed until the end time: quick play stops there, so the run ends on that very tick
    // whatever number of ticks one timer message brought before it.
    if (quick) arguments.push_back("QUICK=" + std::to_string(endTime));
    return RunProgram(folder, settings, arguments);
}

std::vector<std::string> UnexpectedStops(const std::string& events,
                                         const std::vector<std::string>& expected) {
    std::vector<std::string> found;
    std::istringstream in(events);
    std::string line;
    while (std::getline(in, line)) {
        // "<ms> [t=<tick>] <kind> ...": the kind is the first word after the times.
        std::istringstream words(line);
        std::string word;
        words >> word;  // the milliseconds
        if (!(words >> word)) continue;
        if (word.rfind("t=", 0) == 0 && !(words >> word)) continue;
        if (word != "box" && word != "dialog" && word != "SystemError" &&
            word != "ReportUnreachableCode")
            continue;
        bool wanted = false;
        for (const std::string& text : expected) wanted = wanted || line.find(text) != line.npos;
        if (!wanted) found.push_back(line);
    }
    return found;
}

std::string SampleFileIdentity(const char* name) {
    SetDataFolder((std::string(QVF_SAMPLE_DATA_DIR) + "/").c_str());
    const int16_t slot = OpenGameFile(name, "rb");
    SetDataFolder(nullptr);
    if (slot <= 0) return "";
    uint32_t first = 0, second = 0;
    ComputeFileDigest(slot, &first, &second);
    CloseGameFile(slot);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", first);
    return text;
}

std::string LoggedIdentity(const std::string& logText, const char* code) {
    const std::string field = std::string(" ") + code + " ";
    std::istringstream in(logText);
    std::string line;
    while (std::getline(in, line)) {
        // "%08x %04x %04x <code> %08x": the identity is the two middle words.
        if (line.size() >= 32 && line[0] != '#' && line.compare(18, field.size(), field) == 0)
            return line.substr(9, 4) + line.substr(14, 4);
    }
    return "";
}

std::string SampleDataMismatch(const std::string& logText) {
    std::string mismatch;
    for (const auto& [name, code] : {std::pair{"graphics.dat", "6666"}, {"dungeon.dat", "6667"}}) {
        const std::string logged = LoggedIdentity(logText, code);
        const std::string sample = SampleFileIdentity(name);
        if (logged != sample)
            mismatch +=
                std::string(name) + ": logged " + logged + ", the sample's " + sample + "\n";
    }
    return mismatch;
}

std::vector<int> CommandTimes(const std::string& logText) {
    std::vector<int> times;
    std::istringstream in(logText);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 23 || line[0] == '#' || line[0] == '+') continue;
        if (std::stoul(line.substr(19, 4), nullptr, 16) >= 0x2000) continue;
        times.push_back(static_cast<int>(std::stoul(line.substr(0, 8), nullptr, 16)));
    }
    return times;
}

std::map<std::string, std::string> ParseRunState(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

namespace {

constexpr const char* kCommandCountName = "RecordedCommandCount";
// Commands that a recording of the session counts and its playback never gives: the main
// menu's DUNGEON choice. The count takes in every command handed to the record log, also
// while no log is open (the choice is made before the dungeon opens the log, and is counted
// though its line is dropped); a playback chooses DUNGEON by itself, without a command.
constexpr int kCommandsBeforeTheLog = 1;

}  // namespace

// A run stopped at tick T ends at the first message boundary at which the game time has
// reached T. The two runs are compared there:
// - The game itself must be the same: the time, the random generator's state, whether the
//   game runs, the party's place and facing, and the digest of every record database, the
//   map and the party block. This is what a playback is for: the recorded game, tick for
//   tick and draw for draw.
// - The count of recorded commands (saved with the game) is the recording's count less the
//   commands it counted before its log was open (kCommandsBeforeTheLog).
// - At a tick that holds commands the stop may fall inside the tick: the playback gives a
//   tick's commands at the first look at that tick, while the recording takes them from its
//   queue when its input arrives, which may be after the stop. There the playback may be
//   ahead of the recording by those commands (and by nothing else): its count by up to that
//   many, and the party and the database may show their effects. The time, the generator and
//   the running switch must still agree; a tick without commands checks the rest.
std::string CompareWithRecording(const std::string& recordedState, const std::string& replayedState,
                                 int commandsAtTick) {
    std::map<std::string, std::string> recorded = ParseRunState(recordedState);
    std::map<std::string, std::string> replayed = ParseRunState(replayedState);
    std::ostringstream problems;
    if (recorded.empty() || replayed.empty()) return "a run state is missing";
    const int recordedCount = std::stoi(recorded[kCommandCountName]);
    const int replayedCount = std::stoi(replayed[kCommandCountName]);
    const int ahead = replayedCount - (recordedCount - kCommandsBeforeTheLog);
    for (const char* name : {"Time", "RandomNumber", "GameRunning", "Party", "Database"}) {
        const std::string field = name;
        // Commands the playback is ahead by may have moved the party, changed the database
        // and drawn from the generator (a step checks for crossing missiles).
        const bool mayDiffer = commandsAtTick > 0 && field != "Time" && field != "GameRunning" &&
                               (field != "RandomNumber" || ahead > 0);
        if (recorded[name] != replayed[name] && !mayDiffer)
            problems << name << ": recorded " << recorded[name] << ", replayed " << replayed[name]
                     << "\n";
    }
    if (ahead < 0 || ahead > commandsAtTick)
        problems << kCommandCountName << ": recorded " << recordedCount << ", replayed "
                 << replayedCount << " (the playback is " << ahead << " commands ahead; "
                 << commandsAtTick << " at this tick)\n";
    return problems.str();
}
