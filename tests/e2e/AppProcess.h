#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A program the test starts, with an environment of the test's choosing and its output
// in a log file. It is watched by its pid alone: killed when the object goes, and it
// dies with the test process if that ends first.
class AppProcess {
public:
    AppProcess() = default;
    ~AppProcess();

    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Starts the program with the test's environment changed by `settings` ("NAME=value"
    // sets, "NAME" alone removes) and the given arguments; false with *error set when it
    // cannot be started.
    bool Start(const std::string& path, const std::vector<std::string>& settings,
               const std::string& logPath, std::string* error,
               const std::vector<std::string>& arguments = {});

    // Waits for the program to end; false when it is still running after the timeout.
    // *status is the raw status from waitpid.
    bool WaitForExit(std::chrono::milliseconds timeout, int* status);

    // Ends it at once, if it still runs.
    void Kill();

    pid_t Pid() const { return fPid; }
    bool Running() const { return fPid > 0; }
    std::chrono::steady_clock::time_point StartTime() const { return fStartTime; }
    std::string Log() const;

    // The test's environment changed by `settings`, as Start applies them, as
    // "NAME=value" strings.
    static std::vector<std::string> Environment(const std::vector<std::string>& settings);

private:
    pid_t fPid = -1;
    std::string fLogPath;
    std::chrono::steady_clock::time_point fStartTime;
};
