/*
 * Runs the program binary as a child process and collects what it leaves behind. StartProgram
 * forks and the child sets up its folder, stderr and environment before it execs, while the parent
 * keeps the pid and the paths of the output files. WaitForEvent can poll the events file
 * meanwhile. WaitForProgram reaps the child and then reads both files, so it is called once for
 * each start.
 */
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

StartedProgram StartProgram(const fs::path& folder, std::map<std::string, std::string> environment,
                            std::vector<std::string> arguments) {
    StartedProgram started;
    const fs::path eventsPath = folder / "events.txt";
    started.errors = folder / "stderr.txt";
    // Defaults are filled in only for names the caller left out. A name given with an empty value
    // counts as given, and the child then removes that variable.
    if (environment.count("QVF_EVENTS") == 0) environment["QVF_EVENTS"] = eventsPath;
    // Every run checks that nothing writes to the screen under the drawn pointer.
    if (environment.count("QVF_POINTER_CHECK") == 0) environment["QVF_POINTER_CHECK"] = "1";
    started.events = environment["QVF_EVENTS"];
    started.startSeconds = SteadySeconds();
    pid_t child = ::fork();
    if (child == 0) {
        // The child leaves through _exit, so it does not run the test process's exit handlers or
        // flush its copied buffers. The status tells which step failed: 120 for the folder, 121
        // for stderr, 122 for the exec.
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        // This path is opened after the chdir, so the folder must be given as an absolute path.
        std::FILE* err = std::freopen(started.errors.c_str(), "w", stderr);
        if (err == nullptr) ::_exit(121);
        // Settings inherited from the shell are cleared before the given ones are applied; the
        // other order would wipe out the caller's values.
        for (const char* name :
             {"QVF_PLATFORM", "QVF_CLOCK", "QVF_INPUT", "QVF_EVENTS", "QVF_FRAMES", "QVF_EXIT_MS",
              "QVF_EXIT_TIME", "QVF_STATE", "QVF_POINTER_CHECK"}) {
            ::unsetenv(name);
        }
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());  // an empty value removes the variable
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        // execv needs a null-terminated array of pointers. They point into program and arguments,
        // so neither may change once its pointers are taken.
        std::vector<char*> argv;
        std::string program = QVF_PROGRAM_PATH;
        argv.push_back(program.data());
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    started.pid = child;
    return started;
}

ProgramRunResult WaitForProgram(const StartedProgram& started) {
    ProgramRunResult result;
    int status = 0;
    if (started.pid > 0) ::waitpid(started.pid, &status, 0);
    result.seconds = SteadySeconds() - started.startSeconds;
    // A failed fork and a child killed by a signal both give -1.
    result.status = started.pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read after the wait, when the child can no longer add to them.
    result.events = ReadWholeFile(started.events);
    result.errors = ReadWholeFile(started.errors);
    // A screen write under the drawn pointer is a fault in whatever run shows it.
    const size_t fault = result.events.find("pointer fault:");
    // A fault fails the test but the result is still returned; the message quotes up to 2000 bytes
    // from the fault onwards.
    EXPECT_EQ(fault, std::string::npos)
        << result.events.substr(fault == std::string::npos ? 0 : fault, 2000);
    return result;
}

bool WaitForEvent(const StartedProgram& started, const std::string& text, double seconds) {
    const double end = SteadySeconds() + seconds;
    // The whole file is read again every 10 ms. A child that ends without writing the text is not
    // noticed, so the call runs to its deadline.
    while (SteadySeconds() < end) {
        if (ReadWholeFile(started.events).find(text) != std::string::npos) return true;
        ::usleep(10000);
    }
    return false;
}

ProgramRunResult RunProgram(const fs::path& folder, std::map<std::string, std::string> environment,
                            std::vector<std::string> arguments) {
    return WaitForProgram(StartProgram(folder, std::move(environment), std::move(arguments)));
}

std::string ReadWholeFile(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, which lets WaitForEvent start before
    // the child has made it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path MakeTestFolder(const std::string& prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running side by side apart. A parameterised test's name,
    // such as "Run/0", contains a slash, so more than one folder level may have to be created.
    fs::path folder = fs::temp_directory_path() /
                      (prefix + "-" + std::string(info != nullptr ? info->name() : "run") + "-" +
                       std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::map<std::string, std::string> HeadlessSettings(const char* exitMs) {
    return {{"QVF_PLATFORM", "headless"}, {"QVF_CLOCK", "virtual"}, {"QVF_EXIT_MS", exitMs}};
}
