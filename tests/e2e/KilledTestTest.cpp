// A test process killed in the middle (a runner's timeout) leaves nothing behind: its
// X server stops, the program it started ends, and its directory goes.

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the process still runs; a zombie nobody has reaped yet has ended.
bool Running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Where the killed test tells what it started: a file named after the test that waits.
std::string NoteOf(pid_t waiting) {
    return ::testing::TempDir() + "atomarium-killed-" + std::to_string(waiting);
}

TEST(KilledTestDeathTest, LeavesNoServerNoProgramAndNoDirectory) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            XvfbServer server;
            std::string error;
            const std::string dir = ScratchDirectory::Make("atomarium-killed");
            if (dir.empty() || !server.Start(320, 200, &error))
                _exit(1);
            AppProcess program;
            if (!program.Start("/bin/sleep", {"DISPLAY=" + server.Name()}, dir + "sleep.log",
                               &error, {"1000"}))
                _exit(1);
            std::ofstream(NoteOf(getppid()))
                << server.Pid() << " " << program.Pid() << " " << dir << "\n";
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    std::ifstream note(NoteOf(getpid()));
    pid_t serverPid = 0, programPid = 0;
    std::string dir;
    ASSERT_TRUE(note >> serverPid >> programPid >> dir) << "the killed test said nothing";
    std::filesystem::remove(NoteOf(getpid()));

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while ((Running(serverPid) || Running(programPid) || std::filesystem::exists(dir)) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Running(serverPid)) << "the X server outlived its test";
    EXPECT_FALSE(Running(programPid)) << "the program outlived its test";
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir << " outlived its test";
}

} // namespace
