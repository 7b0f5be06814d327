/*
 * Stores display events under a lock as the sink receives them, so that a test on another thread
 * can read or await them. The filtering readers work on the copy that Events returns and do not
 * hold the lock while they filter.
 */
#include "tests/display/EventRecorder.h"

#include <algorithm>
#include <chrono>

DisplayEventSink EventRecorder::Sink() {
    // The sink keeps a bare pointer to the recorder, which must therefore outlive it. The lock is
    // released before the notification so that a woken waiter can take it at once.
    return [this](const DisplayEvent& e) {
        {
            std::lock_guard lock(fLock);
            fEvents.push_back(e);
        }
        fChanged.notify_all();
    };
}

std::vector<DisplayEvent> EventRecorder::Events() const {
    std::lock_guard lock(fLock);
    return fEvents;
}

std::vector<DisplayEvent> EventRecorder::OfType(DisplayEvent::Type type) const {
    std::vector<DisplayEvent> out;
    for (const DisplayEvent& e : Events())
        if (e.type == type)
            out.push_back(e);
    return out;
}

std::vector<DisplayEvent::Type> EventRecorder::Types() const {
    std::vector<DisplayEvent::Type> out;
    for (const DisplayEvent& e : Events())
        out.push_back(e.type);
    return out;
}

std::vector<DisplayEvent::Type> EventRecorder::TypesWithoutMoves() const {
    std::vector<DisplayEvent::Type> out = Types();
    out.erase(std::remove(out.begin(), out.end(), DisplayEvent::Type::MouseMoved), out.end());
    return out;
}

void EventRecorder::Clear() {
    std::lock_guard lock(fLock);
    fEvents.clear();
}

bool EventRecorder::WaitFor(const std::function<bool(const std::vector<DisplayEvent>&)>& done,
                            int timeoutMs) const {
    std::unique_lock lock(fLock);
    // The condition is tested before the first wait, so events that came earlier count too. It
    // runs with fLock held and must not call back into the recorder, whose mutex is not recursive.
    return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return done(fEvents); });
}

bool EventRecorder::WaitForType(DisplayEvent::Type type, int timeoutMs) const {
    return WaitFor(
        [type](const std::vector<DisplayEvent>& events) {
            return std::any_of(events.begin(), events.end(),
                               [type](const DisplayEvent& e) { return e.type == type; });
        },
        timeoutMs);
}
