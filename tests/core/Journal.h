#pragma once

#include "toolkit/app/BMessage.h"
#include "toolkit/kernel/Thread.h"

#include <mutex>
#include <string>
#include <vector>

// What the test handlers saw, shared with the test thread. Outlives the loopers, which
// may be deleted by the code under test.
class Journal {
public:
    struct Entry {
        std::string who;
        uint32 what = 0;
        int32 index = -1;
        thread_id thread = -1;
        bool locked = false;    // the handler's looper was locked by the dispatching thread
        bool isCurrent = false; // CurrentMessage() was the message being handled
        bool delivered = false; // WasDelivered()
    };

    void Add(Entry entry) {
        std::lock_guard lock(fMutex);
        fEntries.push_back(std::move(entry));
    }

    std::vector<Entry> Entries() {
        std::lock_guard lock(fMutex);
        return fEntries;
    }

    // The handler names, in the order they received messages.
    std::vector<std::string> Receivers() {
        std::lock_guard lock(fMutex);
        std::vector<std::string> names;
        for (const Entry& e : fEntries)
            names.push_back(e.who);
        return names;
    }

private:
    std::mutex fMutex;
    std::vector<Entry> fEntries;
};
