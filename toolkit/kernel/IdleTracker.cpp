#include "toolkit/kernel/IdleTracker.h"

#include <chrono>

IdleTracker& IdleTracker::Default() {
    // Never destroyed: threads that outlive main (a display's, the accessibility
    // bridge's while it says goodbye) still end their work on it during exit.
    static IdleTracker* tracker = new IdleTracker;
    return *tracker;
}

void IdleTracker::Begin() {
    std::lock_guard lock(fLock);
    ++fPending;
}

void IdleTracker::End() {
    std::lock_guard lock(fLock);
    if (--fPending <= 0) {
        fPending = 0;
        fIdle.notify_all();
    }
}

bool IdleTracker::WaitUntilIdle(bigtime_t timeoutMicros) {
    std::unique_lock lock(fLock);
    return fIdle.wait_for(lock, std::chrono::microseconds(timeoutMicros),
                          [this] { return fPending == 0; });
}

int64 IdleTracker::Pending() const {
    std::lock_guard lock(fLock);
    return fPending;
}
