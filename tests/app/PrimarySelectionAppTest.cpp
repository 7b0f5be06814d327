// The primary selection in the application: a text area only to be read gives what is
// selected in it and takes nothing; an entry field takes it with the middle button.

#include "tests/app/AppTestSupport.h"

#include "pages/TabGeneralC.h"
#include "pages/TabViewC.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/support/InterfaceDefs.h"

#include <string>

namespace {

class PrimarySelectionAppTest : public AppTest {
protected:
    HeadlessDisplay& Screen() { return runner.Screen(); }
    // A middle click at the centre of a view of the main window.
    void MiddleClickOn(const std::function<BView*(WindowPTEC*)>& find) {
        BPoint where;
        WithWindow([&](WindowPTEC* window) {
            BView* view = find(window);
            const BRect bounds = view->Bounds();
            where = view->ConvertToScreen(
                BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
        });
        Screen().Click(where, B_TERTIARY_MOUSE_BUTTON);
        ASSERT_TRUE(Screen().WaitUntilIdle());
    }
    static BTextView* Description(WindowPTEC* w) { return TabsOf(w)->General()->Description(); }
    static BTextControl* GroupNumber(WindowPTEC* w) { return TabsOf(w)->General()->GroupNumber(); }
};

TEST_F(PrimarySelectionAppTest, TheDescriptionGivesItsSelectionAndAFieldTakesIt) {
    Press("H");
    std::string description;
    WithWindow([&](WindowPTEC* w) { description = Description(w)->Text(); });
    ASSERT_FALSE(description.empty());

    ClickOn([](WindowPTEC* w) { return Description(w); });
    Key("Ctrl+A");
    EXPECT_EQ(Screen().PrimarySelectionText(), description);

    Screen().SetPrimarySelection("pasted");
    MiddleClickOn([](WindowPTEC* w) { return Description(w); });
    WithWindow([&](WindowPTEC* w) { EXPECT_EQ(Description(w)->Text(), description); });

    MiddleClickOn([](WindowPTEC* w) { return GroupNumber(w)->TextView(); });
    WithWindow([&](WindowPTEC* w) { EXPECT_STREQ(GroupNumber(w)->Text(), "pasted"); });
}

} // namespace
