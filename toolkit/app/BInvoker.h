#pragma once

#include "toolkit/app/BMessenger.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>

class BHandler;
class BLooper;
class BMessage;

// Owns a message and sends a copy of it to a target on Invoke. Controls derive from it.
class BInvoker {
public:
    BInvoker();
    // Takes ownership of `message`.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;
    virtual ~BInvoker();

    // Takes ownership of `message` and deletes the previous one.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage.get(); }
    // The message's `what`, or 0 without a message.
    uint32 Command() const;

    // As BMessenger's constructor: with a null handler, the looper's preferred handler.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return fMessenger.IsTargetLocal(); }
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return fMessenger; }

    virtual status_t SetHandlerForReply(BHandler* handler);
    BHandler* HandlerForReply() const { return fReplyTo; }

    // Sends a copy of `message`, or of the invoker's own message, to the target.
    // B_BAD_VALUE without a message; B_BAD_PORT_ID when the target has gone.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    std::unique_ptr<BMessage> fMessage;
    BMessenger fMessenger;
    BHandler* fReplyTo = nullptr;
};
