/*
 * Combines a re-entrant, timed lock with a message queue and a handler table, all guarded by one
 * internal mutex that is held only briefly inside each call. The lock itself is just fOwner and
 * fCount, so other threads can still post while a thread holds it. Enqueue feeds WaitForMessage
 * through fQueueChanged, while threads blocked in Acquire sleep on fLockFree. Setting fDead or
 * fQuitRequested is final, as nothing here clears either.
 */
#include "toolkit/app/LooperPort.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/kernel/IdleTracker.h"

#include <chrono>

LooperPort::LooperPort(BLooper* looper) : fLooper(looper) {}

LooperPort::~LooperPort() = default;

status_t LooperPort::Acquire(bigtime_t timeout) {
    thread_id me = find_thread(nullptr);
    std::unique_lock lock(fMutex);
    // Tested before ownership, so even the thread that holds the lock cannot nest deeper after
    // MarkDead.
    if (fDead)
        return B_BAD_VALUE;
    if (fOwner == me) {
        ++fCount;
        return B_OK;
    }
    // A negative owner means free. Including fDead lets waiters leave while the last owner still
    // holds the lock.
    auto available = [this] { return fOwner < 0 || fDead; };
    if (timeout == B_INFINITE_TIMEOUT) {
        fLockFree.wait(lock, available);
    } else if (!fLockFree.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                   available)) {
        return B_TIMED_OUT;
    }
    // The wait also ends on death, and ownership must not be taken then.
    if (fDead)
        return B_BAD_VALUE;
    fOwner = me;
    fCount = 1;
    return B_OK;
}

bool LooperPort::Release() {
    thread_id me = find_thread(nullptr);
    std::lock_guard lock(fMutex);
    if (fOwner != me)
        return false;
    // After two Acquires the first Release leaves the count at 1 and the lock held; the second
    // frees it and wakes one waiter, since only one can take it.
    if (--fCount == 0) {
        fOwner = -1;
        fLockFree.notify_one();
    }
    return true;
}

int32 LooperPort::ReleaseAll() {
    thread_id me = find_thread(nullptr);
    std::lock_guard lock(fMutex);
    if (fOwner != me)
        return 0;
    // A caller that wants its nesting back must call Acquire this many times.
    int32 count = fCount;
    fCount = 0;
    fOwner = -1;
    fLockFree.notify_one();
    return count;
}

bool LooperPort::IsOwnedByCaller() const {
    thread_id me = find_thread(nullptr);
    std::lock_guard lock(fMutex);
    // After MarkDead this is false even for the owner, whose Release still works.
    return fOwner == me && !fDead;
}

thread_id LooperPort::Owner() const {
    std::lock_guard lock(fMutex);
    return fOwner;
}

int32 LooperPort::LockCount() const {
    std::lock_guard lock(fMutex);
    return fCount;
}

status_t LooperPort::Enqueue(std::unique_ptr<BMessage> message, bool first) {
    std::lock_guard lock(fMutex);
    if (fDead || fQuitRequested)
        return B_BAD_PORT_ID;
    // Token 0 names no particular handler and skips the lookup. Both refusals come before Begin,
    // so a refused message is never counted.
    if (message->fTargetToken != 0 && fHandlers.find(message->fTargetToken) == fHandlers.end())
        return B_BAD_HANDLER;
    // Counted before the loop can see the message, so the count cannot pass through
    // zero between here and its dispatch.
    IdleTracker::Default().Begin();
    if (first)
        fQueue.push_front(std::move(message));
    else
        fQueue.push_back(std::move(message));
    // All, not one: with the C library of this system a single wake-up was seen to get
    // lost now and then (the loop slept on with a message queued, a close request say,
    // until something else woke it); waking every waiter has never shown it.
    fQueueChanged.notify_all();
    return B_OK;
}

std::unique_ptr<BMessage> LooperPort::WaitForMessage() {
    std::unique_lock lock(fMutex);
    fQueueChanged.wait(lock, [this] { return fQuitRequested || fDead || !fQueue.empty(); });
    // Quit wins over a non-empty queue: messages still waiting stay there until MarkDead collects
    // them.
    if (fQuitRequested || fDead)
        return nullptr;
    auto message = std::move(fQueue.front());
    fQueue.pop_front();
    return message;
}

bool LooperPort::IsQueueEmpty() const {
    std::lock_guard lock(fMutex);
    return fQueue.empty();
}

void LooperPort::RequestQuit() {
    std::lock_guard lock(fMutex);
    fQuitRequested = true;
    fQueueChanged.notify_all();
}

bool LooperPort::IsQuitRequested() const {
    std::lock_guard lock(fMutex);
    return fQuitRequested;
}

// Leaves fOwner and fCount alone, so the calling thread still has to release the lock. The
// messages are moved out rather than destroyed here, which keeps their destructors from running
// under fMutex.
std::vector<std::unique_ptr<BMessage>> LooperPort::MarkDead() {
    std::vector<std::unique_ptr<BMessage>> leftovers;
    std::lock_guard lock(fMutex);
    fDead = true;
    fLooper = nullptr;
    fHandlers.clear();
    for (auto& message : fQueue)
        leftovers.push_back(std::move(message));
    fQueue.clear();
    // Every waiter has to wake and fail, not just one.
    fLockFree.notify_all();
    fQueueChanged.notify_all();
    return leftovers;
}

bool LooperPort::IsDead() const {
    std::lock_guard lock(fMutex);
    return fDead;
}

void LooperPort::AddHandler(uint32 token, BHandler* handler) {
    std::lock_guard lock(fMutex);
    if (!fDead)
        fHandlers[token] = handler;
}

void LooperPort::RemoveHandler(uint32 token) {
    std::lock_guard lock(fMutex);
    fHandlers.erase(token);
}

BHandler* LooperPort::FindHandler(uint32 token) const {
    std::lock_guard lock(fMutex);
    auto it = fHandlers.find(token);
    return it == fHandlers.end() ? nullptr : it->second;
}

// A token registered with a null pointer counts as absent.
bool LooperPort::HasHandler(uint32 token) const {
    return FindHandler(token) != nullptr;
}

BLooper* LooperPort::Looper() const {
    std::lock_guard lock(fMutex);
    return fLooper;
}
