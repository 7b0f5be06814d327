#pragma once

#include "toolkit/interface/BView.h"

#include <array>

class BScrollView;
class BStringView;
class BTextControl;
class BTextView;

// The "Electronic" data page: electron configuration, crystal structure,
// electronegativity, electrical conductivity and first ionization energy, and an
// editable area for further ionization levels that no selection writes.
class TabElectronicC : public BView {
public:
    TabElectronicC();
    ~TabElectronicC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    // The controls a selection writes into.
    BTextControl* ElectronConfiguration() const { return fElectronConfiguration; }
    BTextControl* CrystalStructure() const { return fCrystalStructure; }
    BTextControl* Electronegativity() const { return fElectronegativity; }
    BTextControl* ElectricalConductivity() const { return fElectricalConductivity; }
    BTextControl* FirstIonizationEnergy() const { return fFirstIonizationEnergy; }
    BTextView* OtherLevels() const { return fOtherLevels; }

private:
    // The page's own children in member order; the text view comes with its scroll view.
    std::array<BView*, 9> OwnChildren() const;

    BTextControl* fElectronConfiguration;
    BTextControl* fCrystalStructure;
    BTextControl* fElectronegativity;
    BTextControl* fElectricalConductivity;
    BStringView* fElectricalConductivityUnit;
    BTextControl* fFirstIonizationEnergy;
    BStringView* fOtherLevelsCaption;
    BStringView* fFirstIonizationEnergyUnit;
    BScrollView* fOtherLevelsScroll;
    BTextView* fOtherLevels;
    bool fChildrenAdded;
};
