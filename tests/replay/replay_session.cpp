#include "tests/replay/replay_session.h"

#include <fstream>
#include <sstream>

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

std::string Arg(const char* name, const fs::path& path) {
    return std::string(name) + "=" + path.string() + (fs::is_directory(path) ? "/" : "");
}

}  // namespace

fs::path PrepareReplayFolder(const fs::path& folder) {
    fs::copy(QVF_SAMPLE_DATA_DIR, folder / "data", fs::copy_options::recursive);
    std::ofstream(folder / "data" / "config.txt") << "";
    return folder;
}

ProgramRunResult RecordSession(const fs::path& folder, int endTime) {
    std::ofstream(folder / "record.script") << SessionScript(true);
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
