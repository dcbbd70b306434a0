// Runs the program binary in a child process, unattended: a clean environment of QVF_
// settings plus the given ones, the given arguments, in a working folder of the test's own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProgramRunResult {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string events;  // the events file
    std::string errors;  // what the program wrote to stderr
    double seconds = 0;
};

// The events file defaults to <folder>/events.txt unless QVF_EVENTS is given.
ProgramRunResult RunProgram(const std::filesystem::path& folder,
                            std::map<std::string, std::string> environment,
                            std::vector<std::string> arguments = {});

// A run started and not yet waited for, so that a test can signal it meanwhile.
struct StartedProgram {
    int pid = -1;
    std::filesystem::path events;
    std::filesystem::path errors;
    double startSeconds = 0;  // steady clock at the start
};
StartedProgram StartProgram(const std::filesystem::path& folder,
                            std::map<std::string, std::string> environment,
                            std::vector<std::string> arguments = {});
ProgramRunResult WaitForProgram(const StartedProgram& started);
// Waits until the events file holds the text; false after `seconds`.
bool WaitForEvent(const StartedProgram& started, const std::string& text, double seconds = 20);

std::string ReadWholeFile(const std::filesystem::path& path);

// A fresh folder under the temporary folder, named after the running test.
std::filesystem::path MakeTestFolder(const std::string& prefix);

// The headless backend with the virtual clock, ended after exitMs of clock.
std::map<std::string, std::string> HeadlessSettings(const char* exitMs = "60000");
