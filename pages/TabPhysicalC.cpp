/*
 * Builds the Physical page from text fields and string views alone, with no scrolled area. The
 * constructor places every child at fixed coordinates and ties units to their fields for
 * accessibility. The first attach moves the children into the view tree, which from then on owns
 * them, and AllAttached applies the label widths once the whole page is attached.
 */
#include "pages/TabPhysicalC.h"

#include "pages/DataPageParts.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"

namespace {
// The label gets 122 of the 208 width, leaving 86 for the value; the unit view starts at 208,
// where the field ends.
constexpr DataFieldSpec kIsotopeMass{BRect(0, 2, 208, 21), "most stable isotope mass: ", nullptr,
                                     122};
constexpr DataFieldSpec kAcidBaseProperty{BRect(380, 2, 623, 21), "acid-base property:", nullptr,
                                          100};
constexpr DataFieldSpec kThermalConductivity{BRect(380, 36, 564, 55),
                                             "thermal conductivity:", nullptr, 100};
constexpr DataFieldSpec kStandardState{BRect(2, 41, 209, 60), "standard state (300K):", nullptr,
                                       110};
constexpr DataFieldSpec kSurfaceColor{BRect(2, 68, 209, 87), "surface color:", nullptr, 100};
constexpr DataFieldSpec kNormalDensity{BRect(2, 95, 209, 114), "normal density (300K) :", nullptr,
                                       110};
} // namespace

TabPhysicalC::TabPhysicalC()
    : BView(BRect(5, 5, 763, 125), "Physical", B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    fIsotopeMass = NewDataField(kIsotopeMass);
    // The asterisk refers to the note made last in this constructor, which explains the unit, so
    // the two texts belong together.
    fIsotopeMassUnit = NewPageText(BRect(208, 3, 293, 21), "units*");
    fAcidBaseProperty = NewDataField(kAcidBaseProperty);
    fThermalConductivity = NewDataField(kThermalConductivity);
    fThermalConductivityUnit = NewPageText(BRect(564, 36, 678, 55), "W/cm*K  (at 300K)");
    fStandardState = NewDataField(kStandardState);
    fSurfaceColor = NewDataField(kSurfaceColor);
    fNormalDensity = NewDataField(kNormalDensity);
    fNormalDensityUnit = NewPageText(BRect(209, 95, 259, 114), "g/cm³");
    fMassUnitNote =
        NewPageText(BRect(380, 95, 700, 114), "* = IUPAC unit : 1/12 of the 12C Atom Mass");
    // A unit is said as its field's description; a caption names its text area.
    fIsotopeMass->SetAccessibleDescriber(fIsotopeMassUnit);
    fThermalConductivity->SetAccessibleDescriber(fThermalConductivityUnit);
    fNormalDensity->SetAccessibleDescriber(fNormalDensityUnit);
    SetViewColor(kDataPageColor);
}

TabPhysicalC::~TabPhysicalC() {
    // A page that was never attached still owns its children, because nothing else holds them.
    if (!fChildrenAdded)
        DeleteUnaddedChildren(OwnChildren());
}

void TabPhysicalC::AttachedToWindow() {
    // Adding happens here and not in the constructor; until this has run, the destructor is what
    // frees the children.
    if (!fChildrenAdded) {
        AddPageChildren(this, OwnChildren());
        fChildrenAdded = true;
    }
    SetViewColor(kDataPageColor);
}

void TabPhysicalC::AllAttached() {
    // Each divider is read from the spec that built the field, so a changed label width needs an
    // edit in one place only.
    fIsotopeMass->SetDivider(kIsotopeMass.divider);
    fAcidBaseProperty->SetDivider(kAcidBaseProperty.divider);
    fThermalConductivity->SetDivider(kThermalConductivity.divider);
    fStandardState->SetDivider(kStandardState.divider);
    fSurfaceColor->SetDivider(kSurfaceColor.divider);
    fNormalDensity->SetDivider(kNormalDensity.divider);
}

// The order is the order in which the children are added, and the tests' table for this page lists
// them in the same order, so change both together.
std::array<BView*, 10> TabPhysicalC::OwnChildren() const {
    return {fIsotopeMass,         fIsotopeMassUnit,         fAcidBaseProperty,
            fThermalConductivity, fThermalConductivityUnit, fStandardState,
            fSurfaceColor,        fNormalDensity,           fNormalDensityUnit,
            fMassUnitNote};
}
