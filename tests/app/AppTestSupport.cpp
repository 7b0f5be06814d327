#include "tests/app/AppTestSupport.h"

#include "app/ViewPTEC.h"
#include "pages/DataBoxC.h"
#include "pages/TabViewC.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

void AppTest::Act(ShotAction::Kind kind, const std::string& text) {
    ShotAction action;
    action.kind = kind;
    action.text = text;
    std::string error;
    ASSERT_TRUE(runner.Perform(action, &error)) << error;
}

void AppTest::ClickOn(const std::function<BView*(WindowPTEC*)>& find) {
    BPoint where;
    WithWindow([&](WindowPTEC* window) {
        BView* view = find(window);
        ASSERT_NE(view, nullptr);
        const BRect bounds = view->Bounds();
        where = window->ConvertFromScreen(view->ConvertToScreen(
            BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2)));
    });
    ShotAction action;
    action.kind = ShotAction::Kind::Click;
    action.point = where;
    std::string error;
    ASSERT_TRUE(runner.Perform(action, &error)) << error;
}

void AppTest::WithWindow(const std::function<void(WindowPTEC*)>& look) {
    WindowPTEC* window = runner.MainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Lock());
    look(window);
    window->Unlock();
}

TabViewC* TabsOf(WindowPTEC* window) {
    return window->ContentView()->DataBox()->TabView();
}

BView* PageAt(WindowPTEC* window, int pageIndex) {
    BTab* tab = TabsOf(window)->TabAt(pageIndex);
    return tab != nullptr ? tab->View() : nullptr;
}

BTextControl* FieldLabelled(BView* page, const char* label) {
    for (int32 i = 0; i < page->CountChildren(); ++i) {
        auto* control = dynamic_cast<BTextControl*>(page->ChildAt(i));
        if (control != nullptr && control->Label() != nullptr &&
            std::string(control->Label()) == label)
            return control;
    }
    return nullptr;
}

BTextView* AreaOf(BView* page) {
    for (int32 i = 0; i < page->CountChildren(); ++i) {
        if (auto* scroll = dynamic_cast<BScrollView*>(page->ChildAt(i)))
            return dynamic_cast<BTextView*>(scroll->Target());
    }
    return nullptr;
}

std::string TextOf(WindowPTEC* window, const RecordFieldTarget& target) {
    BView* page = PageAt(window, target.pageIndex);
    if (page == nullptr)
        return "<no page>";
    if (target.kind == TargetKind::DataField) {
        BTextControl* control = FieldLabelled(page, target.label);
        return control != nullptr ? control->Text() : "<no field>";
    }
    BTextView* area = AreaOf(page);
    return area != nullptr ? area->Text() : "<no area>";
}
