/*
 * A thread of its own polls a beat counter and ends the process once the counter has stood still
 * for the set number of seconds. Beat(), the polling thread and the destructor share the counter,
 * the step's name and the stop flag under fLock. The stacks come from gdb in a forked child, or
 * from /proc when that does not succeed.
 */
#include "tests/soak/Watchdog.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HaveGdb() {
    return access("/usr/bin/gdb", X_OK) == 0;
}

} // namespace

// fThread is the last member declared, so the lock, the condition and the counters exist before
// Watch() starts to use them.
Watchdog::Watchdog(int seconds) : fSeconds(seconds), fThread([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard guard(fLock);
        fStop = true;
    }
    // The guard's block has ended by now: Watch() must take fLock again to leave its wait, so
    // joining with it held would deadlock.
    fWake.notify_all();
    fThread.join();
}

void Watchdog::Beat(const std::string& what) {
    std::lock_guard guard(fLock);
    // Watch() compares this count and not the name, so two steps of the same name still count as
    // progress.
    ++fBeats;
    fWhat = what;
}

void Watchdog::Watch() {
    std::unique_lock guard(fLock);
    long long seen = fBeats;
    auto since = std::chrono::steady_clock::now();
    while (!fStop) {
        // Polling adds up to 200 ms before a beat is noticed and as much before a stall is, so a
        // limit of 10 s fires roughly 10.0 to 10.4 s after the last beat.
        fWake.wait_for(guard, std::chrono::milliseconds(200));
        if (fBeats != seen) {
            seen = fBeats;
            since = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - since < std::chrono::seconds(fSeconds))
            continue;
        std::fprintf(stderr, "watchdog: nothing progressed for %d s during: %s\n", fSeconds,
                     fWhat.c_str());
        // Released first, so that other threads do not show up in the dump as waiting in Beat()
        // for this lock.
        guard.unlock();
        DumpStacks();
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could block on whatever is stuck.
        std::_Exit(3);
    }
}

void Watchdog::DumpStacks() {
    // gdb attaches from a child process. Everything the child needs is made before the
    // fork, since another thread may hold the allocator's lock at that moment.
    const std::string pid = std::to_string(getpid());
    if (HaveGdb()) {
        const pid_t child = fork();
        if (child == 0) {
            // A run killed while gdb reads it takes gdb along.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // gdb's report on stdout joins the watchdog's message on stderr.
            dup2(2, 1);
            execl("/usr/bin/gdb", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex",
                  "thread apply all bt 30", static_cast<char*>(nullptr));
            // Reached only when execl fails; the status is not 0, so the parent goes on to the
            // /proc listing.
            _exit(127);
        }
        if (child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return;
        }
    }
    // Without gdb: each thread's name, state and kernel stack.
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::fprintf(stderr, "thread %s (%s): wchan %s\n%s\n", entry->d_name,
                     ReadFile(base + "/comm").c_str(), ReadFile(base + "/wchan").c_str(),
                     ReadFile(base + "/stack").c_str());
    }
    closedir(tasks);
}
