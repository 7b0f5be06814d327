#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A program the test starts, with an environment of the test's choosing and its output
// in a log file. It runs in a process group of its own, which is killed when the object
// goes, so that whatever it started goes with it; it dies with the test process if that
// ends first, and a signal to the test's process group (a terminal's Ctrl-C, a timeout)
// does not reach it before the test has ended it.
class AppProcess {
public:
    AppProcess() = default;
    ~AppProcess();

    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Starts the program with the test's environment changed by `settings` ("NAME=value"
    // sets, "NAME" alone removes) and the given arguments; false with *error set when it
    // cannot be started. Its standard error goes to `errorLogPath` when one is given,
    // else into the log with its standard output.
    bool Start(const std::string& path, const std::vector<std::string>& settings,
               const std::string& logPath, std::string* error,
               const std::vector<std::string>& arguments = {},
               const std::string& errorLogPath = {});

    // Waits for the program to end; false when it is still running after the timeout.
    // *status is the raw status from waitpid.
    bool WaitForExit(std::chrono::milliseconds timeout, int* status);

    // Ends it at once, if it still runs, and every process left in its group.
    void Kill();

    pid_t Pid() const { return fPid; }
    bool Running() const { return fPid > 0; }
    std::chrono::steady_clock::time_point StartTime() const { return fStartTime; }
    std::string Log() const;
    // Its standard error, when Start was given a file for it.
    std::string ErrorLog() const;

    // The test's environment changed by `settings`, as Start applies them, as
    // "NAME=value" strings.
    static std::vector<std::string> Environment(const std::vector<std::string>& settings);

private:
    pid_t fPid = -1;
    pid_t fGroup = -1; // its process group, until Kill
    std::string fLogPath;
    std::string fErrorLogPath;
    std::chrono::steady_clock::time_point fStartTime;
};
