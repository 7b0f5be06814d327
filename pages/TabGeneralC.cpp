/*
 * Builds the General page from fixed specs: labelled fields, a caption and a scrolled text area.
 * The constructor only creates the children; the first attach puts them into the view tree, and
 * AllAttached then sets the dividers and locks the description. fChildrenAdded records who must
 * free the children: the page itself until that first attach, the view tree afterwards.
 */
#include "pages/TabGeneralC.h"

#include "pages/DataPageParts.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {
// The divider is the x inside the field where the label ends and the text begins: here 40 of 96,
// which leaves 56 for the text.
constexpr DataFieldSpec kSymbol{BRect(0, 2, 96, 21), "symbol:", nullptr, 40};
constexpr DataFieldSpec kNumber{BRect(101, 2, 197, 21), "number:", nullptr, 40};
constexpr DataFieldSpec kName{BRect(0, 27, 197, 46), "name:", "trivial name", 50};
constexpr DataFieldSpec kLatinName{BRect(0, 51, 197, 70), "latin name:", "scientific name", 50};
constexpr DataFieldSpec kElementaryGroup{BRect(0, 76, 197, 95), "elementary group:", nullptr, 85};
constexpr DataFieldSpec kGroupNumber{BRect(0, 100, 197, 119), "group number:", nullptr, 150};
constexpr TextAreaSpec kDescriptionArea{BRect(350, 25, 735, 115), BRect(0, 0, 385, 80), B_WILL_DRAW,
                                        B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE};
} // namespace

TabGeneralC::TabGeneralC()
    : BView(BRect(5, 5, 763, 125), "General", B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    fSymbol = NewDataField(kSymbol);
    fNumber = NewDataField(kNumber);
    fName = NewDataField(kName);
    fLatinName = NewDataField(kLatinName);
    fElementaryGroup = NewDataField(kElementaryGroup);
    fGroupNumber = NewDataField(kGroupNumber);
    fInformationCaption = NewPageText(BRect(350, 2, 524, 17), "additional information:");
    // Returns the scroll view and sets fDescription through the pointer, so it has to run before
    // fDescription is used below.
    fDescriptionScroll = NewTextArea(kDescriptionArea, &fDescription);
    // The caption names the text area.
    fDescription->SetAccessibleLabel(fInformationCaption);
    SetViewColor(kDataPageColor);
}

TabGeneralC::~TabGeneralC() {
    if (!fChildrenAdded)
        DeleteUnaddedChildren(OwnChildren());
}

void TabGeneralC::AttachedToWindow() {
    // The flag is never reset, so a later attach cannot add the same children twice.
    if (!fChildrenAdded) {
        AddPageChildren(this, OwnChildren());
        fChildrenAdded = true;
    }
    SetViewColor(kDataPageColor);
}

void TabGeneralC::AllAttached() {
    fSymbol->SetDivider(kSymbol.divider);
    fNumber->SetDivider(kNumber.divider);
    fName->SetDivider(kName.divider);
    fLatinName->SetDivider(kLatinName.divider);
    fElementaryGroup->SetDivider(kElementaryGroup.divider);
    fGroupNumber->SetDivider(kGroupNumber.divider);
    fDescription->MakeEditable(false);
}

// The array size must follow the list: too many entries fail to compile, but too few leave null
// pointers at the end.
std::array<BView*, 8> TabGeneralC::OwnChildren() const {
    return {fSymbol,
            fNumber,
            fName,
            fLatinName,
            fElementaryGroup,
            fGroupNumber,
            fInformationCaption,
            fDescriptionScroll};
}
