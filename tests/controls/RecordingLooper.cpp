/*
 * Keeps copies of received messages behind one mutex, so a looper's thread can add to the log
 * while a test thread waits on it, counts or takes a snapshot.
 */
#include "tests/controls/RecordingLooper.h"

#include <chrono>

void MessageLog::Add(const BMessage& message) {
    std::lock_guard<std::mutex> hold(fLock);
    fMessages.push_back(message);
    fArrived.notify_all();
}

bool MessageLog::WaitFor(size_t count, bigtime_t timeoutMicros) {
    std::unique_lock<std::mutex> hold(fLock);
    // The predicate runs before the first sleep as well as after wakeups, so messages that came
    // before the call count too. Nothing empties the log, which makes `count` a total since
    // construction.
    return fArrived.wait_for(hold, std::chrono::microseconds(timeoutMicros),
                             [&] { return fMessages.size() >= count; });
}

size_t MessageLog::Count() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fMessages.size();
}

std::vector<BMessage> MessageLog::Messages() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fMessages;
}

size_t MessageLog::CountOf(uint32 what) const {
    std::lock_guard<std::mutex> hold(fLock);
    size_t count = 0;
    for (const BMessage& message : fMessages)
        count += message.what == what ? 1 : 0;
    return count;
}

RecordingLooper::RecordingLooper(std::shared_ptr<MessageLog> log)
    : BLooper("recording looper"), fLog(std::move(log)) {}

void RecordingLooper::MessageReceived(BMessage* message) {
    fLog->Add(*message);
}
