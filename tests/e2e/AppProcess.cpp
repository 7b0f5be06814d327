/*
 * Forks and execs a program with its output sent to files, then polls for its end or kills it.
 * Start records the child's pid and process group and the log paths, which the other methods work
 * from. WaitForExit and Kill both reap the child and set fPid to -1, so it is waited for only
 * once. fGroup outlasts a successful WaitForExit, and Kill clears it. The logs are read back from
 * disk at each call.
 */
#include "tests/e2e/AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

std::vector<std::string> AppProcess::Environment(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; e++)
        result.emplace_back(*e);
    for (const std::string& setting : settings) {
        const std::string name = setting.substr(0, setting.find('='));
        // The "=" is part of the match, so setting "A=1" drops "A=0" but keeps "AB=2". A setting
        // without "=" is a name as a whole, since substr then takes the full string, and is
        // dropped without a replacement.
        std::erase_if(result, [&](const std::string& entry) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (setting.find('=') != std::string::npos)
            result.push_back(setting);
    }
    return result;
}

AppProcess::~AppProcess() {
    Kill();
}

bool AppProcess::Start(const std::string& path, const std::vector<std::string>& settings,
                       const std::string& logPath, std::string* error,
                       const std::vector<std::string>& arguments, const std::string& errorLogPath) {
    // Everything the child needs is prepared here: between fork and exec it only calls
    // functions that are safe there.
    std::vector<std::string> environment = Environment(settings);
    // These pointers lead into the strings of `environment`, which must stay unchanged until the
    // exec.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        *error = "cannot open " + logPath + ": " + std::strerror(errno);
        return false;
    }
    // Sharing one descriptor gives both streams one file offset, so neither overwrites the other's
    // output.
    int errorLog = log;
    if (!errorLogPath.empty()) {
        errorLog = open(errorLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorLog < 0) {
            *error = "cannot open " + errorLogPath + ": " + std::strerror(errno);
            close(log);
            return false;
        }
    }
    const pid_t parent = getpid();
    fStartTime = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal comes only for a parent that ends after the prctl call. If the test
        // ended before it, the child has a new parent by now and leaves by itself.
        if (getppid() != parent)
            _exit(126);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // The copies made by dup2 lack the close-on-exec flag, so they stay open in the program.
        dup2(log, 1);
        dup2(errorLog, 2);
        // None of the test's other descriptors: a test runner's pipe that the program
        // held would keep the runner waiting after the test has ended.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. Start has no word of this and returns true; the caller
        // sees exit status 127 from WaitForExit.
        _exit(127);
    }
    close(log);
    if (errorLog != log)
        close(errorLog);
    if (pid < 0) {
        *error = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    // Also here, so that the group exists before Kill can be called, whichever of the two
    // runs first.
    setpgid(pid, pid);
    fPid = pid;
    fGroup = pid;
    fLogPath = logPath;
    fErrorLogPath = errorLogPath;
    return true;
}

bool AppProcess::WaitForExit(std::chrono::milliseconds timeout, int* status) {
    if (fPid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With WNOHANG the result is 0 while the child runs. The deadline is checked afterwards,
        // so a zero timeout still looks once.
        const pid_t done = waitpid(fPid, status, WNOHANG);
        if (done == fPid) {
            fPid = -1;
            return true;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void AppProcess::Kill() {
    // What it started and left in its group goes too, even once it has ended itself.
    if (fGroup > 0)
        kill(-fGroup, SIGKILL);
    fGroup = -1;
    if (fPid <= 0)
        return;
    kill(fPid, SIGKILL);
    int status = 0;
    // Reaps the child, so that no zombie is left.
    waitpid(fPid, &status, 0);
    fPid = -1;
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string AppProcess::Log() const {
    return ReadAll(fLogPath);
}

std::string AppProcess::ErrorLog() const {
    return fErrorLogPath.empty() ? std::string() : ReadAll(fErrorLogPath);
}
