// The pointer's shape as the window tells the display while the pointer moves over the
// real application: the text cursor over fields and text areas, the arrow over buttons,
// and a request only when the shape changes. The hint's arrow is in HintPassThroughTest.
#include "app/Application1.h"

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

BPoint Centre(BRect r) {
    return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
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

// A selection dragged out of a field keeps the text cursor until the button goes up,
// as the field still has the pointer; the shape under the pointer comes back then.
TEST_F(PointerShapeTest, DragOutOfAFieldKeepsTheTextCursorUntilTheRelease) {
    EXPECT_EQ(MoveOnto(field), DisplayPointerShape::Text);
    driver.Press();
    driver.WaitUntilIdle();
    EXPECT_EQ(MoveOnto(button), DisplayPointerShape::Text);
    driver.Release();
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.Screen().PointerShape(id), DisplayPointerShape::Arrow);
}

} // namespace
