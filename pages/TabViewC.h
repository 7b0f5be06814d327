#pragma once

#include "toolkit/interface/BTabView.h"

class TabElectronicC;
class TabGeneralC;
class TabNuclearC;
class TabPhysicalC;
class TabThermodynamicalC;

// The tab view of the "Atomic Data" box: the five data pages, one tab each, in page
// index order. The tabs own the pages.
class TabViewC : public BTabView {
public:
    TabViewC();
    ~TabViewC() override;

    TabGeneralC* General() const { return fGeneral; }
    TabPhysicalC* Physical() const { return fPhysical; }
    TabThermodynamicalC* Thermodynamical() const { return fThermodynamical; }
    TabElectronicC* Electronic() const { return fElectronic; }
    TabNuclearC* Nuclear() const { return fNuclear; }

private:
    TabGeneralC* fGeneral;
    TabPhysicalC* fPhysical;
    TabThermodynamicalC* fThermodynamical;
    TabElectronicC* fElectronic;
    TabNuclearC* fNuclear;
};
