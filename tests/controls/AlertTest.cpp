/*
 * Runs alerts on a headless screen and checks which button answers, how other windows fare and how
 * the layout comes out. Go() blocks its caller, so the tests start it elsewhere: on a thread of
 * its own, on the application's thread through a handler, or with an invoker that makes it return
 * at once. The test thread waits until the screen reports the alert as shown, then sends a click,
 * a key or a quit, and the answer comes back through a future or a message log. The layout tests
 * lock the alert, measure it and quit it without Go().
 */
#include "tests/controls/ControlsHarness.h"
#include "tests/controls/RecordingLooper.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BInvoker.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/SystemTime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr uint32 kPushed = FourCC("push");
constexpr uint32 kPing = FourCC("ping");
constexpr uint32 kAsk = FourCC("ask ");
constexpr uint32 kAnswer = FourCC("answ");

// The tests expect the button indices as answers: 0 for Stop, 1 for Wait, 2 for Go on. The caller
// does not delete the alert, which goes by itself once Go() is answered.
BAlert* NewAlert(const char* title = "Question") {
    return new BAlert(title, "Do you want to go on?\nThe second line.", "Stop", "Wait", "Go on",
                      B_WIDTH_AS_USUAL, B_EVEN_SPACING, B_WARNING_ALERT);
}

// A handler of the application looper that runs an alert with Go() when asked, as the
// application's About alert does: on the application thread, with its lock held.
class AskingHandler : public BHandler {
public:
    explicit AskingHandler(std::shared_ptr<MessageLog> log)
        : BHandler("asking"), fLog(std::move(log)) {}

    void MessageReceived(BMessage* message) override {
        if (message->what != kAsk) {
            BHandler::MessageReceived(message);
            return;
        }
        void* pointer = nullptr;
        message->FindPointer("alert", &pointer);
        BMessage answer(kAnswer);
        // Read before Go(), which blocks, so it tells whether the lock was held at the moment of
        // the call. The reply is logged only after Go() has returned, so one entry in the log
        // means that the alert was answered.
        answer.AddBool("locked", be_app->IsLocked());
        answer.AddInt32("index", static_cast<BAlert*>(pointer)->Go());
        fLog->Add(answer);
    }

private:
    std::shared_ptr<MessageLog> fLog;
};

class AlertTest : public ControlsHarness {
protected:
    void SetUp() override {
        ControlsHarness::SetUp();
        other = OpenWindow(BRect(10, 10, 209, 109), [this](BWindow* w) {
            otherButton = new BButton(BRect(10, 10, 90, 34), "b", "Push", new BMessage(kPushed));
            w->AddChild(otherButton);
        });
    }

    // A handler of the application that runs an alert's Go() on the application's
    // thread when asked.
    AskingHandler* AddAskingHandler(const std::shared_ptr<MessageLog>& log) {
        auto* handler = new AskingHandler(log);
        BApplication* app = driver->Application();
        // AddHandler() needs the looper locked. The handler stays the test's to delete.
        app->Lock();
        app->AddHandler(handler);
        app->Unlock();
        return handler;
    }

    // Waits until the alert is on the screen and drawn; the thread that calls Go() shows
    // it.
    void WaitUntilShown(BAlert* alert) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            driver->TryWaitUntilIdle();
            // The id is 0 as long as the alert has no native window, and having one is not enough:
            // the screen must report it as shown before input is sent to it.
            uint32 id = driver->NativeId(alert);
            if (id != 0) {
                auto info = driver->Screen().Window(id);
                if (info && info->shown)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the alert never showed";
    }

    BPoint ButtonCentre(BAlert* alert, int32 index, BButton** button) {
        BPoint centre;
        driver->WithLock(alert, [&] {
            *button = alert->ButtonAt(index);
            // In the button's own coordinates, as Click() gets the button along with the point:
            // bounds of 0 to 80 by 0 to 24 give (40, 12). The lock keeps the alert's own thread
            // out meanwhile.
            BRect b = (*button)->Bounds();
            centre = BPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        });
        return centre;
    }

    // Runs Go() on a thread of its own and returns its answer when it comes.
    std::future<int32> GoOnAThread(BAlert* alert) {
        // std::launch::async is needed: a deferred call would start only when the test asked for
        // the result, and the wait on the next line would look for an alert that nobody shows.
        auto result = std::async(std::launch::async, [alert] { return alert->Go(); });
        WaitUntilShown(alert);
        return result;
    }

    BWindow* other = nullptr;
    BButton* otherButton = nullptr;
};

TEST_F(AlertTest, ClickAnswersWithTheButtonsIndexAndTheAlertGoes) {
    for (int32 index : {0, 1, 2}) {
        BAlert* alert = NewAlert();
        auto answer = GoOnAThread(alert);
        EXPECT_TRUE(driver->HasWindow(alert));
        BButton* button = nullptr;
        BPoint centre = ButtonCentre(alert, index, &button);
        driver->Click(button, centre);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answer.get(), index);
        Idle();
        EXPECT_FALSE(driver->HasWindow(alert));
    }
}

// Enter pushes the default (last) button; Escape the cancelling one: the button given
// Escape as its shortcut, else the leftmost, which is the only one of a one-button
// alert.
TEST_F(AlertTest, EnterPushesTheDefaultAndEscapeTheCancellingButton) {
    struct Case {
        const char* key;
        const char* buttons[3];
        int32 escapeShortcut; // the button given B_ESCAPE, or -1
        int32 answer;
    };
    // The third row is where the rules part: Escape would answer 0 for Stop, but with B_ESCAPE set
    // on button 1 it answers 1. With a single button both keys answer 0, as it is at once the last
    // and the leftmost.
    const Case cases[] = {
        {"Enter", {"Stop", "Wait", "Go on"}, -1, 2},
        {"Escape", {"Stop", "Wait", "Go on"}, -1, 0},
        {"Escape", {"Stop", "Wait", "Go on"}, 1, 1},
        {"Escape", {"Thanks...", nullptr, nullptr}, -1, 0},
        {"Enter", {"Thanks...", nullptr, nullptr}, -1, 0},
        {"Escape", {"No", "Yes", nullptr}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on an alert whose first button is " + c.buttons[0] +
                     (c.escapeShortcut >= 0 ? " with a shortcut" : ""));
        auto* alert = new BAlert("Question", "Go on?", c.buttons[0], c.buttons[1], c.buttons[2]);
        if (c.escapeShortcut >= 0)
            alert->SetShortcut(c.escapeShortcut, B_ESCAPE);
        auto answer = GoOnAThread(alert);
        driver->PressKey(c.key);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        Idle();
        EXPECT_FALSE(driver->HasWindow(alert));
    }
}

TEST_F(AlertTest, OtherWindowsRunButTakeNoInputWhileItIsUp) {
    BAlert* alert = NewAlert();
    auto answer = GoOnAThread(alert);

    // The other window's thread goes on handling its messages...
    other->PostMessage(kPing, other);
    // The logged ping shows that the window's loop is running, so the missing push below is due to
    // blocked input and not to a stalled thread.
    ASSERT_TRUE(windowLog->WaitFor(1));
    // ...but the pointer and the keys do not reach it.
    driver->Click(otherButton, BPoint(20, 10));
    Idle();
    EXPECT_EQ(windowLog->CountOf(kPushed), 0u);

    driver->PressKey("Enter");
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Idle();
    driver->Click(otherButton, BPoint(20, 10));
    // Two entries now: the ping from before and this push. A single push in the count also shows
    // that the earlier click was dropped and not kept until the alert had gone.
    ASSERT_TRUE(windowLog->WaitFor(2));
    EXPECT_EQ(windowLog->CountOf(kPushed), 1u);
}

TEST_F(AlertTest, GoOnTheApplicationThreadWithItsLockHeld) {
    auto log = std::make_shared<MessageLog>();
    AskingHandler* handler = AddAskingHandler(log);
    BApplication* app = driver->Application();

    BAlert* alert = NewAlert("From the application");
    BMessage ask(kAsk);
    ask.AddPointer("alert", alert);
    app->PostMessage(&ask, handler);
    WaitUntilShown(alert);

    // The other window keeps running while the application thread waits.
    other->PostMessage(kPing, other);
    ASSERT_TRUE(windowLog->WaitFor(1));

    BButton* button = nullptr;
    BPoint centre = ButtonCentre(alert, 0, &button);
    driver->Click(button, centre);
    ASSERT_TRUE(log->WaitFor(1));
    BMessage answer = log->Messages().front();
    EXPECT_EQ(answer.GetInt32("index", -1), 0);
    EXPECT_TRUE(answer.GetBool("locked", false));

    // RemoveHandler() needs the lock, and the handler must be out of the application before it is
    // deleted.
    ASSERT_TRUE(app->Lock());
    app->RemoveHandler(handler);
    app->Unlock();
    delete handler;
}

TEST_F(AlertTest, GoWithAnInvokerReturnsAtOnceAndSendsWhich) {
    auto log = std::make_shared<MessageLog>();
    auto* looper = new RecordingLooper(log);
    looper->Run();

    BAlert* alert = NewAlert();
    auto* message = new BMessage(kAnswer);
    // An extra field, to see that the alert adds "which" to the given message and keeps what is
    // already in it.
    message->AddString("asked", "yes");
    EXPECT_EQ(alert->Go(new BInvoker(message, looper)), B_OK);
    WaitUntilShown(alert);
    BButton* button = nullptr;
    BPoint centre = ButtonCentre(alert, 1, &button);
    driver->Click(button, centre);
    ASSERT_TRUE(log->WaitFor(1));
    BMessage sent = log->Messages().front();
    EXPECT_EQ(sent.what, kAnswer);
    EXPECT_EQ(sent.GetInt32("which", -1), 1);
    EXPECT_STREQ(sent.GetString("asked", ""), "yes");
    Idle();
    EXPECT_FALSE(driver->HasWindow(alert));

    // Quit() needs the lock and deletes the looper itself, so there is no delete after it.
    if (looper->Lock())
        looper->Quit();
}

// A quit from the system (here the session ending, as the display reports it) does not
// wait for the user: the alert goes as if its cancelling button were pushed, the thread
// that waited on it goes back to its loop, and the application quits.
TEST_F(AlertTest, SystemQuitTakesTheAlertDownWithItsCancellingButton) {
    // Two logs keep the two alerts apart: log gets the index from the Go() that blocks the
    // application's thread, invoked gets the message of the one with the invoker.
    auto log = std::make_shared<MessageLog>();
    AskingHandler* handler = AddAskingHandler(log);
    BApplication* app = driver->Application();
    auto invoked = std::make_shared<MessageLog>();
    auto* looper = new RecordingLooper(invoked);
    looper->Run();

    BAlert* waited = NewAlert("From the application");
    BMessage ask(kAsk);
    ask.AddPointer("alert", waited);
    app->PostMessage(&ask, handler);
    WaitUntilShown(waited);
    BAlert* invoking = NewAlert("With an invoker");
    ASSERT_EQ(invoking->Go(new BInvoker(new BMessage(kAnswer), looper)), B_OK);
    WaitUntilShown(invoking);

    // Both alerts are up at this point, one with the application's thread waiting in Go(). Neither
    // has an Escape shortcut, so the cancelling button is the leftmost, Stop, and both answers
    // must be 0.
    driver->Screen().RequestQuit();
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_EQ(log->Messages().front().GetInt32("index", -1), 0);
    ASSERT_TRUE(invoked->WaitFor(1));
    EXPECT_EQ(invoked->Messages().front().GetInt32("which", -1), 0);
    EXPECT_TRUE(driver->WaitForEnd());
    delete handler;
    if (looper->Lock())
        looper->Quit();
}

struct LayoutCase {
    const char* name;
    button_width width;
    button_spacing spacing;
};

// Found by GoogleTest through the type's namespace; it prints the case's name where a failure
// would otherwise show raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class AlertLayoutTest : public AlertTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AlertLayoutTest, ButtonsAlongTheBottomRightTheLastOneDefault) {
    const LayoutCase& c = GetParam();
    auto* alert = new BAlert("Layout", "A short text.", "OK", "A much longer label", "No", c.width,
                             c.spacing, B_INFO_ALERT);
    ASSERT_TRUE(alert->Lock());
    BRect bounds = alert->Bounds();
    BRect frames[3];
    for (int32 i = 0; i < 3; i++) {
        BButton* button = alert->ButtonAt(i);
        ASSERT_NE(button, nullptr);
        // Goes by way of the screen because a button's own frame is relative to its parent, which
        // need not be the whole window. The results are then in the same coordinates as bounds.
        frames[i] = button->ConvertToScreen(button->Bounds());
        frames[i] = alert->ConvertFromScreen(frames[i]);
        EXPECT_EQ(button->IsDefault(), i == 2);
        EXPECT_TRUE(bounds.Contains(frames[i]));
        EXPECT_GE(frames[i].Width() + 1, button->StringWidth(button->Label()) + 10)
            << "room for the label";
        EXPECT_GT(frames[i].top, bounds.Height() / 2) << "along the bottom";
        if (i > 0) {
            EXPECT_GT(frames[i].left, frames[i - 1].right) << "left to right in order";
            EXPECT_EQ(frames[i].bottom, frames[i - 1].bottom);
        }
    }
    EXPECT_GT(frames[2].right, bounds.right - 20) << "the row ends at the right";
    EXPECT_EQ(alert->ButtonAt(3), nullptr);

    float w0 = frames[0].Width(), w1 = frames[1].Width(), w2 = frames[2].Width();
    switch (c.width) {
    case B_WIDTH_FROM_WIDEST:
        EXPECT_EQ(w0, w1);
        EXPECT_EQ(w2, w1);
        break;
    case B_WIDTH_FROM_LABEL:
        EXPECT_LT(w0, w1);
        EXPECT_LT(w0 + 1, 75) << "not the usual minimum width";
        break;
    case B_WIDTH_AS_USUAL:
        EXPECT_EQ(w0, w2) << "short labels get the same minimum width";
        EXPECT_GT(w1, w0);
        break;
    }
    float gap01 = frames[1].left - frames[0].right;
    float gap12 = frames[2].left - frames[1].right;
    // Offset spacing sets the first button apart: with a gap of 8 between the last two, the first
    // gap must be over 18. Even spacing must give the same gap twice.
    if (c.spacing == B_OFFSET_SPACING)
        EXPECT_GT(gap01, gap12 + 10);
    else
        EXPECT_EQ(gap01, gap12);

    // The text is shown, not edited, and stands right of the stripe.
    BTextView* text = alert->TextView();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "A short text.");
    EXPECT_FALSE(text->IsEditable());
    EXPECT_FALSE(text->IsSelectable());
    EXPECT_GT(text->ConvertToScreen(text->Bounds()).left - alert->Frame().left, 40);

    // Centred across the screen.
    BRect screen = driver->Screen().ScreenFrame();
    BRect frame = alert->Frame();
    // A leftover of odd size cannot be split evenly, 101 pixels into 50 and 51, so the sides may
    // differ by one.
    EXPECT_NEAR(frame.left - screen.left, screen.right - frame.right, 1.5);
    alert->Quit();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AlertLayoutTest,
    ::testing::Values(LayoutCase{"AsUsualEven", B_WIDTH_AS_USUAL, B_EVEN_SPACING},
                      LayoutCase{"WidestEven", B_WIDTH_FROM_WIDEST, B_EVEN_SPACING},
                      LayoutCase{"FromLabelOffset", B_WIDTH_FROM_LABEL, B_OFFSET_SPACING}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertTest, GrowsWithItsText) {
    // Returns -1 if the alert cannot be locked. Each alert is quit here, so only its height
    // outlives the call.
    auto height = [](const char* text) {
        auto* alert = new BAlert("", text, "OK");
        float h = -1;
        if (alert->Lock()) {
            h = alert->Bounds().Height();
            EXPECT_EQ(alert->ButtonAt(0)->IsDefault(), true);
            EXPECT_EQ(alert->ButtonAt(1), nullptr);
            alert->Quit();
        }
        return h;
    };
    float one = height("One line.");
    // Four lines with the empty one, three more than the text above, so the alert must be at least
    // 3 * 13 - 15 = 24 higher.
    float four = height("Line one.\n\nLine three.\nLine four.");
    std::string longText;
    // 640 characters without a line break, so all the height gained comes from wrapping.
    for (int i = 0; i < 40; i++)
        longText += "words that wrap ";
    float wrapped = height(longText.c_str());
    // Three more lines of 13 pixels, less what the icon's height held anyway.
    EXPECT_GE(four - one, 3 * 13 - 15);
    EXPECT_GT(wrapped, four);
}

} // namespace
