/*
 * Exercises a looper through a fixture that starts a fresh one before a test and quits it
 * afterwards. Messages are posted from the test thread, handled on the looper's own thread and
 * written to a journal, which the test reads once the idle tracker reports that no work is left.
 * The journal and the gates live in the fixture and not in the looper, so they can still be
 * checked after the looper has been deleted. Handlers and filters are added and removed with the
 * looper locked, which keeps its thread from dispatching in the middle of a change.
 */
#include "tests/core/Gate.h"
#include "tests/core/RecordingHandler.h"
#include "tests/core/RecordingLooper.h"
#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/support/InterfaceDefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32 kPing = FourCC("ping");

// The number travels inside the message, so a test can tell which of several otherwise equal pings
// a journal entry came from.
BMessage Indexed(int32 index) {
    BMessage message(kPing);
    message.AddInt32("index", index);
    return message;
}

class LooperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Allocated with new because the looper is deleted by its own Quit(); the fixture holds a
        // plain pointer and never deletes it. `shared` is passed by address and has to outlive the
        // looper, which holds because TearDown runs before the fixture's members are destroyed.
        looper = new RecordingLooper(&shared);
        looper->Run();
    }

    void TearDown() override {
        // Lock() is safe even when the test has already made the looper go away.
        if (looper->Lock())
            looper->Quit();
        // Either Quit() has just returned, or the test ended the looper earlier. In both cases the
        // destructor has already run, so the gate is checked and not waited for.
        EXPECT_TRUE(shared.deleted.IsOpen());
        // The tracker is reached through a static accessor, so work left pending here would show
        // up in the next test's wait.
        EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
    }

    // A failed ASSERT returns only from this helper. The failure is recorded, but the test that
    // called it carries on with its next line.
    void WaitIdle() { ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle()); }

    RecordingLooper::Shared shared;
    RecordingLooper* looper = nullptr;
};

} // namespace

TEST_F(LooperTest, LockIsRecursiveAndOwnedByOneThreadAtATime) {
    ASSERT_TRUE(looper->Lock());
    // The same thread may lock again without blocking. Two locks need two unlocks before another
    // thread gets in, which the second half of the test checks one unlock at a time.
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

    // Both start at the value the test must not find, so the checks below also fail if the other
    // thread never stores its answers.
    std::atomic<bool> otherSawLocked{true};
    std::atomic<status_t> otherTry{B_OK};
    // IsLocked() answers for the calling thread, so it is false here although the test thread
    // holds the lock. A timeout of 0 gives up at once instead of waiting. The join makes both
    // answers ready before they are read.
    std::thread([&] {
        otherSawLocked = looper->IsLocked();
        otherTry = looper->LockWithTimeout(0);
    }).join();
    EXPECT_FALSE(otherSawLocked.load());
    EXPECT_EQ(otherTry.load(), B_TIMED_OUT);

    looper->Unlock();
    EXPECT_EQ(looper->CountLocks(), 1);
    Gate otherHasLock;
    Gate otherMayUnlock;
    std::thread other([&] {
        ASSERT_TRUE(looper->Lock()); // blocks until the test thread lets go completely
        otherHasLock.Open();
        otherMayUnlock.Wait();
        looper->Unlock();
    });
    // One of the two locks is still held, so the other thread stays blocked. A slow start of that
    // thread cannot make this check fail.
    EXPECT_FALSE(otherHasLock.WaitFor(30ms));
    looper->Unlock();
    otherHasLock.Wait();
    // The other thread is parked at otherMayUnlock with the lock held, so the state cannot change
    // during these two checks: the looper is locked, but not by this thread.
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_NE(looper->LockingThread(), find_thread(nullptr));
    otherMayUnlock.Open();
    other.join();
}

TEST_F(LooperTest, LockWithTimeoutGivesUpAfterItsTimeout) {
    Gate held;
    Gate release;
    std::thread holder([&] {
        ASSERT_TRUE(looper->Lock());
        held.Open();
        release.Wait();
        looper->Unlock();
    });
    // The holder must own the lock before the timed attempt starts, or that attempt could succeed.
    held.Wait();
    bigtime_t start = system_time();
    // Times are in microseconds, so this is 50 ms, measured by system_time() in the same unit.
    EXPECT_EQ(looper->LockWithTimeout(50'000), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 50'000);
    EXPECT_FALSE(looper->IsLocked());
    release.Open();
    holder.join();
    // The holder has been joined, so the lock is free or soon will be. The five seconds are an
    // upper limit and not a delay.
    EXPECT_EQ(looper->LockWithTimeout(5'000'000), B_OK);
    looper->Unlock();
}

TEST_F(LooperTest, PostedMessagesArriveInOrderOnTheLooperThreadWithTheLockHeld) {
    constexpr int32 kCount = 200;
    for (int32 i = 0; i < kCount; ++i) {
        BMessage message = Indexed(i);
        // `message` is destroyed at the end of each turn, so the looper has to work from its own
        // copy once the post has returned.
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    WaitIdle();
    auto entries = shared.journal.Entries();
    // Fatal on purpose: the loop below indexes the vector up to kCount - 1.
    ASSERT_EQ(entries.size(), size_t(kCount));
    for (int32 i = 0; i < kCount; ++i) {
        EXPECT_EQ(entries[size_t(i)].index, i);
        EXPECT_EQ(entries[size_t(i)].thread, looper->Thread());
        EXPECT_TRUE(entries[size_t(i)].locked);
        EXPECT_TRUE(entries[size_t(i)].isCurrent);
        EXPECT_TRUE(entries[size_t(i)].delivered);
    }
    // Between dispatches there is no current message, even though the last one has only just been
    // handled.
    EXPECT_EQ(looper->CurrentMessage(), nullptr);
}

TEST_F(LooperTest, MessagesGoToTheNamedHandlerOrTheLooperPreferredOne) {
    RecordingHandler a("a", &shared.journal);
    RecordingHandler outsider("outsider", &shared.journal);
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&a);
    // The looper is itself a handler and takes slot 0, so adding `a` makes the count 2 and puts
    // `a` at index 1.
    EXPECT_EQ(looper->CountHandlers(), 2);
    EXPECT_EQ(looper->HandlerAt(0), looper);
    EXPECT_EQ(looper->IndexOf(&a), 1);
    looper->Unlock();

    EXPECT_EQ(looper->PostMessage(kPing), B_OK);
    EXPECT_EQ(looper->PostMessage(kPing, &a), B_OK);
    // `outsider` was never added to this looper, so the post is refused on the spot and leaves
    // nothing in the journal.
    EXPECT_EQ(looper->PostMessage(kPing, &outsider), B_MISMATCHED_VALUES);
    // Lets the first two pings be handled before the preferred handler changes, so that the change
    // can only affect the last one.
    WaitIdle();
    ASSERT_TRUE(looper->Lock());
    looper->SetPreferredHandler(&a);
    looper->Unlock();
    EXPECT_EQ(looper->PostMessage(kPing), B_OK);
    WaitIdle();
    // The first ping names nobody and goes to the looper itself, the second goes to `a` by name,
    // the refused one is absent, and the last goes to `a` as the preferred handler.
    EXPECT_EQ(shared.journal.Receivers(), (std::vector<std::string>{"recorder", "a", "a"}));

    ASSERT_TRUE(looper->Lock());
    // A handler can be removed once; a second try, or an attempt to remove the looper from itself,
    // returns false. Removing the preferred handler also clears that role.
    EXPECT_TRUE(looper->RemoveHandler(&a));
    EXPECT_FALSE(looper->RemoveHandler(&a));
    EXPECT_FALSE(looper->RemoveHandler(looper));
    EXPECT_EQ(a.Looper(), nullptr);
    EXPECT_EQ(looper->PreferredHandler(), nullptr);
    looper->Unlock();
}

TEST_F(LooperTest, UnhandledMessagesFollowTheNextHandlerChain) {
    RecordingHandler last("last", &shared.journal);
    BHandler middle("middle"); // the default MessageReceived passes messages on
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&middle);
    looper->AddHandler(&last);
    middle.SetNextHandler(&last);
    looper->Unlock();
    // `middle` writes nothing to the journal, so the journal shows only where the message ended up
    // after being passed on.
    ASSERT_EQ(looper->PostMessage(kPing, &middle), B_OK);
    WaitIdle();
    EXPECT_EQ(shared.journal.Receivers(), (std::vector<std::string>{"last"}));

    // Locking through a handler takes the lock of the looper it belongs to, so the two removals
    // below run with the lock held.
    EXPECT_TRUE(middle.LockLooper());
    EXPECT_TRUE(looper->IsLocked());
    ASSERT_TRUE(looper->RemoveHandler(&middle));
    ASSERT_TRUE(looper->RemoveHandler(&last));
    middle.UnlockLooper(); // no longer in the looper: a no-op
    EXPECT_TRUE(looper->IsLocked());
    // The lock was taken through `middle`, but a removed handler no longer leads to the looper, so
    // it has to be released on the looper directly.
    looper->Unlock();
    EXPECT_FALSE(middle.LockLooper());
}

TEST_F(LooperTest, AHandlerDeletedWhileInTheLooperLeavesIt) {
    auto* doomed = new RecordingHandler("doomed", &shared.journal);
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(doomed);
    looper->Unlock();
    // Made before the delete, so that the test can watch an existing messenger turn invalid.
    BMessenger messenger(doomed);
    ASSERT_TRUE(messenger.IsValid());

    ASSERT_TRUE(looper->Lock());
    // Deleted with the lock held, so the looper's thread cannot be dispatching to the handler at
    // that moment. The count drops from 2 to 1, which is the looper itself.
    delete doomed;
    EXPECT_EQ(looper->CountHandlers(), 1);
    looper->Unlock();
    EXPECT_FALSE(messenger.IsValid());
    // The looper is still running and only the handler is gone, hence B_BAD_HANDLER and not the
    // B_BAD_PORT_ID that a vanished looper gives.
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_HANDLER);
}

namespace {

// A filter with a fixed verdict that may send the message elsewhere; it counts its
// calls in a counter the test owns.
class TestFilter : public BMessageFilter {
public:
    TestFilter(message_delivery delivery, message_source source, std::atomic<int>* calls,
               filter_result result = B_DISPATCH_MESSAGE, BHandler* retarget = nullptr)
        : BMessageFilter(delivery, source), fCalls(calls), fResult(result), fRetarget(retarget) {}
    TestFilter(uint32 command, std::atomic<int>* calls)
        : BMessageFilter(command), fCalls(calls), fResult(B_DISPATCH_MESSAGE) {}

    // Runs on the looper's thread while the test thread reads the counter, which is why the
    // counter is atomic. The target is rewritten whatever the verdict is.
    filter_result Filter(BMessage*, BHandler** target) override {
        ++*fCalls;
        if (fRetarget != nullptr)
            *target = fRetarget;
        return fResult;
    }

private:
    // Not owned: the counter has to live longer than the filter.
    std::atomic<int>* fCalls;
    filter_result fResult;
    BHandler* fRetarget = nullptr;
};

// The hook's parameters leave no room for a counter pointer, so it counts in a variable at file
// level.
std::atomic<int> sHookCalls{0};

filter_result SkippingHook(BMessage*, BHandler**, BMessageFilter*) {
    ++sHookCalls;
    return B_SKIP_MESSAGE;
}

} // namespace

TEST_F(LooperTest, FiltersSeeMessagesFirstAndMaySkipOrRetargetThem) {
    RecordingHandler a("a", &shared.journal);
    RecordingHandler b("b", &shared.journal);
    RecordingHandler loose("loose", &shared.journal); // in no looper
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&a);
    looper->AddHandler(&b);
    looper->Unlock();

    // `calls` belongs to the filter under test. `bCalls` belongs to a second filter that either
    // runs after it or, when the first one skips, must not run at all.
    std::atomic<int> calls{0};
    std::atomic<int> bCalls{0};
    constexpr auto kLocal = B_LOCAL_SOURCE;
    constexpr auto kProgrammed = B_PROGRAMMED_DELIVERY;
    struct Case {
        const char* name;
        std::function<void()> install; // runs with the looper locked
        // Only the journal entries added by this case, not those of the cases before it.
        std::vector<std::string> receivers;
        int filterCalls;
        int bFilterCalls = 0;
    };
    const Case cases[] = {
        {"handler filter dispatches",
         [&] { a.AddFilter(new TestFilter(kProgrammed, kLocal, &calls)); },
         {"a"},
         1},
        {"handler filter skips",
         [&] { a.AddFilter(new TestFilter(kProgrammed, kLocal, &calls, B_SKIP_MESSAGE)); },
         {},
         1},
        {"handler filter retargets, and the new target's filters run too",
         [&] {
             a.AddFilter(
                 new TestFilter(B_ANY_DELIVERY, B_ANY_SOURCE, &calls, B_DISPATCH_MESSAGE, &b));
             // A retargeted message passes through the new target's filters as well, so both
             // counters end at 1.
             b.AddFilter(new TestFilter(B_ANY_DELIVERY, B_ANY_SOURCE, &bCalls));
         },
         {"b"},
         1,
         1},
        {"retarget to a handler outside the looper drops the message",
         [&] {
             // The verdict is to dispatch, yet nobody receives the message, because `loose` does
             // not belong to this looper.
             a.AddFilter(new TestFilter(kProgrammed, kLocal, &calls, B_DISPATCH_MESSAGE, &loose));
         },
         {},
         1},
        {"common filter skips before the handler's filters",
         [&] {
             looper->AddCommonFilter(new TestFilter(kProgrammed, kLocal, &calls, B_SKIP_MESSAGE));
             // Sits on `a` but counts in bCalls. It stays at 0 because the skip above ends the run
             // before the handler's own filters are asked.
             a.AddFilter(new TestFilter(kProgrammed, kLocal, &bCalls));
         },
         {},
         1},
        {"common filter retargets",
         [&] {
             looper->AddCommonFilter(
                 new TestFilter(kProgrammed, kLocal, &calls, B_DISPATCH_MESSAGE, &b));
         },
         {"b"},
         1},
        {"filter for another command is not asked",
         [&] { a.AddFilter(new TestFilter(FourCC("othr"), &calls)); },
         {"a"},
         0},
        {"filter for dropped or remote messages is not asked",
         [&] {
             // Both filters would skip the message if asked, so its arrival at `a` shows that
             // neither was. One mismatch is enough: the first fails on the delivery, the second on
             // the source.
             a.AddFilter(new TestFilter(B_DROPPED_DELIVERY, B_ANY_SOURCE, &calls, B_SKIP_MESSAGE));
             a.AddFilter(new TestFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE, &calls, B_SKIP_MESSAGE));
         },
         {"a"},
         0},
        {"a hook runs instead of Filter",
         [&] { a.AddFilter(new BMessageFilter(kProgrammed, kLocal, kPing, SkippingHook)); },
         {},
         0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        bCalls = 0;
        sHookCalls = 0;
        ASSERT_TRUE(looper->Lock());
        c.install();
        looper->Unlock();

        // The journal keeps growing from case to case, so only entries past this point belong to
        // the current one. The first case adds "a" and the second nothing, so the third starts at
        // 1 and sees just "b".
        size_t before = shared.journal.Entries().size();
        ASSERT_EQ(looper->PostMessage(kPing, &a), B_OK);
        WaitIdle();
        auto all = shared.journal.Receivers();
        std::vector<std::string> received(all.begin() + long(before), all.end());
        EXPECT_EQ(received, c.receivers);
        EXPECT_EQ(calls.load(), c.filterCalls);
        EXPECT_EQ(bCalls.load(), c.bFilterCalls);

        ASSERT_TRUE(looper->Lock());
        // Takes this case's filters away so that they cannot act on the next case's message.
        a.SetFilterList({});
        b.SetFilterList({});
        looper->SetCommonFilterList({});
        looper->Unlock();
    }
    ASSERT_TRUE(looper->Lock());
    // The handlers live on the stack while the looper lasts until TearDown, so they are taken out
    // before they go out of scope.
    looper->RemoveHandler(&a);
    looper->RemoveHandler(&b);
    looper->Unlock();
}

TEST_F(LooperTest, RemovedFiltersGoBackToTheCaller) {
    RecordingHandler a("a", &shared.journal);
    std::atomic<int> calls{0};
    auto* filter = new TestFilter(B_ANY_DELIVERY, B_ANY_SOURCE, &calls);
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&a);
    a.AddFilter(filter);
    // Looper() follows the filter's membership: set when the handler takes it, null after removal,
    // set again when the looper takes it as a common filter.
    EXPECT_EQ(filter->Looper(), looper);
    a.AddFilter(filter); // already owned: not added twice
    EXPECT_EQ(a.FilterList().size(), 1u);
    EXPECT_TRUE(a.RemoveFilter(filter));
    EXPECT_FALSE(a.RemoveFilter(filter));
    EXPECT_EQ(filter->Looper(), nullptr);
    looper->AddCommonFilter(filter);
    EXPECT_EQ(filter->Looper(), looper);
    EXPECT_TRUE(looper->RemoveCommonFilter(filter));
    looper->Unlock();
    // Removal hands the filter back without deleting it, so after the last removal it is the
    // test's to delete.
    delete filter;
}

namespace {

// A filter that writes its name into the journal when it is asked.
class JournalFilter : public BMessageFilter {
public:
    JournalFilter(const char* name, Journal* journal, filter_result result = B_DISPATCH_MESSAGE)
        : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fName(name), fJournal(journal),
          fResult(result) {}

    filter_result Filter(BMessage* message, BHandler**) override {
        // The filter's name goes where a handler's name would, so filters and receivers end up in
        // one ordered list. The fields not given here keep their defaults, such as an index of -1.
        fJournal->Add({fName, message->what});
        return fResult;
    }

private:
    // Only the pointer is kept. The tests pass string literals, which stay valid for the whole
    // run.
    const char* fName;
    Journal* fJournal;
    filter_result fResult;
};

} // namespace

// Filters run in the order they were added, the looper's common ones before the
// handler's own; a filter that skips the message ends the run.
TEST_F(LooperTest, FiltersRunInTheOrderTheyWereAdded) {
    RecordingHandler a("a", &shared.journal);
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&a);
    looper->Unlock();

    struct Case {
        const char* name;
        const char* skipper; // the filter that skips the message, if any
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"all pass", nullptr, {"common 1", "common 2", "own 1", "own 2", "own 3", "a"}},
        {"the second own filter skips", "own 2", {"common 1", "common 2", "own 1", "own 2"}},
        {"the first common filter skips", "common 1", {"common 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&](const char* name) {
            // The null check has to come first, because a std::string must not be built from a
            // null pointer.
            const bool skips = c.skipper != nullptr && std::string(c.skipper) == name;
            return new JournalFilter(name, &shared.journal,
                                     skips ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE);
        };
        ASSERT_TRUE(looper->Lock());
        looper->AddCommonFilter(make("common 1"));
        looper->AddCommonFilter(make("common 2"));
        for (const char* name : {"own 1", "own 2", "own 3"})
            a.AddFilter(make(name));
        looper->Unlock();

        // The three cases add 6, 4 and 1 entries, so the last one starts reading at entry 10.
        const size_t before = shared.journal.Entries().size();
        ASSERT_EQ(looper->PostMessage(kPing, &a), B_OK);
        WaitIdle();
        const auto all = shared.journal.Receivers();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.seen);

        ASSERT_TRUE(looper->Lock());
        a.SetFilterList({});
        looper->SetCommonFilterList({});
        looper->Unlock();
    }
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&a);
    looper->Unlock();
}

TEST_F(LooperTest, QueueDrainedRunsOnceTheQueueIsEmptyAndIdleWaitsForIt) {
    Gate drainGate;
    // Set before the first post, so that the looper finds it when its queue drains and stops there
    // until the gate opens.
    shared.drainGate = &drainGate;

    // Hold the lock so the five messages pile up; they are then handled in one go,
    // with one drained queue at the end.
    ASSERT_TRUE(looper->Lock());
    for (int32 i = 0; i < 5; ++i) {
        BMessage message = Indexed(i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    // The looper cannot dispatch while this thread holds its lock, so messages are still queued at
    // this point.
    EXPECT_TRUE(looper->IsMessageWaiting());
    looper->Unlock();

    // Every message has been handled but the drained queue has not been dealt with
    // yet, so the toolkit is not idle.
    EXPECT_FALSE(IdleTracker::Default().WaitUntilIdle(100'000));
    EXPECT_EQ(shared.drains.load(), 0);
    drainGate.Open();
    WaitIdle();
    EXPECT_EQ(shared.journal.Entries().size(), 5u);
    // Five messages give one drain, because it follows the queue running empty and not each
    // message.
    EXPECT_EQ(shared.drains.load(), 1);
    EXPECT_TRUE(shared.drainedWithLock.load());
}

namespace {

// Takes the message out of its dispatch and hands the pointer to the test, which then has to
// delete it. There is room for one pointer, so the test posts a single message.
class DetachingLooper : public BLooper {
public:
    explicit DetachingLooper(std::atomic<BMessage*>* kept) : fKept(kept) {}
    void MessageReceived(BMessage* message) override {
        *fKept = DetachCurrentMessage();
        (void)message;
    }

private:
    std::atomic<BMessage*>* fKept;
};

} // namespace

TEST(LooperStandaloneTest, DetachedMessagesOutliveTheirDispatch) {
    std::atomic<BMessage*> kept{nullptr};
    auto* looper = new DetachingLooper(&kept);
    looper->Run();
    BMessage message = Indexed(9);
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
    // Once idle, the dispatch is over. Had the looper deleted the message as usual, the read below
    // would touch freed memory.
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    ASSERT_NE(kept.load(), nullptr);
    EXPECT_EQ(kept.load()->GetInt32("index"), 9);
    delete kept.load();
    // There is no fixture to clean up here, so the test takes the lock and quits the looper
    // itself.
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST_F(LooperTest, QuitFromAnotherThreadEndsTheThreadAndDeletesTheLooper) {
    // Read before the quit, because the looper cannot be asked for it afterwards.
    thread_id thread = looper->Thread();
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    // Quit returned only after the looper's thread was gone.
    EXPECT_TRUE(shared.deleted.IsOpen());
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
}

TEST_F(LooperTest, QuitRequestedDecidesWhetherAQuitRequestEndsTheLooper) {
    shared.allowQuit = false;
    // The request travels through the queue like other messages, so the decision falls on the
    // looper's thread. A refusal leaves the looper running and still registered for its thread.
    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    WaitIdle();
    EXPECT_FALSE(shared.deleted.IsOpen());
    EXPECT_EQ(BLooper::LooperForThread(looper->Thread()), looper);

    shared.allowQuit = true;
    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    // Posting returns before the looper has ended, unlike a direct Quit() from this thread, so the
    // test has to wait for the gate.
    shared.deleted.Wait();
    WaitIdle();
}

TEST_F(LooperTest, LockingALooperThatIsGoneFailsSafely) {
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    ASSERT_TRUE(shared.deleted.IsOpen());
    // `looper` now dangles; these calls must not touch its memory (ASan checks).
    EXPECT_FALSE(looper->Lock());
    // A looper that is gone is told apart from one that is merely busy, which would give
    // B_TIMED_OUT.
    EXPECT_EQ(looper->LockWithTimeout(1000), B_BAD_VALUE);
    EXPECT_FALSE(looper->IsLocked());
}

TEST_F(LooperTest, ALockWaitingWhileTheLooperIsDeletedFails) {
    // The looper's thread takes the lock to handle this message, waits, then quits
    // itself; a second thread asks for the lock meanwhile.
    class QuittingFilter : public BMessageFilter {
    public:
        QuittingFilter(Gate* inHandler, Gate* proceed)
            : BMessageFilter(FourCC("quit")), fInHandler(inHandler), fProceed(proceed) {}
        filter_result Filter(BMessage*, BHandler**) override {
            // The looper's lock is held from here on, so opening this gate tells the test that a
            // second thread will now have to wait for it.
            fInHandler->Open();
            fProceed->Wait();
            Looper()->Quit();
            return B_SKIP_MESSAGE;
        }

    private:
        Gate* fInHandler;
        Gate* fProceed;
    };
    Gate inHandler;
    Gate proceed;
    ASSERT_TRUE(looper->Lock());
    looper->AddCommonFilter(new QuittingFilter(&inHandler, &proceed));
    looper->Unlock();
    ASSERT_EQ(looper->PostMessage(FourCC("quit")), B_OK);
    inHandler.Wait();

    Gate aboutToLock;
    // -1 stands until the thread has an answer; 0 means the lock was refused and 1 that it was
    // granted.
    std::atomic<int> lockResult{-1};
    std::thread waiter([&] {
        aboutToLock.Open();
        lockResult = looper->Lock() ? 1 : 0;
    });
    // The gate opens just before the call to Lock(), so the second thread may already be waiting
    // or may arrive after the looper is gone. The expected answer is false either way.
    aboutToLock.Wait();
    proceed.Open();
    waiter.join();
    EXPECT_EQ(lockResult.load(), 0);
    EXPECT_TRUE(shared.deleted.IsOpen());
}
