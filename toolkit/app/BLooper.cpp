/*
 * Runs a message loop under a recursive lock and takes the looper apart when it quits. Posting
 * wraps a message with a handler token and puts it in the queue of the LooperPort; the loop takes
 * it out, locks, finds the handler for the token, runs common filters, then the handler's own
 * filters, and delivers it. The port is held by shared pointers, so a thread waiting for the lock
 * or for the end of the loop can go on using it after the looper is deleted. Handler lists,
 * filters and the current message belong to the lock's holder.
 */
#include "toolkit/app/BLooper.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/app/LooperPort.h"
#include "toolkit/app/LooperRegistry.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Bounds the chain of retargeting filters, so that two filters sending a message to
// each other cannot hold up the loop for ever.
constexpr int kMaxRetargets = 16;

void EndPending(int32 count) {
    for (int32 i = 0; i < count; ++i)
        IdleTracker::Default().End();
}

} // namespace

// The looper is its own first handler, so it can be found by token like the others. It enters the
// registry last, when its port and handler list are ready for a thread that locks it.
BLooper::BLooper(const char* name, int32 priority)
    : BHandler(name), fPort(std::make_shared<LooperPort>(this)), fPriority(priority) {
    fLooper.store(this, std::memory_order_release);
    fHandlers.push_back(this);
    fPort->AddHandler(fToken, this);
    LooperRegistry::Instance().Add(this, fPort);
}

BLooper::~BLooper() {
    if (fPort->running.load()) {
        std::fputs("BLooper: deleted while its loop runs; call Quit() instead\n", stderr);
        std::abort();
    }
    // The deleting thread holds the lock while it marks the looper dead, so that
    // every thread waiting for the lock wakes to a clean failure.
    if (!fPort->IsOwnedByCaller())
        fPort->Acquire(B_INFINITE_TIMEOUT);

    // Handlers are only detached, not deleted; they may outlive the looper and join another.
    for (BHandler* handler : fHandlers) {
        if (handler != this)
            handler->fLooper.store(nullptr, std::memory_order_release);
    }
    fHandlers.clear();
    for (BMessageFilter* filter : fCommonFilters)
        delete filter;
    fCommonFilters.clear();

    auto leftovers = fPort->MarkDead();
    LooperRegistry::Instance().Remove(this, fPort);
    // With no looper set, ~BHandler, which runs next, does not try to lock or leave a looper that
    // is half destroyed.
    fLooper.store(nullptr, std::memory_order_release);

    // The count is taken before the messages are destroyed, and their work is ended only
    // afterwards, so a B_NO_REPLY sent by a dying message still falls within the pending work.
    int32 dropped = int32(leftovers.size());
    leftovers.clear();
    EndPending(dropped);
}

// The loop.

thread_id BLooper::Run() {
    // The thread id is stored on the first start and not reset here, so a looper can be started
    // once.
    if (fPort->thread.load() >= 0)
        return B_ERROR;
    const char* name = Name();
    thread_id thread =
        spawn_thread(&BLooper::LoopEntry, name != nullptr ? name : "looper", fPriority, this);
    if (thread < 0)
        return thread;
    // Both values are set before the thread is resumed: Quit() called by the very first message
    // compares the thread id and the running flag to see that it is on the loop's own thread.
    fPort->thread.store(thread);
    fPort->running.store(true);
    resume_thread(thread);
    return thread;
}

int32 BLooper::LoopEntry(void* data) {
    auto* looper = static_cast<BLooper*>(data);
    int32 pending = looper->Loop();
    // The destructor aborts while this flag is set, so it is cleared first. Loop() returned with
    // the lock held, and the destructor uses that hold instead of locking again.
    looper->fPort->running.store(false);
    delete looper;
    // The work of the message that made the looper quit ends only now that the
    // looper is gone.
    EndPending(pending);
    return 0;
}

// Unlike LoopEntry, this leaves the looper alive, so it has to reset the quit flag and give back
// the lock that Loop() returns with.
void BLooper::RunLoopInCallingThread() {
    fPort->thread.store(find_thread(nullptr));
    fPort->running.store(true);
    int32 pending = Loop();
    fPort->running.store(false);
    fTerminating = false;
    fPort->Release();
    EndPending(pending);
}

// Each pass handles one message and ends one unit of pending work. A quit during a dispatch
// returns 1, as that message's unit is still open; a quit from another thread returns 0, as
// nothing is.
int32 BLooper::Loop() {
    for (;;) {
        std::unique_ptr<BMessage> message = fPort->WaitForMessage();
        if (!message)
            break;
        fPort->Acquire(B_INFINITE_TIMEOUT);
        if (fPort->IsQuitRequested()) {
            // Quit() from another thread took the lock before this message could run.
            message.reset();
            fPort->Release();
            IdleTracker::Default().End();
            break;
        }
        DispatchEnvelope(std::move(message));
        // Skipped after a quit, so a subclass hook does not run on a looper that is about to go.
        if (!fTerminating && fPort->IsQueueEmpty())
            QueueDrained();
        if (fTerminating)
            return 1;
        fPort->Release();
        IdleTracker::Default().End();
    }
    // Taken again so that both ways out of the loop hold the lock, as the callers expect.
    fPort->Acquire(B_INFINITE_TIMEOUT);
    return 0;
}

// The message sits in fCurrentMessage during the dispatch, so code further down can detach it.
// After a detach the pointer is null and the delete below does nothing. A message without a
// target, or stopped by a filter, is deleted unhandled.
void BLooper::DispatchEnvelope(std::unique_ptr<BMessage> message) {
    message->fDelivered = true;
    BHandler* target = ResolveTarget(message->fTargetToken);
    fCurrentMessage = message.release();
    if (target != nullptr)
        target = ApplyFilterList(fCommonFilters, fCurrentMessage, target);
    if (target != nullptr)
        DispatchMessage(fCurrentMessage, target);
    BMessage* done = fCurrentMessage;
    fCurrentMessage = nullptr;
    delete done;
}

// Messages carry a token instead of a pointer, so a handler that was removed while its message was
// queued is looked up and not touched.
BHandler* BLooper::ResolveTarget(uint32 token) {
    if (token == 0)
        return fPreferredHandler != nullptr ? fPreferredHandler : this;
    return fPort->FindHandler(token);
}

BMessage* BLooper::DetachCurrentMessage() {
    BMessage* message = fCurrentMessage;
    fCurrentMessage = nullptr;
    return message;
}

bool BLooper::IsMessageWaiting() const {
    return !fPort->IsQueueEmpty();
}

void BLooper::QueueDrained() {}

// Dispatching and filters.

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message == nullptr || handler == nullptr)
        return;
    // The quit test below uses the handler left after filtering: B_QUIT_REQUESTED that a filter
    // moves to another handler is an ordinary message there.
    handler = ApplyHandlerFilters(message, handler);
    if (handler == nullptr)
        return;
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        // Even a refused quit ends here and does not reach MessageReceived.
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

namespace {

// Runs the filters of `list` in order. `alive` tells whether the list's owner still
// exists, since a filter may delete the handler it is attached to. On a retarget it
// stops and leaves the new target in *target.
template <class Alive>
filter_result RunFilters(const BFilterList& list, BMessage* message, BHandler** target,
                         Alive alive) {
    BHandler* original = *target;
    for (size_t i = 0; alive() && i < list.size(); ++i) {
        BMessageFilter* filter = list[i];
        if (!filter->Matches(message))
            continue;
        // A hook function takes precedence over the virtual Filter().
        filter_hook hook = filter->FilterFunction();
        filter_result result =
            hook != nullptr ? hook(message, target, filter) : filter->Filter(message, target);
        // A filter that clears the target stops the message, whatever result it returned.
        if (result == B_SKIP_MESSAGE || *target == nullptr)
            return B_SKIP_MESSAGE;
        // The remaining filters belong to the old target, so they are left out for the new one.
        if (*target != original)
            return B_DISPATCH_MESSAGE;
        // A filter that took itself out of the list moved the next one into its place.
        if (alive() && (i >= list.size() || list[i] != filter))
            --i;
    }
    return B_DISPATCH_MESSAGE;
}

} // namespace

BHandler* BLooper::ApplyFilterList(const BFilterList& filters, BMessage* message,
                                   BHandler* target) {
    BHandler* current = target;
    if (RunFilters(filters, message, &current, [] { return true; }) == B_SKIP_MESSAGE)
        return nullptr;
    // Only a changed target is checked; a handler outside this looper would run without its own
    // looper's lock.
    if (current != target && current->Looper() != this)
        return nullptr;
    return current;
}

BHandler* BLooper::ApplyHandlerFilters(BMessage* message, BHandler* target) {
    // Follows retargets from handler to handler, each with its own filters. After 16 hops the
    // handler reached last gets the message without its filters being run.
    for (int hop = 0; target != nullptr && hop < kMaxRetargets; ++hop) {
        // Kept by value, because the liveness test must work after a filter has deleted the
        // target.
        uint32 token = target->fToken;
        auto alive = [this, token] { return fPort->HasHandler(token); };
        BHandler* next = target;
        if (RunFilters(target->FilterList(), message, &next, alive) == B_SKIP_MESSAGE)
            return nullptr;
        // Must come before the comparison below, which would otherwise return a deleted handler
        // that no filter had replaced.
        if (!alive())
            return nullptr;
        if (next == target)
            return target;
        if (next->Looper() != this)
            return nullptr;
        target = next;
    }
    return target;
}

// Quitting.

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::Quit() {
    // A caller without the lock gets it here; if that fails the looper is already gone and there
    // is nothing to quit.
    if (!fPort->IsOwnedByCaller() && !Lock())
        return;
    thread_id me = find_thread(nullptr);
    thread_id thread = fPort->thread.load();
    // On the loop's own thread the stack still runs through this looper, so only the flag is set
    // and Loop() returns after the dispatch.
    if (thread == me && fPort->running.load()) {
        fTerminating = true;
        return;
    }
    // No loop was ever started, so no other thread will delete the looper.
    if (thread < 0) {
        delete this;
        return;
    }
    // The loop thread deletes the looper once it has the lock; from here on `this`
    // may be gone, so only the local copies are used.
    std::shared_ptr<LooperPort> port = fPort;
    port->RequestQuit();
    // Every nested hold is given up. If one were kept, the loop thread could not lock and this
    // thread would wait for it for ever.
    port->ReleaseAll();
    if (wait_for_thread(thread, nullptr) != B_OK) {
        // Another thread is already waiting for the same end; wait for its effect.
        while (!port->IsDead())
            snooze(1000);
    }
}

// Posting.

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo) {
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
    if (message == nullptr)
        return B_BAD_VALUE;
    // The copy has no reply state, so posting a received message again leaves its sender's answer
    // with the original.
    return PostMessage(std::make_unique<BMessage>(*message), handler, replyTo);
}

status_t BLooper::PostMessage(std::unique_ptr<BMessage> message, BHandler* handler,
                              BHandler* replyTo) {
    if (!message)
        return B_BAD_VALUE;
    uint32 token = 0;
    if (handler != nullptr) {
        // Membership is checked now, but the handler may still leave before delivery; the token
        // covers that case.
        if (handler->Looper() != this)
            return B_MISMATCHED_VALUES;
        token = handler->fToken;
    }
    return BMessenger(fPort, token).Deliver(std::move(message), BMessenger::ReplyTarget(replyTo));
}

status_t BLooper::PostMessageFirst(uint32 command) {
    // Goes straight to the port, without a messenger, so no reply target is given.
    return fPort->Enqueue(std::make_unique<BMessage>(command), true);
}

// Handlers.

void BLooper::AddHandler(BHandler* handler) {
    // A handler that already has a looper is ignored; it must be removed there first.
    if (handler == nullptr || handler->Looper() != nullptr)
        return;
    handler->fLooper.store(this, std::memory_order_release);
    fHandlers.push_back(handler);
    // The vector gives the order for HandlerAt and IndexOf, the port's table serves lookups by
    // token; both must change together.
    fPort->AddHandler(handler->fToken, handler);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (handler == nullptr || handler == this)
        return false;
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    if (it == fHandlers.end())
        return false;
    fHandlers.erase(it);
    fPort->RemoveHandler(handler->fToken);
    handler->fLooper.store(nullptr, std::memory_order_release);
    // Otherwise messages without a target would go to a handler that has left.
    if (fPreferredHandler == handler)
        fPreferredHandler = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const {
    return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const {
    if (index < 0 || index >= int32(fHandlers.size()))
        return nullptr;
    return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const {
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler) {
    // Null is accepted and makes the looper itself the default again.
    if (handler != nullptr && handler->Looper() != this)
        return;
    fPreferredHandler = handler;
}

// Common filters.

void BLooper::AddCommonFilter(BMessageFilter* filter) {
    if (filter == nullptr || filter->fOwner != nullptr || filter->fCommonOwner != nullptr)
        return;
    filter->fCommonOwner = this;
    fCommonFilters.push_back(filter);
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter) {
    auto it = std::find(fCommonFilters.begin(), fCommonFilters.end(), filter);
    if (it == fCommonFilters.end())
        return false;
    fCommonFilters.erase(it);
    // Ownership passes to the caller, who may now add the filter elsewhere or delete it.
    filter->fCommonOwner = nullptr;
    return true;
}

void BLooper::SetCommonFilterList(const BFilterList& filters) {
    BFilterList old;
    old.swap(fCommonFilters);
    for (BMessageFilter* filter : old) {
        // Without this, AddCommonFilter would refuse a filter that is in both the old and the new
        // list.
        filter->fCommonOwner = nullptr;
        if (std::find(filters.begin(), filters.end(), filter) == filters.end())
            delete filter;
    }
    for (BMessageFilter* filter : filters)
        AddCommonFilter(filter);
}

// Locking. Lock and IsLocked go through the registry, because they may be called on
// a looper that has already been deleted.

bool BLooper::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    // The lookup uses only the address of the looper. The shared pointer then keeps the port alive
    // while this thread waits, even if the looper is deleted meanwhile.
    std::shared_ptr<LooperPort> port = LooperRegistry::Instance().Find(this);
    if (!port)
        return B_BAD_VALUE;
    return port->Acquire(timeout);
}

void BLooper::Unlock() {
    if (!fPort->Release())
        std::fputs("BLooper: Unlock() by a thread that does not hold the lock\n", stderr);
}

bool BLooper::IsLocked() const {
    std::shared_ptr<LooperPort> port = LooperRegistry::Instance().Find(this);
    return port && port->IsOwnedByCaller();
}

thread_id BLooper::LockingThread() const {
    return fPort->Owner();
}

int32 BLooper::CountLocks() const {
    return fPort->LockCount();
}

thread_id BLooper::Thread() const {
    return fPort->thread.load();
}

BLooper* BLooper::LooperForThread(thread_id thread) {
    return LooperRegistry::Instance().LooperForThread(thread);
}
