#pragma once

#include "toolkit/interface/BView.h"

#include <array>

class BScrollView;
class BStringView;
class BTextControl;
class BTextView;

// The "General" data page: symbol, number, names, group and a read-only description.
class TabGeneralC : public BView {
public:
    TabGeneralC();
    ~TabGeneralC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

    // The controls a selection writes into.
    BTextControl* Symbol() const { return fSymbol; }
    BTextControl* Number() const { return fNumber; }
    BTextControl* Name() const { return fName; }
    BTextControl* LatinName() const { return fLatinName; }
    BTextControl* ElementaryGroup() const { return fElementaryGroup; }
    BTextControl* GroupNumber() const { return fGroupNumber; }
    BTextView* Description() const { return fDescription; }

private:
    // The page's own children in member order; the text view comes with its scroll view.
    std::array<BView*, 8> OwnChildren() const;

    BTextControl* fSymbol;
    BTextControl* fNumber;
    BTextControl* fName;
    BTextControl* fLatinName;
    BTextControl* fElementaryGroup;
    BTextControl* fGroupNumber;
    BStringView* fInformationCaption;
    BScrollView* fDescriptionScroll;
    BTextView* fDescription;
    bool fChildrenAdded;
};
