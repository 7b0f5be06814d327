/*
 * Builds the Thermodynamical page in three blocks: temperatures on the left, heats in the middle
 * and oxidation states on the right. Each measured field is paired with a unit view that starts at
 * the field's right edge. The constructor creates everything, the first attach hands the children
 * to the view tree, and AllAttached sets the dividers. A page destroyed before any attach frees
 * its children itself.
 */
#include "pages/TabThermodynamicalC.h"

#include "pages/DataPageParts.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"

namespace {
// Stands furthest right on the page although it comes first in the child order; position and order
// are independent here.
constexpr DataFieldSpec kOxidationStates{BRect(480, 2, 748, 21),
                                         "possible oxidation states:", nullptr, 140};
// The rows are 27 apart, with tops at 2, 29 and 56; the heats in the middle block use the same
// steps.
constexpr DataFieldSpec kMeltingPoint{BRect(0, 2, 140, 21), "melting point:", nullptr, 65};
constexpr DataFieldSpec kBoilingPoint{BRect(0, 29, 140, 48), "boiling point:", nullptr, 65};
constexpr DataFieldSpec kHeatOfVaporization{BRect(230, 2, 388, 21),
                                            "heat of vaporization:", nullptr, 100};
constexpr DataFieldSpec kHeatOfFusion{BRect(230, 29, 388, 48), "heat of fusion:", nullptr, 100};
// Starts at 191 instead of 230 to make room for the longer label, yet ends at 388 like the two
// heats above, so the three units line up.
constexpr DataFieldSpec kSpecificHeatCapacity{BRect(191, 56, 388, 75),
                                              "specific heat capacity:", nullptr, 110};
} // namespace

TabThermodynamicalC::TabThermodynamicalC()
    : BView(BRect(5, 5, 763, 125), "Thermodynamical", B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    // Oxidation states have no unit view, so this field gets no describer below.
    fOxidationStates = NewDataField(kOxidationStates);
    fMeltingPoint = NewDataField(kMeltingPoint);
    fMeltingPointUnit = NewPageText(BRect(140, 2, 156, 21), "K");
    fBoilingPoint = NewDataField(kBoilingPoint);
    fBoilingPointUnit = NewPageText(BRect(140, 29, 156, 48), "K");
    fHeatOfVaporization = NewDataField(kHeatOfVaporization);
    fHeatOfVaporizationUnit = NewPageText(BRect(388, 2, 433, 21), "KJ/mol");
    fHeatOfFusion = NewDataField(kHeatOfFusion);
    fHeatOfFusionUnit = NewPageText(BRect(388, 29, 433, 48), "KJ/mol");
    fSpecificHeatCapacity = NewDataField(kSpecificHeatCapacity);
    fSpecificHeatCapacityUnit = NewPageText(BRect(388, 56, 478, 75), "J/g*K   (at 300K)");
    // A unit is said as its field's description; a caption names its text area.
    fMeltingPoint->SetAccessibleDescriber(fMeltingPointUnit);
    fBoilingPoint->SetAccessibleDescriber(fBoilingPointUnit);
    fHeatOfVaporization->SetAccessibleDescriber(fHeatOfVaporizationUnit);
    fHeatOfFusion->SetAccessibleDescriber(fHeatOfFusionUnit);
    fSpecificHeatCapacity->SetAccessibleDescriber(fSpecificHeatCapacityUnit);
    SetViewColor(kDataPageColor);
}

TabThermodynamicalC::~TabThermodynamicalC() {
    // False here means no attach ever took place, so these pointers are the only hold on the
    // children.
    if (!fChildrenAdded)
        DeleteUnaddedChildren(OwnChildren());
}

void TabThermodynamicalC::AttachedToWindow() {
    // Both steps stay under one test: the flag has to turn true together with the adding, since
    // the destructor relies on it to tell who owns the children.
    if (!fChildrenAdded) {
        AddPageChildren(this, OwnChildren());
        fChildrenAdded = true;
    }
    SetViewColor(kDataPageColor);
}

void TabThermodynamicalC::AllAttached() {
    fOxidationStates->SetDivider(kOxidationStates.divider);
    fMeltingPoint->SetDivider(kMeltingPoint.divider);
    fBoilingPoint->SetDivider(kBoilingPoint.divider);
    fHeatOfVaporization->SetDivider(kHeatOfVaporization.divider);
    fHeatOfFusion->SetDivider(kHeatOfFusion.divider);
    fSpecificHeatCapacity->SetDivider(kSpecificHeatCapacity.divider);
}

// Each unit follows its field. A new field needs its unit entered here too, and the array size
// raised in the header and here.
std::array<BView*, 11> TabThermodynamicalC::OwnChildren() const {
    return {fOxidationStates,  fMeltingPoint,         fMeltingPointUnit,        fBoilingPoint,
            fBoilingPointUnit, fHeatOfVaporization,   fHeatOfVaporizationUnit,  fHeatOfFusion,
            fHeatOfFusionUnit, fSpecificHeatCapacity, fSpecificHeatCapacityUnit};
}
