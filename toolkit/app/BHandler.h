#pragma once

#include "toolkit/support/SupportDefs.h"

#include <atomic>
#include <string>
#include <vector>

class BLooper;
class BMessage;
class BMessageFilter;

using BFilterList = std::vector<BMessageFilter*>;

// Something that handles messages in a looper's thread. A handler belongs to at most
// one looper (AddHandler); its filters see each message aimed at it before
// MessageReceived does. The handler owns its filters and deletes them with itself.
class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;
    // Leaves its looper, if it is still in one, locking that looper meanwhile.
    virtual ~BHandler();

    // Default: passes the message to the next handler; without one, answers a waiting
    // sender with B_MESSAGE_NOT_UNDERSTOOD and otherwise drops the message.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper.load(std::memory_order_acquire); }
    void SetName(const char* name);
    const char* Name() const;

    void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return fNextHandler; }

    // Filters. Changing them needs the looper's lock when the handler is in one.
    // AddFilter takes ownership; a filter already owned elsewhere is not added.
    virtual void AddFilter(BMessageFilter* filter);
    // Gives ownership back to the caller; false when the filter is not in the list.
    virtual bool RemoveFilter(BMessageFilter* filter);
    // Deletes the current filters and takes ownership of the new ones.
    virtual void SetFilterList(const BFilterList& filters);
    const BFilterList& FilterList() const { return fFilters; }

    // Locks the handler's looper; false when it is in none or that looper has gone.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

private:
    friend class BLooper;
    friend class BMessenger;

    const uint32 fToken;
    std::string fName;
    bool fHasName = false;
    std::atomic<BLooper*> fLooper{nullptr};
    BHandler* fNextHandler = nullptr;
    BFilterList fFilters;
};
