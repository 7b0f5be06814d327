/*
 * Finds views of the running main window for the benchmarks and reads their state: the text held
 * for each record field, the selected tab, and screen points on the panel and its buttons. The
 * data page lookups start at TabsOf and go by tab index, label and view type; the panel lookups
 * start at PanelOf and walk the panel's children. A view that is not found shows in the result and
 * does not stop the program. IsValidUtf8 stands apart and checks a plain string.
 */
#include "bench/AppProbe.h"

#include "app/ViewPTEC.h"
#include "app/WindowPTEC.h"
#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"
#include "pages/DataBoxC.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "pages/TabViewC.h"
#include "panel/PSEBoxC.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <cstring>

namespace {

TabViewC* TabsOf(WindowPTEC* window) {
    ViewPTEC* content = window->ContentView();
    if (content == nullptr || content->DataBox() == nullptr)
        return nullptr;
    return content->DataBox()->TabView();
}

// A page adds its controls on its first attachment, so a page that was never shown
// has no children to search; its targets are then reached through the pages' own
// references, as the window writes them.
BTextView* ReferencedView(const TabViewC* tabs, RecordField field) {
    using enum RecordField;
    BTextControl* control = nullptr;
    switch (field) {
    case symbol:
        control = tabs->General()->Symbol();
        break;
    case number:
        control = tabs->General()->Number();
        break;
    case name:
        control = tabs->General()->Name();
        break;
    case latinName:
        control = tabs->General()->LatinName();
        break;
    case description:
        return tabs->General()->Description();
    case elementaryGroup:
        control = tabs->General()->ElementaryGroup();
        break;
    case isotopeMass:
        control = tabs->Physical()->IsotopeMass();
        break;
    case acidBaseProperty:
        control = tabs->Physical()->AcidBaseProperty();
        break;
    case thermalConductivity:
        control = tabs->Physical()->ThermalConductivity();
        break;
    case standardState:
        control = tabs->Physical()->StandardState();
        break;
    case surfaceColor:
        control = tabs->Physical()->SurfaceColor();
        break;
    case normalDensity:
        control = tabs->Physical()->NormalDensity();
        break;
    case oxidationStates:
        control = tabs->Thermodynamical()->OxidationStates();
        break;
    case boilingPoint:
        control = tabs->Thermodynamical()->BoilingPoint();
        break;
    case meltingPoint:
        control = tabs->Thermodynamical()->MeltingPoint();
        break;
    case heatOfVaporization:
        control = tabs->Thermodynamical()->HeatOfVaporization();
        break;
    case heatOfFusion:
        control = tabs->Thermodynamical()->HeatOfFusion();
        break;
    case specificHeatCapacity:
        control = tabs->Thermodynamical()->SpecificHeatCapacity();
        break;
    case electronConfiguration:
        control = tabs->Electronic()->ElectronConfiguration();
        break;
    case crystalStructure:
        control = tabs->Electronic()->CrystalStructure();
        break;
    case electronegativity:
        control = tabs->Electronic()->Electronegativity();
        break;
    case electricalConductivity:
        control = tabs->Electronic()->ElectricalConductivity();
        break;
    case firstIonizationEnergy:
        control = tabs->Electronic()->FirstIonizationEnergy();
        break;
    case atomicVolume:
        control = tabs->Nuclear()->AtomicVolume();
        break;
    case atomicRadius:
        control = tabs->Nuclear()->AtomicRadius();
        break;
    case isotopes:
        return tabs->Nuclear()->Isotopes();
    }
    return control != nullptr ? control->TextView() : nullptr;
}

// Searches the content view's children by type instead of asking ElementsBox, so the panel is
// found only once ViewPTEC has added it on attachment.
PSEBoxC* PanelOf(WindowPTEC* window) {
    ViewPTEC* content = window->ContentView();
    if (content == nullptr)
        return nullptr;
    for (int32 i = 0; i < content->CountChildren(); ++i) {
        if (auto* panel = dynamic_cast<PSEBoxC*>(content->ChildAt(i)))
            return panel;
    }
    return nullptr;
}

BPoint ScreenCentre(BView* view) {
    const BRect b = view->Bounds();
    return view->ConvertToScreen(BPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

} // namespace

BView* AppProbe::Page(WindowPTEC* window, int pageIndex) {
    BTabView* tabs = TabsOf(window);
    if (tabs == nullptr)
        return nullptr;
    BTab* tab = tabs->TabAt(pageIndex);
    return tab != nullptr ? tab->View() : nullptr;
}

BTextView* AppProbe::TargetView(WindowPTEC* window, RecordField field) {
    const RecordFieldTarget& target = TargetOf(field);
    BView* page = Page(window, target.pageIndex);
    if (page == nullptr)
        return nullptr;
    if (page->CountChildren() == 0)
        return ReferencedView(TabsOf(window), field);
    for (int32 i = 0; i < page->CountChildren(); ++i) {
        BView* child = page->ChildAt(i);
        // Data fields are told apart by their labels, so a label changed on a page but not in its
        // target makes the lookup give null.
        if (target.kind == TargetKind::DataField) {
            auto* control = dynamic_cast<BTextControl*>(child);
            if (control != nullptr && control->Label() != nullptr &&
                std::strcmp(control->Label(), target.label) == 0)
                return control->TextView();
        } else if (auto* scroll = dynamic_cast<BScrollView*>(child)) {
            // The first scroll view ends the search, whatever it holds, so a page's text area has
            // to be in its first scroll view.
            return dynamic_cast<BTextView*>(scroll->Target());
        }
    }
    return nullptr;
}

AppProbe::Texts AppProbe::TargetTexts(WindowPTEC* window) {
    Texts texts;
    for (size_t i = 0; i < kRecordFieldCount; ++i) {
        BTextView* view = TargetView(window, kRecordFieldTargets[i].field);
        texts[i] = view != nullptr ? std::string(view->Text(), size_t(view->TextLength()))
                                   : std::string("<missing>");
    }
    return texts;
}

// Walks kRecordFieldTargets just as TargetTexts does, so entry i of both arrays belongs to the
// same field and the two can be compared directly.
AppProbe::Texts AppProbe::RecordTexts(const ElementRecord& record) {
    Texts texts;
    for (size_t i = 0; i < kRecordFieldCount; ++i)
        texts[i] = record.Text(kRecordFieldTargets[i].field);
    return texts;
}

bool AppProbe::FieldOfView(WindowPTEC* window, const BView* view, RecordField* field) {
    // A missing target gives null from TargetView, so a null view would match it in the loop below
    // and report a field that is not there.
    if (view == nullptr)
        return false;
    for (const RecordFieldTarget& target : kRecordFieldTargets) {
        if (TargetView(window, target.field) == view) {
            *field = target.field;
            return true;
        }
    }
    return false;
}

int AppProbe::SelectedTab(WindowPTEC* window) {
    BTabView* tabs = TabsOf(window);
    return tabs != nullptr ? int(tabs->Selection()) : -1;
}

bool AppProbe::PanelSpots(WindowPTEC* window, BPoint* first, BPoint* second) {
    PSEBoxC* panel = PanelOf(window);
    if (panel == nullptr)
        return false;
    const BRect bounds = panel->Bounds();
    // A spot is bare when the window finds the panel itself there and not one of its children.
    // FindView takes window coordinates, so the point goes from panel to screen to window.
    auto bare = [&](BPoint local) {
        return window->FindView(window->ConvertFromScreen(panel->ConvertToScreen(local))) == panel;
    };
    // The scan steps by 3 inside margins, row by row: with bounds starting at 0, 0 it tries (6,
    // 20) with (8, 20), then (9, 20) with (11, 20). The first pair with both ends bare wins; what
    // lies between them is not tested.
    for (float y = bounds.top + 20; y < bounds.bottom - 4; y += 3) {
        for (float x = bounds.left + 6; x < bounds.right - 8; x += 3) {
            if (bare(BPoint(x, y)) && bare(BPoint(x + 2, y))) {
                *first = panel->ConvertToScreen(BPoint(x, y));
                *second = panel->ConvertToScreen(BPoint(x + 2, y));
                return true;
            }
        }
    }
    return false;
}

std::map<int, BPoint> AppProbe::ElementButtons(WindowPTEC* window) {
    std::map<int, BPoint> centres;
    PSEBoxC* panel = PanelOf(window);
    if (panel == nullptr)
        return centres;
    for (int32 i = 0; i < panel->CountChildren(); ++i) {
        auto* button = dynamic_cast<BButton*>(panel->ChildAt(i));
        if (button == nullptr || button->Message() == nullptr)
            continue;
        const std::optional<int> ordinal = OrdinalOfSelectionCode(button->Message()->what);
        // A code that is no selection code gives an empty optional, and ordinal 0 is dropped, so
        // the keys start at 1. If two buttons carry the same ordinal, the later child replaces the
        // earlier.
        if (ordinal && *ordinal > 0)
            centres[*ordinal] = ScreenCentre(button);
    }
    return centres;
}

bool AppProbe::AboutButton(WindowPTEC* window, BPoint* centre) {
    PSEBoxC* panel = PanelOf(window);
    for (int32 i = 0; panel != nullptr && i < panel->CountChildren(); ++i) {
        auto* button = dynamic_cast<BButton*>(panel->ChildAt(i));
        if (button != nullptr && button->Label() != nullptr &&
            std::strcmp(button->Label(), "About") == 0) {
            *centre = ScreenCentre(button);
            return true;
        }
    }
    return false;
}

// Decodes one sequence per turn of the loop and gives up at the first bad one; an empty string is
// valid.
bool IsValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t code;
        // The high bits of the first byte give the length and the rest start the code point: 0xC3
        // matches the two-byte form and leaves 3, then 0xA9 adds its low six bits, giving 0xE9.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // This must come before the inner loop, which would otherwise read past the end of a
        // cut-off sequence.
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Indexed by sequence length, so the first two entries are fillers. 0xC0 0x80 decodes to
        // 0, below the 0x80 where two bytes are first needed, and is refused as overlong; 0xED
        // 0xA0 0x80 gives 0xD800, a surrogate, and is refused too.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
