/*
 * Builds the five data pages and gives each its own tab. The page pointers are kept only for the
 * accessors, so the destructor has nothing to delete.
 */
#include "pages/TabViewC.h"

#include "pages/DataPageParts.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "toolkit/interface/BTab.h"

TabViewC::TabViewC()
    : BTabView(BRect(5, 15, 775, 169), "View", B_WIDTH_AS_USUAL, B_FOLLOW_LEFT | B_FOLLOW_TOP,
               B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS |
                   B_NAVIGABLE) {
    fGeneral = new TabGeneralC();
    fPhysical = new TabPhysicalC();
    fThermodynamical = new TabThermodynamicalC();
    fElectronic = new TabElectronicC();
    fNuclear = new TabNuclearC();

    // Each tab takes its title from its page's name.
    AddTab(fGeneral, new BTab());
    // The order of these calls fixes the tab indexes: the general page is 0, this one 1 and the
    // nuclear page 4.
    AddTab(fPhysical, new BTab());
    AddTab(fThermodynamical, new BTab());
    AddTab(fElectronic, new BTab());
    AddTab(fNuclear, new BTab());

    SetViewColor(kDataPageColor);
}

TabViewC::~TabViewC() = default;
