#pragma once

#include "toolkit/interface/BBox.h"

class TabViewC;

// The "Atomic Data" box in the lower part of the main window; it holds the tab view
// with the five data pages.
class DataBoxC : public BBox {
public:
    DataBoxC();
    ~DataBoxC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    TabViewC* TabView() const { return fTabView; }

private:
    TabViewC* fTabView;
    bool fChildrenAdded;
};
