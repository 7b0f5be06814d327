#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// The queue of work that a display thread carries out in order. Any thread may post;
// every posted request counts as pending work in IdleTracker::Default() from the moment
// it is queued until it has run, so a test that waits for the tracker also waits for
// the display. The optional wake function is called once per batch: when a request
// lands in an empty queue that nobody has been woken for yet.
class RequestQueue {
public:
    using Request = std::function<void()>;

    explicit RequestQueue(std::function<void()> wake = {});
    ~RequestQueue();

    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Queues a request; returns false (and drops it) once the queue is closed.
    bool Post(Request request);

    // Runs every request queued so far, in order; requests they post run in a later
    // call. Returns the number run.
    size_t RunPending();

    // Refuses new requests. Requests already queued still run.
    void Close();

    // True when nothing is queued and no batch is running.
    bool IsQuiet() const;

private:
    std::function<void()> fWake;
    mutable std::mutex fLock;
    std::deque<Request> fRequests;
    bool fWoken = false;
    bool fClosed = false;
    size_t fRunning = 0;
};
