#pragma once

#include "toolkit/kernel/Thread.h"
#include "toolkit/support/SupportDefs.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class BHandler;
class BLooper;
class BMessage;

// The part of a looper that outlives it: its lock, its message queue and the ids of
// its handlers. Messengers and Lock() reach a looper only through this block, which
// is marked dead by the thread that deletes the looper, while that thread holds the
// lock; from then on locking fails and posting is refused. Internal to the
// application kit.
class LooperPort {
public:
    explicit LooperPort(BLooper* looper);
    ~LooperPort();

    // The lock. Acquire gives B_BAD_VALUE once the looper is dead.
    status_t Acquire(bigtime_t timeout);
    bool Release();
    // Drops every lock count the caller holds; returns how many there were.
    int32 ReleaseAll();
    bool IsOwnedByCaller() const;
    thread_id Owner() const;
    int32 LockCount() const;

    // The queue. Enqueue counts the message as pending work with the IdleTracker;
    // whoever takes it out ends that count once it is handled or dropped.
    status_t Enqueue(std::unique_ptr<BMessage> message, bool first = false);
    // Blocks until a message arrives; null once a quit was requested.
    std::unique_ptr<BMessage> WaitForMessage();
    bool IsQueueEmpty() const;
    // Refuses further messages and wakes the loop so that it ends.
    void RequestQuit();
    bool IsQuitRequested() const;

    // Marks the looper dead and hands back the messages still queued.
    std::vector<std::unique_ptr<BMessage>> MarkDead();
    bool IsDead() const;

    // Handlers by token.
    void AddHandler(uint32 token, BHandler* handler);
    void RemoveHandler(uint32 token);
    BHandler* FindHandler(uint32 token) const;
    bool HasHandler(uint32 token) const;
    // The looper, or null once it is dead. Only safe to use with the lock held.
    BLooper* Looper() const;

    std::atomic<thread_id> thread{-1};
    std::atomic<bool> running{false};

private:
    mutable std::mutex fMutex;
    std::condition_variable fLockFree;
    std::condition_variable fQueueChanged;
    BLooper* fLooper;
    thread_id fOwner = -1;
    int32 fCount = 0;
    bool fDead = false;
    bool fQuitRequested = false;
    std::deque<std::unique_ptr<BMessage>> fQueue;
    std::unordered_map<uint32, BHandler*> fHandlers;
};
