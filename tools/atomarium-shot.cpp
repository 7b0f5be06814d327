// atomarium-shot: runs Atomarium on a virtual screen, performs the actions named on the
// command line and saves screenshots or a JSON dump of the windows and views.

#include "toolkit/driver/HeadlessDriver.h"
#include "tools/ShotAction.h"
#include "tools/ShotRunner.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<ShotAction> actions;
    std::string error;
    PixelScale scale = 1;
    if (!ParseShotCommandLine(arguments, &scale, &actions, &error)) {
        std::fprintf(stderr, "atomarium-shot: %s\n%s", error.c_str(), ShotUsage());
        return 2;
    }

    try {
        ShotRunner runner(scale);
        if (!runner.PerformAll(actions, &error)) {
            std::fprintf(stderr, "atomarium-shot: %s\n", error.c_str());
            return 1;
        }
        // After --close the tool ends as the program would.
        return runner.ExitStatus().value_or(0);
    } catch (const DriverError& failure) {
        std::fprintf(stderr, "atomarium-shot: %s\n", failure.what());
        return 1;
    }
}
