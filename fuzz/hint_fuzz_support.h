// Shared by the fuzz targets of the hint program's readers: a data folder of their own and the
// hint program's memory, handlers and file requests fresh for every input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hint/file_requests.h"
#include "hint/hint.h"
#include "hint/hint_errors.h"
#include "hint/hint_memory.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"

inline std::string HintFuzzFolder(const char* name) {
    static std::string folder = [name] {
        std::string f = (std::filesystem::temp_directory_path() /
                         (std::string("qvf-fuzz-") + name + "-" + std::to_string(getpid())))
                            .string();
        std::filesystem::create_directories(f);
        PlatformStart(PlatformBackend::Headless);
        SetDataFolder((f + "/").c_str());
        return f;
    }();
    return folder;
}

inline void WriteHintFuzzFile(const std::string& folder, const char* name,
                              const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void StartHintFuzzRun() {
    ResetRoutineEngine();
    ResetHintProgram();
    InitHintMemory();
    ResetIOErrorHandlers();
    InitIORequests(kHintRequestCount);
}

inline void EndHintFuzzRun() {
    ResetHintProgram();
    CloseAllFileSlots();
    ResetRoutineEngine();
}
