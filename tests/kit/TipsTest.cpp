#include "kit/VEKTips.h"
#include "tests/kit/WaitFor.h"

#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/kernel/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace {

constexpr const char* kLabel = "Push any button";
constexpr const char* kOtherLabel = "A longer label than the first one";

// The test window's content starts at (100, 100); the watched view covers
// (120, 120)-(319, 219) on the screen.
constexpr BPoint kOutside(105, 105); // in the window, outside the watched view
constexpr BPoint kEnter(200, 170);
constexpr BPoint kInside(210, 175);
constexpr BPoint kInsideToo(212, 173);

constexpr bigtime_t kSecond = 1'000'000;

// Quits every window without asking, as the application's own quit path does.
class TipsApplication : public BApplication {
public:
    TipsApplication() : BApplication("application/x-vnd.atomarium-kit-tips") {}

    bool QuitRequested() override {
        while (CountWindows() > 0) {
            BWindow* window = WindowAt(0);
            if (window != nullptr && window->Lock())
                window->Quit();
        }
        return true;
    }
};

// True while a tooltip thread of `label` has not ended.
bool TooltipThreadAlive(const char* label = kLabel) {
    return find_thread(label) >= 0;
}

float PopUpHeightMember() {
    font_height height;
    be_plain_font->GetHeight(&height);
    return height.ascent + height.descent + 6;
}

class TipsTest : public testing::Test {
protected:
    void SetUp() override {
        fDriver.Start(std::make_unique<TipsApplication>());
        // Fonts load on first use; do it here so that no timing below pays for it.
        be_plain_font->StringWidth(kLabel);

        fWindow = new BWindow(BRect(100, 100, 399, 299), "Watched", B_TITLED_WINDOW, 0);
        fWatched = new BView(BRect(20, 20, 219, 119), "watched", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                             B_WILL_DRAW);
        fTips = new VEKTips(kLabel);
        fWindow->Lock();
        fWatched->AddChild(fTips);
        fWindow->AddChild(fWatched);
        fWindow->Unlock();
        fWindow->Show();
        fDriver.WaitUntilIdle();
    }

    void TearDown() override {
        EXPECT_TRUE(fDriver.Stop());
        EXPECT_FALSE(TooltipThreadAlive());
    }

    void Configure(int32 startTime, int32 runningTime) {
        fDriver.WithLock(fWindow, [&] {
            fTips->SetStartTime(startTime);
            fTips->SetRunningTime(runningTime);
        });
    }

    // Brings the pointer into the watched view: an entered move, then the first inside
    // move, which starts the tooltip. Returns the time just before that inside move.
    bigtime_t Hover() {
        fDriver.MovePointer(kOutside);
        fDriver.WaitUntilIdle();
        fDriver.MovePointer(kEnter);
        fDriver.WaitUntilIdle();
        const bigtime_t start = system_time();
        fDriver.MovePointer(kInside);
        return start;
    }

    std::vector<HeadlessWindowInfo> PopUps() const {
        std::vector<HeadlessWindowInfo> popUps;
        for (const HeadlessWindowInfo& info : fDriver.Screen().Windows()) {
            if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown)
                popUps.push_back(info);
        }
        return popUps;
    }

    bool WaitForPopUps(size_t count, bigtime_t timeout = 5 * kSecond) const {
        return WaitFor([&] { return PopUps().size() == count; }, timeout);
    }

    int EnginesOnWatchedView() {
        int count = 0;
        fDriver.WithLock(fWindow, [&] {
            for (BMessageFilter* filter : fWatched->FilterList())
                count += dynamic_cast<VEKTipsEngine*>(filter) != nullptr ? 1 : 0;
        });
        return count;
    }

    // The id the display gives its next window: a jump shows that windows were made.
    NativeWindowId NextNativeId() {
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(0, 0, 9, 9);
        const NativeWindowId id =
            Display::Current()->CreateWindow(windowSpec, [](const DisplayEvent&) {});
        Display::Current()->DestroyWindow(id);
        return id + 1;
    }

    HeadlessDriver fDriver;
    BWindow* fWindow = nullptr;
    BView* fWatched = nullptr;
    VEKTips* fTips = nullptr;
};

TEST_F(TipsTest, StartsWithTheDefaultTimes) {
    fDriver.WithLock(fWindow, [&] {
        EXPECT_EQ(fTips->StartTime(), 150);
        EXPECT_EQ(fTips->RunningTime(), 2000);
    });
}

TEST_F(TipsTest, OpensBelowThePointerUnrollsAndClosesAfterTheRunningTime) {
    Configure(150, 400);
    const bigtime_t hovered = Hover();

    // The last moment the pop-up was seen not yet open: it opened after that, however
    // late a loaded machine lets this thread look again.
    bigtime_t notYetOpen = hovered;
    ASSERT_TRUE(WaitFor(
        [&] {
            const bigtime_t now = system_time();
            if (PopUps().size() == 1)
                return true;
            notYetOpen = now;
            return false;
        },
        5 * kSecond));
    const bigtime_t opened = system_time();
    EXPECT_GE(opened - hovered, 150'000);
    EXPECT_LT(opened - hovered, 150'000 + 2 * kSecond);

    const HeadlessWindowInfo info = PopUps().front();
    const float width = be_plain_font->StringWidth(kLabel) + 6;
    EXPECT_FLOAT_EQ(info.frame.top, kInside.y + 20);
    EXPECT_NEAR(info.frame.Width(), width, 1);
    EXPECT_NEAR((info.frame.left + info.frame.right) / 2, kInside.x, 1);

    // Every height seen while it unrolls, with the time it was first seen.
    const int32 steps = VEKTipsWindow::UnrollSteps(PopUpHeightMember());
    const float unrolled = 2.0f * float(steps);
    std::vector<std::pair<float, bigtime_t>> heights;
    WaitFor(
        [&] {
            const auto popUps = PopUps();
            if (popUps.empty())
                return true;
            const float height = popUps.front().frame.Height();
            if (heights.empty() || heights.back().first != height)
                heights.emplace_back(height, system_time());
            return height >= unrolled;
        },
        5 * kSecond);
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(heights.back().first, unrolled);
    for (size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(std::fmod(heights[i].first, 2.0f), 0) << "height " << heights[i].first;
        if (i > 0) {
            EXPECT_GT(heights[i].first, heights[i - 1].first);
        }
    }
    // From the first step to the last there are steps - 1 pauses of 12 ms. The heights
    // are sampled, and a sample can come late on a busy machine, so one pause of slack.
    const auto first = std::find_if(heights.begin(), heights.end(),
                                    [](const auto& seen) { return seen.first == 2; });
    if (first != heights.end()) {
        EXPECT_GE(heights.back().second - first->second, (steps - 2) * 12'000);
    }

    ASSERT_TRUE(WaitForPopUps(0));
    const bigtime_t closed = system_time();
    EXPECT_GE(closed - notYetOpen, 400'000 - 5'000);
    EXPECT_LT(closed - opened, 400'000 + 3 * kSecond);

    // The same stay of the pointer brings no second tooltip.
    ASSERT_TRUE(WaitFor([] { return !TooltipThreadAlive(); }, 5 * kSecond));
    fDriver.MovePointer(kInsideToo);
    fDriver.MovePointer(kInside);
    fDriver.WaitUntilIdle();
    EXPECT_FALSE(TooltipThreadAlive());
    EXPECT_TRUE(PopUps().empty());
}

enum class Closing { Leave, MouseDown };

struct ClosingCase {
    const char* name;
    bool shown; // the pop-up is open when the input comes; otherwise still pending
    Closing input;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

class TipsClosingTest : public TipsTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(TipsClosingTest, ClosesOrKeepsItFromOpeningAndReturnsPromptly) {
    const ClosingCase& c = GetParam();
    // Long enough that waiting them out would show in the time the input takes.
    Configure(c.shown ? 0 : 3000, 10'000);
    Hover();
    fDriver.WaitUntilIdle();
    ASSERT_TRUE(TooltipThreadAlive());
    if (c.shown) {
        ASSERT_TRUE(WaitForPopUps(1));
    }

    const bigtime_t before = system_time();
    if (c.input == Closing::Leave) {
        fDriver.MovePointer(kOutside);
    } else {
        fDriver.Press();
        fDriver.Release();
    }
    fDriver.WaitUntilIdle();
    EXPECT_LT(system_time() - before, kSecond);
    EXPECT_FALSE(TooltipThreadAlive());
    EXPECT_TRUE(PopUps().empty());

    if (c.input == Closing::MouseDown) {
        // Still the same stay: inside moves start nothing until the pointer leaves.
        fDriver.MovePointer(kInsideToo);
        fDriver.MovePointer(kInside);
        fDriver.WaitUntilIdle();
        EXPECT_FALSE(TooltipThreadAlive());
        fDriver.MovePointer(kOutside);
        fDriver.WaitUntilIdle();
    }
    // A new stay brings a new tooltip.
    fDriver.MovePointer(kEnter);
    fDriver.WaitUntilIdle();
    fDriver.MovePointer(kInside);
    fDriver.WaitUntilIdle();
    EXPECT_TRUE(TooltipThreadAlive());
}

INSTANTIATE_TEST_SUITE_P(Inputs, TipsClosingTest,
                         testing::Values(ClosingCase{"LeavePending", false, Closing::Leave},
                                         ClosingCase{"LeaveShown", true, Closing::Leave},
                                         ClosingCase{"MouseDownPending", false, Closing::MouseDown},
                                         ClosingCase{"MouseDownShown", true, Closing::MouseDown}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TipsTest, NoTooltipWhileTheWindowIsNotActive) {
    Configure(0, 10'000);
    fDriver.DeactivateAll();
    fDriver.WaitUntilIdle();
    Hover();
    fDriver.WaitUntilIdle();
    EXPECT_FALSE(TooltipThreadAlive());
    EXPECT_TRUE(PopUps().empty());

    fDriver.Activate(fWindow);
    fDriver.WaitUntilIdle();
    fDriver.MovePointer(kInsideToo);
    fDriver.WaitUntilIdle();
    EXPECT_TRUE(TooltipThreadAlive());
}

TEST_F(TipsTest, AnEnteredCodeLeavesTheOpenPopUpAndTheNextInsideStartsASecondOne) {
    Configure(0, 10'000);
    Hover();
    ASSERT_TRUE(WaitForPopUps(1));

    fDriver.WithLock(fWindow, [&] {
        BMessage entered(B_MOUSE_MOVED);
        const BPoint where = fWatched->ConvertFromScreen(kInside);
        entered.AddPoint("where", where);
        entered.AddPoint("be:view_where", where);
        entered.AddInt32("be:transit", B_ENTERED_VIEW);
        entered.AddInt32("buttons", 0);
        fWindow->PostMessage(&entered, fWatched);
    });
    fDriver.WaitUntilIdle();
    EXPECT_EQ(PopUps().size(), 1u);

    fDriver.MovePointer(kInsideToo);
    ASSERT_TRUE(WaitForPopUps(2));

    // Leaving stops the latest tooltip only; the first goes on until its running time,
    // and quitting the application ends it.
    fDriver.MovePointer(kOutside);
    fDriver.WaitUntilIdle();
    EXPECT_EQ(PopUps().size(), 1u);
}

class TipsStartTimeTest : public TipsTest, public testing::WithParamInterface<int32> {};

TEST_P(TipsStartTimeTest, NoStartTimeOpensAtOnce) {
    Configure(GetParam(), 10'000);
    const bigtime_t hovered = Hover();
    ASSERT_TRUE(WaitForPopUps(1));
    // Opening the window is all that is left; a start wait would take 150 ms or more.
    EXPECT_LT(system_time() - hovered, 145'000);
}

INSTANTIATE_TEST_SUITE_P(Times, TipsStartTimeTest, testing::Values(0, -20));

TEST_F(TipsTest, NoRunningTimeOpensAndQuitsAtOnce) {
    Configure(0, 0);
    const NativeWindowId before = NextNativeId();
    Hover();
    fDriver.WaitUntilIdle();
    ASSERT_TRUE(WaitFor([] { return !TooltipThreadAlive(); }, 5 * kSecond));
    fDriver.WaitUntilIdle();
    // The pop-up was made (the display gave out an id for it) and is gone again.
    EXPECT_GE(NextNativeId(), before + 2);
    EXPECT_TRUE(PopUps().empty());
}

TEST_F(TipsTest, ActivateAddsAndRemovesTheEngineExactlyOnceAfterSetLabel) {
    EXPECT_EQ(EnginesOnWatchedView(), 1);
    struct Step {
        const char* label; // set first, when not null
        bool on;
        int engines;
    };
    for (const Step& step :
         {Step{kOtherLabel, false, 0}, Step{nullptr, false, 0}, Step{kOtherLabel, true, 1},
          Step{kOtherLabel, true, 1}, Step{nullptr, false, 0}, Step{nullptr, true, 1}}) {
        fDriver.WithLock(fWindow, [&] {
            if (step.label != nullptr)
                fTips->SetLabel(step.label);
            fTips->Activate(step.on);
        });
        EXPECT_EQ(EnginesOnWatchedView(), step.engines)
            << "after " << (step.label != nullptr ? "SetLabel and " : "") << "Activate(" << step.on
            << ")";
    }

    // The engine took the new label.
    Configure(0, 10'000);
    Hover();
    ASSERT_TRUE(WaitForPopUps(1));
    EXPECT_NEAR(PopUps().front().frame.Width(), be_plain_font->StringWidth(kOtherLabel) + 6, 1);
    fDriver.MovePointer(kOutside);
    fDriver.WaitUntilIdle();
    EXPECT_FALSE(TooltipThreadAlive(kOtherLabel));
}

TEST_F(TipsTest, ActivateBeforeAttachingDoesNothing) {
    auto* tips = new VEKTips(kOtherLabel);
    tips->Activate(true);
    tips->Activate(false);
    fDriver.WithLock(fWindow, [&] { fWatched->AddChild(tips); });
    EXPECT_EQ(EnginesOnWatchedView(), 2); // this one's and the fixture's
}

TEST_F(TipsTest, DetachingWhileShownClosesThePopUpAndAReattachWorksAgain) {
    Configure(0, 10'000);
    Hover();
    ASSERT_TRUE(WaitForPopUps(1));

    const bigtime_t before = system_time();
    fDriver.WithLock(fWindow, [&] { fTips->RemoveSelf(); });
    fDriver.WaitUntilIdle();
    EXPECT_LT(system_time() - before, kSecond);
    EXPECT_FALSE(TooltipThreadAlive());
    EXPECT_TRUE(PopUps().empty());
    EXPECT_EQ(EnginesOnWatchedView(), 0);

    // Detached, the view has no engine to switch on.
    fDriver.WithLock(fWindow, [&] { fTips->Activate(true); });
    EXPECT_EQ(EnginesOnWatchedView(), 0);

    fDriver.WithLock(fWindow, [&] { fWatched->AddChild(fTips); });
    EXPECT_EQ(EnginesOnWatchedView(), 1);
    fDriver.MovePointer(kOutside);
    fDriver.WaitUntilIdle();
    fDriver.MovePointer(kEnter);
    fDriver.WaitUntilIdle();
    fDriver.MovePointer(kInside);
    EXPECT_TRUE(WaitForPopUps(1)); // the new engine starts from the kit's default times
}

TEST_F(TipsTest, APopUpClosedByAnotherThreadIsLeftAlone) {
    Configure(0, 300);
    Hover();
    ASSERT_TRUE(WaitForPopUps(1));

    // What the application's quit path does to every window, here while the pop-up is
    // still unrolling: lock it and quit it, from a thread that is not the tooltip's.
    const bigtime_t before = system_time();
    for (BWindow* window : fDriver.Windows()) {
        if (!window->Lock())
            continue;
        if (auto* popUp = dynamic_cast<VEKTipsWindow*>(window))
            popUp->Quit();
        else
            window->Unlock();
    }
    EXPECT_LT(system_time() - before, kSecond);
    fDriver.WaitUntilIdle();
    EXPECT_TRUE(PopUps().empty());

    // The tooltip thread comes to its end without touching the pop-up again.
    EXPECT_TRUE(WaitFor([] { return !TooltipThreadAlive(); }, 5 * kSecond));
}

struct QuitCase {
    const char* name;
    int32 startTime;
    int32 runningTime;
    size_t popUps; // open when the quit request comes
    bool unrolled; // and fully unrolled
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class TipsQuitTest : public TipsTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(TipsQuitTest, QuittingTheApplicationEndsEveryTooltipCleanly) {
    const QuitCase& c = GetParam();
    Configure(c.startTime, c.runningTime);
    Hover();
    fDriver.WaitUntilIdle();
    ASSERT_TRUE(WaitForPopUps(c.popUps));
    if (c.unrolled) {
        const float unrolled = 2.0f * float(VEKTipsWindow::UnrollSteps(PopUpHeightMember()));
        ASSERT_TRUE(
            WaitFor([&] { return PopUps().front().frame.Height() >= unrolled; }, 5 * kSecond));
    }

    const bigtime_t before = system_time();
    ASSERT_TRUE(fDriver.Stop());
    EXPECT_LT(system_time() - before, 2 * kSecond);
    EXPECT_FALSE(TooltipThreadAlive());
    EXPECT_TRUE(fDriver.Screen().Windows().empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, TipsQuitTest,
                         testing::Values(QuitCase{"Pending", 5000, 10'000, 0, false},
                                         QuitCase{"Unrolling", 0, 10'000, 1, false},
                                         QuitCase{"Shown", 0, 10'000, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
