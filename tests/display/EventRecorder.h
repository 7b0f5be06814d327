#pragma once

#include "toolkit/display/Display.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A window's event sink for tests: keeps every event it is given and lets the test
// wait for a condition on them.
class EventRecorder {
public:
    DisplayEventSink Sink();

    std::vector<DisplayEvent> Events() const;
    std::vector<DisplayEvent> OfType(DisplayEvent::Type type) const;
    std::vector<DisplayEvent::Type> Types() const;
    // Types without the MouseMoved ones, which real pointers send in varying numbers.
    std::vector<DisplayEvent::Type> TypesWithoutMoves() const;
    size_t Count(DisplayEvent::Type type) const { return OfType(type).size(); }
    void Clear();

    // Waits until `done` holds for the events so far; false after the timeout.
    bool WaitFor(const std::function<bool(const std::vector<DisplayEvent>&)>& done,
                 int timeoutMs = 5000) const;
    bool WaitForType(DisplayEvent::Type type, int timeoutMs = 5000) const;

private:
    mutable std::mutex fLock;
    mutable std::condition_variable fChanged;
    std::vector<DisplayEvent> fEvents;
};
