/*
 * Tests sending through messengers and invokers: synchronous sends that wait for an answer,
 * replies routed to a handler, and targets that have gone away. The fixture's looper chooses its
 * behaviour by the command it receives and leaves its findings in atomics and gates owned by the
 * fixture. The test thread reads them after waiting for idle, for a gate or for a joined thread,
 * so it neither races with the handler nor needs the looper to be alive.
 */
#include "tests/core/Gate.h"
#include "tests/core/RecordingHandler.h"
#include "tests/core/RecordingLooper.h"
#include "toolkit/app/BInvoker.h"
#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr uint32 kEcho = FourCC("echo");
constexpr uint32 kEchoed = FourCC("ecko");
constexpr uint32 kDrop = FourCC("drop");
constexpr uint32 kTwice = FourCC("twic");
constexpr uint32 kViaReturnAddress = FourCC("rtad");
constexpr uint32 kSlow = FourCC("slow");
constexpr uint32 kToSelf = FourCC("self");
// The switch below has no case for this one, so it falls through to the base class.
constexpr uint32 kUnknown = FourCC("unkn");

// A looper that answers each command in its own way and reports what it saw.
class ReplyingLooper : public BLooper {
public:
    // Used by the looper's thread and the test's, and outlives the looper. The status fields start
    // as B_OK, which none of the tests expects to find, so a handler that never ran cannot pass
    // for one that did.
    struct Shared {
        std::atomic<bool> sourceWaiting{false};
        std::atomic<status_t> secondReply{B_OK};
        std::atomic<status_t> selfSend{B_OK};
        std::atomic<status_t> lateReply{B_OK};
        std::atomic<bool> quitAfterSlow{false};
        Gate slowStarted;
        Gate slowMayReply;
        Gate deleted;
    };

    explicit ReplyingLooper(Shared* shared) : BLooper("replier"), fShared(shared) {}
    // Runs before the BLooper part is destroyed, so the gate opens while that part still has to be
    // torn down.
    ~ReplyingLooper() override { fShared->deleted.Open(); }

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
        case kEcho: {
            fShared->sourceWaiting = message->IsSourceWaiting();
            BMessage reply(kEchoed);
            reply.AddInt32("index", message->GetInt32("index"));
            message->SendReply(&reply);
            break;
        }
        // Nothing is sent back. A synchronous sender is released with B_NO_REPLY when the message
        // is deleted after its dispatch.
        case kDrop:
            break;
        case kTwice:
            message->SendReply(kEchoed);
            // The first reply has used up the sender's one answer. Only the handler sees the
            // status of the second, so it is kept for the test to read.
            fShared->secondReply = message->SendReply(kEchoed);
            break;
        case kViaReturnAddress: {
            BMessage reply(kEchoed);
            // Answers with an ordinary send instead of SendReply(); a sender waiting for the reply
            // receives it all the same.
            message->ReturnAddress().SendMessage(&reply);
            break;
        }
        case kSlow:
            // The two gates let the test act between receipt and reply: the first reports that the
            // handler is running, the second holds the looper's thread until the test lets it go.
            fShared->slowStarted.Open();
            fShared->slowMayReply.Wait();
            fShared->lateReply = message->SendReply(kEchoed);
            if (fShared->quitAfterSlow)
                Quit();
            break;
        case kToSelf: {
            BMessage reply;
            BMessage ping(kEcho);
            // The answer could only come from the thread that is waiting for it, so the send has
            // to be refused and not carried out.
            fShared->selfSend = BMessenger(this).SendMessage(&ping, &reply);
            break;
        }
        default:
            BLooper::MessageReceived(message);
        }
    }

private:
    Shared* fShared;
};

class MessengerTest : public ::testing::Test {
protected:
    void SetUp() override {
        looper = new ReplyingLooper(&shared);
        looper->Run();
        messenger = BMessenger(looper);
    }

    void TearDown() override {
        if (looper->Lock())
            looper->Quit();
        EXPECT_TRUE(shared.deleted.IsOpen());
        EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
    }

    ReplyingLooper::Shared shared;
    ReplyingLooper* looper = nullptr;
    BMessenger messenger;
};

} // namespace

TEST_F(MessengerTest, SynchronousSendsGetTheTargetsAnswer) {
    struct Case {
        uint32 command;
        uint32 expectedReply;
    };
    const Case cases[] = {
        {kEcho, kEchoed},
        {kViaReturnAddress, kEchoed},
        {kDrop, B_NO_REPLY},                  // deleted unanswered
        {kUnknown, B_MESSAGE_NOT_UNDERSTOOD}, // the default MessageReceived
    };
    for (const Case& c : cases) {
        BMessage message(c.command);
        message.AddInt32("index", 17);
        BMessage reply;
        // The send itself succeeds in all four cases, even when the handler gives no answer. What
        // became of the message is told by reply.what.
        ASSERT_EQ(messenger.SendMessage(&message, &reply), B_OK);
        EXPECT_EQ(reply.what, c.expectedReply);
        EXPECT_TRUE(reply.IsReply());
    }

    BMessage message(kEcho);
    message.AddInt32("index", 5);
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage(&message, &reply), B_OK);
    EXPECT_TRUE(shared.sourceWaiting.load());
    EXPECT_EQ(reply.GetInt32("index"), 5);
    // The reply carries the message it answers, so the sender can match the two.
    ASSERT_NE(reply.Previous(), nullptr);
    EXPECT_EQ(reply.Previous()->what, kEcho);
    EXPECT_FALSE(message.IsSourceWaiting()); // the sender's own copy was never sent
}

TEST_F(MessengerTest, ASecondReplyIsRefused) {
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage(kTwice, &reply), B_OK);
    EXPECT_EQ(reply.what, kEchoed);
    // The first reply can wake this thread before the handler tries the second one.
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    EXPECT_EQ(shared.secondReply.load(), B_DUPLICATE_REPLY);
}

TEST_F(MessengerTest, AReplyThatComesTooLateTimesOut) {
    BMessage message(kSlow);
    BMessage reply;
    // Delivery may take as long as it needs, but the reply gets only 20 ms. The handler is held at
    // a shut gate, so it cannot answer in that time.
    EXPECT_EQ(messenger.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, 20'000), B_TIMED_OUT);
    shared.slowStarted.Wait();
    // The message stays with the looper after the sender has given up, and its handler replies
    // only now.
    shared.slowMayReply.Open();
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    // Nobody waits any more: the late reply is dropped, not delivered into freed state.
    EXPECT_EQ(shared.lateReply.load(), B_BAD_PORT_ID);
}

TEST_F(MessengerTest, ASynchronousSendToTheSendersOwnLooperFailsInsteadOfDeadlocking) {
    // This send does not wait; it only gets the looper's thread to try a synchronous send to
    // itself. That inner send is the one under test, and its status comes back through `shared`.
    ASSERT_EQ(messenger.SendMessage(kToSelf), B_OK);
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    EXPECT_EQ(shared.selfSend.load(), B_MESSAGE_TO_SELF);
}

TEST_F(MessengerTest, AsynchronousRepliesGoToTheNamedReplyHandler) {
    RecordingLooper::Shared replyShared;
    auto* replyLooper = new RecordingLooper(&replyShared, "reply target");
    replyLooper->Run();

    BMessage message(kEcho);
    message.AddInt32("index", 3);
    // The second argument names the handler that receives the answer, so the echo arrives as a
    // message in that looper's journal and this thread does not wait for it.
    ASSERT_EQ(messenger.SendMessage(&message, replyLooper), B_OK);
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    auto entries = replyShared.journal.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].what, kEchoed);
    EXPECT_EQ(entries[0].index, 3);

    ASSERT_TRUE(replyLooper->Lock());
    // Must end before replyShared goes out of scope, since the looper keeps a pointer to it.
    replyLooper->Quit();
}

TEST_F(MessengerTest, AMessageStillQueuedWhenItsLooperQuitsAnswersNoReply) {
    // The slow message holds the looper thread and then quits the looper; the
    // synchronous message queued behind it is deleted unanswered.
    shared.quitAfterSlow = true;
    ASSERT_EQ(messenger.SendMessage(kSlow), B_OK);
    shared.slowStarted.Wait();
    // Both start at values that the final checks reject, so they show whether the sender stored
    // its results.
    std::atomic<status_t> sendStatus{1};
    std::atomic<uint32> replyWhat{0};
    std::thread sender([&] {
        BMessage reply;
        BMessage message(kEcho);
        sendStatus = messenger.SendMessage(&message, &reply);
        replyWhat = reply.what;
    });
    // The echo must be in the queue before the slow message is released. If the looper quit first,
    // the send would fail with B_BAD_PORT_ID instead of ending with B_NO_REPLY.
    while (!looper->IsMessageWaiting())
        snooze(500);
    shared.slowMayReply.Open();
    sender.join();
    EXPECT_EQ(sendStatus.load(), B_OK);
    EXPECT_EQ(replyWhat.load(), B_NO_REPLY);
    EXPECT_TRUE(shared.deleted.IsOpen());
}

TEST_F(MessengerTest, AMessengerToAQuitLooperIsInvalidAndSafe) {
    // With no handler named, this one aims at the looper's preferred handler, so the loop below
    // covers both ways of addressing a looper.
    BMessenger preferred(nullptr, looper);
    ASSERT_TRUE(messenger.IsValid());
    ASSERT_TRUE(preferred.IsValid());
    BLooper* targetLooper = nullptr;
    EXPECT_EQ(messenger.Target(&targetLooper), looper);
    EXPECT_EQ(targetLooper, looper);

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    ASSERT_TRUE(shared.deleted.IsOpen());

    for (const BMessenger* m : {&messenger, &preferred}) {
        EXPECT_FALSE(m->IsValid());
        EXPECT_FALSE(m->IsTargetLocal());
        EXPECT_EQ(m->SendMessage(kEcho), B_BAD_PORT_ID);
        BMessage message(kEcho);
        BMessage reply;
        EXPECT_EQ(m->SendMessage(&message, &reply), B_BAD_PORT_ID);
        EXPECT_FALSE(m->LockTarget());
        // Starts out non-null, so the check below shows that Target() clears it.
        BLooper* gone = looper;
        EXPECT_EQ(m->Target(&gone), nullptr);
        EXPECT_EQ(gone, nullptr);
    }
}

TEST_F(MessengerTest, ConstructionReportsWhyATargetIsUnusable) {
    RecordingLooper::Shared otherShared;
    auto* other = new RecordingLooper(&otherShared, "other");
    BHandler loose("loose");
    BHandler member("member");
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&member);
    looper->Unlock();

    struct Case {
        const char* name;
        const BHandler* handler;
        const BLooper* looper;
        status_t expected;
    };
    const Case cases[] = {
        {"nothing", nullptr, nullptr, B_BAD_VALUE},
        {"handler in no looper", &loose, nullptr, B_BAD_HANDLER},
        {"handler in another looper", &member, other, B_MISMATCHED_VALUES},
        {"handler with its looper", &member, looper, B_OK},
        {"looper's preferred handler", nullptr, other, B_OK},
    };
    for (const Case& c : cases) {
        // 1 is not among the expected codes, so a constructor that left the status alone would be
        // noticed.
        status_t status = 1;
        BMessenger m(c.handler, c.looper, &status);
        EXPECT_EQ(status, c.expected) << c.name;
        EXPECT_EQ(m.IsValid(), c.expected == B_OK) << c.name;
    }
    // Given only a handler, a messenger finds the looper by itself, so both forms are equal.
    // Naming a handler and asking for the preferred one remain different targets.
    EXPECT_EQ(BMessenger(&member), BMessenger(&member, looper));
    EXPECT_NE(BMessenger(&member), BMessenger(nullptr, looper));

    ASSERT_TRUE(looper->Lock());
    // `member` lives on the stack and the looper outlasts it, so it is taken out first.
    looper->RemoveHandler(&member);
    looper->Unlock();
    ASSERT_TRUE(other->Lock());
    other->Quit(); // never run: deleted at once
    EXPECT_TRUE(otherShared.deleted.IsOpen());
}

TEST_F(MessengerTest, InvokerSendsACopyOfItsMessageToItsTarget) {
    RecordingLooper::Shared targetShared;
    auto* target = new RecordingLooper(&targetShared, "target");
    target->Run();

    BInvoker invoker;
    // With no message set there is nothing to send, which Command() reports as 0.
    EXPECT_EQ(invoker.Invoke(), B_BAD_VALUE);
    EXPECT_EQ(invoker.Command(), 0u);
    auto* message = new BMessage(FourCC("invk"));
    message->AddInt32("index", 1);
    // The invoker takes over the message, which is why it is made with new and not deleted here.
    // The pointer is still good for comparing later.
    invoker.SetMessage(message);
    EXPECT_EQ(invoker.Command(), FourCC("invk"));
    EXPECT_EQ(invoker.SetTarget(target), B_OK);
    EXPECT_EQ(invoker.Target(), target);

    ASSERT_EQ(invoker.Invoke(), B_OK);
    BMessage other(FourCC("othr"));
    other.AddInt32("index", 2);
    // A message passed to Invoke() is sent in place of the stored one, which stays set.
    ASSERT_EQ(invoker.Invoke(&other), B_OK);
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    auto entries = targetShared.journal.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].what, FourCC("invk"));
    EXPECT_EQ(entries[0].index, 1);
    EXPECT_EQ(entries[1].what, FourCC("othr"));
    EXPECT_EQ(invoker.Message(), message); // still the invoker's own
    EXPECT_FALSE(message->WasDelivered());

    // Replies to invoked messages go to the reply handler.
    invoker.SetTarget(looper);
    invoker.SetHandlerForReply(target);
    // Changing the stored message affects the next Invoke(). The fixture's looper answers the
    // echo, and the answer becomes the third entry in the reply handler's journal.
    invoker.Message()->what = kEcho;
    ASSERT_EQ(invoker.Invoke(), B_OK);
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    entries = targetShared.journal.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].what, kEchoed);

    // Aims the invoker back at `target`, so that the end of that looper can be seen through it.
    // The quit also has to come before targetShared goes out of scope.
    invoker.SetTarget(target);
    invoker.SetHandlerForReply(nullptr);
    ASSERT_TRUE(target->Lock());
    target->Quit();
    EXPECT_FALSE(invoker.Messenger().IsValid());
    EXPECT_EQ(invoker.Invoke(), B_BAD_PORT_ID);
}
