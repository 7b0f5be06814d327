// The panel's hint in the real application: it opens over the periodic table, and the
// application's quit path, which quits every window, the pop-up included, ends it
// cleanly while it is shown.
#include "app/Application1.h"
#include "kit/VEKTips.h"
#include "tests/kit/WaitFor.h"

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/kernel/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kHint =
    "Push any elements' button to see the element's data in the fields below !";
constexpr bigtime_t kSecond = 1'000'000;

std::optional<HeadlessWindowInfo> ShownPopUp(const HeadlessDisplay& screen) {
    for (const HeadlessWindowInfo& info : screen.Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown)
            return info;
    }
    return std::nullopt;
}

TEST(HintInApplicationTest, OpensOverThePanelAndEndsCleanlyWhenTheApplicationQuits) {
    HeadlessDriver driver;
    driver.Start(std::make_unique<Application1>());
    BWindow* window = driver.FindWindow("Atomarium");
    ASSERT_NE(window, nullptr);
    const std::vector<VEKTips*> hints = driver.FindViewsOf<VEKTips>(window);
    ASSERT_EQ(hints.size(), 1u);

    // A point of the panel itself, between the table and the About button.
    BView* panel = nullptr;
    BPoint point;
    driver.WithLock(window, [&] {
        EXPECT_EQ(hints[0]->StartTime(), 150);
        EXPECT_EQ(hints[0]->RunningTime(), 2650);
        panel = hints[0]->Parent();
        point = panel->ConvertToScreen(BPoint(700, 200));
        EXPECT_EQ(window->FindView(window->ConvertFromScreen(point)), panel);
    });
    be_plain_font->StringWidth(kHint);

    driver.MovePointer(point - BPoint(0, 4));
    driver.WaitUntilIdle();
    const bigtime_t hovered = system_time();
    driver.MovePointer(point);
    ASSERT_TRUE(WaitFor([&] { return ShownPopUp(driver.Screen()).has_value(); }, 5 * kSecond));
    EXPECT_GE(system_time() - hovered, 150'000);

    const HeadlessWindowInfo popUp = *ShownPopUp(driver.Screen());
    EXPECT_FLOAT_EQ(popUp.frame.top, point.y + 20);
    EXPECT_NEAR(popUp.frame.Width(), be_plain_font->StringWidth(kHint) + 6, 1);
    EXPECT_NEAR((popUp.frame.left + popUp.frame.right) / 2, point.x, 1);
    // What the user reads in it, letter for letter, on pale yellow.
    std::vector<std::string> shown;
    for (BWindow* other : driver.Windows()) {
        if (!other->Lock())
            continue; // gone since the list was taken
        if (dynamic_cast<VEKTipsWindow*>(other) != nullptr && other->CountChildren() == 1) {
            if (auto* text = dynamic_cast<BTextView*>(other->ChildAt(0))) {
                shown.emplace_back(text->Text());
                EXPECT_EQ(text->ViewColor(), (rgb_color{255, 255, 150, 255}));
            }
        }
        other->Unlock();
    }
    EXPECT_EQ(shown, std::vector<std::string>{kHint});

    // Well inside the running time of 2650 ms.
    const bigtime_t before = system_time();
    ASSERT_TRUE(driver.Stop());
    EXPECT_LT(system_time() - before, 2 * kSecond);
    EXPECT_LT(find_thread(kHint), 0);
    EXPECT_TRUE(driver.Screen().Windows().empty());
}

} // namespace
