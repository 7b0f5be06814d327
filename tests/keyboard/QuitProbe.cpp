// The application on the headless display in a process of its own: prints "ready" once
// its main window (and, with --about, the About alert) is up and idle, then waits for
// the application to end by itself and returns 0 as the program's main does.
// Exit status 3: the application did not end in time; 4: it could not be brought up.

#include "toolkit/interface/BAlert.h"
#include "tools/ShotRunner.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool AlertShown(ShotRunner& runner) {
    for (const ShotRunner::ScreenWindow& entry : runner.WindowsFrontToBack()) {
        if (entry.window == nullptr || !entry.window->Lock())
            continue;
        const bool alert = dynamic_cast<BAlert*>(entry.window) != nullptr;
        entry.window->Unlock();
        if (alert)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const bool about = argc > 1 && std::strcmp(argv[1], "--about") == 0;
    try {
        ShotRunner runner;
        if (about) {
            ShotAction press;
            press.kind = ShotAction::Kind::Press;
            press.text = "About";
            std::string error;
            if (!runner.Perform(press, &error) || !AlertShown(runner)) {
                std::fprintf(stderr, "quit-probe: no About alert: %s\n", error.c_str());
                return 4;
            }
        }
        std::puts("ready");
        std::fflush(stdout);
        if (!runner.Driver().WaitForEnd(60'000'000))
            return 3;
        return 0;
    } catch (const DriverError& failure) {
        std::fprintf(stderr, "quit-probe: %s\n", failure.what());
        return 4;
    }
}
