// The pointer's shape as the window tells the display while the pointer moves over the
// real application: the text cursor over fields and text areas, the arrow over buttons,
// the panel and its hint, and a request only when the shape changes.
#include "app/Application1.h"
#include "kit/VEKTips.h"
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

BPoint Centre(BRect r) {
    return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::optional<HeadlessWindowInfo> ShownPopUp(const HeadlessDisplay& screen) {
    for (const HeadlessWindowInfo& info : screen.Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown &&
            info.frame.Height() >= 0)
            return info;
    }
    return std::nullopt;
}

class PointerShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.Start(std::make_unique<Application1>());
        window = driver.FindWindow("Atomarium");
        ASSERT_NE(window, nullptr);
        id = driver.NativeId(window);
        // A shown field of the first page and a shown text area (a text view of its own,
        // not a field's).
        for (BTextView* text : driver.FindViewsOf<BTextView>(window)) {
            const BPoint centre = Centre(driver.ScreenFrame(text));
            driver.WithLock(window, [&] {
                if (window->FindView(window->ConvertFromScreen(centre)) != text)
                    return;
                if (dynamic_cast<BTextControl*>(text->Parent()) != nullptr) {
                    if (field == nullptr)
                        field = text;
                } else if (area == nullptr && (text->IsEditable() || text->IsSelectable())) {
                    area = text;
                }
            });
        }
        ASSERT_NE(field, nullptr);
        ASSERT_NE(area, nullptr);
        button = driver.FindViewByLabel(window, "He");
        ASSERT_NE(button, nullptr);
    }
    void TearDown() override { EXPECT_TRUE(driver.Stop()); }

    DisplayPointerShape MoveOnto(BView* view) {
        driver.MovePointer(Centre(driver.ScreenFrame(view)));
        driver.WaitUntilIdle();
        return driver.Screen().PointerShape(id);
    }

    HeadlessDriver driver;
    BWindow* window = nullptr;
    NativeWindowId id = 0;
    BView* field = nullptr;
    BView* area = nullptr;
    BView* button = nullptr;
};

TEST_F(PointerShapeTest, TextCursorOverFieldsAndTextAreasArrowOverButtons) {
    struct Step {
        const char* what;
        BView* view;
        DisplayPointerShape shape;
    };
    const Step steps[] = {
        {"field", field, DisplayPointerShape::Text},
        {"button", button, DisplayPointerShape::Arrow},
        {"text area", area, DisplayPointerShape::Text},
        {"field after the area", field, DisplayPointerShape::Text},
        {"button again", button, DisplayPointerShape::Arrow},
    };
    for (const Step& step : steps)
        EXPECT_EQ(MoveOnto(step.view), step.shape) << step.what;
    // Text, arrow, text, arrow: the move from the area to the field changed nothing.
    EXPECT_EQ(driver.Screen().PointerShapeRequests(id), 4);
}

TEST_F(PointerShapeTest, MovesWithinAFieldAskForNothingMore) {
    const BRect frame = driver.ScreenFrame(field);
    driver.MovePointer(frame.LeftTop() + BPoint(2, 2));
    driver.WaitUntilIdle();
    driver.Glide(frame.RightBottom() - BPoint(2, 2), 8);
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Text);
    EXPECT_EQ(driver.Screen().PointerShapeRequests(id), 1);
}

TEST_F(PointerShapeTest, TheHintShowsTheArrow) {
    // Over the panel just above a button, from a field, until the hint unrolls over the
    // button; then onto the hint itself.
    ASSERT_EQ(MoveOnto(field), DisplayPointerShape::Text);
    const BRect frame = driver.ScreenFrame(button);
    const BPoint point(Centre(frame).x, frame.top - 16);
    driver.MovePointer(point - BPoint(0, 3));
    driver.WaitUntilIdle();
    driver.MovePointer(point);
    const BPoint onHint(point.x, frame.top + 6);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::optional<HeadlessWindowInfo> shown = ShownPopUp(driver.Screen());
            return shown && shown->frame.Contains(onHint);
        },
        5 * kSecond));
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Arrow);
    driver.MovePointer(onHint);
    driver.WaitUntilIdle();
    const std::optional<HeadlessWindowInfo> popUp = ShownPopUp(driver.Screen());
    ASSERT_TRUE(popUp.has_value());
    EXPECT_EQ(driver.Screen().PointerShape(popUp->id), DisplayPointerShape::Arrow);
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Arrow);
}

} // namespace
