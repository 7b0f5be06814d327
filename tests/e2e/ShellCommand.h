#pragma once

#include <string>
#include <vector>

// Commands the end-to-end tests run through the shell (xdotool, the headless tool).
class ShellCommand {
public:
    struct Result {
        int status = -1;    // the exit status; -1 when it did not exit normally
        std::string output; // standard output and error together
    };

    static Result Run(const std::string& command);
    // The same with the environment changed by `settings` ("NAME=value" sets, "NAME"
    // alone removes), as a compositor's client runs.
    static Result RunWith(const std::vector<std::string>& settings, const std::string& command);
    // The text as one shell word.
    static std::string Quote(const std::string& text);
    static std::vector<std::string> Lines(const std::string& text);
    // Whether /usr/bin holds the program.
    static bool Have(const char* name);
};
