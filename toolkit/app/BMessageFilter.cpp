/*
 * Decides which messages a filter applies to and what happens to them by default. The constructors
 * fix the criteria, Matches tests a message against them, and Filter lets it through unless a
 * subclass overrides it. The hook is only stored here, not called.
 */
#include "toolkit/app/BMessageFilter.h"

#include "toolkit/app/BHandler.h"
#include "toolkit/app/BMessage.h"

BMessageFilter::BMessageFilter(uint32 command, filter_hook hook)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, command, hook) {}

// The 0 is a filler that Matches ignores because fAnyCommand is set.
BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : fDelivery(delivery), fSource(source), fCommand(0), fAnyCommand(true), fHook(hook) {}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 command,
                               filter_hook hook)
    : fDelivery(delivery), fSource(source), fCommand(command), fAnyCommand(false), fHook(hook) {}

// The owners are left null, so Looper() on the copy gives null until an owner is set.
BMessageFilter::BMessageFilter(const BMessageFilter& other)
    : fDelivery(other.fDelivery), fSource(other.fSource), fCommand(other.fCommand),
      fAnyCommand(other.fAnyCommand), fHook(other.fHook) {}

BMessageFilter::~BMessageFilter() = default;

filter_result BMessageFilter::Filter(BMessage*, BHandler**) {
    return B_DISPATCH_MESSAGE;
}

BLooper* BMessageFilter::Looper() const {
    if (fCommonOwner != nullptr)
        return fCommonOwner;
    return fOwner != nullptr ? fOwner->Looper() : nullptr;
}

bool BMessageFilter::Matches(const BMessage* message) const {
    // Every message of this toolkit is a programmed one from within the program.
    bool deliveryMatches = fDelivery == B_ANY_DELIVERY || fDelivery == B_PROGRAMMED_DELIVERY;
    // A filter made for B_REMOTE_SOURCE matches nothing, whatever its command.
    bool sourceMatches = fSource == B_ANY_SOURCE || fSource == B_LOCAL_SOURCE;
    return deliveryMatches && sourceMatches && (fAnyCommand || message->what == fCommand);
}
