// The panel's hint lets the pointer through: moving onto it keeps it open where it is,
// and a click on it pushes the button it covers; the pointer on it shows the arrow, even
// when it came from a field's text cursor.
#include "app/Application1.h"
#include "app/ViewPTEC.h"
#include "app/WindowPTEC.h"
#include "kit/VEKTips.h"
#include "pages/DataBoxC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabViewC.h"
#include "tests/kit/WaitFor.h"

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr bigtime_t kSecond = 1'000'000;

std::optional<HeadlessWindowInfo> ShownPopUp(const HeadlessDisplay& screen) {
    for (const HeadlessWindowInfo& info : screen.Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown &&
            info.frame.Height() >= 0)
            return info;
    }
    return std::nullopt;
}

TEST(HintPassThroughTest, PointerOntoTheHintKeepsItAndAClickPushesTheButtonBeneath) {
    HeadlessDriver driver;
    driver.Start(std::make_unique<Application1>());
    BWindow* window = driver.FindWindow("Atomarium");
    ASSERT_NE(window, nullptr);
    BView* helium = driver.FindViewByLabel(window, "He");
    ASSERT_NE(helium, nullptr);
    const std::vector<VEKTips*> hints = driver.FindViewsOf<VEKTips>(window);
    ASSERT_EQ(hints.size(), 1u);

    // A point of the panel above the button, so that the hint, 20 pixels below the
    // pointer, covers the button's upper part.
    const BRect button = driver.ScreenFrame(helium);
    BPoint point((button.left + button.right) / 2, button.top - 16);
    driver.WithLock(window, [&] {
        BView* panel = hints[0]->Parent();
        EXPECT_EQ(window->FindView(window->ConvertFromScreen(point)), panel);
    });

    BTextControl* symbol = nullptr;
    driver.WithLock(window, [&] {
        symbol = dynamic_cast<WindowPTEC*>(window)
                     ->ContentView()
                     ->DataBox()
                     ->TabView()
                     ->General()
                     ->Symbol();
    });
    ASSERT_NE(symbol, nullptr);
    const NativeWindowId id = driver.NativeId(window);
    const BRect field = driver.ScreenFrame(symbol->TextView());
    driver.MovePointer(BPoint((field.left + field.right) / 2, (field.top + field.bottom) / 2));
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Text);

    driver.MovePointer(point - BPoint(0, 3));
    driver.WaitUntilIdle();
    driver.MovePointer(point);
    // It unrolls downwards; wait until it covers the button.
    const BPoint onButton(point.x, button.top + 6);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::optional<HeadlessWindowInfo> shown = ShownPopUp(driver.Screen());
            return shown && shown->frame.Contains(onButton);
        },
        5 * kSecond));
    const HeadlessWindowInfo popUp = *ShownPopUp(driver.Screen());
    EXPECT_FLOAT_EQ(popUp.frame.top, point.y + 20);

    // Onto the hint, over the button: the same pop-up stays where it opened.
    driver.MovePointer(onButton);
    driver.WaitUntilIdle();
    std::optional<HeadlessWindowInfo> after = ShownPopUp(driver.Screen());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->id, popUp.id);
    EXPECT_EQ(after->frame.top, popUp.frame.top);
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Arrow);
    EXPECT_EQ(driver.Screen().PointerShape(popUp.id), DisplayPointerShape::Arrow);

    driver.Click(onButton);
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] {
        auto* main = dynamic_cast<WindowPTEC*>(window);
        ASSERT_NE(main, nullptr);
        EXPECT_STREQ(main->ContentView()->DataBox()->TabView()->General()->Symbol()->Text(), "He");
    });
    EXPECT_TRUE(WaitFor([&] { return !ShownPopUp(driver.Screen()).has_value(); }, 5 * kSecond));
    ASSERT_TRUE(driver.Stop());
}

} // namespace
