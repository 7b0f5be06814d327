#pragma once

#include <string>
#include <vector>

// What /proc says about the processes of the machine, for the tests that look for
// helpers a program left running or libraries it loaded.
class ProcessTable {
public:
    // When the process started, in clock ticks since boot; -1 when it has gone.
    static long long StartTicks(int pid);

    // The pids of processes started since `sinceTicks`, other than this one, whose
    // environment names the display: a helper the program might have left behind. Older
    // ones are left out, as a shell that once had a server of that number would be.
    static std::vector<int> OnDisplay(const std::string& display, long long sinceTicks);

    // The process's command line, its words joined by blanks.
    static std::string CommandLine(int pid);

    // Whether the process has a file mapped whose name starts with `name` (a library's,
    // "libdecor" say).
    static bool HasMapped(int pid, const std::string& name);
};
