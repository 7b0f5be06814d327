#pragma once

#include "toolkit/interface/BView.h"

#include <array>

class BScrollView;
class BStringView;
class BTextControl;
class BTextView;

// The "Nuclear" data page: atomic volume, atomic and covalent radius with their units,
// and a read-only table of the known stable isotopes.
class TabNuclearC : public BView {
public:
    TabNuclearC();
    ~TabNuclearC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    // The controls a selection writes into.
    BTextControl* AtomicVolume() const { return fAtomicVolume; }
    BTextControl* AtomicRadius() const { return fAtomicRadius; }
    BTextControl* CovalentRadius() const { return fCovalentRadius; }
    BTextView* Isotopes() const { return fIsotopes; }

private:
    // The page's own children in member order; the text view comes with its scroll view.
    std::array<BView*, 8> OwnChildren() const;

    BTextControl* fAtomicVolume;
    BStringView* fAtomicVolumeUnit;
    BTextControl* fAtomicRadius;
    BStringView* fAtomicRadiusUnit;
    BStringView* fIsotopesCaption;
    BTextControl* fCovalentRadius;
    BStringView* fCovalentRadiusUnit;
    BScrollView* fIsotopesScroll;
    BTextView* fIsotopes;
    bool fChildrenAdded;
};
