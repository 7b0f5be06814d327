/*
 * Turns a pushed element button into text on the data pages, and the closing of the window into
 * the end of the program. MessageReceived hands a message's what code to DispatchSelection, whose
 * outcome says whether to drop the message, fill the pages or pass it on to BWindow. On a fill,
 * each write names a record field, and ApplyWrite finds the control or text area for it through
 * the tab view's page references, whichever tab is selected.
 */
#include "app/WindowPTEC.h"

#include "app/ViewPTEC.h"
#include "elements/DispatchSelection.h"
#include "pages/DataBoxC.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "pages/TabViewC.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {

// The data field that a record field fills, reached through the page that holds it.
BTextControl* DataFieldFor(const TabViewC* tabs, RecordField field) {
    using enum RecordField;
    // The switch has no default, so a compiler that checks enum switches can report a field added
    // to RecordField but not placed here.
    switch (field) {
    case symbol:
        return tabs->General()->Symbol();
    case number:
        return tabs->General()->Number();
    case name:
        return tabs->General()->Name();
    case latinName:
        return tabs->General()->LatinName();
    case elementaryGroup:
        return tabs->General()->ElementaryGroup();
    case isotopeMass:
        return tabs->Physical()->IsotopeMass();
    case acidBaseProperty:
        return tabs->Physical()->AcidBaseProperty();
    case thermalConductivity:
        return tabs->Physical()->ThermalConductivity();
    case standardState:
        return tabs->Physical()->StandardState();
    case surfaceColor:
        return tabs->Physical()->SurfaceColor();
    case normalDensity:
        return tabs->Physical()->NormalDensity();
    case oxidationStates:
        return tabs->Thermodynamical()->OxidationStates();
    case boilingPoint:
        return tabs->Thermodynamical()->BoilingPoint();
    case meltingPoint:
        return tabs->Thermodynamical()->MeltingPoint();
    case heatOfVaporization:
        return tabs->Thermodynamical()->HeatOfVaporization();
    case heatOfFusion:
        return tabs->Thermodynamical()->HeatOfFusion();
    case specificHeatCapacity:
        return tabs->Thermodynamical()->SpecificHeatCapacity();
    case electronConfiguration:
        return tabs->Electronic()->ElectronConfiguration();
    case crystalStructure:
        return tabs->Electronic()->CrystalStructure();
    case electronegativity:
        return tabs->Electronic()->Electronegativity();
    case electricalConductivity:
        return tabs->Electronic()->ElectricalConductivity();
    case firstIonizationEnergy:
        return tabs->Electronic()->FirstIonizationEnergy();
    case atomicVolume:
        return tabs->Nuclear()->AtomicVolume();
    case atomicRadius:
        return tabs->Nuclear()->AtomicRadius();
    case description:
    case isotopes:
        break;
    }
    return nullptr;
}

// The text view of the text area that a record field fills.
BTextView* TextAreaFor(const TabViewC* tabs, RecordField field) {
    switch (field) {
    case RecordField::description:
        return tabs->General()->Description();
    case RecordField::isotopes:
        return tabs->Nuclear()->Isotopes();
    default:
        return nullptr;
    }
}

// A write whose field has no control or text area of the kind its target names changes nothing,
// because the lookup then gives null.
void ApplyWrite(const TabViewC* tabs, const FieldWrite& write) {
    if (write.Target().kind == TargetKind::DataField) {
        if (BTextControl* control = DataFieldFor(tabs, write.field))
            control->SetText(write.text);
    } else if (BTextView* area = TextAreaFor(tabs, write.field)) {
        area->SetText(write.text, nullptr);
    }
}

} // namespace

WindowPTEC::WindowPTEC()
    : BWindow(BRect(5, 22, 792, 570), "Atomarium", B_TITLED_WINDOW,
              B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE, B_CURRENT_WORKSPACE) {
    // fView is set before Show, so the view tree is in place when the window appears;
    // MessageReceived uses fView without a null check.
    fView = new ViewPTEC();
    AddChild(fView);
    Show();
}

// fView needs no delete here, since AddChild made it part of the window's view tree.
WindowPTEC::~WindowPTEC() = default;

void WindowPTEC::MessageReceived(BMessage* message) {
    const SelectionOutcome outcome = DispatchSelection(message->what);
    switch (outcome.kind) {
    case SelectionOutcome::Kind::Ignore:
        return;
    case SelectionOutcome::Kind::Fill: {
        // Every write goes down the containers' own references; nothing is cleared first.
        for (const FieldWrite& write : outcome.writes)
            ApplyWrite(fView->DataBox()->TabView(), write);
        return;
    }
    // Without this call BWindow would not see the messages that DispatchSelection leaves to it.
    case SelectionOutcome::Kind::PassOn:
        BWindow::MessageReceived(message);
        return;
    }
}

// Returning true lets this window close, while the posted request makes Application1 quit the
// windows still open and leave its Run loop.
bool WindowPTEC::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}
