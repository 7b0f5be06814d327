// The system asking the program to quit: a signal ends it with status 0, at once, also
// while the About alert waits for its answer.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The probe as a child process whose stdout comes back through a pipe. It starts with
// the default handling of the quit signals and none blocked, whatever the test runner
// left them at.
class Probe {
public:
    explicit Probe(bool about) {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t quitSignals;
        sigemptyset(&quitSignals);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&quitSignals, sig);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &quitSignals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string path = QUIT_PROBE_PATH;
        std::string flag = "--about";
        char* argv[] = {path.data(), about ? flag.data() : nullptr, nullptr};
        if (posix_spawn(&fPid, path.c_str(), &actions, &attributes, argv, environ) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(out[1]);
        fOut = out[0];
    }

    ~Probe() {
        if (fPid > 0 && !fReaped) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fOut >= 0)
            close(fOut);
    }

    pid_t Pid() const { return fPid; }

    // Reads the probe's output until it says "ready"; false when it ends or stays silent.
    bool WaitUntilReady(std::chrono::seconds timeout) {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (seen.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{fOut, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0)
                return false;
            char buffer[256];
            const ssize_t count = read(fOut, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            seen.append(buffer, size_t(count));
        }
        return true;
    }

    // Waits for the probe to end; false when it still runs after `timeout`.
    bool WaitForExit(std::chrono::seconds timeout, int* status) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(fPid, status, WNOHANG);
            if (done == fPid) {
                fReaped = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    pid_t fPid = -1;
    int fOut = -1;
    bool fReaped = false;
};

struct QuitCase {
    int sig;
    bool about;
};

std::string NameOf(const QuitCase& c) {
    const char* name = c.sig == SIGTERM ? "Term" : c.sig == SIGINT ? "Int" : "Hup";
    return std::string(name) + (c.about ? "WithTheAboutAlertUp" : "");
}

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << NameOf(c);
}

class SystemQuitTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(SystemQuitTest, SignalEndsTheProgramWithStatusZero) {
    const QuitCase& c = GetParam();
    Probe probe(c.about);
    ASSERT_GT(probe.Pid(), 0);
    // Start-up on a loaded machine (and under a sanitizer) may take a while.
    ASSERT_TRUE(probe.WaitUntilReady(std::chrono::seconds(60)));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(probe.Pid(), c.sig), 0);
    int status = 0;
    // The program ends within a second; the bound allows for a loaded machine. Without
    // its answer to the signal, the alert would hold the quit for ever.
    ASSERT_TRUE(probe.WaitForExit(std::chrono::seconds(20), &status)) << "still running";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "after " << took.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Signals, SystemQuitTest,
                         ::testing::Values(QuitCase{SIGTERM, false}, QuitCase{SIGTERM, true},
                                           QuitCase{SIGINT, false}, QuitCase{SIGINT, true},
                                           QuitCase{SIGHUP, false}, QuitCase{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return NameOf(info.param);
                         });

} // namespace
