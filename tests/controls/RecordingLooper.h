#pragma once

#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// What a looper or window received, shared so that it outlives the looper (a window
// deletes itself on Quit). Tests wait on it instead of sleeping.
class MessageLog {
public:
    void Add(const BMessage& message);
    // Waits until at least `count` messages have arrived; false on a timeout.
    bool WaitFor(size_t count, bigtime_t timeoutMicros = 5'000'000);
    size_t Count() const;
    std::vector<BMessage> Messages() const;
    // The messages with this `what`.
    size_t CountOf(uint32 what) const;

private:
    mutable std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<BMessage> fMessages;
};

// A looper with a handler of its own that logs every message it is sent.
class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(std::shared_ptr<MessageLog> log);
    void MessageReceived(BMessage* message) override;

private:
    std::shared_ptr<MessageLog> fLog;
};
