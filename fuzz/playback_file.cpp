// Fuzzes the playback reader: the input is a playback file, read event by event while the
// game clock moves on, as the command dispatcher asks for events.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/game_state.h"
#include "host/config.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process; the process id in the name keeps fuzzers running side by side out of
    // each other's folder.
    static std::string folder = [] {
        PlatformStart(PlatformBackend::Headless);
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("qvf-fuzz-playback-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    HeadlessReset();
    ResetRoutineEngine();
    CloseAllFileSlots();
    SetDataFolder(folder.c_str());
    SetProgramFolder(folder.c_str());
    ResetRecordLog();
    ResetPlaybackState();
    ClearGameState();
    std::snprintf(PlaybackFileName, sizeof PlaybackFileName, "%s", "Playfile.log");
    if (FILE* file = std::fopen((folder + "Playfile.log").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The log must be written and closed before playback is switched on, because the loop below
    // runs only while the playback file is open.
    SetPlayback(true);
    RecordedEvent event{};
    // The step limit ends a run whose file never closes, for instance one that holds an event far
    // in the future.
    for (int step = 0; step < 4000 && PlaybackFileIsOpen() && !ProgramStopping(); step++) {
        // The clock moves only when no event was delivered, so several events due at the same time
        // are all read before time goes on.
        if (!NextPlaybackEvent(&GlobalPlayback, &event)) d.Time++;
    }
    ResetPlaybackState();
    CloseAllFileSlots();
    return 0;
}
