/*
 * Pairs an owned message with a target messenger and an optional reply handler, and joins the
 * three when invoked.
 */
#include "toolkit/app/BInvoker.h"

#include "toolkit/app/BMessage.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message) {
    // Named with its class because a virtual call in a constructor would not reach a derived
    // override anyway.
    BInvoker::SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target)
    : fMessage(message), fMessenger(std::move(target)) {}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message) {
    // Resetting to the same pointer would delete the message and keep a dangling pointer.
    if (message != fMessage.get())
        fMessage.reset(message);
    return B_OK;
}

uint32 BInvoker::Command() const {
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    status_t status = B_OK;
    // The old target is replaced even when the status reports an error.
    fMessenger = BMessenger(handler, looper, &status);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    fMessenger = std::move(messenger);
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const {
    return fMessenger.Target(looper);
}

status_t BInvoker::SetHandlerForReply(BHandler* handler) {
    fReplyTo = handler;
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) {
    // A message passed in is used for this call only and stays the caller's.
    BMessage* toSend = message != nullptr ? message : fMessage.get();
    if (toSend == nullptr)
        return B_BAD_VALUE;
    return fMessenger.SendMessage(toSend, fReplyTo);
}
