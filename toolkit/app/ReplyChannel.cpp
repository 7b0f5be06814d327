/*
 * Hands one reply from a delivering thread to a waiting one, with fReplied and fAbandoned settling
 * the race between delivery and timeout.
 */
#include "toolkit/app/ReplyChannel.h"

#include "toolkit/app/BMessage.h"

#include <chrono>

ReplyChannel::ReplyChannel() = default;
ReplyChannel::~ReplyChannel() = default;

status_t ReplyChannel::Deliver(std::unique_ptr<BMessage> reply) {
    std::lock_guard lock(fLock);
    if (fReplied)
        return B_DUPLICATE_REPLY;
    // Set even when the sender has given up: the first late reply gets B_BAD_PORT_ID, the next
    // B_DUPLICATE_REPLY.
    fReplied = true;
    if (fAbandoned)
        return B_BAD_PORT_ID;
    fReply = std::move(reply);
    fArrived.notify_all();
    return B_OK;
}

status_t ReplyChannel::Wait(bigtime_t timeout, std::unique_ptr<BMessage>* reply) {
    std::unique_lock lock(fLock);
    // Tests the pointer, so a reply delivered before Wait is found without sleeping.
    auto arrived = [this] { return fReply != nullptr; };
    if (timeout == B_INFINITE_TIMEOUT) {
        fArrived.wait(lock, arrived);
    } else if (!fArrived.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                  arrived)) {
        fAbandoned = true;
        return B_TIMED_OUT;
    }
    *reply = std::move(fReply);
    return B_OK;
}

bool ReplyChannel::IsWaiting() const {
    std::lock_guard lock(fLock);
    return !fReplied && !fAbandoned;
}
