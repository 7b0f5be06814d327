#pragma once

#include "toolkit/interface/BView.h"

#include <array>

class BStringView;
class BTextControl;

// The "Physical" data page: isotope mass, acid-base property, thermal conductivity,
// standard state, surface colour and normal density, with their units.
class TabPhysicalC : public BView {
public:
    TabPhysicalC();
    ~TabPhysicalC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    // The controls a selection writes into.
    BTextControl* IsotopeMass() const { return fIsotopeMass; }
    BTextControl* AcidBaseProperty() const { return fAcidBaseProperty; }
    BTextControl* ThermalConductivity() const { return fThermalConductivity; }
    BTextControl* StandardState() const { return fStandardState; }
    BTextControl* SurfaceColor() const { return fSurfaceColor; }
    BTextControl* NormalDensity() const { return fNormalDensity; }

private:
    // The page's children in member order.
    std::array<BView*, 10> OwnChildren() const;

    BTextControl* fIsotopeMass;
    BStringView* fIsotopeMassUnit;
    BTextControl* fAcidBaseProperty;
    BTextControl* fThermalConductivity;
    BStringView* fThermalConductivityUnit;
    BTextControl* fStandardState;
    BTextControl* fSurfaceColor;
    BTextControl* fNormalDensity;
    BStringView* fNormalDensityUnit;
    BStringView* fMassUnitNote;
    bool fChildrenAdded;
};
