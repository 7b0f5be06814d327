#pragma once

#include <string>
#include <sys/types.h>

// What a running process holds, read from /proc: its resident memory, split by the
// kind of mapping it lies in, its open descriptors and threads, and the processor time
// and context switches of all its threads so far.
struct ProcessSample {
    long rssKb = 0;
    long heapKb = 0;      // the brk heap
    long anonymousKb = 0; // anonymous mappings besides the heap and stacks (malloc arenas,
                          // large allocations, images)
    long sharedKb = 0;    // shared memory (the X server's MIT-SHM, Wayland buffers)
    long fileKb = 0;      // libraries, fonts and other mapped files
    long stackKb = 0;
    int fds = 0;
    int threads = 0;
    long long cpuTicks = 0; // user and system time, in clock ticks
    long long switches = 0; // voluntary and involuntary, over all threads
    long long voluntarySwitches = 0;

    // False when the process has gone.
    static bool Read(pid_t pid, ProcessSample* sample);

    // The first process below `pid` whose command is `name`; 0 when there is none.
    static pid_t FindChild(pid_t pid, const std::string& name);
    // Ends every process below `pid` (of any of its threads), deepest first, with
    // SIGKILL.
    static void KillDescendants(pid_t pid);
    // Whether the process still runs: neither gone nor a zombie.
    static bool Alive(pid_t pid);
};
