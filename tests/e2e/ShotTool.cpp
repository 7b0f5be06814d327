/*
 * Builds a shell command line for the headless tool, runs it to its end and hands back its output,
 * error text included.
 */
#include "tests/e2e/ShotTool.h"

#include "tests/e2e/ShellCommand.h"

#include <gtest/gtest.h>

std::string ShotTool::Run(const std::vector<std::string>& arguments, PixelScale scale) {
    std::string command = ATOMARIUM_SHOT_PATH;
    // Six decimals name every 120th.
    if (scale != 1)
        command += " --scale " + std::to_string(scale.Value());
    for (const std::string& argument : arguments) {
        command += ' ';
        command += ShellCommand::Quote(argument);
    }
    ShellCommand::Result result = ShellCommand::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + command);
    // A failure is recorded but does not stop here: the caller still gets the output.
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
}
