#pragma once

#include "toolkit/interface/BView.h"

#include <array>

class BStringView;
class BTextControl;

// The "Thermodynamical" data page: oxidation states, melting and boiling points, heats
// of vaporization and fusion, and specific heat capacity, with their units.
class TabThermodynamicalC : public BView {
public:
    TabThermodynamicalC();
    ~TabThermodynamicalC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    // The controls a selection writes into.
    BTextControl* OxidationStates() const { return fOxidationStates; }
    BTextControl* MeltingPoint() const { return fMeltingPoint; }
    BTextControl* BoilingPoint() const { return fBoilingPoint; }
    BTextControl* HeatOfVaporization() const { return fHeatOfVaporization; }
    BTextControl* HeatOfFusion() const { return fHeatOfFusion; }
    BTextControl* SpecificHeatCapacity() const { return fSpecificHeatCapacity; }

private:
    // The page's children in member order.
    std::array<BView*, 11> OwnChildren() const;

    BTextControl* fOxidationStates;
    BTextControl* fMeltingPoint;
    BStringView* fMeltingPointUnit;
    BTextControl* fBoilingPoint;
    BStringView* fBoilingPointUnit;
    BTextControl* fHeatOfVaporization;
    BStringView* fHeatOfVaporizationUnit;
    BTextControl* fHeatOfFusion;
    BStringView* fHeatOfFusionUnit;
    BTextControl* fSpecificHeatCapacity;
    BStringView* fSpecificHeatCapacityUnit;
    bool fChildrenAdded;
};
