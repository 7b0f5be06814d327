/*
 * Takes a process's memory, descriptors, threads, processor time and context switches from /proc,
 * and finds, kills or checks processes there. Read goes through several files one after another,
 * so the figures of one sample belong to slightly different moments. The searches for descendants
 * follow the kernel's children lists down the tree, and a process that vanishes on the way just
 * yields an empty file.
 */
#include "tests/soak/ProcessSample.h"

#include <dirent.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Gives -1 when the directory cannot be opened, which Read passes on as the count of descriptors
// or threads.
int CountEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

// The switches of one thread, from its status file.
void AddSwitches(const std::string& statusPath, ProcessSample* sample) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        long long value = 0;
        // The match starts at the line's first character, so the "nonvoluntary" line fails here
        // and falls to the second pattern.
        if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &value) == 1) {
            sample->switches += value;
            sample->voluntarySwitches += value;
        } else if (std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &value) == 1) {
            sample->switches += value;
        }
    }
}

// Searches depth first, at most four levels below the starting process. A longer name matches by
// its first 15 characters: "weston-desktop-shell" is found as "weston-desktop-".
pid_t FindChildBelow(pid_t pid, const std::string& name, int depth) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    while (depth < 4 && children >> child) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string command;
        std::getline(comm, command);
        // The kernel keeps the first 15 bytes of a command's name.
        if (!command.empty() && name.compare(0, 15, command) == 0)
            return child;
        if (pid_t found = FindChildBelow(child, name, depth + 1))
            return found;
    }
    return 0;
}

} // namespace

pid_t ProcessSample::FindChild(pid_t pid, const std::string& name) {
    return FindChildBelow(pid, name, 0);
}

void ProcessSample::KillDescendants(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return;
    std::vector<pid_t> children;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    closedir(dir);
    // Children go before their parent: once a parent is dead, its children move to another process
    // and could no longer be found below it. `pid` itself is left running.
    for (pid_t child : children) {
        KillDescendants(child);
        kill(child, SIGKILL);
    }
}

bool ProcessSample::Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The state letter stands two characters after the last parenthesis, so a name such as "a) Z"
    // does not mislead. A process that has gone leaves the text empty and counts as not alive.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

bool ProcessSample::Read(pid_t pid, ProcessSample* sample) {
    *sample = ProcessSample();
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream smaps(base + "/smaps");
    if (!smaps)
        return false;
    // Each mapping's header line names it; its Rss line follows.
    std::string line, name;
    bool shared = false;
    while (std::getline(smaps, line)) {
        // Tells "7f10-7f20 rw-p" from counter lines. "Anonymous: 8 kB" also starts with a hex
        // digit, but has no dash before its first space.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields, name);
            // An unnamed mapping leaves only blanks, so find_first_not_of gives npos and the whole
            // name is erased.
            name.erase(0, name.find_first_not_of(' '));
            shared = perms.size() > 3 && perms[3] == 's';
            continue;
        }
        long kb = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &kb) != 1)
            continue;
        sample->rssKb += kb;
        // Each Rss goes into the total and exactly one class, so the classes add up to rssKb. The
        // order matters: the heap and stacks must be taken before the test for '[', which sweeps
        // up the other bracketed names, and shared memory before the paths that count as files.
        if (name == "[heap]")
            sample->heapKb += kb;
        else if (name.rfind("[stack", 0) == 0)
            sample->stackKb += kb;
        else if (shared || name.rfind("/dev/shm", 0) == 0 || name.rfind("/memfd:", 0) == 0 ||
                 name.rfind("/SYSV", 0) == 0)
            sample->sharedKb += kb;
        else if (name.empty() || name[0] == '[')
            sample->anonymousKb += kb;
        else
            sample->fileKb += kb;
    }
    sample->fds = CountEntries(base + "/fd");
    sample->threads = CountEntries(base + "/task");

    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces, in parentheses.
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        // Counting starts at 3 because the process id and the name are fields 1 and 2; the state
        // is 3, utime 14 and stime 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::atoll(field.c_str());
            else if (i == 15)
                stime = std::atoll(field.c_str());
        }
        sample->cpuTicks = utime + stime;
    }
    // Only threads that exist now are listed, so the sum of switches can fall between two samples
    // when a thread ends.
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                AddSwitches(base + "/task/" + entry->d_name + "/status", sample);
        closedir(tasks);
    }
    // A zombie has no mappings left, so a total of 0 counts as gone.
    return sample->rssKb > 0;
}
