#pragma once

#include "tests/soak/SoakAction.h"

#include <cstdint>
#include <string>
#include <vector>

class Watchdog;

// The soak runs that the test and the atomarium-soak tool share. Each prints what it
// finds to stderr; a failing run prints its seed and the shortest failing action list it
// could find.
class SoakRun {
public:
    struct Options {
        uint64_t seed = 1;
        size_t actions = 2000;
        bool badText = false;
        int maxReplays = 40; // for shrinking a failing list
        Watchdog* watchdog = nullptr;
    };

    struct Result {
        bool ok = true;
        size_t performed = 0;
        std::string error;
        std::vector<SoakAction> shortest; // when it failed
        std::string timings;              // one line per kind of action
        double slowestMs = 0;
        std::string slowest;
    };

    // Random actions, checked after each; a failing list is shrunk and printed.
    static Result Actions(const Options& options);

    // Replays a list in a fresh application; the failure's message, empty when none.
    static std::string Replay(const std::vector<SoakAction>& actions, Watchdog* watchdog);

    // A few random actions, then a close request at a random moment: at once, while the
    // hint is pending, unrolling or shown, or while the About alert is up; the close is
    // sometimes the system's quit request instead. The application must end, and no
    // thread of it may be left behind. Empty when all went well.
    static std::string QuitAtRandom(uint64_t seed, std::string* scenario, Watchdog* watchdog);

    // Puts bad text into every editable field and area of every page: a megabyte in
    // one line and in many, invalid UTF-8, NUL bytes, keys typed after each; prints how
    // long each took from input to idle. Empty when every check held.
    static std::string BadTextTimings(std::string* table, Watchdog* watchdog);

    // The number of threads the process has now.
    static int ThreadCount();

    // The part of an error message that names the check, without the texts it shows.
    static std::string Category(const std::string& error);
};
