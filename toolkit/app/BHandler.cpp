/*
 * Connects handlers to the looper they live in and manages the filters they own. An atomic looper
 * pointer is the shared state: BLooper sets and clears it, and the lock functions here read it
 * without holding a lock, so they check it again once they have one. A message that a handler does
 * not treat passes along the next-handler chain until its end answers a waiting sender.
 */
#include "toolkit/app/BHandler.h"

#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>

namespace {
// Starts at 1 because BLooper::ResolveTarget takes token 0 to mean no particular handler.
std::atomic<uint32> sNextToken{1};
}

BHandler::BHandler(const char* name) : fToken(sNextToken.fetch_add(1)) {
    SetName(name);
}

BHandler::~BHandler() {
    BLooper* looper = Looper();
    // A looper is skipped here, since it cannot be removed from itself.
    if (looper != nullptr && looper != this && looper->Lock()) {
        looper->RemoveHandler(this);
        looper->Unlock();
    }
    for (BMessageFilter* filter : fFilters)
        delete filter;
}

void BHandler::MessageReceived(BMessage* message) {
    if (fNextHandler != nullptr) {
        fNextHandler->MessageReceived(message);
        return;
    }
    if (message->IsSourceWaiting())
        message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

void BHandler::SetName(const char* name) {
    // Keeps a null name apart from an empty one, which fName alone cannot do.
    fHasName = name != nullptr;
    fName = name != nullptr ? name : "";
}

const char* BHandler::Name() const {
    return fHasName ? fName.c_str() : nullptr;
}

void BHandler::SetNextHandler(BHandler* handler) {
    if (handler != this)
        fNextHandler = handler;
}

void BHandler::AddFilter(BMessageFilter* filter) {
    if (filter == nullptr || filter->fOwner != nullptr || filter->fCommonOwner != nullptr)
        return;
    filter->fOwner = this;
    fFilters.push_back(filter);
}

bool BHandler::RemoveFilter(BMessageFilter* filter) {
    auto it = std::find(fFilters.begin(), fFilters.end(), filter);
    if (it == fFilters.end())
        return false;
    fFilters.erase(it);
    filter->fOwner = nullptr;
    return true;
}

void BHandler::SetFilterList(const BFilterList& filters) {
    BFilterList old;
    old.swap(fFilters);
    for (BMessageFilter* filter : old) {
        // Clearing the owner lets AddFilter accept a filter that is in both lists; only those left
        // out are deleted.
        filter->fOwner = nullptr;
        if (std::find(filters.begin(), filters.end(), filter) == filters.end())
            delete filter;
    }
    for (BMessageFilter* filter : filters)
        AddFilter(filter);
}

bool BHandler::LockLooper() {
    return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout) {
    BLooper* looper = Looper();
    if (looper == nullptr)
        return B_BAD_VALUE;
    status_t status = looper->LockWithTimeout(timeout);
    if (status != B_OK)
        return status;
    // The handler may have moved while this thread waited for the lock.
    if (Looper() != looper) {
        looper->Unlock();
        return B_MISMATCHED_VALUES;
    }
    return B_OK;
}

void BHandler::UnlockLooper() {
    if (BLooper* looper = Looper())
        looper->Unlock();
}
