#pragma once

#include "toolkit/interface/BView.h"

class DataBoxC;
class PSEBoxC;

// The main window's content view: the "Elements" box above the "Atomic Data" box.
class ViewPTEC : public BView {
public:
    ViewPTEC();
    ~ViewPTEC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    DataBoxC* DataBox() const { return fDataBox; }
    PSEBoxC* ElementsBox() const { return fElementsBox; }

private:
    DataBoxC* fDataBox;
    PSEBoxC* fElementsBox;
    bool fChildrenAdded;
};
