#pragma once

#include "toolkit/support/SupportDefs.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class BMessage;

// Where the reply to a synchronously sent message goes: the sender waits on it, the
// receiver (or the message's destructor, with B_NO_REPLY) delivers into it once.
// Internal to the application kit.
class ReplyChannel {
public:
    ReplyChannel();
    ~ReplyChannel();

    // B_DUPLICATE_REPLY when a reply was already given; B_BAD_PORT_ID when the sender
    // has stopped waiting.
    status_t Deliver(std::unique_ptr<BMessage> reply);
    // Waits for the reply; B_TIMED_OUT, after which later replies are dropped.
    status_t Wait(bigtime_t timeout, std::unique_ptr<BMessage>* reply);
    // No reply yet and the sender still waits.
    bool IsWaiting() const;

private:
    mutable std::mutex fLock;
    std::condition_variable fArrived;
    std::unique_ptr<BMessage> fReply;
    bool fReplied = false;
    bool fAbandoned = false;
};
