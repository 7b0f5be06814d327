/*
 * Builds the page of electron-related data: five labelled fields, two unit texts, and a captioned
 * scrolling text area. The constructor creates every piece from the tables below but adds none of
 * them to the page; the first attach does that. A single flag records whether that has happened,
 * and so decides who frees the pieces. Once the whole page is attached, the table dividers are
 * applied to the fields again.
 */
#include "pages/TabElectronicC.h"

#include "pages/DataPageParts.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {
constexpr DataFieldSpec kElectronConfiguration{BRect(0, 2, 241, 21),
                                               "electron configuration:", nullptr, 110};
constexpr DataFieldSpec kCrystalStructure{BRect(274, 2, 450, 21), "crystal structure:", nullptr,
                                          110};
constexpr DataFieldSpec kElectronegativity{BRect(0, 41, 220, 60),
                                           "electronegativity (EN):", nullptr, 110};
// The divider counts from the control's left edge: the frame is 217 wide (220 - 3), so a divider
// of 110 leaves 107 for the entry. The unit text starts at x = 220, exactly where this frame ends.
constexpr DataFieldSpec kElectricalConductivity{BRect(3, 80, 220, 99),
                                                "electrical conductivity:", nullptr, 110};
constexpr DataFieldSpec kFirstIonizationEnergy{BRect(480, 2, 676, 21),
                                               "first ionization energy:", nullptr, 110};
// Unlike the read-only areas, the text view itself is navigable and takes frame events.
constexpr TextAreaSpec kOtherLevelsArea{BRect(590, 31, 690, 111), BRect(0, 0, 100, 80),
                                        B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_WILL_DRAW};
} // namespace

TabElectronicC::TabElectronicC()
    : BView(BRect(5, 5, 763, 125), "Electronic", B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    fElectronConfiguration = NewDataField(kElectronConfiguration);
    fCrystalStructure = NewDataField(kCrystalStructure);
    fElectronegativity = NewDataField(kElectronegativity);
    fElectricalConductivity = NewDataField(kElectricalConductivity);
    fElectricalConductivityUnit = NewPageText(BRect(220, 80, 302, 99), "10^6/Ω*cm");
    fFirstIonizationEnergy = NewDataField(kFirstIonizationEnergy);
    fOtherLevelsCaption = NewPageText(BRect(480, 31, 578, 51), "other levels (in V):");
    fFirstIonizationEnergyUnit = NewPageText(BRect(676, 2, 697, 21), "V");
    fOtherLevelsScroll = NewTextArea(kOtherLevelsArea, &fOtherLevels);
    // A unit is said as its field's description; a caption names its text area.
    fElectricalConductivity->SetAccessibleDescriber(fElectricalConductivityUnit);
    fFirstIonizationEnergy->SetAccessibleDescriber(fFirstIonizationEnergyUnit);
    // Needs fOtherLevels, which NewTextArea fills in through its second argument, so the area must
    // be made first.
    fOtherLevels->SetAccessibleLabel(fOtherLevelsCaption);
    SetViewColor(kDataPageColor);
}

TabElectronicC::~TabElectronicC() {
    // After the first attach the view tree owns the children and frees them; deleting them here as
    // well would free them twice.
    if (!fChildrenAdded)
        DeleteUnaddedChildren(OwnChildren());
}

void TabElectronicC::AttachedToWindow() {
    // The flag is never reset, so attaching the page again does not add the same children a second
    // time.
    if (!fChildrenAdded) {
        AddPageChildren(this, OwnChildren());
        fChildrenAdded = true;
    }
    SetViewColor(kDataPageColor);
}

void TabElectronicC::AllAttached() {
    // Replaces whatever divider the control has by now, including one widened to fit its label,
    // with the table's 110.
    fElectronConfiguration->SetDivider(kElectronConfiguration.divider);
    fCrystalStructure->SetDivider(kCrystalStructure.divider);
    fElectronegativity->SetDivider(kElectronegativity.divider);
    fElectricalConductivity->SetDivider(kElectricalConductivity.divider);
    fFirstIonizationEnergy->SetDivider(kFirstIonizationEnergy.divider);
}

// Serves both adding and deleting, so a new child must be listed here. fOtherLevels is left out
// because its scroll view holds it.
std::array<BView*, 9> TabElectronicC::OwnChildren() const {
    return {fElectronConfiguration,  fCrystalStructure,           fElectronegativity,
            fElectricalConductivity, fElectricalConductivityUnit, fFirstIonizationEnergy,
            fOtherLevelsCaption,     fFirstIonizationEnergyUnit,  fOtherLevelsScroll};
}
