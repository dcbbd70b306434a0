// Stop signals end the wait for the next message with the quit message; the one-instance lock
// is obeyed while its holder lives and taken over once it is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace fs = std::filesystem;

TEST(StopSignal, TheNextWaitForAMessageTakesTheQuitMessage) {
    HeadlessReset();
    ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
    ASSERT_TRUE(PlatformCreateWindow(PlatformWindowSettings{}));
    HeadlessUseVirtualClock(true);
    PlatformSetTimer(50);
    WindowEvent e;
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Timer);
    // A real signal: the handler PlatformStart installed only notes it.
    ::raise(SIGTERM);
    EXPECT_FALSE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Quit);
    EXPECT_EQ(e.a, 0);
    PlatformDestroyWindow();
    PlatformStop();
    HeadlessReset();
}

namespace {

// A lock held by a descriptor that outlives the process named in the lock file: a child takes
// the lock, writes its id, hands the descriptor to a grandchild that sleeps, and ends.
pid_t HoldLockWithDeadOwner(const fs::path& lockFile) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) ::_exit(1);
        pid_t keeper = ::fork();
        if (keeper == 0) {
            for (;;) ::pause();
        }
        // The keeper's id goes to the test, which ends it.
        if (::write(ready[1], &keeper, sizeof keeper) != sizeof keeper) ::_exit(1);
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t keeper = -1;
    bool ok = ::read(ready[0], &keeper, sizeof keeper) == sizeof keeper;
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ok ? keeper : -1;
}

}  // namespace

TEST(InstanceLock, ALiveHolderIsObeyedAndADeadOneTakenOver) {
    fs::path folder = fs::temp_directory_path() / ("qvf-lock-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    // A live holder: this process holds the lock; a second acquisition through another
    // descriptor (as a second start would) is refused.
    ASSERT_EQ(PlatformAcquireInstanceLock("Lock1", folder.string()), InstanceLockResult::Acquired);
    EXPECT_EQ(
        std::stol(std::string(
            std::istreambuf_iterator<char>(std::ifstream(folder / "Lock1.lock").rdbuf()), {})),
        static_cast<long>(::getpid()));
    int other = ::open((folder / "Lock1.lock").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    PlatformReleaseInstanceLock();

    // A lock whose named holder is gone, though a copy of its descriptor still holds it.
    pid_t keeper = HoldLockWithDeadOwner(folder / "Lock2.lock");
    ASSERT_GT(keeper, 0);
    int probe = ::open((folder / "Lock2.lock").c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);  // still held
    ::close(probe);
    EXPECT_EQ(PlatformAcquireInstanceLock("Lock2", folder.string()), InstanceLockResult::Acquired);
    PlatformReleaseInstanceLock();

    // A lock held by a live process that is not this one is obeyed.
    pid_t liveKeeper = HoldLockWithDeadOwner(folder / "Lock3.lock");
    ASSERT_GT(liveKeeper, 0);
    std::ofstream(folder / "Lock3.lock") << liveKeeper << "\n";
    EXPECT_EQ(PlatformAcquireInstanceLock("Lock3", folder.string()),
              InstanceLockResult::AlreadyRunning);

    for (pid_t pid : {keeper, liveKeeper}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);
}
