#pragma once

#include <mutex>
#include <string>
#include <vector>

// What the hooks of the test views saw, in order. Hooks run on window threads and the
// test reads on its own, so every access is locked.
class EventLog {
public:
    void Add(std::string entry) {
        std::lock_guard guard(fLock);
        fEntries.push_back(std::move(entry));
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(fLock);
        std::vector<std::string> entries;
        entries.swap(fEntries);
        return entries;
    }

private:
    std::mutex fLock;
    std::vector<std::string> fEntries;
};
