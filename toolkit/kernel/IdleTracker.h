#pragma once

#include "toolkit/support/SupportDefs.h"

#include <condition_variable>
#include <mutex>

// Counts the work that is queued or under way anywhere in the toolkit: a message
// posted to a looper and not yet handled (with the drawing that follows it), a
// request queued for the display and not yet carried out. Tests and tools wait until
// the count is zero instead of sleeping. Work that starts more work begins the new
// item before it ends its own, so the count never passes through zero early.
class IdleTracker {
public:
    static IdleTracker& Default();

    void Begin();
    void End();

    // Waits until no work is pending; false when the timeout passed first.
    bool WaitUntilIdle(bigtime_t timeoutMicros = 10'000'000);
    int64 Pending() const;

private:
    mutable std::mutex fLock;
    std::condition_variable fIdle;
    int64 fPending = 0;
};
