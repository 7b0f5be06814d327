#include "tests/e2e/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// The watcher reads "+path" for a directory made and "-path" for one removed or kept,
// one a line; at the end of its input it removes every directory still named.
constexpr const char* kWatcher =
    "awk '/^[+]/ { d[substr($0, 2)] = 1 } /^-/ { delete d[substr($0, 2)] }"
    " END { for (p in d) print p }' | xargs -r -d '\\n' rm -rf --";

std::mutex gMutex;
int gWatcher = -1; // under gMutex: this process's end of the connection to the watcher

// Starts the watcher; its end of the connection, or -1. The watcher is no child of the
// test's: a test runner that kills the test's whole tree of processes on a timeout
// (ctest does) must leave it to do its work.
int StartWatcher() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec: the test may have threads.
        setsid();
        if (fork() != 0)
            _exit(0);
        dup2(ends[1], 0);
        execl("/bin/sh", "sh", "-c", kWatcher, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ends[0];
}

void Tell(char what, const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gWatcher < 0 && what == '+')
        gWatcher = StartWatcher();
    if (gWatcher < 0)
        return;
    const std::string line = what + path + "\n";
    // A watcher that has gone must not take the test with it (SIGPIPE).
    (void)!send(gWatcher, line.data(), line.size(), MSG_NOSIGNAL);
}

} // namespace

std::string ScratchDirectory::Make(const std::string& prefix, const std::string& base) {
    std::string pattern = (base.empty() ? ::testing::TempDir() : base) + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    Tell('+', pattern);
    return pattern + "/";
}

std::string ScratchDirectory::ShortBase() {
    // A socket's address holds 107 bytes; a socket's name and the directory's own
    // take some 40 of them.
    const std::string base = ::testing::TempDir();
    return base.size() <= 64 ? base : "/tmp/";
}

void ScratchDirectory::Remove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    Keep(path);
}

void ScratchDirectory::Keep(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    Tell('-', name);
}
