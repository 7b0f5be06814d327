#pragma once

#include "toolkit/support/SupportDefs.h"

#include <memory>

class BHandler;
class BLooper;
class BMessage;
class LooperPort;
class ReplyChannel;

// An address for messages: a handler in a looper, a looper's preferred handler, or a
// sender waiting for a reply. It refers to its target by ids, never by pointer, so it
// stays safe to use after the target has gone: it then is not valid and sending
// through it fails with B_BAD_PORT_ID (B_BAD_HANDLER when only the handler has gone).
class BMessenger {
public:
    BMessenger();
    // To `handler` in whatever looper it belongs to; with a null handler, to
    // `looper`'s preferred handler. B_BAD_HANDLER for a handler in no looper,
    // B_MISMATCHED_VALUES when it is in another looper than `looper`, B_BAD_VALUE for
    // two nulls; the messenger is then not valid.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    BMessenger(const BMessenger& other);
    BMessenger& operator=(const BMessenger& other);
    ~BMessenger();

    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }

    // The target still exists (its looper has not quit, the handler is still in it).
    bool IsValid() const;
    // Every valid target is in this program.
    bool IsTargetLocal() const { return IsValid(); }
    // The target handler (null for the preferred handler) and its looper. The
    // pointers are only safe to use while the looper is locked.
    BHandler* Target(BLooper** looper) const;
    // Locks the target's looper; false when it has gone.
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Asynchronous: queues a copy of the message and returns. Replies go to `replyTo`,
    // or to the application when it is null. The timeout is accepted for
    // compatibility; queues are unbounded, so sending never waits.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    status_t SendMessage(BMessage* message, BMessenger replyTo,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    // Queues `message` itself, without a copy: for a message made only to be sent.
    status_t SendMessage(std::unique_ptr<BMessage> message, BHandler* replyTo = nullptr) const;

    // Synchronous: queues a copy and waits for the reply, which is copied into
    // `reply`. If the target drops the message without answering, the reply is
    // B_NO_REPLY. B_TIMED_OUT when no reply came within `replyTimeout`;
    // B_MESSAGE_TO_SELF when called on the target looper's own thread, where waiting
    // could never end.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply,
                         bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

private:
    friend class BLooper;
    friend class BMessage;
    friend class BApplication;
    friend class SystemQuit;

    BMessenger(std::shared_ptr<LooperPort> port, uint32 handlerToken);
    explicit BMessenger(std::shared_ptr<ReplyChannel> channel);

    // Where replies go: `replyTo`, or the application when it is null.
    static BMessenger ReplyTarget(const BHandler* replyTo);
    // Queues `message` (already a copy) to the target.
    status_t Deliver(std::unique_ptr<BMessage> message, const BMessenger& replyTo) const;

    std::weak_ptr<LooperPort> fPort;
    uint32 fHandlerToken = 0; // 0: the looper's preferred handler
    std::weak_ptr<ReplyChannel> fChannel;
};
