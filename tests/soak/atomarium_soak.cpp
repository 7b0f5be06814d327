// Soaks the real application on the headless display with seeded random input.
//
//     atomarium-soak [--seed S] [--actions N] [--bad-text] [--replays N]
//     atomarium-soak --quit-runs N [--seed S]
//     atomarium-soak --bad-text-timing
//
// The first form performs N random actions (2,000 by default) and checks the model after
// each; on a failure it prints the seed and the shortest failing action list it finds.
// The second makes N runs that each close the application at a random moment. The
// third puts bad text into every editable field and prints how long each step took. A
// run that stops progressing for 10 s is failed with every thread's stack. Exit status
// 0 when everything held.

#include "tests/soak/SoakRun.h"
#include "tests/soak/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    SoakRun::Options options;
    options.seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    int quitRuns = 0;
    bool timing = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seed") == 0 && hasValue)
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--actions") == 0 && hasValue)
            options.actions = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--replays") == 0 && hasValue)
            options.maxReplays = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quit-runs") == 0 && hasValue)
            quitRuns = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--bad-text") == 0)
            options.badText = true;
        else if (std::strcmp(argv[i], "--bad-text-timing") == 0)
            timing = true;
        else {
            std::fprintf(stderr, "usage: atomarium-soak [--seed S] [--actions N] [--bad-text] "
                                 "[--replays N] | --quit-runs N [--seed S]\n");
            return 2;
        }
    }

    if (timing) {
        std::string table;
        std::string error;
        {
            Watchdog watchdog;
            error = SoakRun::BadTextTimings(&table, &watchdog);
        }
        std::printf("bad text in every editable field, time from input to idle:\n%s%s\n",
                    table.c_str(),
                    error.empty() ? "every check held" : ("FAILED: " + error).c_str());
        return error.empty() ? 0 : 1;
    }

    if (quitRuns > 0) {
        int failed = 0;
        for (int run = 0; run < quitRuns; ++run) {
            const uint64_t seed = options.seed + uint64_t(run);
            std::string scenario;
            std::string error;
            {
                Watchdog watchdog;
                error = SoakRun::QuitAtRandom(seed, &scenario, &watchdog);
            }
            std::printf("quit run seed %llu, %s: %s\n", static_cast<unsigned long long>(seed),
                        scenario.c_str(), error.empty() ? "ended cleanly" : error.c_str());
            failed += error.empty() ? 0 : 1;
        }
        std::printf("%d passed, %d failed\n", quitRuns - failed, failed);
        return failed == 0 ? 0 : 1;
    }

    SoakRun::Result result;
    {
        Watchdog watchdog;
        options.watchdog = &watchdog;
        result = SoakRun::Actions(options);
    }
    std::printf("soak: seed %llu, %zu actions%s, %s\n",
                static_cast<unsigned long long>(options.seed), result.performed,
                options.badText ? " with bad text" : "",
                result.ok ? "every check held" : ("FAILED: " + result.error).c_str());
    std::printf("time from input to idle, by kind of action:\n%s", result.timings.c_str());
    return result.ok ? 0 : 1;
}
