// What the application keeps after a user's repeated actions: opening and answering the
// About alert by pointer and by keyboard, bringing up the hint, pushing element buttons.
// Each is repeated after a warm-up, which fills the caches that are meant to fill; from
// then on every cycle must give back all it took.

#include "tests/HeapInUse.h"
#include "tests/app/AppTestSupport.h"
#include "tests/kit/WaitFor.h"

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BView.h"
#include "toolkit/kernel/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>

namespace {

// What a thousand cycles may add: less than a record, a message or a thread's
// bookkeeping kept for each of them.
constexpr long kMostGrowth = 16 * 1024;

bool PopUpShown(const HeadlessDisplay& screen) {
    for (const HeadlessWindowInfo& info : screen.Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown)
            return true;
    }
    return false;
}

class GrowthTest : public AppTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' counts move at times by a block of some 136 to 160 kB that
        // nothing of the program holds (freed memory given back late, an alert's worth
        // under the thread sanitizer in one run of three); the plain build counts exactly.
        GTEST_SKIP() << "the sanitizer's count is not exact enough";
#endif
    }

    void Move(BPoint where) {
        ShotAction action;
        action.kind = ShotAction::Kind::Move;
        action.point = where;
        std::string error;
        ASSERT_TRUE(runner.Perform(action, &error)) << error;
    }

    // The pointer onto the panel's own background and a pixel further, which starts
    // the hint; with `shown`, until its pop-up is up.
    void Hint(bool shown) {
        Move(BPoint(700, 200));
        Move(BPoint(701, 201));
        if (shown) {
            ASSERT_TRUE(WaitFor([&] { return PopUpShown(runner.Screen()); }, 5'000'000));
        }
    }

    // The thread of the alert that is up. Waiting for it once the alert is answered
    // makes sure that the alert has gone whole, its frames with it.
    thread_id AlertThread() {
        for (const ShotRunner::ScreenWindow& entry : runner.WindowsFrontToBack()) {
            if (auto* alert = LockedAs<BAlert>(entry.window))
                return alert->Thread();
        }
        return -1;
    }

    void WaitUntilGone(thread_id alertThread) {
        ASSERT_GE(alertThread, 0) << "no alert";
        status_t status;
        wait_for_thread(alertThread, &status);
        runner.WaitUntilIdle();
    }

    // One more frame of every window, drawn once the display holds no more than each
    // window's latest: a window keeps a third frame buffer only while the display still
    // holds two of its frames (on a busy machine), and gives it back at the first frame
    // that can do without it.
    void RedrawAtRest() {
        runner.WaitUntilIdle();
        for (const ShotRunner::ScreenWindow& entry : runner.WindowsFrontToBack()) {
            if (entry.window == nullptr || !entry.window->Lock())
                continue;
            if (BView* root = entry.window->ChildAt(0))
                root->Invalidate();
            entry.window->Unlock();
        }
        runner.WaitUntilIdle();
    }

    // Growth in bytes over `cycles` runs of `cycle` after `warmUp` of them. A frame that
    // the display happens to hold still when a count is taken is no growth: each side
    // takes the least count after each of its last few cycles.
    long Growth(int warmUp, int cycles, const std::function<void()>& cycle) {
        constexpr int kCounts = 10;
        auto least = [&] {
            size_t fewest = SIZE_MAX;
            for (int i = 0; i < kCounts && !HasFatalFailure(); ++i) {
                cycle();
                RedrawAtRest();
                fewest = std::min(fewest, HeapInUse());
            }
            return fewest;
        };
        for (int i = 0; i < warmUp - kCounts && !HasFatalFailure(); ++i)
            cycle();
        const size_t before = least();
        for (int i = 0; i < cycles - kCounts && !HasFatalFailure(); ++i)
            cycle();
        const long growth = long(least()) - long(before);
        std::printf("%d cycles after %d: %+ld bytes\n", cycles, warmUp, growth);
        return growth;
    }
};

TEST_F(GrowthTest, AboutByKeyboard) {
    Key("Shift+Tab");
    EXPECT_LE(Growth(50, 1000,
                     [&] {
                         Key("Space");
                         const thread_id alert = AlertThread();
                         Key("Return");
                         WaitUntilGone(alert);
                     }),
              kMostGrowth);
}

TEST_F(GrowthTest, AboutByPointer) {
    EXPECT_LE(Growth(50, 1000,
                     [&] {
                         Hint(false);
                         Press("About");
                         const thread_id alert = AlertThread();
                         Press("Thanks...");
                         WaitUntilGone(alert);
                     }),
              kMostGrowth);
}

TEST_F(GrowthTest, Hints) {
    // Each hint takes its start time and more: fewer of them, still enough to show
    // a record or a thread kept for each.
    EXPECT_LE(Growth(20, 100,
                     [&] {
                         Hint(true);
                         Move(BPoint(400, 450));
                     }),
              kMostGrowth);
}

TEST_F(GrowthTest, Pushes) {
    EXPECT_LE(Growth(50, 1000,
                     [&] {
                         Press("H");
                         Press("He");
                     }),
              kMostGrowth);
}

} // namespace
