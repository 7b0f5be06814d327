#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A one-way signal between test threads: Wait blocks until Open has been called.
class Gate {
public:
    void Open() {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fChanged.notify_all();
    }

    void Wait() {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return fOpen; });
    }

    // False when the gate stayed shut for `timeout`.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, timeout, [this] { return fOpen; });
    }

    bool IsOpen() {
        std::lock_guard lock(fMutex);
        return fOpen;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fOpen = false;
};
