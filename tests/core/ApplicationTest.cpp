/*
 * Checks the application object's life cycle: signature validation, the global be_app, the order
 * of events in Run() and the closing of windows on quit. TestApp turns the hooks into a script:
 * ReadyToRun posts the quit request that ends the loop, and QuitRequested refuses it or closes the
 * windows one by one. Its Shared block lives in the test, so results can be read after Run()
 * returns or the application is deleted. Gates fix the order between threads where a test depends
 * on it. Many tests end by waiting for the idle tracker.
 */
#include "tests/core/Gate.h"
#include "tests/core/RecordingHandler.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSignature = "application/x-vnd.kelvor_atomarium";
constexpr uint32 kEarly = FourCC("earl");

// Shared by all tests in the process, so each test that reads it sets it to zero first.
std::atomic<int> sWindowsDeleted{0};

} // namespace

// A stand-in for the window layer's window: a running looper that registers with the
// application as the real one does, and whose teardown a test can hold up.
class BWindow : public BLooper {
public:
    explicit BWindow(Gate* teardownReached = nullptr, Gate* teardownMayGoOn = nullptr)
        : BLooper("window"), fReached(teardownReached), fMayGoOn(teardownMayGoOn) {
        // Registering comes before Run(), so the window is already listed when its own thread
        // starts handling messages.
        BApplication::RegisterWindow(this);
        Run();
    }

    ~BWindow() override {
        // The order matters: the gate opens and the wait happens before the window is
        // unregistered, so a held window still counts in CountWindows(). The BLooper part is
        // destroyed only after this body ends.
        if (fReached != nullptr)
            fReached->Open();
        if (fMayGoOn != nullptr)
            fMayGoOn->Wait();
        BApplication::UnregisterWindow(this);
        ++sWindowsDeleted;
    }

private:
    Gate* fReached;
    Gate* fMayGoOn;
};

namespace {

class TestApp : public BApplication {
public:
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> events;
        thread_id readyThread = -1;
        std::atomic<bool> allowQuit{true};
        std::atomic<int> quitLoopRounds{0};
        std::atomic<int> lockFailures{0};
        Gate refused;
        Gate* aboutToLock = nullptr;
        std::vector<BWindow*> windowsToQuitFirst;
        BHandler* handlerToPing = nullptr;

        void Add(std::string event) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
    };

    explicit TestApp(Shared* shared) : BApplication(kSignature), fShared(shared) {}

    void ReadyToRun() override {
        // find_thread(nullptr) gives the calling thread, which the test compares with the thread
        // that called Run().
        fShared->readyThread = find_thread(nullptr);
        fShared->Add("ready");
        // These windows close in their own threads, so they compete with the loop in
        // QuitRequested, which may find them listed, dying or gone.
        for (BWindow* window : fShared->windowsToQuitFirst)
            window->PostMessage(B_QUIT_REQUESTED);
        if (fShared->handlerToPing != nullptr)
            PostMessage(FourCC("ping"), fShared->handlerToPing);
        // Posted last, so messages queued earlier, such as kEarly or the ping, are handled before
        // the application quits.
        PostMessage(B_QUIT_REQUESTED);
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kEarly)
            fShared->Add("early");
        else
            BApplication::MessageReceived(message);
    }

    // Closes every window the way the application's own quit path does.
    bool QuitRequested() override {
        fShared->Add("quit requested");
        if (!fShared->allowQuit) {
            // Opened only once the refusal is certain, which lets another thread call Quit()
            // knowing that the request itself did not end the loop.
            fShared->refused.Open();
            return false;
        }
        while (CountWindows() > 0) {
            // A loop that cannot make progress would spin here for ever.
            if (++fShared->quitLoopRounds > 1000)
                break;
            // The first window is fetched anew each round because the list shrinks as windows
            // leave; an index that counted up would skip some.
            BWindow* window = WindowAt(0);
            if (fShared->aboutToLock != nullptr)
                fShared->aboutToLock->Open();
            // A successful Lock() has no Unlock(), since Quit() consumes the locked window. A
            // failed one is only counted, and the loop then looks at the list again.
            if (window->Lock())
                window->Quit();
            else
                ++fShared->lockFailures;
        }
        return true;
    }

private:
    Shared* fShared;
};

} // namespace

TEST(ApplicationTest, TheSignatureMustBeAnApplicationMimeType) {
    struct Case {
        const char* signature;
        status_t expected;
    };
    const Case cases[] = {
        {kSignature, B_OK},
        {"application/x-vnd.Be-app", B_OK},
        {"Application/x-vnd.upper", B_OK},
        {"text/plain", B_BAD_VALUE},
        {"application/", B_BAD_VALUE},
        {"application", B_BAD_VALUE},
        {"application/with blank", B_BAD_VALUE},
        {"application/x/y", B_BAD_VALUE},
        {"", B_BAD_VALUE},
        {nullptr, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        // 1 is none of the expected results, so a constructor that did not write the status would
        // fail the check.
        status_t status = 1;
        // The object dies at the end of each pass, which matters because a second application
        // alongside a living one is refused with B_ERROR.
        BApplication app(c.signature, &status);
        EXPECT_EQ(status, c.expected) << (c.signature ? c.signature : "null");
        EXPECT_EQ(app.InitCheck(), c.expected);
    }
}

TEST(ApplicationTest, TheApplicationIsBeAppUntilItIsDeleted) {
    EXPECT_EQ(be_app, nullptr);
    EXPECT_FALSE(be_app_messenger.IsValid());
    {
        auto* app = new BApplication(kSignature);
        EXPECT_EQ(be_app, app);
        EXPECT_TRUE(be_app_messenger.IsValid());

        status_t status = B_OK;
        {
            BApplication second(kSignature, &status);
            EXPECT_EQ(be_app, app);
        }
        // The refused second application has been destroyed by now, and neither its constructor
        // nor its destructor may have changed be_app.
        EXPECT_EQ(status, B_ERROR);
        EXPECT_EQ(be_app, app);

        // A copy taken while the application lives must turn invalid too, not just the global
        // messenger.
        BMessenger kept = be_app_messenger;
        delete app;
        EXPECT_FALSE(kept.IsValid());
    }
    EXPECT_EQ(be_app, nullptr);
    EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(ApplicationTest, RunHandlesReadyToRunFirstInTheCallingThreadAndReturnsOnQuit) {
    TestApp::Shared shared;
    auto* app = new TestApp(&shared);
    ASSERT_EQ(app->PostMessage(kEarly), B_OK); // posted before Run: still after ReadyToRun
    EXPECT_EQ(app->Run(), find_thread(nullptr));
    EXPECT_EQ(shared.readyThread, find_thread(nullptr));
    EXPECT_EQ(shared.events, (std::vector<std::string>{"ready", "early", "quit requested"}));
    delete app;
    EXPECT_EQ(be_app, nullptr);
    EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
}

TEST(ApplicationTest, ARefusedQuitKeepsRunningUntilQuitIsCalledFromAnotherThread) {
    TestApp::Shared shared;
    // Set before Run(), because the quit request posted in ReadyToRun is the only one and must
    // meet the refusal.
    shared.allowQuit = false;
    auto* app = new TestApp(&shared);
    std::thread quitter([&] {
        shared.refused.Wait();
        ASSERT_TRUE(be_app->Lock());
        be_app->Quit();
        be_app->Unlock();
    });
    app->Run();
    quitter.join();
    // "quit requested" appears once: the direct Quit() ends the loop without asking QuitRequested
    // again.
    EXPECT_EQ(shared.events, (std::vector<std::string>{"ready", "quit requested"}));
    delete app;
    EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
}

TEST(ApplicationTest, HandlersOfTheApplicationRunInItsThread) {
    TestApp::Shared shared;
    Journal journal;
    RecordingHandler handler("helper", &journal);
    shared.handlerToPing = &handler;
    auto* app = new TestApp(&shared);
    // The application must be locked while its handler list changes, even though it is not running
    // yet.
    ASSERT_TRUE(app->Lock());
    app->AddHandler(&handler);
    app->Unlock();
    app->Run();
    auto entries = journal.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].thread, find_thread(nullptr));
    EXPECT_TRUE(entries[0].locked);
    ASSERT_TRUE(app->Lock());
    // The handler lives on the test's stack, so it is taken out of the application before either
    // of them is destroyed.
    app->RemoveHandler(&handler);
    app->Unlock();
    delete app;
}

TEST(ApplicationTest, TheQuitPathClosesEveryWindowEvenOnesAlreadyClosing) {
    // Some windows quit on their own while the application's loop quits them all;
    // repeated to give the interleavings a chance.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        sWindowsDeleted = 0;
        TestApp::Shared shared;
        auto* app = new TestApp(&shared);
        auto* first = new BWindow;
        // This window gets no quit message of its own, so at least one is left for the
        // application's loop to close.
        new BWindow;
        auto* third = new BWindow;
        shared.windowsToQuitFirst = {first, third};
        app->Run();
        EXPECT_EQ(app->CountWindows(), 0);
        EXPECT_EQ(sWindowsDeleted.load(), 3);
        // Three windows need at most one round each. Those that closed by themselves beforehand
        // need none, so fewer rounds are fine, while more would mean a round that removed nothing.
        EXPECT_LE(shared.quitLoopRounds.load(), 3);
        delete app;
    }
    EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
}

TEST(ApplicationTest, AWindowThatFailsToLockBecauseItIsDyingLeavesTheList) {
    sWindowsDeleted = 0;
    Gate teardownReached;
    Gate teardownMayGoOn;
    Gate aboutToLock;
    TestApp::Shared shared;
    shared.aboutToLock = &aboutToLock;
    auto* app = new TestApp(&shared);
    auto* dying = new BWindow(&teardownReached, &teardownMayGoOn);

    // The window starts deleting itself and is held in its destructor, still listed and
    // still locked by its own thread, while the application's quit loop reaches it.
    ASSERT_EQ(dying->PostMessage(B_QUIT_REQUESTED), B_OK);
    // Run() must not start before the window is inside its destructor, or the quit loop could lock
    // it normally and the case would not arise.
    teardownReached.Wait();
    // The release needs a thread of its own: the application's thread is about to block in Lock()
    // on a window that cannot finish until this gate opens.
    std::thread releaser([&] {
        aboutToLock.Wait();
        teardownMayGoOn.Open();
    });
    app->Run();
    releaser.join();

    EXPECT_EQ(app->CountWindows(), 0);
    EXPECT_EQ(sWindowsDeleted.load(), 1);
    EXPECT_EQ(shared.lockFailures.load(), 1);
    // One round with one failed lock: by the time Lock() gave up, the window had left the list, so
    // the loop did not meet it again.
    EXPECT_EQ(shared.quitLoopRounds.load(), 1);
    delete app;
    EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
}
