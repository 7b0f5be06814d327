/*
 * Sets and reads the keyboard layouts of an X server by running setxkbmap through a shell. Set
 * runs the program, then reads the layouts back through Layouts and succeeds only when they match.
 * Both check their words with Plain before building a command line.
 */
#include "tests/e2e/KeyboardLayout.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

constexpr const char* kSetxkbmap = "/usr/bin/setxkbmap";

// Runs setxkbmap with the arguments (plain words, no quoting needed); its output.
bool Setxkbmap(const std::string& arguments, std::string* output) {
    // Error output is merged in, so that Set can quote it in its message.
    const std::string command = std::string(kSetxkbmap) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output->append(buffer, n);
    // True only for a normal exit with status 0; death by a signal counts as failure.
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps out spaces and characters special to the shell: ":5" and "us,de" pass, while "us de",
// "us(intl)" and an empty word do not.
bool Plain(const std::string& word) {
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '.'))
            return false;
    return !word.empty();
}

} // namespace

bool KeyboardLayout::Available() {
    return access(kSetxkbmap, X_OK) == 0;
}

bool KeyboardLayout::Set(const std::string& display, const std::string& layouts,
                         std::string* error) {
    if (!Plain(display) || !Plain(layouts)) {
        *error = "not a display name and a list of layouts: " + display + " " + layouts;
        return false;
    }
    std::string output;
    if (!Setxkbmap("-display " + display + " -layout " + layouts, &output)) {
        *error = "setxkbmap failed: " + output;
        return false;
    }
    const std::string now = Layouts(display);
    // Compared as exact text, so order matters: "us,de" is not "de,us".
    if (now != layouts) {
        *error = "the server reports the layouts \"" + now + "\", not \"" + layouts + "\"";
        return false;
    }
    return true;
}

std::string KeyboardLayout::Layouts(const std::string& display) {
    std::string output;
    if (!Plain(display) || !Setxkbmap("-display " + display + " -query", &output))
        return "";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("layout:", 0) == 0) {
            // Position 7 is just past "layout:", so "layout:     us,de" gives "us,de".
            const size_t start = line.find_first_not_of(' ', 7);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}
