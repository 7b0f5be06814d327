/*
 * Turns an address into a queued message. A messenger holds weak references to a looper's port or
 * a waiting sender's reply channel and locks them only for the length of a call, so it does not
 * keep its target alive. Asynchronous sends go through Deliver, which stamps the reply address and
 * target token before handing the message over. The synchronous send bypasses Deliver: it queues a
 * copy carrying a fresh channel and blocks on that channel.
 */
#include "toolkit/app/BMessenger.h"

#include "toolkit/app/BHandler.h"
#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/LooperPort.h"
#include "toolkit/app/LooperRegistry.h"
#include "toolkit/app/ReplyChannel.h"
#include "toolkit/support/InterfaceDefs.h"

BMessenger::BMessenger() = default;

// On every failure fPort stays empty, which is what makes the messenger invalid; the status only
// tells the caller why.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    status_t status = B_OK;
    if (handler != nullptr) {
        BLooper* handlerLooper = handler->Looper();
        if (handlerLooper == nullptr) {
            status = B_BAD_HANDLER;
        } else if (looper != nullptr && looper != handlerLooper) {
            status = B_MISMATCHED_VALUES;
        } else if (auto port = LooperRegistry::Instance().Find(handlerLooper)) {
            fPort = port;
            fHandlerToken = handler->fToken;
        } else {
            status = B_BAD_PORT_ID;
        }
    } else if (looper != nullptr) {
        // fHandlerToken stays 0 on this path, which addresses the preferred handler.
        if (auto port = LooperRegistry::Instance().Find(looper))
            fPort = port;
        else
            status = B_BAD_PORT_ID;
    } else {
        status = B_BAD_VALUE;
    }
    if (result != nullptr)
        *result = status;
}

BMessenger::BMessenger(std::shared_ptr<LooperPort> port, uint32 handlerToken)
    : fPort(std::move(port)), fHandlerToken(handlerToken) {}

BMessenger::BMessenger(std::shared_ptr<ReplyChannel> channel) : fChannel(std::move(channel)) {}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

// owner_before compares the identity of the shared owners, which outlasts the targets. Messengers
// to two different loopers stay unequal after both have gone, where comparing lock() results would
// see null on both sides.
bool BMessenger::operator==(const BMessenger& other) const {
    auto sameOwner = [](const auto& a, const auto& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    return sameOwner(fPort, other.fPort) && fHandlerToken == other.fHandlerToken &&
           sameOwner(fChannel, other.fChannel);
}

bool BMessenger::IsValid() const {
    // A live channel decides alone. Once it has expired, the check falls through to the port,
    // which is empty for a messenger made from a channel, so the result is false.
    if (auto channel = fChannel.lock())
        return channel->IsWaiting();
    auto port = fPort.lock();
    if (!port || port->IsDead() || port->IsQuitRequested())
        return false;
    return fHandlerToken == 0 || port->HasHandler(fHandlerToken);
}

BHandler* BMessenger::Target(BLooper** looper) const {
    auto port = fPort.lock();
    if (looper != nullptr)
        *looper = port ? port->Looper() : nullptr;
    // The looper has already been stored by now, so a caller can tell a preferred-handler target
    // (null with a looper) from a lost one (both null).
    if (!port || fHandlerToken == 0)
        return nullptr;
    return port->FindHandler(fHandlerToken);
}

bool BMessenger::LockTarget() const {
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
    auto port = fPort.lock();
    if (!port)
        return B_BAD_PORT_ID;
    return port->Acquire(timeout);
}

BMessenger BMessenger::ReplyTarget(const BHandler* replyTo) {
    if (replyTo != nullptr)
        return BMessenger(replyTo);
    if (auto application = LooperRegistry::Instance().Application())
        return BMessenger(application, 0);
    // With no application either, the reply address is empty and a reply sent through it fails
    // with B_BAD_PORT_ID.
    return BMessenger();
}

status_t BMessenger::Deliver(std::unique_ptr<BMessage> message, const BMessenger& replyTo) const {
    message->fReplyTo = replyTo;
    if (auto channel = fChannel.lock()) {
        // A reply to a waiting sender through its return address.
        message->fIsReply = true;
        return channel->Deliver(std::move(message));
    }
    auto port = fPort.lock();
    if (!port)
        return B_BAD_PORT_ID;
    // Must be set before Enqueue, which takes the message away.
    message->fTargetToken = fHandlerToken;
    return port->Enqueue(std::move(message));
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    return Deliver(std::make_unique<BMessage>(*message), ReplyTarget(replyTo));
}

status_t BMessenger::SendMessage(std::unique_ptr<BMessage> message, BHandler* replyTo) const {
    if (!message)
        return B_BAD_VALUE;
    // Without a copy, delivery state already on the message, such as fPrevious, survives the send.
    return Deliver(std::move(message), ReplyTarget(replyTo));
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    return Deliver(std::make_unique<BMessage>(*message), replyTo);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const {
    BMessage message(command);
    return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t,
                                 bigtime_t replyTimeout) const {
    if (message == nullptr || reply == nullptr)
        return B_BAD_VALUE;
    if (!fChannel.expired())
        return B_BAD_VALUE;
    auto port = fPort.lock();
    if (!port)
        return B_BAD_PORT_ID;
    // Nobody else could ever handle the message while this thread waits.
    if (port->running.load() && port->thread.load() == find_thread(nullptr))
        return B_MESSAGE_TO_SELF;

    auto channel = std::make_shared<ReplyChannel>();
    auto copy = std::make_unique<BMessage>(*message);
    // This call and the queued message share the channel, so it still exists after a timeout here
    // for as long as the target holds the message.
    copy->fReplyChannel = channel;
    copy->fTargetToken = fHandlerToken;
    status_t status = port->Enqueue(std::move(copy));
    if (status != B_OK)
        return status;

    std::unique_ptr<BMessage> received;
    // On a timeout the caller's reply is left as it was.
    status = channel->Wait(replyTimeout, &received);
    if (status != B_OK)
        return status;
    // Keep what makes it a reply: the caller may answer it in turn.
    *reply = *received;
    // The assignment above carries only the code and fields, so the reply state is set by hand.
    // fPrevious can be moved because received is discarded on return.
    reply->fIsReply = true;
    reply->fReplyTo = received->fReplyTo;
    reply->fPrevious = std::move(received->fPrevious);
    return B_OK;
}
