/*
 * Drives the application for the tests and reads back what it shows. Input goes out as a
 * ShotAction that the shared runner performs, while state is read in callbacks run with the main
 * window locked. The free functions below take no lock themselves, so the tests call them from
 * inside such a callback. They start from the tab view and reach a page's fields and text areas
 * through the page's own accessors.
 */
#include "tests/app/AppTestSupport.h"

#include "app/ViewPTEC.h"
#include "pages/DataBoxC.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "pages/TabViewC.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <vector>

// A failed assertion here returns from Act alone: the test is marked as failed, but its body runs
// on unless it checks HasFatalFailure().
void AppTest::Act(ShotAction::Kind kind, const std::string& text) {
    ShotAction action;
    action.kind = kind;
    action.text = text;
    std::string error;
    ASSERT_TRUE(runner.Perform(action, &error)) << error;
}

// The centre is worked out under the lock, going through screen coordinates because the view may
// be nested at any depth. Bounds of 0 to 197 by 0 to 19 give the point (98.5, 9.5) in the view.
// The click itself is performed after the lock is released.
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
    // A fatal assertion inside the callback returns from the callback only, so the unlock below
    // still runs.
    look(window);
    window->Unlock();
}

std::string AppTest::FocusedLabel() {
    std::string label;
    WithWindow([&](WindowPTEC* window) {
        // With no focus, or a focus on another kind of view, the cast gives null and the label
        // stays empty.
        if (auto* button = dynamic_cast<BButton*>(window->CurrentFocus()))
            label = button->Label();
    });
    return label;
}

TabViewC* TabsOf(WindowPTEC* window) {
    return window->ContentView()->DataBox()->TabView();
}

BView* PageAt(WindowPTEC* window, int pageIndex) {
    BTab* tab = TabsOf(window)->TabAt(pageIndex);
    return tab != nullptr ? tab->View() : nullptr;
}

BTextControl* FieldLabelled(WindowPTEC* window, int pageIndex, const char* label) {
    // A page that was never shown has no children yet, so its fields are reached
    // through the page's own references and picked by their label.
    TabViewC* tabs = TabsOf(window);
    std::vector<BTextControl*> fields;
    switch (pageIndex) {
    case kPageGeneral: {
        TabGeneralC* p = tabs->General();
        fields = {p->Symbol(),    p->Number(),          p->Name(),
                  p->LatinName(), p->ElementaryGroup(), p->GroupNumber()};
        break;
    }
    case kPagePhysical: {
        TabPhysicalC* p = tabs->Physical();
        fields = {p->IsotopeMass(),   p->AcidBaseProperty(), p->ThermalConductivity(),
                  p->StandardState(), p->SurfaceColor(),     p->NormalDensity()};
        break;
    }
    case kPageThermodynamical: {
        TabThermodynamicalC* p = tabs->Thermodynamical();
        fields = {p->OxidationStates(),    p->MeltingPoint(), p->BoilingPoint(),
                  p->HeatOfVaporization(), p->HeatOfFusion(), p->SpecificHeatCapacity()};
        break;
    }
    case kPageElectronic: {
        TabElectronicC* p = tabs->Electronic();
        fields = {p->ElectronConfiguration(), p->CrystalStructure(), p->Electronegativity(),
                  p->ElectricalConductivity(), p->FirstIonizationEnergy()};
        break;
    }
    case kPageNuclear: {
        TabNuclearC* p = tabs->Nuclear();
        fields = {p->AtomicVolume(), p->AtomicRadius(), p->CovalentRadius()};
        break;
    }
    }
    for (BTextControl* control : fields) {
        // The null test must come first, as a std::string cannot be built from null. The match is
        // exact, colon included: "name:" finds the field, "name" does not.
        if (control->Label() != nullptr && std::string(control->Label()) == label)
            return control;
    }
    // Also reached for an unknown page index, which leaves the list empty.
    return nullptr;
}

std::string ShownText(WindowPTEC* window, int pageIndex, const expected::PageChild& child) {
    if (child.kind == expected::ChildKind::Field) {
        BTextControl* control = FieldLabelled(window, pageIndex, child.text);
        return control != nullptr ? control->Text() : "<no field>";
    }
    // Any other kind of child is taken as the page's one text area, without looking at its text.
    TabViewC* tabs = TabsOf(window);
    switch (pageIndex) {
    case kPageGeneral:
        return tabs->General()->Description()->Text();
    case kPageElectronic:
        return tabs->Electronic()->OtherLevels()->Text();
    case kPageNuclear:
        return tabs->Nuclear()->Isotopes()->Text();
    // The physical and thermodynamical pages end here too.
    default:
        return "<no area>";
    }
}
