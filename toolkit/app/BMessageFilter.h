#pragma once

#include "toolkit/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;
class BMessageFilter;

enum message_delivery : int32 {
    B_ANY_DELIVERY = 0,
    B_DROPPED_DELIVERY = 1,
    B_PROGRAMMED_DELIVERY = 2,
};

enum message_source : int32 {
    B_ANY_SOURCE = 0,
    B_REMOTE_SOURCE = 1,
    B_LOCAL_SOURCE = 2,
};

enum filter_result : int32 {
    B_SKIP_MESSAGE = 0,
    B_DISPATCH_MESSAGE = 1,
};

using filter_hook = filter_result (*)(BMessage* message, BHandler** target, BMessageFilter* filter);

// Sees a message before its handler does. It applies to messages whose delivery and
// source match its own (every message here is local and programmed) and, when it was
// made with a command, only to messages with that `what`. It may stop the message
// (B_SKIP_MESSAGE) or send it to another handler of the same looper by changing
// *target. With a hook, the hook runs instead of Filter.
class BMessageFilter {
public:
    BMessageFilter(uint32 command, filter_hook hook = nullptr);
    BMessageFilter(message_delivery delivery, message_source source, filter_hook hook = nullptr);
    BMessageFilter(message_delivery delivery, message_source source, uint32 command,
                   filter_hook hook = nullptr);
    BMessageFilter(const BMessageFilter& other);
    BMessageFilter& operator=(const BMessageFilter&) = delete;
    virtual ~BMessageFilter();

    // Default: B_DISPATCH_MESSAGE.
    virtual filter_result Filter(BMessage* message, BHandler** target);

    message_delivery MessageDelivery() const { return fDelivery; }
    message_source MessageSource() const { return fSource; }
    uint32 Command() const { return fCommand; }
    bool FiltersAnyCommand() const { return fAnyCommand; }
    filter_hook FilterFunction() const { return fHook; }

    // The looper of the handler (or the looper) whose list holds the filter.
    BLooper* Looper() const;

    // Whether the filter applies to `message`.
    bool Matches(const BMessage* message) const;

private:
    friend class BHandler;
    friend class BLooper;

    message_delivery fDelivery;
    message_source fSource;
    uint32 fCommand;
    bool fAnyCommand;
    filter_hook fHook;
    // Whose list holds the filter: a handler's, or a looper's list of common filters.
    BHandler* fOwner = nullptr;
    BLooper* fCommonOwner = nullptr;
};
