#pragma once

#include "toolkit/app/BHandler.h"
#include "toolkit/kernel/Thread.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <vector>

class BMessage;
class LooperPort;

// A handler with a message queue, a thread that empties it (started by Run) and a
// recursive lock that the thread holds while it dispatches each message.
//
// Lifetime: a looper is deleted by Quit, never with delete while its loop runs. Lock()
// on a looper that has been deleted, or is being deleted, fails instead of touching
// freed memory, so `if (looper->Lock()) looper->Quit();` is safe on a pointer whose
// looper may be going away (barring reuse of the address by a new looper).
class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
    ~BLooper() override;

    // Starts the looper's thread and returns its id; B_ERROR when it already runs.
    virtual thread_id Run();
    // Called with the lock held. From another thread: stops the loop, waits for the
    // looper's thread to end and deletes the looper (the caller's locks end with it);
    // before Run, it deletes the looper at once. From the looper's own thread: the
    // loop ends after the current message and deletes the looper as it unwinds.
    virtual void Quit();
    // Asked when B_QUIT_REQUESTED reaches the looper itself; true lets it quit.
    virtual bool QuitRequested();

    // Queues a copy of the message (or a new one with `command`) for `handler`, which
    // must belong to this looper; null means the preferred handler. Replies go to
    // `replyTo`, or to the application when it is null.
    status_t PostMessage(uint32 command, BHandler* handler = nullptr, BHandler* replyTo = nullptr);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);
    // Queues `message` itself, without a copy: for a message made only to be posted.
    status_t PostMessage(std::unique_ptr<BMessage> message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    // Handles one message with the lock held. Default: runs the target's filters
    // (which may stop or retarget it); then B_QUIT_REQUESTED aimed at the looper
    // itself calls QuitRequested() and, if that agrees, Quit(); any other message
    // goes to the target's MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // The message being dispatched, owned by the looper; null outside a dispatch.
    BMessage* CurrentMessage() const { return fCurrentMessage; }
    // Takes the current message over: the looper will not delete it.
    BMessage* DetachCurrentMessage();
    bool IsMessageWaiting() const;

    // Handlers. Need the lock. The looper itself is handler 0.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    // The handler that gets messages posted without a target (null: the looper).
    void SetPreferredHandler(BHandler* handler);
    BHandler* PreferredHandler() const { return fPreferredHandler; }

    // Common filters see every message before the target's filters do. The looper
    // owns them.
    void AddCommonFilter(BMessageFilter* filter);
    bool RemoveCommonFilter(BMessageFilter* filter);
    void SetCommonFilterList(const BFilterList& filters);
    const BFilterList& CommonFilterList() const { return fCommonFilters; }

    // The lock: recursive, owned by one thread at a time.
    bool Lock();
    // B_TIMED_OUT when the timeout passed first; B_BAD_VALUE for a looper that has gone.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    // Whether the calling thread holds the lock.
    bool IsLocked() const;
    thread_id LockingThread() const;
    int32 CountLocks() const;

    // The looper's thread, or -1 before Run.
    thread_id Thread() const;

    // The looper whose loop runs in `thread`, or null.
    static BLooper* LooperForThread(thread_id thread);

protected:
    // Runs on the looper's thread with the lock held, each time a dispatch has left
    // the queue empty.
    virtual void QueueDrained();

    // Runs `filters` that match `message` in order, starting from `target`. Returns
    // the target the message should go to, or null when a filter skipped it or
    // retargeted it to a handler outside this looper.
    BHandler* ApplyFilterList(const BFilterList& filters, BMessage* message, BHandler* target);
    // Runs the target's own filters, and those of each handler a filter retargets
    // the message to; returns the final target or null.
    BHandler* ApplyHandlerFilters(BMessage* message, BHandler* target);

    // Runs the loop in the calling thread until Quit; for BApplication::Run.
    void RunLoopInCallingThread();
    // Queues `message` ahead of everything else.
    status_t PostMessageFirst(uint32 command);

private:
    friend class BApplication;
    friend class BHandler;
    friend class BMessenger;

    static int32 LoopEntry(void* data);
    // Runs until a quit; returns with the lock held and the number of IdleTracker
    // items still to end once the looper has been dealt with.
    int32 Loop();
    void DispatchEnvelope(std::unique_ptr<BMessage> message);
    BHandler* ResolveTarget(uint32 token);

    std::shared_ptr<LooperPort> fPort;
    int32 fPriority;
    std::vector<BHandler*> fHandlers;
    BHandler* fPreferredHandler = nullptr;
    BFilterList fCommonFilters;
    BMessage* fCurrentMessage = nullptr;
    bool fTerminating = false;
};
