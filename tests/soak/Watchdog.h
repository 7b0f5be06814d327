#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Fails the run when nothing progresses for a while: it prints what was under way and
// every thread's stack (through gdb when it is there, else what /proc tells of each
// thread), then ends the process with status 3.
class Watchdog {
public:
    explicit Watchdog(int seconds = 10);
    ~Watchdog(); // stops watching
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Marks progress; `what` names the step now under way.
    void Beat(const std::string& what);

    // Prints every thread's stack of this process to stderr.
    static void DumpStacks();

private:
    void Watch();

    const int fSeconds;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false;
    long long fBeats = 0;
    std::string fWhat;
    std::thread fThread;
};
