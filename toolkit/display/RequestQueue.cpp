#include "toolkit/display/RequestQueue.h"

#include "toolkit/kernel/IdleTracker.h"

RequestQueue::RequestQueue(std::function<void()> wake) : fWake(std::move(wake)) {}

RequestQueue::~RequestQueue() {
    // Requests that never ran must still leave the tracker, or every later wait for
    // idleness would time out.
    std::lock_guard lock(fLock);
    for (size_t i = 0; i < fRequests.size(); i++)
        IdleTracker::Default().End();
    fRequests.clear();
}

bool RequestQueue::Post(Request request) {
    bool wake = false;
    {
        std::lock_guard lock(fLock);
        if (fClosed)
            return false;
        IdleTracker::Default().Begin();
        fRequests.push_back(std::move(request));
        if (!fWoken) {
            fWoken = true;
            wake = true;
        }
    }
    if (wake && fWake)
        fWake();
    return true;
}

size_t RequestQueue::RunPending() {
    std::deque<Request> batch;
    {
        std::lock_guard lock(fLock);
        batch.swap(fRequests);
        fWoken = false;
        fRunning = batch.size();
    }
    size_t count = batch.size();
    for (Request& request : batch) {
        request();
        // Destroy what the request captured before the tracker may reach zero, so that
        // a waiting test sees its effects complete.
        request = nullptr;
        {
            std::lock_guard lock(fLock);
            fRunning--;
        }
        IdleTracker::Default().End();
    }
    return count;
}

void RequestQueue::Close() {
    {
        std::lock_guard lock(fLock);
        fClosed = true;
    }
    if (fWake)
        fWake();
}

bool RequestQueue::IsQuiet() const {
    std::lock_guard lock(fLock);
    return fRequests.empty() && fRunning == 0;
}
