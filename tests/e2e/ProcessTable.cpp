/*
 * Reads the text files under /proc afresh on each call and keeps no state between calls. A file
 * that cannot be opened reads as empty, so a process that has gone gives -1, an empty string or
 * false, not an error.
 */
#include "tests/e2e/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

long long ProcessTable::StartTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The fields after the command name, which may hold blanks and parentheses itself;
    // the start time is the 20th of them.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    // Skips the parenthesis and the blank after it: in "7 (a b) S 1" the first field read is S.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; i++) {
    }
    return fields ? std::atoll(field.c_str()) : -1;
}

std::vector<int> ProcessTable::OnDisplay(const std::string& display, long long sinceTicks) {
    std::vector<int> found;
    const std::string needle = "DISPLAY=" + display;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // A name such as "self" gives 0 here, and a process that ended since readdir gives -1
        // ticks, below any sinceTicks from 0 up.
        if (pid <= 0 || pid == getpid() || StartTicks(pid) < sinceTicks)
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(in, variable, '\0')) {
            // The whole variable must match, so a search for :1 does not find :10.
            if (variable == needle) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

std::string ProcessTable::CommandLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string line;
    for (std::string word; std::getline(in, word, '\0');)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

bool ProcessTable::HasMapped(int pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        // Compares only the start of the file name: "libdecor" matches /usr/lib/libdecor-0.so.
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0)
            return true;
    }
    return false;
}
