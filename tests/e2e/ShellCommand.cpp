/*
 * Runs commands through popen and collects what they print. Each call blocks until the command
 * closes its output and ends; the other methods prepare command text or take output apart.
 */
#include "tests/e2e/ShellCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

ShellCommand::Result ShellCommand::Run(const std::string& command) {
    Result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit status, hence -1, the same as when popen fails.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ShellCommand::Result ShellCommand::RunWith(const std::vector<std::string>& settings,
                                           const std::string& command) {
    // env takes its options before the first setting.
    std::string unset, set;
    for (const std::string& setting : settings)
        (setting.find('=') == std::string::npos ? unset += " -u " : set += " ") += Quote(setting);
    // For {"A=1", "B"} this runs env -u 'B' 'A=1' and then the command, whose first word must be a
    // program env can start.
    return Run("env" + unset + set + " " + command);
}

std::string ShellCommand::Quote(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> ShellCommand::Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool ShellCommand::Have(const char* name) {
    return access((std::string("/usr/bin/") + name).c_str(), X_OK) == 0;
}
