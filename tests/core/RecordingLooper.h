#pragma once

#include "tests/core/Gate.h"
#include "tests/core/Journal.h"
#include "toolkit/app/BLooper.h"

#include <atomic>

// A looper that journals its messages and its drained queues, can refuse to quit, and
// opens a gate when it is deleted. Everything it reports lives outside it.
class RecordingLooper : public BLooper {
public:
    struct Shared {
        Journal journal;
        std::atomic<int> drains{0};
        std::atomic<bool> drainedWithLock{true};
        std::atomic<bool> allowQuit{true};
        Gate* drainGate = nullptr; // QueueDrained waits on it when set
        Gate deleted;
    };

    explicit RecordingLooper(Shared* shared, const char* name = "recorder")
        : BLooper(name), fShared(shared) {}
    ~RecordingLooper() override { fShared->deleted.Open(); }

    void MessageReceived(BMessage* message) override {
        fShared->journal.Add({Name(), message->what, message->GetInt32("index", -1),
                              find_thread(nullptr), IsLocked(), CurrentMessage() == message,
                              message->WasDelivered()});
    }

    bool QuitRequested() override { return fShared->allowQuit.load(); }

protected:
    void QueueDrained() override {
        if (!IsLocked() || find_thread(nullptr) != Thread())
            fShared->drainedWithLock = false;
        if (fShared->drainGate != nullptr)
            fShared->drainGate->Wait();
        ++fShared->drains;
    }

private:
    Shared* fShared;
};
