/*
 * Sends messages to a VEKInvokeAlert in a headless application and checks where each one ends up:
 * back at its sender, at a target handler, or nowhere. The fixture gives every test that uses it a
 * running application, the alert object and a Receiver looper that records what is forwarded. A
 * test changes the settings first, then sends, then clicks a button through Answer, and reads the
 * outcome last. Outcomes come back either through the future of SendAndWait, whose sender blocks
 * in its own thread, or through the Receiver's queue. Since several threads take part, the helpers
 * wait for a state with a time limit instead of assuming it.
 */
#include "kit/VEKInvokeAlert.h"
#include "tests/kit/WaitFor.h"

#include "toolkit/app/BApplication.h"
#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextView.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint32 kCode = FourCC("kit1");
// Times here are in microseconds, so 5 * kSecond is 5,000,000, or five seconds.
constexpr bigtime_t kSecond = 1'000'000;

// A looper with one extra handler; both keep what reaches them.
class Receiver : public BLooper {
public:
    // Gives the tests a target that is a handler but not a looper. It feeds the same queue as the
    // Receiver itself, so the queue does not tell which of the two got a message.
    class Sink : public BHandler {
    public:
        explicit Sink(Receiver* owner) : BHandler("sink"), fOwner(owner) {}
        void MessageReceived(BMessage* message) override { fOwner->Keep(message); }

    private:
        // Not owned. It stays valid because the Receiver deletes the sink in its own destructor.
        Receiver* fOwner;
    };

    // The looper must be locked while a handler is added. Run comes last, so the sink is in place
    // before the looper's thread handles its first message.
    Receiver() : BLooper("receiver"), fSink(new Sink(this)) {
        Lock();
        AddHandler(fSink);
        Unlock();
        Run();
    }
    // The sink is detached before it is deleted, so the looper never holds a pointer to a freed
    // handler.
    ~Receiver() override {
        RemoveHandler(fSink);
        delete fSink;
    }

    void MessageReceived(BMessage* message) override { Keep(message); }

    BHandler* SinkHandler() const { return fSink; }

    // Takes the oldest message out of the queue, or gives nullopt once the timeout has passed. The
    // predicate also covers a message that arrived before the wait began, and a wake-up without
    // one.
    std::optional<BMessage> WaitForMessage(bigtime_t timeout = 5 * kSecond) {
        std::unique_lock hold(fLock);
        if (!fArrived.wait_for(hold, std::chrono::microseconds(timeout),
                               [&] { return !fMessages.empty(); }))
            return std::nullopt;
        BMessage first = fMessages.front();
        fMessages.erase(fMessages.begin());
        return first;
    }
    // Counts what has arrived so far and was not yet taken by WaitForMessage. It does not wait, so
    // a test that expects nothing has to let the driver go idle first.
    size_t Count() {
        std::lock_guard hold(fLock);
        return fMessages.size();
    }

private:
    // Runs in the looper's thread while the tests read from theirs, hence the lock. It stores a
    // copy, so the queue does not depend on how long the original message lives.
    void Keep(BMessage* message) {
        std::lock_guard hold(fLock);
        fMessages.push_back(*message);
        fArrived.notify_all();
    }

    Sink* fSink;
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<BMessage> fMessages;
};

class InvokeAlertTest : public testing::Test {
protected:
    // The driver starts first because the handler count needs a running application. The count is
    // taken before the alert exists, as its constructor adds a handler to the application.
    void SetUp() override {
        fDriver.Start();
        fHandlersBefore = CountApplicationHandlers();
        fAlert = new VEKInvokeAlert("Forward this?", "One", "Two", "Three", B_WIDTH_AS_USUAL,
                                    B_EVEN_SPACING, B_WARNING_ALERT);
        fReceiver = new Receiver();
    }

    // Goes through the alert while the application still runs, so the count can show that its
    // destructor took the handler out again. The driver stops last.
    void TearDown() override {
        delete fAlert;
        EXPECT_EQ(CountApplicationHandlers(), fHandlersBefore);
        // Quit needs the looper locked and destroys it, so neither an unlock nor a delete follows.
        if (fReceiver->Lock())
            fReceiver->Quit();
        EXPECT_TRUE(fDriver.Stop());
    }

    // Locks the application to read its handler list from the test's thread; gives 0 when the lock
    // fails.
    int32 CountApplicationHandlers() {
        int32 count = 0;
        if (be_app->Lock()) {
            count = be_app->CountHandlers();
            be_app->Unlock();
        }
        return count;
    }

    // Without a value the "be:value" field is left out altogether, which is a different case from
    // a value of 0. The payload lets a test see that the contents survive the trip.
    static BMessage Message(std::optional<int32> value) {
        BMessage message(kCode);
        message.AddString("payload", "kept");
        if (value)
            message.AddInt32("be:value", *value);
        return message;
    }

    // Sends from a thread of its own and waits there for the reply, as a control that
    // invokes synchronously would.
    std::future<BMessage> SendAndWait(BMessage message) {
        // The async policy is needed: a deferred call would not send before get(), and Answer
        // would wait for an alert that nobody had asked for. The thread uses fAlert, so the future
        // has to be finished before TearDown deletes it.
        return std::async(std::launch::async, [this, message]() mutable {
            BMessage reply;
            BMessenger(fAlert).SendMessage(&message, &reply);
            return reply;
        });
    }

    // Asks the display rather than the windows, so no window lock is taken. Any modal window that
    // is shown counts as the alert.
    bool AlertShown() const {
        for (const HeadlessWindowInfo& info : fDriver.Screen().Windows()) {
            if (info.windowSpec.kind == DisplayWindowKind::Modal && info.shown)
                return true;
        }
        return false;
    }

    // Runs `body` on the alert that is up, with its window locked.
    void WithAlert(const std::function<void(BAlert*)>& body) {
        // The message is handled in another thread, so the alert may not be up yet. A failed
        // assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(WaitFor([&] { return AlertShown(); }, 5 * kSecond)) << "no alert came up";
        bool found = false;
        for (BWindow* window : fDriver.Windows()) {
            if (!window->Lock())
                continue;
            if (auto* alert = dynamic_cast<BAlert*>(window)) {
                found = true;
                // An assertion that fails inside `body` returns from `body` alone, so the unlock
                // below still happens.
                body(alert);
            }
            window->Unlock();
        }
        ASSERT_TRUE(found);
    }

    // Pushes button `index` of the alert that is up with a click, as a user would.
    void Answer(int32 index) {
        // The button's place is read under the window's lock, but the click comes after it is
        // released, since the window needs its own lock to handle the click.
        BRect button;
        WithAlert([&](BAlert* alert) {
            BButton* pushed = alert->ButtonAt(index);
            ASSERT_NE(pushed, nullptr);
            button = pushed->ConvertToScreen(pushed->Bounds());
        });
        // Aims at the centre: a button from x 100 to 180 on the screen is clicked at 140.
        fDriver.Click(BPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
        // Waits for the alert to go, so that a later step cannot mistake it for a new one.
        ASSERT_TRUE(WaitFor([&] { return !AlertShown(); }, 5 * kSecond));
    }

    HeadlessDriver fDriver;
    VEKInvokeAlert* fAlert = nullptr;
    Receiver* fReceiver = nullptr;
    int32 fHandlersBefore = 0;
};

TEST_F(InvokeAlertTest, BelongsToTheApplicationFromConstructionToDestruction) {
    // The Receiver is a looper of its own and adds nothing to the application's count, so the one
    // extra handler is the alert. TearDown checks the other half, that it is gone after
    // destruction.
    EXPECT_EQ(fAlert->Looper(), be_app);
    EXPECT_EQ(CountApplicationHandlers(), fHandlersBefore + 1);
    EXPECT_STREQ(fAlert->Name(), "VEKInvokeAlert");
}

TEST_F(InvokeAlertTest, BuildsTheAlertFromTheSettingsInForceWhenTheMessageComes) {
    fAlert->SetText("Changed text");
    fAlert->SetLabelButton1("Yes");
    // A null label leaves its button out: with only the first label set, ButtonAt(1) is expected
    // to be null.
    fAlert->SetLabelButton2(nullptr);
    fAlert->SetLabelButton3(nullptr);
    std::future<BMessage> reply = SendAndWait(Message(std::nullopt));
    WithAlert([](BAlert* alert) {
        EXPECT_STREQ(alert->TextView()->Text(), "Changed text");
        ASSERT_NE(alert->ButtonAt(0), nullptr);
        EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Yes");
        EXPECT_EQ(alert->ButtonAt(1), nullptr);
    });
    Answer(0);
    EXPECT_EQ(reply.get().GetInt32("vek:alert_index", -1), 0);
}

struct RejectCase {
    reject_mode mode;
    // An empty optional makes Message() omit the field.
    std::optional<int32> value; // "be:value", or none
    bool rejected;
};

void PrintTo(const RejectCase& c, std::ostream* out) {
    *out << "mode " << int32(c.mode) << " value ";
    if (c.value)
        *out << *c.value;
    else
        *out << "none";
}

class InvokeAlertRejectTest : public InvokeAlertTest,
                              public testing::WithParamInterface<RejectCase> {};

// A rejected message comes back to its synchronous sender as the reply to itself; any
// other brings up the alert and, pushed with the third button, reaches the sender (its
// return address) with the button's index.
TEST_P(InvokeAlertRejectTest, RejectsByValueAndModeOrAsksTheUser) {
    const RejectCase& c = GetParam();
    fAlert->SetRejectMode(c.mode);
    fAlert->SetRejectType(REJECT_REPLY);

    std::future<BMessage> pending = SendAndWait(Message(c.value));
    // A rejected row must skip this, as Answer would wait five seconds for an alert that does not
    // come and then fail.
    if (!c.rejected)
        Answer(2);
    const BMessage reply = pending.get();

    EXPECT_EQ(reply.what, kCode);
    EXPECT_STREQ(reply.GetString("payload", ""), "kept");
    if (c.value) {
        // The default of -99 occurs in no row, so a lost field cannot pass for a kept one.
        EXPECT_EQ(reply.GetInt32("be:value", -99), *c.value);
    }
    if (c.rejected) {
        EXPECT_FALSE(reply.HasInt32("vek:alert_index"));
    } else {
        EXPECT_EQ(reply.GetInt32("vek:alert_index", -1), 2);
    }
    EXPECT_FALSE(AlertShown());
}

// A value of 2 is neither on nor off: REJECT_IF_ON and REJECT_IF_OFF both ask the user, and only
// REJECT_ALWAYS turns it away. A message without a value is asked about in all four named modes,
// and so is a value of 1 under the mode cast from 7.
INSTANTIATE_TEST_SUITE_P(
    Table, InvokeAlertRejectTest,
    testing::Values(
        RejectCase{REJECT_NEVER, 0, false}, RejectCase{REJECT_NEVER, 1, false},
        RejectCase{REJECT_NEVER, 2, false}, RejectCase{REJECT_NEVER, std::nullopt, false},
        RejectCase{REJECT_IF_ON, 0, false}, RejectCase{REJECT_IF_ON, 1, true},
        RejectCase{REJECT_IF_ON, 2, false}, RejectCase{REJECT_IF_ON, std::nullopt, false},
        RejectCase{REJECT_IF_OFF, 0, true}, RejectCase{REJECT_IF_OFF, 1, false},
        RejectCase{REJECT_IF_OFF, 2, false}, RejectCase{REJECT_IF_OFF, std::nullopt, false},
        RejectCase{REJECT_ALWAYS, 0, true}, RejectCase{REJECT_ALWAYS, 1, true},
        RejectCase{REJECT_ALWAYS, 2, true}, RejectCase{REJECT_ALWAYS, std::nullopt, false},
        RejectCase{reject_mode(7), 1, false}));

TEST_F(InvokeAlertTest, DropsARejectedMessageUnlessTheTypeIsReply) {
    fAlert->SetRejectMode(REJECT_ALWAYS);
    for (reject_type type : {REJECT_DROP, reject_type(5)}) {
        fAlert->SetRejectType(type);
        // Dropped without an answer, the synchronous sender gets B_NO_REPLY.
        EXPECT_EQ(SendAndWait(Message(1)).get().what, uint32(B_NO_REPLY)) << "type " << int32(type);
        EXPECT_FALSE(AlertShown());
    }
}

TEST_F(InvokeAlertTest, AValueOfAnotherTypeCountsAsAbsent) {
    fAlert->SetRejectMode(REJECT_ALWAYS);
    fAlert->SetRejectType(REJECT_REPLY);
    // Built by hand because Message() can only add an int32. As an int32 the field would be
    // rejected in this mode; as a bool it brings up the alert.
    BMessage message(kCode);
    message.AddBool("be:value", true);
    std::future<BMessage> pending = SendAndWait(message);
    Answer(1);
    EXPECT_EQ(pending.get().GetInt32("vek:alert_index", -1), 1);
}

struct CancelCase {
    // Indexed from 0 like `pushed`, while the setters count from 1: cancels[1] goes to
    // Button2_CancelMessage.
    bool cancels[3];
    int32 pushed;
    bool forwarded;
};

void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << "cancels " << c.cancels[0] << c.cancels[1] << c.cancels[2] << " pushed " << c.pushed;
}

class InvokeAlertCancelTest : public InvokeAlertTest,
                              public testing::WithParamInterface<CancelCase> {};

// Only the pushed button's flag decides. With the flags false, true, false, pushing button 1 drops
// the message, while 0 and 2 forward it.
TEST_P(InvokeAlertCancelTest, APushedButtonThatCancelsDropsTheMessage) {
    const CancelCase& c = GetParam();
    fAlert->Button1_CancelMessage(c.cancels[0]);
    fAlert->Button2_CancelMessage(c.cancels[1]);
    fAlert->Button3_CancelMessage(c.cancels[2]);

    std::future<BMessage> pending = SendAndWait(Message(std::nullopt));
    Answer(c.pushed);
    const BMessage reply = pending.get();
    if (c.forwarded) {
        EXPECT_EQ(reply.what, kCode);
        EXPECT_STREQ(reply.GetString("payload", ""), "kept");
        EXPECT_EQ(reply.GetInt32("vek:alert_index", -1), c.pushed);
    } else {
        // A dropped message still releases the waiting sender, with B_NO_REPLY in place of the
        // message.
        EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InvokeAlertCancelTest,
                         testing::Values(CancelCase{{false, false, false}, 0, true},
                                         CancelCase{{false, true, false}, 0, true},
                                         CancelCase{{false, true, false}, 1, false},
                                         CancelCase{{false, true, false}, 2, true},
                                         CancelCase{{true, false, false}, 0, false},
                                         CancelCase{{false, false, true}, 2, false},
                                         CancelCase{{true, true, true}, 1, false}));

TEST_F(InvokeAlertTest, ForwardsToTheTargetHandlerInWhateverLooperItBelongsTo) {
    fAlert->SetTarget(fReceiver->SinkHandler());
    EXPECT_TRUE(fAlert->HasTarget());
    EXPECT_EQ(fAlert->GetHandler(), fReceiver->SinkHandler());
    EXPECT_TRUE(fAlert->GetMessenger().IsValid());

    // The target wins over the return address, which is the application here.
    BMessage message = Message(0);
    // This form of SendMessage does not wait for a reply, so the test's own thread can go on to
    // click.
    BMessenger(fAlert).SendMessage(&message);
    Answer(1);
    std::optional<BMessage> forwarded = fReceiver->WaitForMessage();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->what, kCode);
    EXPECT_STREQ(forwarded->GetString("payload", ""), "kept");
    EXPECT_EQ(forwarded->GetInt32("be:value", -1), 0);
    EXPECT_EQ(forwarded->GetInt32("vek:alert_index", -1), 1);
}

TEST_F(InvokeAlertTest, WithoutATargetForwardsToTheReturnAddress) {
    EXPECT_FALSE(fAlert->HasTarget());
    BMessage message = Message(std::nullopt);
    // The second argument names the handler for replies, which makes the sink the return address.
    BMessenger(fAlert).SendMessage(&message, fReceiver->SinkHandler());
    Answer(2);
    std::optional<BMessage> forwarded = fReceiver->WaitForMessage();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->GetInt32("vek:alert_index", -1), 2);
}

// A target set to null differs from no target at all: HasTarget is true, and the message is lost
// rather than sent to the return address.
TEST_F(InvokeAlertTest, ANullTargetLosesTheMessage) {
    fAlert->SetTarget(nullptr);
    EXPECT_TRUE(fAlert->HasTarget());
    EXPECT_EQ(fAlert->GetHandler(), nullptr);
    EXPECT_FALSE(fAlert->GetMessenger().IsValid());

    // The return address is not used instead.
    BMessage message = Message(std::nullopt);
    BMessenger(fAlert).SendMessage(&message, fReceiver->SinkHandler());
    Answer(0);
    // A message that must not come gives no event to wait for, so the count is read only once
    // everything has settled.
    fDriver.WaitUntilIdle();
    EXPECT_EQ(fReceiver->Count(), 0u);
}

// An alert that goes away unanswered, as when the windows are quit around it, confirms
// nothing: the message goes nowhere, and the application takes the next one.
TEST_F(InvokeAlertTest, AnAlertQuitWithoutAnAnswerForwardsNothing) {
    fAlert->SetTarget(fReceiver->SinkHandler());
    BMessage message = Message(std::nullopt);
    BMessenger(fAlert).SendMessage(&message);
    ASSERT_TRUE(WaitFor([&] { return AlertShown(); }, 5 * kSecond));
    int quit = 0;
    for (BWindow* window : fDriver.Windows()) {
        if (!window->Lock())
            continue;
        if (dynamic_cast<BAlert*>(window) != nullptr) {
            // Quit destroys the locked window, so this branch must not unlock it afterwards.
            window->Quit();
            ++quit;
        } else {
            window->Unlock();
        }
    }
    ASSERT_EQ(quit, 1);
    ASSERT_TRUE(WaitFor([&] { return !AlertShown(); }, 5 * kSecond));

    BMessenger(fAlert).SendMessage(&message);
    Answer(1);
    // The queue gives the oldest message first, so one forwarded by the alert that was quit would
    // turn up here. The final count then shows that this was the only one.
    std::optional<BMessage> forwarded = fReceiver->WaitForMessage();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->GetInt32("vek:alert_index", -99), 1);
    fDriver.WaitUntilIdle();
    EXPECT_EQ(fReceiver->Count(), 0u);
}

// Runs without the fixture, so no application is started. A handler in no looper has no thread to
// deliver to: it is kept as the target, but its messenger is not valid.
TEST(InvokeFilterTest, ATargetInNoLooperGivesNoValidMessenger) {
    VEKInvokeFilter filter("filter");
    BHandler loose("loose");
    filter.SetTarget(&loose);
    EXPECT_TRUE(filter.HasTarget());
    EXPECT_EQ(filter.GetHandler(), &loose);
    EXPECT_FALSE(filter.GetMessenger().IsValid());
}

} // namespace
