#pragma once

#include "toolkit/kernel/SystemTime.h"
#include "toolkit/kernel/Thread.h"

// Polls `condition` every half millisecond until it holds; false when `timeout`
// microseconds passed first. For outcomes that nothing signals, such as a pop-up that
// a kernel thread opens on its own schedule.
template <class Condition>
bool WaitFor(Condition condition, bigtime_t timeout) {
    const bigtime_t end = system_time() + timeout;
    while (!condition()) {
        if (system_time() >= end)
            return false;
        snooze(500);
    }
    return true;
}
